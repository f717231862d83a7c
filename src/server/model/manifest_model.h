#pragma once
// The request-bound model of the current workspace's build manifest: the class, its data-access
// objects and the small operations the manifest and workspace models share.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/dao/deploy/manifest_async_status_dao.h"
#include "base/dao/deploy/manifest_build_error_log_dao.h"
#include "base/dao/deploy/manifest_build_history_dao.h"
#include "base/dao/deploy/manifest_build_time_dao.h"
#include "base/dao/deploy/manifest_deploy_status_dao.h"
#include "base/dao/deploy/manifesty_dao.h"
#include "base/dao/deploy/manifesty_repo_dao.h"
#include "base/dao/deploy/reploy_repo_history_dao.h"
#include "base/dao/workspace/workspace_list_dao.h"
#include "base/dao/workspace/workspace_remote_dao.h"
#include "base/util/json/fast_json_array.h"
#include "server/model/base_model.h"
#include "server/model/workspace_runs.h"

namespace base::common::users {
class UserTask;
}  // namespace base::common::users

namespace server::model {

struct ManifestStatusData;
struct ManifestPlace;

// Deploy state of one workspace ("ok", "running", "error").
struct DeployStatus {
    std::string status = "ok";
};

// The work on a workspace's manifest that runs one at a time: a component fetch (with the component build
// after it), a code pull and a package build all run the build tool in the manifest checkout and write its
// output folder; a branch switch or an update of the checkout (checkout) changes what they work on.
enum class ManifestJob { fetch, pull, build, checkout };

class ManifestModel : public BaseModel {
  public:
    explicit ManifestModel(const httplib::Request& req);

    // Process-wide state of the manifest operations; guarded by stateMutex().
    static std::map<std::string, DeployStatus>& deployStatusMap();
    static std::map<std::string, std::map<std::string, base::util::json::FastJsonObject>>& deployHistoryMap();
    // The job running per workspace: set by claimJob, erased by its owner when the job has ended.
    static std::map<std::string, ManifestJob>& workspaceJobs();
    static std::mutex& stateMutex();
    // With stateMutex() held: marks `job` as the one running for the workspace, or refuses (400) with the
    // busy message of the job already running there, MANIFEST_BUILD_TASK_CONFLICT for a package build,
    // MANIFEST_DEPLOY_ERROR for a fetch or pull and MANIFEST_CHECKOUT_BUSY for a change of the checkout.
    static void claimJob(const std::string& workspace, ManifestJob job);
    // Ends the workspace's job (takes stateMutex()).
    static void releaseJob(const std::string& workspace);
    static std::filesystem::path buildTempLog();
    static std::filesystem::path buildLog();
    // Where the packages built in the workspace of this database are offered from, one folder per product
    // and branch below it: removed with the workspace's data. Named after the database's path within the
    // data folder, so it stays found when the data folder moves.
    static std::filesystem::path packagesFolder(const std::string& workspaceDbPath);

    // The branch recorded when the current workspace's manifest was cloned; "" when none.
    std::string getRemoteBranch() const;
    // Forgets the workspace's deploy state and logs and deletes its manifest_data and manifest_async_status rows.
    base::util::KestrelResult<std::string> delWorkspaceManifest(const std::string& workName) const;

    // Folder of the current workspace's manifest checkout; "" when there is none.
    std::string getManifestPath() const;
    // The folder of the first pair that is a manifest checkout, else "".
    static std::string findManifestPath(const std::vector<std::pair<std::string, std::string>>& repos);

    // ---- checkout, branch, product (manifest_model_checkout.cpp) ----
    std::pair<bool, std::string> cloneManifest(const std::string& workName, const std::string& remoteUrl,
                                               const std::string& branch) const;
    std::vector<std::string> getManifestBranch(const std::string& remoteUrl) const;
    void changeManifestBranch(const std::string& branchName, bool force, bool updateData) const;
    base::util::KestrelResult<std::string> getManifestProduct(const std::string& branch) const;
    void changeManifestProduct(const std::string& productName) const;
    void setManifestAsync(bool isAsync) const;
    base::util::json::FastJsonObject getAsyncStatus() const;
    base::util::json::FastJsonObject getRemoteInfo() const;
    base::util::json::FastJsonObject getManifestStatus() const;
    // Pulls the branch from "origin"; with reset, resets hard to origin/<branch> as already fetched.
    void pushManifestData(const std::string& branch, bool reset) const;
    // The package codes of the product's "fernlea" and "manufacture" sections; a key only for a list
    // that is not empty.
    base::util::json::FastJsonObject getOutSourceList(const std::string& productName) const;
    void refreshLastBuildResult(const std::string& branch) const;

    // ---- component repositories and their changes (manifest_model_components.cpp) ----
    base::util::json::FastJsonObject getRepoInfos() const;
    void updateRepoInfo(const std::string& repoName, const std::string& serviceName, const std::string& remoteUrl,
                        const std::string& remoteBranch) const;
    base::util::json::FastJsonObject reposStatus() const;
    base::util::json::FastJsonObject getComponentChanges() const;
    std::pair<std::string, std::string> getFileDifference(const std::string& component,
                                                          const std::string& filepath) const;
    void saveComponentFile(const std::string& component, const std::string& filepath, const std::string& content) const;
    void revokeComponentFile(const std::string& component, const std::string& filepath) const;
    // ---- component fetch (manifest_model_deploy.cpp) ----
    void deployRepos(const std::string& productName, const std::string& stage) const;
    base::util::json::FastJsonObject deployStatus() const;
    base::util::json::FastJsonObject deployHistory() const;
    void pullRepoCode(const std::string& productName) const;

    // ---- package build and packages (manifest_model_build.cpp) ----
    void buildZpk(const base::util::json::FastJsonObject& options,
                  const base::util::json::FastJsonObject& fileChanges) const;
    base::util::json::FastJsonObject getBuildTask() const;
    std::pair<std::string, std::filesystem::path> getBuildLog() const;
    std::pair<std::string, std::filesystem::path> getDownloadUrl() const;
    base::util::json::FastJsonObject getPackageInfos() const;
    // The carried file changes of the repositories; `status` is the picture of the workspace they are of.
    base::util::json::FastJsonObject validateFileChanges(const base::util::json::FastJsonObject& fileChanges,
                                                         const base::common::users::RepoPathMap& repos,
                                                         const ManifestStatusData& status) const;
    static base::util::json::FastJsonArray getComponentList(const std::filesystem::path& folder,
                                                            const std::vector<std::string>& changed);

    static bool isPlatformApp(const base::util::json::FastJsonObject& reposInfo, const std::string& name);
    static std::string getMdsVersion(const std::filesystem::path& serviceFile);

  protected:
    // The error of a collected build that its workspace's database did not take (a lock held past its wait):
    // shown as the last outcome of its product and branch and written at a later status refresh, so that
    // the record of the build before is not read back in its place.
    struct UnrecordedError {
        std::string dbPath;
        std::string log;
        std::string time;
    };
    // Kept only while the workspace the build began in (of `workspaceId`) is the user's: a deletion meanwhile
    // takes it away with the workspace's other kept errors.
    static void keepUnrecordedError(const base::common::users::User& user, const std::string& workspace,
                                    std::uint64_t workspaceId, const std::string& product, const std::string& branch,
                                    UnrecordedError error);
    // A later outcome of that product and branch is recorded: the kept one is no longer the last.
    static void forgetUnrecordedError(const std::string& workspace, const std::string& product,
                                      const std::string& branch);
    // The workspace is gone: so are its kept errors.
    static void forgetUnrecordedErrors(const std::string& workspace);
    // Writes the kept error of that product and branch, if any; the one that is still not written.
    static std::optional<UnrecordedError> recordUnrecordedError(const std::string& workspace,
                                                                const std::string& product, const std::string& branch);
    void updateManifestData(const std::string& folder, const std::string& branch, bool update) const;
    void refreshManifestStatus() const;
    void updateOnSwitchBranch(const std::string& branch) const;
    // The working copy of a repository of the current workspace, or 400 REPO_NOT_EXISTS.
    std::string requireRepoPath(const std::string& component) const;
    // The manifest folder, or 400 WORKSPACE_MANIFEST_ERROR.
    std::string requireManifestPath() const;
    // Registers `what` on the current workspace (a deletion waits for it, a switch does not move it) and
    // reads where that workspace and its manifest lie; 400 WORKSPACE_NOT_EXISTS while it is being deleted.
    std::shared_ptr<const WorkspaceRuns::Work> holdCurrentPlace(const std::string& what, ManifestPlace& place) const;
    // The branch of the current workspace's manifest checkout as it is now; "" without a checkout.
    std::string checkoutBranch() const;

    base::dao::workspace::WorkspaceListDao workspaceListDao;
    base::dao::deploy::ManifestyDao manifestDao;
    base::dao::deploy::ManifestyRepoDao manifestRepoDao;
    base::dao::deploy::ManifestBuildHistoryDao buildHistoryDao;
    base::dao::deploy::ReployRepoHistoryDao repoHistoryDao;
    base::dao::deploy::ManifestDeployStatusDao deployStatusDao;
    base::dao::deploy::ManifestBuildTimeDao buildTimeDao;
    base::dao::deploy::ManifestBuildErrorLogDao buildErrorLogDao;
    base::dao::workspace::WorkspaceRemoteDao workspaceRemoteDao;
    base::dao::deploy::ManifestAsyncStatusDao asyncStatusDao;
    base::common::users::User& user;

  private:
    // By workspace, product and branch.
    static std::map<std::tuple<std::string, std::string, std::string>, UnrecordedError>& unrecordedErrors();
    // A build is refused (400) while the workspace's manifest state forbids it, a build runs, or its manifest
    // folder is missing.
    void checkBuildAllowed(const ManifestStatusData& status) const;
    // What the build task shows and where its result goes when it is collected: the workspace the build is
    // held on, with its id and database.
    void describeBuildTask(base::common::users::UserTask& task, const ManifestStatusData& status,
                           const base::util::json::FastJsonObject& carried, const std::string& code,
                           std::int64_t estimate, const ManifestPlace& place, std::uint64_t workspaceId) const;
};

// A change of a workspace's manifest checkout (a branch switch, a pull, a reset, its remote or branch set as a
// repository's) for its whole run: refused while a fetch, pull or build of the workspace works in the checkout,
// and none starts until it has ended.
class CheckoutChange {
  public:
    explicit CheckoutChange(std::string workspace);
    ~CheckoutChange();
    CheckoutChange(const CheckoutChange&) = delete;
    CheckoutChange& operator=(const CheckoutChange&) = delete;

  private:
    std::string workspace_;
};

// Local branch names of a working copy, sorted by their lower-case form.
std::vector<std::string> getLocalBranchList(const std::string& repoPath);

// One record {"info_type", "info_msg", "info_name"} per non-empty line of text; "error" for a line
// holding the tag.
std::vector<base::util::json::FastJsonObject> formatErrorMsg(const std::string& text, const std::string& name,
                                                             const std::string& errorTag = "ERROR:");
// The same over lines already split; empty lines are kept.
std::vector<base::util::json::FastJsonObject> formatErrorMsg(const std::vector<std::string>& lines,
                                                             const std::string& name,
                                                             const std::string& errorTag = "ERROR:");

}  // namespace server::model
