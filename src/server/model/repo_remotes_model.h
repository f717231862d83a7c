#pragma once
// Trunk and personal remotes of the repositories of a workspace (stored and in git), and the
// background clone of configured repositories that are not present yet.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/http/request_object.h"
#include "base/common/users/user.h"
#include "base/dao/deploy/manifesty_repo_dao.h"
#include "base/dao/workspace/repo_remotes.h"
#include "base/dao/workspace/repo_remotes_dao.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace server::model {

inline constexpr char ORIGIN[] = "origin";
inline constexpr char MASTER[] = "master";

using RepoRemotesMap = std::map<std::string, base::dao::workspace::RepoRemotes>;
// Repository name -> the message naming a working copy git refuses (another user's, a broken .git) and git's
// reason.
using RepoRefusals = std::map<std::string, std::string>;

class RepoRemotesModel {
  public:
    static inline const std::string TRUNK = "Trunk";
    static inline const std::string PERSON = "Person";
    static constexpr std::chrono::minutes CLONE_TIMEOUT{10};

    explicit RepoRemotesModel(const httplib::Request& req);

    std::string saveRemotesConfig(const std::vector<base::common::http::RequestObject>& content) const;
    base::util::json::FastJsonArray getAllRepoRemotesJson(const std::string& workspace = "") const;
    // The settings of the repositories git refuses are the stored ones (none when not stored); `refused` gets
    // each of those repositories.
    RepoRemotesMap getAllRepoRemotes(const std::string& workspace, RepoRefusals& refused) const;
    RepoRemotesMap getDbRepoRemotes(const std::string& workspace = "") const;
    // The stored settings of one repository filled from its working copy; nothing when git refuses the working
    // copy, and then `reason` says why (readRemoteSetting).
    std::optional<base::dao::workspace::RepoRemotes> getRepoRemotes(const std::string& repoName,
                                                                    const std::string& repoPath,
                                                                    std::string& reason) const;
    void fillRemoteSetting(const std::string& repoPath, base::dao::workspace::RepoRemotes& remotes) const;
    // fillRemoteSetting; false when git refuses the working copy (another user's, a broken .git), with git's
    // reason, addresses masked, in `reason` and on the debug log: that repository fails, the others go on.
    bool readRemoteSetting(const std::string& repoPath, base::dao::workspace::RepoRemotes& remotes,
                           std::string& reason) const;
    bool cloneRepo(base::common::users::RepoPathMap& repoPaths, const std::string& workspacePath,
                   base::dao::workspace::RepoRemotes& item, base::util::domain::MessageBuilder& messages) const;

    // Starts the clone task; the handle of its watchdog.
    std::shared_future<void> createCloneRepoTask() const;
    std::pair<std::string, std::string> fetchCloneResult() const;

    // A clone body is still working (also after its time-out was reported): no clone or pull may start.
    static bool cloneBodyActive();
    // Watchdog period (tests).
    static void setCloneTimeout(std::chrono::milliseconds timeout);

    // A repository name that is one plain folder name: validateFileName, not ".git", no leading "-",
    // no backslash, no control character and no longer than a file name may be.
    static bool isValidRepoName(const std::string& name);

  private:
    // `key` names the item in the body ("CodeRepositories[0]").
    bool parseRemoteSetting(const base::common::http::RequestObject& item, const std::string& key,
                            base::util::domain::MessageBuilder& messages, std::set<std::string>& seen,
                            const std::set<std::string>& takenFolders, const RepoRemotesMap& current,
                            const RepoRefusals& refused, std::vector<base::dao::workspace::RepoRemotes>& results) const;
    static void setRepoRemotes(const std::string& repoPath, const base::dao::workspace::RepoRemotes& remotes);
    std::string getPersonBranchName(const std::string& repoPath) const;
    std::pair<bool, std::string> startCloneCustomRepos(const std::atomic<bool>& cancelled) const;
    std::pair<bool, bool> tryClone(base::common::users::RepoPathMap& repoPaths, const std::string& workspacePath,
                                   base::dao::workspace::RepoRemotes& item,
                                   base::util::domain::MessageBuilder& messages) const;
    bool tryPull(const std::string& name, const std::string& path, base::util::domain::MessageBuilder& messages,
                 const base::dao::workspace::RepoRemotes& item) const;

    base::dao::deploy::ManifestyRepoDao manifestRepoDao_;
    base::dao::workspace::RepoRemotesDao remotesDao_;
    const httplib::Request& request_;
};

}  // namespace server::model
