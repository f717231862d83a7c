/*
 * Forwards per-request questions about paths and repositories to a User, with getUser as the one
 * point where a request becomes a user. Beyond the static user nothing is stored here, so caching,
 * locking and errors are those of User. installDbOwners hands the same two lookups to the
 * data-access layer, so its databases and the paths given here belong to the same user.
 */
#include "base/common/users/session_controller.h"

#include "base/dao/db_owner.h"
#include "base/util/files/kestrel_path.h"

namespace base::common::users {

User& SessionController::defaultUser() {
    // Concurrent first calls wait for a single construction, so they get the same fully built
    // object.
    static User user(DEFAULT_USER_ID);
    return user;
}

User& SessionController::getUser(const httplib::Request& /*req*/) {
    return defaultUser();
}

void SessionController::installDbOwners() {
    // The explicit return types keep the results references; deduced ones would be User by value,
    // which its deleted copy constructor forbids.
    base::dao::setDbOwnerLookup({
        [](const httplib::Request& req) -> const base::dao::DbOwner& { return getUser(req); },
        []() -> const base::dao::DbOwner& { return defaultUser(); },
    });
}

std::string SessionController::getUserWorkspacePath(const httplib::Request& req) {
    return getUser(req).currentWorkspacePath();
}

std::string SessionController::getUserTempSpacePath(const httplib::Request& req) {
    return getUser(req).currentWorkTempPath();
}

std::filesystem::path SessionController::getUserDataDir(const httplib::Request& req) {
    // For id "0" this is the folder "user_0", the same one User::userDataDir gives as a string.
    return util::files::KestrelPath::userDataDir() / ("user_" + getUser(req).id);
}

RepoPathMap SessionController::getUserRepoPaths(const httplib::Request& req) {
    return getUser(req).getRepoPaths();
}

RepoPathMap SessionController::getUserRepoPaths(User& user) {
    return user.getRepoPaths();
}

void SessionController::refreshUserRepoPaths(const httplib::Request& req) {
    getUser(req).refreshRepoPaths();
}

std::string SessionController::getUserWorkRepoPath(const httplib::Request& req, const std::string& appName) {
    return getUser(req).getWorkRepoPath(appName);
}

std::string SessionController::getUserWorkRepoPath(User& user, const std::string& appName) {
    return user.getWorkRepoPath(appName);
}

std::string SessionController::getUserTempRepoPath(const httplib::Request& req, const std::string& appName) {
    return getUser(req).getTempRepoPath(appName);
}

}  // namespace base::common::users
