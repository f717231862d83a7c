// Component fetch of a product into the workspace (in the background) and the lighter code pull
// (inside the request), with the per-workspace state and logs the UI polls.
#include <filesystem>
#include <optional>

#include "base/common/http/request_exception.h"
#include "base/common/users/session_controller.h"
#include "base/constant/messages_ch.h"
#include "base/dao/deploy/manifest_deploy_status_dao.h"
#include "base/util/domain/component_model.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/process_runner.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "server/model/manifest_model.h"
#include "server/model/manifest_status.h"
#include "server/model/request_value.h"
#include "server/model/workspace_runs.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::http::FilledTexts;
using base::constant::MessagesCh;
using base::util::json::FastJsonObject;

namespace {

const std::string DEPLOY_LOG = "get_deploy_log";
const std::string PULL_LOG = "get_pull_log";

// "MM/dd HH:mm:ss" of now.
std::string logTime() {
    const std::string t = base::util::getTimeStamp();  // yyyyMMddHHmmss
    return t.substr(4, 2) + "/" + t.substr(6, 2) + " " + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2);
}

FastJsonObject logObject(const std::vector<FastJsonObject>& entries) {
    FastJsonObject log;
    log.put("list", base::util::json::FastJsonArray(entries));
    log.put("create_time", logTime());
    return log;
}

FastJsonObject errorEntry(const std::string& message, const std::string& name) {
    FastJsonObject entry;
    entry.put("info_type", "error");
    entry.put("info_msg", message);
    entry.put("info_name", name);
    return entry;
}

// Whether the workspace `work` began in is still the user's; asked with stateMutex() held, under which a
// deletion clears the workspace's state and logs once the workspace is no longer the user's.
bool stillOurs(const base::common::users::User& user, const std::string& workspace, const WorkspaceRuns::Work& work) {
    return WorkspaceRuns::instance().isWorkspace(user, workspace, work.workspaceId());
}

// The log of a job of the workspace `work` began in: none for a workspace deleted meanwhile, nor for one made
// again under its name.
void storeLog(const base::common::users::User& user, const std::string& workspace, const WorkspaceRuns::Work& work,
              const std::string& kind, const FastJsonObject& log) {
    const std::lock_guard<std::mutex> lock(ManifestModel::stateMutex());
    if (stillOurs(user, workspace, work)) {
        ManifestModel::deployHistoryMap()[workspace][kind] = log;
    }
}

struct FetchJob {
    std::string workspace;
    std::string workspaceFolder;
    std::string productName;
    std::string manifestFolder;
    std::string stage;
    std::string branch;
    std::string dbPath;
};

void fetchRepos(const FetchJob& job, const std::shared_ptr<const WorkspaceRuns::Work>& work) {
    // A deletion of the workspace stops the fetch where it is.
    const base::util::process::ProcessStopScope stoppable(work->stopFlag());
    base::common::users::User& owner = base::common::users::SessionController::defaultUser();
    bool succeeded = false;
    // The state and the workspace's job in one step: a deploy that sees the state ended may start at once.
    // The end of a fetch of a workspace deleted meanwhile goes nowhere, and leaves it running nowhere.
    const base::util::ScopeExit close([&job, &succeeded, &owner, &work]() {
        const std::lock_guard<std::mutex> lock(ManifestModel::stateMutex());
        if (stillOurs(owner, job.workspace, *work)) {
            ManifestModel::deployStatusMap()[job.workspace].status = succeeded ? "ok" : "error";
        } else {
            ManifestModel::deployStatusMap().erase(job.workspace);
        }
        ManifestModel::workspaceJobs().erase(job.workspace);
    });
    try {
        const base::util::process::CmdResult fetch = base::util::process::plinthFetch(
            job.manifestFolder, {"-b", job.productName, "-p", job.workspaceFolder, "--stage", job.stage});
        if (!fetch.success) {
            DEBUG_LOG_ERROR(base::util::logging::redactUrlCredentials(fetch.err));
        }
        std::vector<FastJsonObject> entries = formatErrorMsg(fetch.err, DEPLOY_LOG);
        bool built = false;
        if (fetch.success) {
            built = true;
            std::string buildError;
            base::util::domain::buildRepos(job.workspaceFolder, job.productName, job.manifestFolder,
                                           [&built, &buildError](const std::string& message) {
                                               built = false;
                                               buildError = message;
                                               DEBUG_LOG_ERROR(message);
                                           });
            if (!built) {
                entries.push_back(errorEntry(buildError, DEPLOY_LOG));
            }
        }
        storeLog(owner, job.workspace, *work, DEPLOY_LOG, logObject(entries));
        if (!built) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(ManifestModel::stateMutex());
            if (!stillOurs(owner, job.workspace, *work)) {
                return;
            }
        }
        // The fetched product on the branch the fetch started from, in the database it started with.
        const base::dao::deploy::ManifestDeployStatusDao dao(job.dbPath);
        dao.resetCurrentDeployStatus();
        dao.saveCurrentDeployStatus(job.productName, job.branch, true, job.stage);
        // The fetch brought the product's repositories: the status recomputed next must see them, not the
        // repository map read a moment before they came.
        if (owner.currentWorkspace() == job.workspace) {
            owner.refreshRepoPaths();
        }
        ManifestStatus::update([&job](ManifestStatusData& d) {
            if (d.workspaceName == job.workspace && d.currentBranch == job.branch) {
                d.currentProduct = job.productName;
                d.deployed = true;
                d.stage = job.stage;
            }
            d.needRefreshFlag = true;
        });
        succeeded = true;
        OPERATION_LOG_INFO("fetch component for " + job.productName + " to " + job.workspace + " success");
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("component fetch failed: ") + e.what());
        storeLog(owner, job.workspace, *work, DEPLOY_LOG, logObject({errorEntry(e.what(), DEPLOY_LOG)}));
    }
}

}  // namespace

void ManifestModel::deployRepos(const std::string& productName, const std::string& stage) const {
    checkNoLeadingDash(productName);
    checkNoLeadingDash(stage);
    FetchJob job;
    std::shared_ptr<const WorkspaceRuns::Work> work =
        WorkspaceRuns::instance().beginCurrentWork(user, "fetch", job.workspace, [this, &job]() {
            job.workspaceFolder = user.currentWorkspacePath();
            job.dbPath = user.currentWorkspaceDbPath();
            job.manifestFolder = getManifestPath();
        });
    if (!work) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_NOT_EXISTS), {job.workspace});
    }
    job.productName = productName;
    job.stage = stage;
    std::optional<DeployStatus> before;
    {
        const std::lock_guard<std::mutex> lock(stateMutex());
        claimJob(job.workspace, ManifestJob::fetch);
        const auto it = deployStatusMap().find(job.workspace);
        if (it != deployStatusMap().end()) {
            before = it->second;
        }
        deployStatusMap()[job.workspace].status = "running";
    }
    const auto restore = [&job, &before]() {
        const std::lock_guard<std::mutex> lock(stateMutex());
        if (before) {
            deployStatusMap()[job.workspace] = *before;
        } else {
            deployStatusMap().erase(job.workspace);
        }
        workspaceJobs().erase(job.workspace);
    };
    try {
        std::error_code ec;
        if (job.manifestFolder.empty() || !fs::is_directory(job.manifestFolder, ec)) {
            throw BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {job.workspace});
        }
        job.branch = base::util::git::gitGetCurrentBranchOrTag(job.manifestFolder);
        {
            const std::lock_guard<std::mutex> lock(stateMutex());
            deployHistoryMap()[job.workspace][DEPLOY_LOG] = FastJsonObject();
        }
        base::util::threads::spawnTask([job, work]() { fetchRepos(job, work); });
    } catch (...) {
        restore();
        throw;
    }
}

FastJsonObject ManifestModel::deployStatus() const {
    std::string status = "ok";
    {
        const std::lock_guard<std::mutex> lock(stateMutex());
        const auto it = deployStatusMap().find(user.currentWorkspace());
        if (it != deployStatusMap().end()) {
            status = it->second.status;
        }
    }
    FastJsonObject answer;
    answer.put("deploy_status", status);
    return answer;
}

FastJsonObject ManifestModel::deployHistory() const {
    FastJsonObject answer;
    const std::lock_guard<std::mutex> lock(stateMutex());
    const auto it = deployHistoryMap().find(user.currentWorkspace());
    if (it != deployHistoryMap().end()) {
        for (const auto& [kind, log] : it->second) {
            answer.put(kind, log);
        }
    }
    return answer;
}

void ManifestModel::pullRepoCode(const std::string& productName) const {
    ManifestPlace place;
    const std::shared_ptr<const WorkspaceRuns::Work> work = holdCurrentPlace("pull", place);
    const std::string& workspace = place.workspace;
    // Claimed before the checkout is read: no change of it comes between what the pull reads and its run.
    {
        const std::lock_guard<std::mutex> lock(stateMutex());
        claimJob(workspace, ManifestJob::pull);
    }
    const base::util::ScopeExit done([&workspace]() { releaseJob(workspace); });
    // A deletion of the workspace stops the pull where it is.
    const base::util::process::ProcessStopScope stoppable(work->stopFlag());
    const std::string& folder = place.manifestPath;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {workspace});
    }
    // The product selected in this workspace and its stage, as they are now: the published picture may be of
    // the workspace current before.
    const auto current = base::dao::deploy::ManifestDeployStatusDao(place.dbPath)
                             .getCurrentDeployStatusData(base::util::git::gitGetCurrentBranchOrTag(folder));
    const std::string stage = current ? current->stage : "";
    const std::string product = productName.empty() && current ? current->productName : productName;
    if (product.empty()) {
        throw BadRequestException("No product selected.");
    }
    checkNoLeadingDash(product);
    checkNoLeadingDash(stage);
    {
        const std::lock_guard<std::mutex> lock(stateMutex());
        deployHistoryMap()[workspace][PULL_LOG] = FastJsonObject();
    }
    const base::util::process::CmdResult fetch = base::util::process::plinthFetch(
        folder, {"-b", product, "-p", place.folder.string(), "--stage", stage}, "abort");
    storeLog(user, workspace, *work, PULL_LOG, logObject(formatErrorMsg(fetch.err, PULL_LOG)));
    if (!fetch.success) {
        DEBUG_LOG_ERROR(base::util::logging::redactUrlCredentials(fetch.err));
        throw BadRequestException(
            std::string(MessagesCh::MANIFEST_PULL_DATA_ERROR),
            {base::util::logging::redactUrlCredentials(base::util::process::getPlinthError(fetch.err))},
            FilledTexts::PROGRAM_TEXTS);
    }
    OPERATION_LOG_INFO("pull repo code for " + product + " to " + workspace + " success");
}

}  // namespace server::model
