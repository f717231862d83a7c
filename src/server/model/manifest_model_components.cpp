// The component repositories of the current workspace: their information and personal remote,
// their changed files, and the edit, compare and revert of one file.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/common/http/request_exception.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_path_util.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_remote.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/process_runner.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "server/model/manifest_model.h"
#include "server/model/manifest_status.h"
#include "server/model/request_value.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::http::FilledTexts;
using base::constant::MessagesCh;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;

namespace {

// Name of the git remote that updateRepoInfo sets up for a personal address, switches branches
// against and deletes again, so all three steps have to use this same text.
const std::string PERSON_REMOTE = "Person";

}  // namespace

// Answers false when the entry is absent, is no object, or has no string under open_strategy, so a
// repository unknown to the configuration counts as remotely editable in getRepoInfos, which
// stores the negated result.
bool ManifestModel::isPlatformApp(const FastJsonObject& reposInfo, const std::string& name) {
    if (!reposInfo.hasKey(name, base::util::json::JsonKind::Object)) {
        return false;
    }
    const FastJsonObject entry = reposInfo.getChild(name);
    return entry.hasKey("open_strategy", base::util::json::JsonKind::String) &&
           entry.getString("open_strategy") == "platform";
}

// A service file that cannot be parsed yields an empty version instead of an error.
std::string ManifestModel::getMdsVersion(const fs::path& serviceFile) {
    const auto [ok, json] = FastJsonObject::tryParse(serviceFile, false);
    return ok ? json.getString("version", false) : "";
}

// Builds one record per repository folder from disk and git first, then overlays the personal
// remotes stored in the database. The early returns hand back the records without that overlay, so
// a failed query still leaves a usable list.
FastJsonObject ManifestModel::getRepoInfos() const {
    const FastJsonObject reposInfo(base::constant::REPOS_INFO_CONFIG(), false);
    FastJsonObject records;
    std::vector<std::string> serviceNames;
    for (const auto& [name, folder] :
         base::common::repos::findRepos(user.currentWorkspacePath(), user.southRebuildBranch())) {
        // Folders that pass as a manifest checkout get no record here; the list is for components.
        if (base::util::process::checkManifestPath(folder)) {
            continue;
        }
        std::string url;
        std::string branch;
        // A folder that is no git repository keeps its record, with both the address and the
        // branch left empty.
        if (base::util::git::isGitRepo(folder)) {
            try {
                url = base::util::git::gitFindUrl(folder);
            } catch (const std::exception&) {
                // A repository whose address cannot be found is still listed, with an empty
                // address, so one bad checkout does not fail the whole list.
                url.clear();
            }
            branch = base::util::git::gitGetCurrentBranchOrTag(folder);
        }
        FastJsonObject record;
        record.put("name", name);
        // A service file behind a symbolic link, or no regular file, is passed over (logged) like a missing one.
        const std::optional<std::string> checked =
            base::common::repo_manager::RepoManager::listedRepoFile(folder, base::constant::MDS_SERVICE_JSON);
        const fs::path serviceFile = checked.value_or("");
        std::error_code ec;
        std::string version;
        // Without a usable service file the folder counts as an application: its folder name
        // serves as the service name, its version stays empty, and it is not added to
        // serviceNames, so it plays no part in the database query. The error_code overload keeps
        // the existence test from throwing.
        if (!checked || !fs::exists(serviceFile, ec)) {
            record.put("type", "application");
            record.put("service_name", name);
            record.put("remoteEditEnabled", !isPlatformApp(reposInfo, name));
        } else {
            version = getMdsVersion(serviceFile);
            const FastJsonObject service(serviceFile, true);
            const std::string serviceName = service.getString("name", false);
            // Collected for the single query after the loop, which replaces one query per
            // repository.
            serviceNames.push_back(serviceName);
            record.put("type", service.getString("type", false));
            record.put("description", service.getString("description", false));
            record.put("service_name", serviceName);
            // The configuration is looked up by service name here, but by folder name for
            // applications.
            record.put("remoteEditEnabled", !isPlatformApp(reposInfo, serviceName));
        }
        record.put("version", version);
        // Starting value; the overlay below changes it to "Person" for a repository with a stored
        // personal remote.
        record.put("operate_type", "Default");
        // The address may carry a user name and password, which are masked before the record
        // leaves the model.
        record.put("remoteRepoUrl", base::util::logging::redactAddressCredentials(url));
        record.put("branchOrTag", branch);
        records.put(name, record);
    }
    // With no service names there is nothing to filter the query by, so the database is not asked.
    if (serviceNames.empty() || records.isEmpty()) {
        return records;
    }
    base::util::domain::SqlContext context;
    context.appendWhere({}, {{"ServceName", serviceNames}});
    const auto rows = manifestRepoDao.getData(context);
    // Despite its name, errorCode is true on success; the same reading holds for each database
    // result in these methods.
    if (!rows.errorCode) {
        return records;
    }
    for (const auto& row : rows.data) {
        const std::string serviceName = base::util::domain::getColValue(row, "ServceName");
        // A row stored under a service name that is no record key (folder named otherwise) is passed over.
        if (!records.hasKey(serviceName, base::util::json::JsonKind::Object)) {
            continue;
        }
        FastJsonObject record = records.getChild(serviceName);
        record.put("remote_url",
                   base::util::logging::redactAddressCredentials(base::util::domain::getColValue(row, "RemoteUrl")));
        record.put("remote_branch", base::util::domain::getColValue(row, "Branch"));
        record.put("operate_type", "Person");
    }
    return records;
}

// Sets, changes or removes the personal remote of one repository. Both remote values empty means
// remove, both filled means set, and just one filled is refused. The database row is written last,
// after git has accepted the address and the branch, so a refusal on the way leaves the stored row
// as it was.
void ManifestModel::updateRepoInfo(const std::string& repoName, const std::string& serviceName,
                                   const std::string& remoteUrl, const std::string& remoteBranch) const {
    ManifestPlace place;
    // Fills place and returns the hold on the workspace, whose stop flag is used below. The
    // pointer is a local of the whole method so that the hold lasts until the git and database
    // steps are done.
    const std::shared_ptr<const WorkspaceRuns::Work> work = holdCurrentPlace("remote", place);
    std::string folder;
    for (const auto& [name, path] : base::common::repos::findRepos(place.folder.string(), user.southRebuildBranch())) {
        if (name == repoName) {
            folder = path;
        }
    }
    if (folder.empty()) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_FIND_REPO_ERROR), {repoName});
    }
    const base::util::domain::WhereData key{{"ReportName", repoName}, {"ServceName", serviceName}};
    const auto rows = manifestRepoDao.select(key);
    // Decides three things below: whether a removal has anything to do, whether a masked address
    // can be restored, and whether the final write is an insert or an update.
    const bool hasRow = rows.errorCode && !rows.data.empty();
    const bool removing = remoteUrl.empty() && remoteBranch.empty();
    // Removing a remote that was never stored is a quiet success, and git is not touched.
    if (removing && !hasRow) {
        return;
    }
    if (!removing) {
        if (remoteUrl.empty() || remoteBranch.empty()) {
            throw BadRequestException(std::string(MessagesCh::MANIFEST_REPO_INFO_ERROR));
        }
        // Both values end up in git commands, where text starting with a dash could be read as an
        // option, so they are checked before the first of those commands runs.
        checkNoLeadingDash(remoteUrl);
        checkBranchName(remoteBranch);
    }
    // The manifest checkout is what the workspace's fetch, pull and build work in.
    std::optional<CheckoutChange> change;
    // Declared outside the if so that, once filled, it lives until the method returns and covers
    // each git step below. For other repositories it stays empty.
    if (!place.manifestPath.empty() && folder == place.manifestPath) {
        change.emplace(place.workspace);
    }
    // A deletion of the workspace stops the change where it is.
    const base::util::process::ProcessStopScope stoppable(work->stopFlag());
    if (removing) {
        manifestRepoDao.deleteData(key);
        base::util::git::gitDelRemotes(folder, PERSON_REMOTE);
        return;
    }
    // The UI sends the masked address back when the user left it alone.
    std::string url = remoteUrl;
    if (hasRow) {
        const std::string stored = base::util::domain::getColValue(rows.data.front(), "RemoteUrl");
        // Compares against the masked form of the stored address. On a match the stored one is put
        // back; otherwise the masked text would be sent to git and saved over the real
        // credentials. An address the user really changed matches neither form and is used as
        // entered.
        if (url != stored && url == base::util::logging::redactAddressCredentials(stored)) {
            url = stored;
        }
    }
    // The address is tried out before the remote is set, so an unreachable one leaves the
    // repository's remotes unchanged.
    const base::util::process::CmdResult listed = base::util::git::checkRemoteUrl(folder, url);
    if (!listed.success) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_REPO_REMOTE_URL_ERROR), {repoName});
    }
    if (listed.out.find(remoteBranch) == std::string::npos) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_REPO_REMOTE_BRANCH_ERROR), {repoName});
    }
    base::util::git::gitRemoteSetUrl(folder, PERSON_REMOTE, url);
    const base::util::git::GitResult changed =
        base::util::git::gitchangeBranch(folder, remoteBranch, false, PERSON_REMOTE);
    if (!changed.success) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_CHANEG_BRANCH_ERROR),
                                  {base::util::logging::redactUrlCredentials(changed.text)},
                                  FilledTexts::PROGRAM_TEXTS);
    }
    base::util::KestrelResult<std::string> written{true, ""};
    if (!hasRow) {
        base::util::domain::SqlContext context;
        context.appendInsert(
            {{"ReportName", repoName}, {"ServceName", serviceName}, {"RemoteUrl", url}, {"Branch", remoteBranch}});
        written = manifestRepoDao.insert(context);
    } else {
        written = manifestRepoDao.update({{"RemoteUrl", url}, {"Branch", remoteBranch}}, key);
    }
    if (!written.errorCode) {
        throw BadRequestException(std::string(MessagesCh::MANIFEST_UPDATE_REPO_ERROR), {repoName});
    }
}

// Tells only whether some repository has changes, so the loop stops at the first one found and
// spares the remaining git runs. Use getComponentChanges for the files themselves.
FastJsonObject ManifestModel::reposStatus() const {
    bool changed = false;
    for (const auto& entry : base::common::repos::findRepos(user.currentWorkspacePath(), user.southRebuildBranch())) {
        if (!base::util::git::getGitChangedFiles(entry.second).empty()) {
            changed = true;
            break;
        }
    }
    FastJsonObject answer;
    answer.put("has_change", changed);
    return answer;
}

namespace {

// The changed files of every folder, looked up by a few workers at once: each lookup is a git run
// that mostly waits on the file system.
std::vector<base::util::git::GitChangedFiles> changedFilesOf(const std::vector<std::string>& folders) {
    // Sized up front so that each worker writes only to its own element, without a lock and
    // without the vector ever moving. The results also stay in the order of folders, which
    // getComponentChanges relies on.
    std::vector<base::util::git::GitChangedFiles> results(folders.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&folders, &results, &next]() {
        // The atomic increment hands every index to exactly one worker, and a worker that finishes
        // early simply takes the next one. Each worker ends when the index it draws is past the
        // end.
        for (std::size_t i = next++; i < folders.size(); i = next++) {
            results[i] = base::util::git::getGitChangedFiles(folders[i]);
        }
    };
    // The calling thread works too, so at most four lookups run at once: 10 folders give 3
    // helpers, 2 folders give 1, and none or one folder gives 0. The size test keeps the unsigned
    // subtraction from wrapping around on an empty list.
    const std::size_t helpers = std::min<std::size_t>(3, folders.size() > 1 ? folders.size() - 1 : 0);
    std::mutex mtx;
    std::condition_variable cv;
    std::size_t running = 0;
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            {
                const std::lock_guard<std::mutex> lock(mtx);
                // Counted before the task starts. If the task counted itself, the wait below could
                // see zero while a helper had yet to begin.
                ++running;
            }
            base::util::threads::spawnTask([&work, &mtx, &cv, &running]() {
                work();
                const std::lock_guard<std::mutex> lock(mtx);
                --running;
                // Notified with the lock still held: the waiting thread cannot return, and so
                // destroy mtx and cv, until this helper has let go of the lock.
                cv.notify_all();
            });
        } catch (const std::exception&) {
            const std::lock_guard<std::mutex> lock(mtx);
            --running;  // no thread: the calling thread does the rest
            break;
        }
    }
    work();
    std::unique_lock<std::mutex> lock(mtx);
    // The helpers hold references to locals of this function, so it must not return before the
    // last of them has finished.
    cv.wait(lock, [&running]() { return running == 0; });
    return results;
}

}  // namespace

// Answers an object with one array per component, keyed by repository name; a component without
// changes gets an empty array. The manifest repository is left out.
FastJsonObject ManifestModel::getComponentChanges() const {
    std::vector<std::string> names;
    std::vector<std::string> folders;
    for (const auto& [name, path] : user.getRepoPaths()) {
        if (name != "manifest") {
            // names and folders grow together, so one index addresses a name, its folder and its
            // entry in changed.
            names.push_back(name);
            folders.push_back(path);
        }
    }
    const std::vector<base::util::git::GitChangedFiles> changed = changedFilesOf(folders);
    FastJsonObject result;
    for (std::size_t r = 0; r < names.size(); ++r) {
        const std::string& path = folders[r];
        std::vector<FastJsonObject> items;
        for (const auto& [rel, state] : changed[r]) {
            std::vector<std::string> parts = base::common::repos::splitPathDropEmpty(rel);
            FastJsonObject item;
            // The path is split into file name and folders: "src/lua/init.lua" gives the name
            // "init.lua" and the dirs "src" and "lua", while a file at the top level gets empty
            // dirs. If splitting leaves no parts, the raw path stands in as the name.
            item.put("name", parts.empty() ? rel : parts.back());
            if (!parts.empty()) {
                parts.pop_back();
            }
            item.put("dirs", parts);
            const fs::path file = fs::path(path) / rel;
            std::error_code ec;
            const bool exists = fs::is_regular_file(file, ec);
            // A deleted file is still listed as a change but is no longer on disk, so its size is
            // given as 0.
            item.put("size", exists ? static_cast<std::int64_t>(fs::file_size(file, ec)) : std::int64_t{0});
            item.put("filepath", rel);
            item.put("modifiedType", state.toString());
            items.push_back(std::move(item));
        }
        result.put(names[r], base::util::json::FastJsonArray(items));
    }
    return result;
}

// Turns a component name from a request into its folder, and throws when the name is unknown. The
// three file methods below call it first, so a path is only ever joined to a known repository. The
// result is a copy, because the map it comes from is local.
std::string ManifestModel::requireRepoPath(const std::string& component) const {
    const base::common::users::RepoPathMap repos = user.getRepoPaths();
    const auto it = repos.find(component);
    if (it == repos.end()) {
        throw BadRequestException(std::string(MessagesCh::REPO_NOT_EXISTS), {component});
    }
    return it->second;
}

// Returns the text before the change first and the current text second.
std::pair<std::string, std::string> ManifestModel::getFileDifference(const std::string& component,
                                                                     const std::string& filepath) const {
    const std::string repo = requireRepoPath(component);
    // Checked before the path is joined or read, since filepath comes straight from the request.
    base::common::repos::checkRequestRelPath(filepath);
    const fs::path file = FileOperate::pathJoin({repo, filepath});
    base::common::repo_manager::RepoManager::refuseNonRegularFile(file, user.currentWorkspacePath());
    std::error_code ec;
    // A deleted file has an empty current text, so the comparison shows all of its content as
    // removed.
    const std::string now = fs::is_regular_file(file, ec) ? FileOperate::readFile(file) : "";
    return {base::util::git::gitShowFileBeforeChange(repo, filepath), now};
}

// Writes the content and then stages it. The path checks come before the folders are created, so a
// refused path leaves nothing behind on disk.
void ManifestModel::saveComponentFile(const std::string& component, const std::string& filepath,
                                      const std::string& content) const {
    const std::string repo = requireRepoPath(component);
    // A write into .git (hooks, config) would run code on the next git command.
    base::common::repos::checkRequestRelPath(filepath);
    const fs::path file = FileOperate::pathJoin({repo, filepath});
    base::common::repo_manager::RepoManager::refuseNonRegularFile(file, user.currentWorkspacePath());
    // A new file may lie in folders that do not exist yet; the join has checked the whole path.
    FileOperate::createDir(file.parent_path());
    FileOperate::writeFileReplacing(file, content);
    // Receives the repository and not the single file, so the staging is not limited to the file
    // just written.
    base::util::git::gitAdd(repo);
}

// Drops the local changes of one file through git. The path is handed to git as an argument, hence
// the dash check in addition to the path check the other file methods make.
void ManifestModel::revokeComponentFile(const std::string& component, const std::string& filepath) const {
    const std::string repo = requireRepoPath(component);
    checkNoLeadingDash(filepath);
    base::common::repos::checkRequestRelPath(filepath);
    base::util::git::gitDiscardChanges(repo, filepath);
}

}  // namespace server::model
