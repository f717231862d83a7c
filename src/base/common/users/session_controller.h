#pragma once
// Which user a request is for, and short-cuts from a request to that user's paths and repositories.
// There is one built-in user, id "0", and no login: every request resolves to the same User.
#include <httplib.h>

#include <filesystem>
#include <string>

#include "base/common/users/user.h"

namespace base::common::users {

class SessionController {
  public:
    SessionController() = delete;

    static constexpr char DEFAULT_USER_ID[] = "0";

    // The user of id "0", made on first use and kept for the life of the process.
    static User& defaultUser();

    // defaultUser(); the request is not inspected.
    static User& getUser(const httplib::Request& req);
    // Makes the data-access layer find its databases' owner here: the request's user through getUser, the
    // built-in one through defaultUser. Called once at start-up, before any data-access object is made.
    static void installDbOwners();
    static std::string getUserWorkspacePath(const httplib::Request& req);
    // Created when missing.
    static std::string getUserTempSpacePath(const httplib::Request& req);
    static std::filesystem::path getUserDataDir(const httplib::Request& req);

    static RepoPathMap getUserRepoPaths(const httplib::Request& req);
    static RepoPathMap getUserRepoPaths(User& user);
    static void refreshUserRepoPaths(const httplib::Request& req);
    static std::string getUserWorkRepoPath(const httplib::Request& req, const std::string& appName);
    static std::string getUserWorkRepoPath(User& user, const std::string& appName);
    static std::string getUserTempRepoPath(const httplib::Request& req, const std::string& appName);
};

}  // namespace base::common::users
