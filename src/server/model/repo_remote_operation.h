#pragma once
// Push and pull for every repository manager: commit chosen files (or whole repositories) and push
// them to the personal remote; clone missing configured repositories and bring the present ones up to
// date from their trunk.
#include <httplib.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/user.h"
#include "base/util/json/fast_json_object.h"

namespace base::util::domain {
class MessageBuilder;
}  // namespace base::util::domain

namespace server::model {

class RepoRemotesModel;

using PullResult = std::tuple<bool, std::map<std::string, bool>, std::string>;

// Whole repositories, and files (repository-relative paths) per repository.
struct PushSelection {
    std::set<std::string> wholeRepos;
    std::map<std::string, std::vector<std::string>> files;
};

using PushSelector = std::function<PushSelection(const std::map<std::string, std::string>& repoPaths,
                                                 const std::vector<base::common::repos::RepoInstance>& repos,
                                                 const base::util::json::FastJsonObject& body)>;

class RepoRemoteOperation {
  public:
    explicit RepoRemoteOperation(const base::common::repo_manager::RepoManager& manager) : manager_(manager) {}

    // Generic push ("message", "directories", "ids").
    std::pair<bool, std::string> pushFiles(const httplib::Request& req,
                                           const base::util::json::FastJsonObject& body) const;
    // MDS items ("items": app -> item names) and factory files ("ids": apps).
    std::pair<bool, std::string> pushMdsFiles(const httplib::Request& req,
                                              const base::util::json::FastJsonObject& body) const;
    std::pair<bool, std::string> pushMdsFactoryFiles(const httplib::Request& req,
                                                     const base::util::json::FastJsonObject& body) const;
    std::pair<bool, std::string> pushFiles(const httplib::Request& req, const base::util::json::FastJsonObject& body,
                                           const PushSelector& selector) const;

    // "" pulls every repository of the manager.
    PullResult pullRepos(const httplib::Request& req, const std::string& repoName, bool overwrite) const;
    PullResult pullRepos(const httplib::Request& req, const std::vector<std::string>& repoNames, bool overwrite) const;

    // "ids" are file ids, each naming one file (RepoManager::getExistingFileOwner), "directories" folder ids.
    PushSelection getFilesToPush(base::common::users::User& user,
                                 const std::vector<base::common::repos::RepoInstance>& repos,
                                 const base::util::json::FastJsonObject& body) const;

  private:
    // Clones the configured repositories of the manager that the workspace lacks (the wanted ones, or
    // all); each gets a false entry in `results`, failures go to `messages`. False when one failed.
    bool cloneMissingRepos(const RepoRemotesModel& remotes, base::common::users::RepoPathMap& userRepos,
                           const std::string& workspacePath, const std::set<std::string>& wanted,
                           base::util::domain::MessageBuilder& messages, std::map<std::string, bool>& results) const;

    const base::common::repo_manager::RepoManager& manager_;
};

}  // namespace server::model
