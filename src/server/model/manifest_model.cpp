/*
 * Holds what the manifest operations share: process-wide state per workspace, the log and package
 * paths, the lookup of the manifest checkout and the shaping of tool output into records. A job
 * enters its workspace in the job map through claimJob under stateMutex. The entry outlives the
 * lock, so it is the entry and not the mutex that keeps other jobs out until releaseJob.
 * CheckoutChange ties that pair to a scope, while a package build passes the release on to its
 * background task.
 */
#include "server/model/manifest_model.h"

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/constant/messages_ch.h"
#include "base/quarry/crypto/sha256_digest.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_local.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/string_util.h"
#include "server/model/manifest_status.h"

namespace server::model {

using base::common::users::SessionController;
using base::util::json::FastJsonObject;

// The model is bound to one request and holds the session's user by reference, so work that
// outlives the request must carry its own values, as the task started by buildZpk does.
ManifestModel::ManifestModel(const httplib::Request& req)
    : BaseModel(req),
      workspaceListDao(req),
      manifestDao(req),
      manifestRepoDao(req),
      buildHistoryDao(req),
      repoHistoryDao(req),
      deployStatusDao(req),
      buildTimeDao(req),
      buildErrorLogDao(req),
      workspaceRemoteDao(req),
      asyncStatusDao(req),
      user(SessionController::getUser(req)) {}

std::map<std::string, DeployStatus>& ManifestModel::deployStatusMap() {
    static std::map<std::string, DeployStatus> map;
    return map;
}

std::map<std::string, std::map<std::string, FastJsonObject>>& ManifestModel::deployHistoryMap() {
    static std::map<std::string, std::map<std::string, FastJsonObject>> map;
    return map;
}

// A key being present is what marks a workspace busy; there is no idle value, so an ended job has
// to be erased.
std::map<std::string, ManifestJob>& ManifestModel::workspaceJobs() {
    static std::map<std::string, ManifestJob> map;
    return map;
}

std::mutex& ManifestModel::stateMutex() {
    static std::mutex mtx;
    return mtx;
}

namespace {

// The refusal of work while `running` runs in the workspace.
[[noreturn]] void refuseBusy(const std::string& workspace, ManifestJob running) {
    if (running == ManifestJob::build) {
        throw base::common::http::BadRequestException(
            std::string(base::constant::MessagesCh::MANIFEST_BUILD_TASK_CONFLICT));
    }
    if (running == ManifestJob::checkout) {
        throw base::common::http::BadRequestException(std::string(base::constant::MessagesCh::MANIFEST_CHECKOUT_BUSY),
                                                      {workspace});
    }
    // Reached for fetch and pull, which share one message.
    throw base::common::http::BadRequestException(std::string(base::constant::MessagesCh::MANIFEST_DEPLOY_ERROR),
                                                  {workspace});
}

}  // namespace

// Takes no lock itself: its callers already hold stateMutex(), and locking that non-recursive
// mutex again on the same thread would be undefined.
void ManifestModel::claimJob(const std::string& workspace, ManifestJob job) {
    // try_emplace leaves an existing entry as it is, so `at` then names the job already running. A
    // build asked for during a pull is refused with the pull's message and the entry stays `pull`;
    // a second job of the same kind is refused too.
    const auto [at, claimed] = workspaceJobs().try_emplace(workspace, job);
    if (!claimed) {
        refuseBusy(workspace, at->second);
    }
}

// Erases by workspace without looking at the kind of job, so only the holder of a successful claim
// may call it, and not while holding stateMutex().
void ManifestModel::releaseJob(const std::string& workspace) {
    const std::lock_guard<std::mutex> lock(stateMutex());
    workspaceJobs().erase(workspace);
}

// The lock covers just the claim, not the whole change. When claimJob throws, the object was never
// constructed and its destructor does not run, so the other job's entry survives.
CheckoutChange::CheckoutChange(std::string workspace) : workspace_(std::move(workspace)) {
    const std::lock_guard<std::mutex> lock(ManifestModel::stateMutex());
    ManifestModel::claimJob(workspace_, ManifestJob::checkout);
}

CheckoutChange::~CheckoutChange() {
    ManifestModel::releaseJob(workspace_);
}

// runBuildScript has the script write here and renames the file to buildLog() when the run is
// over.
std::filesystem::path ManifestModel::buildTempLog() {
    return base::util::files::KestrelPath::logDir() / "build_manifest_temp.log";
}

std::filesystem::path ManifestModel::packagesFolder(const std::string& workspaceDbPath) {
    const std::filesystem::path data = base::util::files::KestrelPath::dataDir().lexically_normal();
    // Keyed by where the database lies within the data folder, so that the data folder can be moved.
    const std::filesystem::path relative =
        std::filesystem::path(workspaceDbPath).lexically_normal().lexically_relative(data);
    // With data folder /d, /d/u/w.db gives "u/w.db" and is hashed in that form; /x/w.db gives
    // "../x/w.db" and is hashed by its full path as passed in. The relative path is empty when
    // none can be formed, which also selects the full path.
    const bool within = !relative.empty() && *relative.begin() != "..";
    return data / "packages" /
           base::quarry::crypto::Sha256Digest::digest(within ? relative.generic_string() : workspaceDbPath);
}

std::filesystem::path ManifestModel::buildLog() {
    return base::util::files::KestrelPath::logDir() / "build_manifest.log";
}

std::string ManifestModel::getManifestPath() const {
    const base::dao::workspace::WorkspaceInfo row = workspaceListDao.getWorkspaceByName(user.currentWorkspace());
    const std::string folder =
        row.filePathType == base::common::users::WorkPathType::user_path ? row.originPath : user.currentWorkspacePath();
    return findManifestPath(base::common::repos::findRepos(folder, user.southRebuildBranch()));
}

// The returned handle is the registration, so the caller keeps it for as long as it works on the
// place; buildZpk copies it into its task.
std::shared_ptr<const WorkspaceRuns::Work> ManifestModel::holdCurrentPlace(const std::string& what,
                                                                           ManifestPlace& place) const {
    std::shared_ptr<const WorkspaceRuns::Work> work =
        WorkspaceRuns::instance().beginCurrentWork(user, what, place.workspace, [this, &place]() {
            place.folder = user.currentWorkspacePath();
            place.repos = user.getRepoPaths();
            place.dbPath = user.currentWorkspaceDbPath();
            place.manifestPath = getManifestPath();
        });
    if (!work) {
        throw base::common::http::BadRequestException(std::string(base::constant::MessagesCh::WORKSPACE_NOT_EXISTS),
                                                      {place.workspace});
    }
    return work;
}

std::string ManifestModel::checkoutBranch() const {
    const std::string folder = getManifestPath();
    return folder.empty() ? "" : base::util::git::gitGetCurrentBranchOrTag(folder);
}

// Order decides: with several manifest checkouts in the list, the first one wins.
std::string ManifestModel::findManifestPath(const std::vector<std::pair<std::string, std::string>>& repos) {
    for (const auto& [name, folder] : repos) {
        if (base::util::process::checkManifestPath(folder)) {
            return folder;
        }
    }
    return "";
}

std::string ManifestModel::getRemoteBranch() const {
    const auto rows = manifestDao.select({{"SpaceName", user.currentWorkspace()}});
    // errorCode is true on success in these results, so a failed query and a missing row both give
    // "".
    if (!rows.errorCode || rows.data.empty()) {
        return "";
    }
    return base::util::domain::getColValue(rows.data.front(), "MasterBranch");
}

base::util::KestrelResult<std::string> ManifestModel::delWorkspaceManifest(const std::string& workName) const {
    {
        // A workspace made again under the name is another one: nothing of this one's fetches and pulls is its.
        const std::lock_guard<std::mutex> lock(stateMutex());
        deployStatusMap().erase(workName);
        deployHistoryMap().erase(workName);
    }
    // Called after the block above has released stateMutex(), because it takes a mutex of its own;
    // the two are not nested here.
    forgetUnrecordedErrors(workName);
    base::util::domain::SqlContext context;
    base::util::domain::SqlUtil::formatWhere(context, "AND", {}, {{"SpaceName", {workName}}});
    manifestDao.deleteData(context);
    return asyncStatusDao.deleteData(context);
}

std::vector<std::string> getLocalBranchList(const std::string& repoPath) {
    std::vector<std::string> branches = base::util::git::gitBranchList(repoPath);
    if (!branches.empty()) {
        base::util::sortByLowercase(branches);
    }
    return branches;
}

std::vector<FastJsonObject> formatErrorMsg(const std::vector<std::string>& lines, const std::string& name,
                                           const std::string& errorTag) {
    std::vector<FastJsonObject> records;
    records.reserve(lines.size());
    for (const std::string& line : lines) {
        FastJsonObject record;
        // The tag matches anywhere in the line and by exact case: with "ERROR:", "x: ERROR: y" is
        // an error and "error: y" is info.
        record.put("info_type", line.find(errorTag) != std::string::npos ? "error" : "info");
        // Tool output may carry a remote URL with its credentials.
        record.put("info_msg", base::util::logging::redactUrlCredentials(line));
        record.put("info_name", name);
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<FastJsonObject> formatErrorMsg(const std::string& text, const std::string& name,
                                           const std::string& errorTag) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start may equal the size after a trailing newline, where substr still gives "". For
    // "a\n\nb\n" the parts are "a", "", "b" and "", which leaves the lines "a" and "b"; an empty
    // text gives no records.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            lines.push_back(part);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return formatErrorMsg(lines, name, errorTag);
}

}  // namespace server::model
