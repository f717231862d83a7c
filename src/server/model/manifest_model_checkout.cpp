// Manifest checkout operations: clone, branches, products and their selection, the async flag,
// the recorded remote and the status poll.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_discovery.h"
#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_remote.h"
#include "base/util/git/git_runner.h"
#include "base/util/git/git_sync.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/process_runner.h"
#include "server/model/manifest_model.h"
#include "server/model/manifest_status.h"
#include "server/model/request_value.h"
#include "server/model/workspace_model.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::http::FilledTexts;
using base::constant::MessagesCh;
using base::util::KestrelResult;
using base::util::json::FastJsonObject;

namespace {

// Returns the exception instead of throwing it, so the throw stays visible at each call site. The
// current workspace name fills the message.
BadRequestException noManifest(const base::common::users::User& user) {
    return BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {user.currentWorkspace()});
}

// The error_code overload answers false where the other one would throw, so a missing path and one
// that cannot be examined both count as no folder.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

// A path from getManifestPath is not enough, since the folder may have been removed from disk, so
// both are checked and both give the same error. The answer holds only for the moment of the
// check.
std::string ManifestModel::requireManifestPath() const {
    const std::string folder = getManifestPath();
    if (folder.empty() || !isFolder(folder)) {
        throw noManifest(user);
    }
    return folder;
}

// An empty workName means the current workspace. Input is checked first, then the workspace is
// looked up or created, then the clone runs, and the database row comes last, so a refused or
// failed clone never leaves a row behind.
std::pair<bool, std::string> ManifestModel::cloneManifest(const std::string& workName, const std::string& remoteUrl,
                                                          const std::string& branch) const {
    // A value that starts with a dash would be taken by git as an option and not as an address.
    checkNoLeadingDash(remoteUrl);
    checkBranchName(branch);
    const std::string name = workName.empty() ? user.currentWorkspace() : workName;
    // The name of a new workspace is refused before its address, as the creation would refuse it.
    if (!user.hasWorkspace(name)) {
        WorkspaceModel::validateWorkspaceName(name);
    }
    // git would resolve it against the workspace folder, and name that folder in its message.
    checkNotRelativeAddress("remoteUrl", remoteUrl);
    // The target folder below is built from workspacesDir and the name, so a name already
    // registered with a path chosen by the user cannot be used for it.
    const base::dao::workspace::WorkspaceInfo row = workspaceListDao.getWorkspaceByName(name);
    if (row.hasData && row.filePathType == base::common::users::WorkPathType::user_path) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_NAME_EXISTS), {name});
    }
    const fs::path folder = base::util::files::KestrelPath::workspacesDir() / name;
    std::error_code ec;
    bool created = false;
    if (fs::exists(folder, ec)) {
        // A folder that is no registered workspace is an inactive one: never clone over it.
        if (!user.hasWorkspace(name)) {
            throw BadRequestException(std::string(MessagesCh::WORKSPACE_INACTIVE_DATA_EXISTS), {name});
        }
        // A registered workspace is accepted only while no manifest repository is found in it. The
        // search looks at the repositories on disk, not at the rows cloneManifest writes.
        if (!findManifestPath(base::common::repos::findRepos(folder.string(), user.southRebuildBranch())).empty()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_CLONE_REPEAT_ERROR));
        }
    } else {
        WorkspaceModel(request).createWorkspace("", true, name, "", "");
        // Set only after createWorkspace has returned, so rollback deletes a workspace only if
        // this call made it.
        created = true;
    }
    const fs::path checkout = folder / "manifest";
    // Must be read before the clone: afterwards the folder may exist in either case, and rollback
    // could not tell an older folder from a new one.
    const bool checkoutExisted = fs::exists(checkout, ec);
    // Takes back only what this call made.
    const auto rollback = [&]() {
        // Three cases: a workspace created here is deleted as a whole; in a workspace that was
        // there before, a new manifest folder alone is removed; a manifest folder that was there
        // before is left as it is.
        if (created) {
            WorkspaceModel(request).deleteWorkspace(name, true);
        } else if (!checkoutExisted) {
            fs::remove_all(checkout, ec);
        }
    };
    const base::util::git::GitResult clone =
        base::util::git::gitClone(folder.string(), base::util::git::GitRemote("manifest", remoteUrl, branch));
    if (!clone.success) {
        rollback();
        throw BadRequestException(base::util::logging::redactUrlCredentials(clone.text));
    }
    // A clone that git reports as successful must also pass this check on the resulting folder,
    // otherwise it is undone just like a failed one.
    if (!base::util::process::checkManifestPath(checkout.string())) {
        rollback();
        throw BadRequestException(std::string(MessagesCh::MANIFEST_CLONE_PATH_ERROR));
    }
    // This row is what getRemoteInfo later reads back by SpaceName.
    base::util::domain::SqlContext context;
    context.appendInsert({{"SpaceName", name}, {"RemoteUrl", remoteUrl}, {"MasterBranch", branch}});
    manifestDao.insert(context);
    // The status poll finds the manifest among the user's repository paths, so they have to be
    // read again for the new checkout to appear there.
    user.refreshRepoPaths();
    return {true, clone.text};
}

// With an address the remote itself is asked and no checkout is needed. Without one the branches
// come from the local checkout, and a workspace that has none is refused.
std::vector<std::string> ManifestModel::getManifestBranch(const std::string& remoteUrl) const {
    if (!remoteUrl.empty()) {
        checkNoLeadingDash(remoteUrl);
        return base::util::git::gitRemoteBranchByUrl(remoteUrl);
    }
    return getLocalBranchList(requireManifestPath());
}

// Ends in one of four ways: nothing to do, a pull only (already on the branch), a checkout only,
// or a checkout followed by a pull. Without force, local changes stop the checkout but not the
// pull-only case.
void ManifestModel::changeManifestBranch(const std::string& branchName, bool force, bool updateData) const {
    checkBranchName(branchName);
    ManifestPlace place;
    // Fills place and returns the handle whose stop flag is used below. Folder and workspace name
    // are both taken from place from here on, so they belong together even if the user's current
    // workspace changes meanwhile.
    const std::shared_ptr<const WorkspaceRuns::Work> work = holdCurrentPlace("checkout", place);
    const std::string& folder = place.manifestPath;
    if (folder.empty()) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {place.workspace});
    }
    // On that branch already and nothing to pull: no change, which no job refuses.
    if (!updateData && base::util::git::gitGetCurrentBranchOrTag(folder) == branchName) {
        return;
    }
    const CheckoutChange change(place.workspace);
    // A deletion of the workspace stops the change where it is.
    const base::util::process::ProcessStopScope stoppable(work->stopFlag());
    // The branch is read a second time because it may have changed between the first look and the
    // creation of the change object. This also serves a request with updateData for the branch
    // already checked out.
    if (base::util::git::gitGetCurrentBranchOrTag(folder) == branchName) {
        updateManifestData(folder, branchName, updateData);
        return;
    }
    // Any diff text counts as local changes. With force the question is skipped and the flag is
    // handed on to the checkout itself.
    if (!force && !base::util::git::gitDiff(folder).text.empty()) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_CODE_CHANGE_ERROR));
    }
    const base::util::git::GitResult checkout = base::util::git::gitchangeBranch(folder, branchName, force);
    if (!checkout.success) {
        // The output of git can repeat the remote address including its credentials, so it is
        // redacted before it goes into the message.
        throw BadRequestException(std::string(MessagesCh::MANIFEST_CHANEG_BRANCH_ERROR),
                                  {base::util::logging::redactUrlCredentials(checkout.text)},
                                  FilledTexts::PROGRAM_TEXTS);
    }
    // Set after the checkout and before the pull: the branch has changed even if the pull then
    // throws, and the next refreshManifestStatus has to learn of it.
    ManifestStatus::update([](ManifestStatusData& d) { d.branchChanged = true; });
    updateManifestData(folder, branchName, updateData);
    OPERATION_LOG_INFO("change manifest branch to " + branchName + " success");
}

// Does nothing when update is false, so callers can pass their own flag through without testing
// it.
void ManifestModel::updateManifestData(const std::string& folder, const std::string& branch, bool update) const {
    if (!update) {
        return;
    }
    const base::util::git::GitResult pull = base::util::git::gitPull(folder, branch);
    if (!pull.success) {
        // A failed pull can stop in the middle of a merge. It is aborted before the throw so that
        // the checkout is not left with conflicts half resolved.
        base::util::git::gitMergeAbort(folder);
        throw BadRequestException(std::string(MessagesCh::MANIFEST_PULL_DATA_ERROR),
                                  {base::util::logging::redactUrlCredentials(pull.text)}, FilledTexts::PROGRAM_TEXTS);
    }
    OPERATION_LOG_INFO("update manifest " + folder + ":" + branch + " success");
}

// A workspace without a manifest is answered with a failed result and a message, while local
// changes or a failed checkout are thrown. Listing another branch really switches the checkout to
// it and pulls.
KestrelResult<std::string> ManifestModel::getManifestProduct(const std::string& branch) const {
    checkBranchName(branch);
    const std::string folder = getManifestPath();
    if (folder.empty() || !isFolder(folder)) {
        return {false, base::util::domain::MessageBuilder::formatMessage(
                           std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {user.currentWorkspace()})};
    }
    if (base::util::git::gitGetCurrentBranchOrTag(folder) != branch) {
        // Never forced: local changes of the other branch are the user's to decide on.
        if (!base::util::git::gitDiff(folder).text.empty()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_CODE_CHANGE_ERROR));
        }
        try {
            base::common::http::withRequestErrors([this, &branch] { changeManifestBranch(branch, false, true); });
        } catch (const BadRequestException& e) {
            // The branch now checked out tells which step failed. Asked for B while on A: still on
            // A means the checkout failed, and a listing would show the wrong branch, so the error
            // goes on; on B means only the pull failed, and B is listed as it is locally.
            if (base::util::git::gitGetCurrentBranchOrTag(folder) != branch) {
                throw;
            }
            // On the branch already: a failed pull leaves the listing of what is there.
            DEBUG_LOG_WARN(std::string("manifest pull failed: ") + e.what());
        }
    }
    std::vector<std::string> names;
    std::vector<fs::path> groups;
    // Products lie two levels down, as build/product/group/product/manifest.yml. Plain files on
    // the group level are passed over.
    for (const auto& entry : fs::directory_iterator(fs::path(folder) / "build" / "product")) {
        if (entry.is_directory()) {
            groups.push_back(entry.path());
        }
    }
    // A directory iterator gives no fixed order, so both levels are sorted. The result is ordered
    // within each group, not overall: group a with z and m, then group b with c, gives m, z, c.
    std::sort(groups.begin(), groups.end());
    for (const fs::path& group : groups) {
        std::vector<std::string> inGroup;
        for (const auto& entry : fs::directory_iterator(group)) {
            std::error_code ec;
            // A folder without a manifest.yml is not a product and is left out without an error.
            if (entry.is_directory() && fs::is_regular_file(entry.path() / "manifest.yml", ec)) {
                inGroup.push_back(entry.path().filename().string());
            }
        }
        std::sort(inGroup.begin(), inGroup.end());
        names.insert(names.end(), inGroup.begin(), inGroup.end());
    }
    // Taken before the return statement, where names is moved from.
    const auto count = static_cast<std::int64_t>(names.size());
    return {true, "", std::move(names), count};
}

// A selection is stored per product and branch. The previous current row is reset before another
// is marked, so that one selection is current at a time; selecting the current one again changes
// nothing.
void ManifestModel::changeManifestProduct(const std::string& productName) const {
    checkNoLeadingDash(productName);
    // The branch of this workspace's checkout as it is now: the published picture may be of another one, or
    // not yet made.
    const std::string branch = checkoutBranch();
    const auto row = deployStatusDao.getDeployStatusByProduct(productName, branch);
    if (!row) {
        deployStatusDao.resetCurrentDeployStatus();
        // A product not seen before on this branch starts as not deployed and with no stage.
        deployStatusDao.saveCurrentDeployStatus(productName, branch, false, "");
    } else if (row->isCurrent) {
        return;
    } else {
        deployStatusDao.resetCurrentDeployStatus();
        deployStatusDao.update({{"IsCurrent", "1"}}, {{"ProductName", productName}, {"ManifestBranch", branch}});
    }
    // The shared status follows the database writes, so an exception from one of those leaves the
    // published product as it was.
    ManifestStatus::update([&productName](ManifestStatusData& d) {
        d.currentProduct = productName;
        d.needRefreshFlag = true;
    });
}

// The flag is kept per workspace as the text "1" or "0". An existing row is updated, otherwise one
// is inserted. Despite its name, errorCode is true here for a select that worked.
void ManifestModel::setManifestAsync(bool isAsync) const {
    if (getManifestPath().empty()) {
        throw noManifest(user);
    }
    const std::string value = isAsync ? "1" : "0";
    const std::string space = user.currentWorkspace();
    const auto rows = asyncStatusDao.select({{"SpaceName", space}});
    if (rows.errorCode && !rows.data.empty()) {
        asyncStatusDao.update({{"IsAsync", value}}, {{"SpaceName", space}});
    } else {
        base::util::domain::SqlContext context;
        context.appendInsert({{"IsAsync", value}, {"SpaceName", space}});
        asyncStatusDao.insert(context);
    }
}

// A workspace with no stored row answers false and is not an error, so this can be asked before
// setManifestAsync was ever called.
FastJsonObject ManifestModel::getAsyncStatus() const {
    const auto rows = asyncStatusDao.select({{"SpaceName", user.currentWorkspace()}});
    FastJsonObject answer;
    answer.put("async_status", rows.errorCode && !rows.data.empty() &&
                                   base::util::domain::getColValue(rows.data.front(), "IsAsync") == "1");
    return answer;
}

// Answers from the row recorded by cloneManifest and not from the git configuration of the
// checkout, so a checkout without such a row is refused as having no manifest.
FastJsonObject ManifestModel::getRemoteInfo() const {
    const std::string space = user.currentWorkspace();
    const auto rows = manifestDao.select({{"SpaceName", space}});
    if (!rows.errorCode || rows.data.empty()) {
        throw noManifest(user);
    }
    FastJsonObject answer;
    // The address is stored as it was given to cloneManifest, so credentials in it are removed on
    // the way out.
    answer.put("space_name", space);
    answer.put("remote_url", base::util::logging::redactAddressCredentials(
                                 base::util::domain::getColValue(rows.data.front(), "RemoteUrl")));
    answer.put("branch", base::util::domain::getColValue(rows.data.front(), "MasterBranch"));
    return answer;
}

// Pulls the branch into the checkout or, with reset, sets the checkout hard to origin/branch.
// Neither way sends commits to the remote. Unlike changeManifestBranch, there is no early return
// ahead of the change object, because both ways touch the checkout.
void ManifestModel::pushManifestData(const std::string& branch, bool reset) const {
    checkBranchName(branch);
    ManifestPlace place;
    const std::shared_ptr<const WorkspaceRuns::Work> work = holdCurrentPlace("checkout", place);
    const std::string& folder = place.manifestPath;
    if (folder.empty()) {
        throw BadRequestException(std::string(MessagesCh::WORKSPACE_MANIFEST_ERROR), {place.workspace});
    }
    const CheckoutChange change(place.workspace);
    // A deletion of the workspace stops the change where it is.
    const base::util::process::ProcessStopScope stoppable(work->stopFlag());
    if (!reset) {
        updateManifestData(folder, branch, true);
        return;
    }
    // Against the remote-tracking branch as it stands: nothing is fetched, so an unreachable remote does
    // not matter here.
    const base::util::git::GitResult done =
        base::util::git::gitResetHard(folder, base::util::git::GitRemote("origin", "", branch));
    if (!done.success) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_PULL_DATA_ERROR),
                                  {base::util::logging::redactUrlCredentials(done.text)}, FilledTexts::PROGRAM_TEXTS);
    }
    OPERATION_LOG_INFO("reset manifest " + folder + ":" + branch + " to origin/" + branch + " success");
}

// Reads only the small part of YAML it needs: top-level keys, and the keys directly below fernlea
// and manufacture.
FastJsonObject ManifestModel::getOutSourceList(const std::string& productName) const {
    const std::string folder = requireManifestPath();
    const auto products = ManifestStatus::findProducts(fs::path(folder) / "build" / "product");
    const auto it = products.find(productName);
    std::ifstream in;
    // For an unknown product the stream is never opened, so it ends in the same error as a file
    // that cannot be read.
    if (it != products.end()) {
        in.open(it->second.second);
    }
    if (!in.is_open() || !in) {
        throw BadRequestException("manifest 1%产品文件不可读", {productName});
    }
    // The code names are the keys one level inside the two sections, read from the text.
    std::vector<std::string> fernlea;
    std::vector<std::string> manufacture;
    std::vector<std::string>* section = nullptr;
    std::size_t childIndent = std::string::npos;
    std::string line;
    while (std::getline(in, line)) {
        // getline cuts at the line feed only, so a file with Windows line ends keeps a carriage
        // return here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t indent = line.find_first_not_of(' ');
        // Blank and comment lines are skipped before the indent is judged, so a comment in the
        // first column does not end a section.
        if (indent == std::string::npos || line[indent] == '#') {
            continue;
        }
        // Any key in the first column ends the section before it; one that is neither of the two
        // names turns collecting off. The child indent is forgotten because the next section may
        // be indented differently.
        if (indent == 0) {
            section = line.rfind("fernlea:", 0) == 0       ? &fernlea
                      : line.rfind("manufacture:", 0) == 0 ? &manufacture
                                                           : nullptr;
            childIndent = std::string::npos;
            continue;
        }
        if (section == nullptr) {
            continue;
        }
        // The first line inside a section sets the indent of its direct keys, and deeper lines are
        // ignored. With "fernlea:", then "  a:", "    url: x" and "  b:", the indent becomes 2,
        // url at 4 is skipped, and the codes are a and b.
        if (childIndent == std::string::npos) {
            childIndent = indent;
        }
        const std::size_t colon = line.find(':', indent);
        if (indent == childIndent && colon != std::string::npos) {
            std::string code = line.substr(indent, colon - indent);
            // Strips one pair of matching quotes. The size test keeps a lone quote character,
            // which is its own front and back, from making the length below wrap around.
            if (code.size() >= 2 && (code.front() == '"' || code.front() == '\'') && code.back() == code.front()) {
                code = code.substr(1, code.size() - 2);
            }
            section->push_back(code);
        }
    }
    FastJsonObject answer;
    // An absent or empty section leaves its key out of the answer, so readers must not expect both
    // keys.
    if (!fernlea.empty()) {
        answer.put("fernlea", fernlea);
    }
    if (!manufacture.empty()) {
        answer.put("manufacture", manufacture);
    }
    return answer;
}

FastJsonObject ManifestModel::getManifestStatus() const {
    refreshManifestStatus();
    return ManifestStatus::toJson();
}

// Works in steps: find the checkout, decide whether anything changed, take the stored selection,
// then the build result, a branch switch and the recorded remote. Later steps read what earlier
// ones published, so the order matters.
void ManifestModel::refreshManifestStatus() const {
    const std::string folder = findManifestPath([this]() {
        std::vector<std::pair<std::string, std::string>> repos;
        for (const auto& entry : user.getRepoPaths()) {
            repos.emplace_back(entry);
        }
        return repos;
    }());
    if (folder.empty()) {
        ManifestStatus::update([](ManifestStatusData& d) {
            // Nothing of another workspace's checkout is taken for this one's.
            d.manifestPath.clear();
            d.currentProduct.clear();
            d.currentBranch.clear();
            d.remoteBranch.clear();
            d.url.clear();
            d.stage.clear();
            d.branchList.clear();
        });
        return;
    }
    const std::string branch = base::util::git::gitGetCurrentBranchOrTag(folder);
    const std::string workspace = user.currentWorkspace();
    bool switched = false;
    bool changedSpace = false;
    bool fresh = false;
    // The branchChanged mark is read and cleared in the same update, so one switch is handled by
    // one poll. A checkout made by other means is noticed by comparison: published "dev", now
    // "main", gives switched. Before the status is initialized a difference does not count, as
    // there is no earlier branch to compare with.
    ManifestStatus::update([&](ManifestStatusData& d) {
        d.manifestPath = folder;
        switched = d.branchChanged || (d.initialized && branch != d.currentBranch);
        d.branchChanged = false;
        changedSpace = d.workspaceName != workspace;
        fresh = !switched && !changedSpace && !d.needRefresh();
    });
    if (fresh) {
        return;
    }
    const bool anyDeployed = deployStatusDao.checkAnyDeployed();
    const std::string remoteBranch = getRemoteBranch();
    const auto current = deployStatusDao.getCurrentDeployStatusData(branch);
    ManifestStatus::update([&](ManifestStatusData& d) {
        d.workspaceDeployed = anyDeployed;
        d.currentBranch = branch;
        d.remoteBranch = remoteBranch;
        d.deployed = false;
        // A stored selection for this branch wins. Without one, a changed workspace clears the
        // product, since it belonged to the other workspace. In the same workspace the old product
        // stays on purpose for updateOnSwitchBranch, which carries it over to the new branch.
        if (current) {
            d.currentProduct = current->productName;
            d.deployed = current->deployed;
            d.stage = current->stage;
        } else if (changedSpace) {
            d.currentProduct.clear();
            d.stage.clear();
        }
    });
    // Needs the update above to be done, as it takes the product from the published status.
    refreshLastBuildResult(branch);
    ManifestStatus::refresh(user, folder);
    if (switched) {
        updateOnSwitchBranch(branch);
    }
    const auto remote = workspaceRemoteDao.select({{"Name", workspace}});
    // Runs after updateOnSwitchBranch, which may have changed deployed. A recorded remote replaces
    // the remote branch found earlier and sets the address; without one both stay as they are.
    ManifestStatus::update([&](ManifestStatusData& d) {
        if (!d.deployed) {
            d.missingComponents.clear();
        }
        if (remote.errorCode && !remote.data.empty()) {
            d.remoteBranch = base::util::domain::getColValue(remote.data.front(), "Branch");
            d.url = base::util::domain::getColValue(remote.data.front(), "RemoteUrl");
        }
    });
}

// The first source that knows something decides: an error not yet recorded, then the error log,
// then the build history. If none does, the result is empty, meaning no known build.
void ManifestModel::refreshLastBuildResult(const std::string& branch) const {
    const std::string product = ManifestStatus::snapshot().currentProduct;
    if (const auto unrecorded = recordUnrecordedError(user.currentWorkspace(), product, branch)) {
        ManifestStatus::update([&unrecorded](ManifestStatusData& d) {
            d.lastBuildResult = "error";
            d.lastBuildErrorLog = unrecorded->log;
            d.lastBuildErrorTime = unrecorded->time;
        });
        return;
    }
    const auto [found, log, time] = buildErrorLogDao.getErrorLog(product, branch);
    // The history is asked only when no error was found, so an error is shown even if the history
    // also has an entry for the product.
    const bool built = !found && buildHistoryDao.entryExists(product, branch);
    ManifestStatus::update([&](ManifestStatusData& d) {
        if (found) {
            d.lastBuildResult = "error";
            d.lastBuildErrorLog = log;
            d.lastBuildErrorTime = time;
        } else {
            // Cleared together with the result, otherwise the log and time of an old error would
            // stand beside a success.
            d.lastBuildErrorLog.clear();
            d.lastBuildErrorTime.clear();
            d.lastBuildResult = built ? "success" : "";
        }
    });
}

// Carries the selected product over to the new branch. Product p with a stored row there takes its
// deployed flag and stage; without a row it becomes not deployed with an empty stage.
void ManifestModel::updateOnSwitchBranch(const std::string& branch) const {
    const std::string product = ManifestStatus::snapshot().currentProduct;
    // With no product selected there is nothing to carry over, and the database is left untouched.
    if (product.empty()) {
        ManifestStatus::update([](ManifestStatusData& d) {
            d.deployed = false;
            d.stage.clear();
        });
        return;
    }
    const auto row = deployStatusDao.getDeployStatusByProduct(product, branch);
    const bool deployed = row ? row->deployed : false;
    const std::string stage = row ? row->stage : "";
    ManifestStatus::update([&](ManifestStatusData& d) {
        d.deployed = deployed;
        d.stage = stage;
    });
    // The selection of the old branch is reset first, so the row saved next is the one marked
    // current and the next poll on this branch finds it.
    deployStatusDao.resetCurrentDeployStatus();
    deployStatusDao.saveCurrentDeployStatus(product, branch, deployed, stage);
}

}  // namespace server::model
