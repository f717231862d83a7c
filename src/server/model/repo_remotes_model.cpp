/*
 * Manages the trunk and personal remotes of the workspace's repositories, combining stored rows
 * with what git reports for each working copy. A save checks all entries first, then replaces the
 * rows and sets the remotes of the copies that are present. Cloning runs on a background thread
 * with a second thread watching its time limit; both share a process-wide state, guarded by a
 * mutex, which also keeps pulls and further clones out while the work goes on. Addresses are
 * masked when listed, and a masked address that comes back in a save is replaced by the stored
 * one.
 */
#include "server/model/repo_remotes_model.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/sqlite/sql_exception.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_remote.h"
#include "base/util/git/git_runner.h"
#include "base/util/git/git_sync.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "base/util/util_error.h"
#include "server/model/request_value.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::users::SessionController;
using base::common::users::UserTask;
using base::common::users::UserTaskStatus;
using base::constant::MessagesCh;
using base::dao::workspace::RepoRemotes;
using base::util::domain::MessageBuilder;
using base::util::json::FastJsonObject;
using base::util::logging::redactAddressCredentials;
using base::util::logging::redactUrlCredentials;

namespace {

std::string text(std::string_view message) {
    return std::string(message);
}

// Background work outlives its request: it works on a request of its own (every request is user "0").
const httplib::Request& backgroundRequest() {
    // A function static, so it stays valid for the clone thread after the request that started the
    // clone has been answered.
    static const httplib::Request REQUEST;
    return REQUEST;
}

// One state for the whole process. The mutex guards bodyActive and timeout as well as the
// `finished` flag of each run, and the condition variable wakes the watchdog when a body ends.
struct CloneState {
    std::mutex mtx;
    std::condition_variable cv;
    bool bodyActive = false;
    std::chrono::milliseconds timeout = RepoRemotesModel::CLONE_TIMEOUT;
};

CloneState& cloneState() {
    // Allocated and never deleted, so a clone thread still running while the process exits cannot
    // find the mutex destroyed.
    static CloneState* state = new CloneState();
    return *state;
}

}  // namespace

RepoRemotesModel::RepoRemotesModel(const httplib::Request& req)
    : manifestRepoDao_(req), remotesDao_(req, ""), request_(req) {}

// The name becomes a folder of the workspace, so ".git" and names with a backslash or control
// character are refused. One that starts with a dash, such as "-x", is refused because a command
// could read it as an option.
bool RepoRemotesModel::isValidRepoName(const std::string& name) {
    // A longer name could never be a folder: every later step on it would fail.
    return base::util::files::FileOperate::validateFileName(name) &&
           name.size() <= base::util::files::FileOperate::NAME_MAX_BYTES && name != ".git" && name.front() != '-' &&
           name.find('\\') == std::string::npos && !base::util::git::hasControlCharacter(name);
}

// Tells whether the clone work itself is running, which can differ from the task's status: after a
// time-out the task already shows an error while git may still be busy.
bool RepoRemotesModel::cloneBodyActive() {
    CloneState& state = cloneState();
    std::lock_guard<std::mutex> lock(state.mtx);
    return state.bodyActive;
}

// Takes effect from the next clone on, as createCloneRepoTask copies the value when it starts.
void RepoRemotesModel::setCloneTimeout(std::chrono::milliseconds timeout) {
    CloneState& state = cloneState();
    std::lock_guard<std::mutex> lock(state.mtx);
    state.timeout = timeout;
}

// ---- Saving ---------------------------------------------------------------------------------------------

bool RepoRemotesModel::parseRemoteSetting(const base::common::http::RequestObject& item, const std::string& key,
                                          MessageBuilder& messages, std::set<std::string>& seen,
                                          const std::set<std::string>& takenFolders, const RepoRemotesMap& current,
                                          const RepoRefusals& refused, std::vector<RepoRemotes>& results) const {
    // A fault is added to `messages` and answered with false, so the caller can go on and report
    // the faults of all entries in one answer.
    const std::string name = item.getString("Name");
    if (!isValidRepoName(name)) {
        messages.add(MessagesCh::REPO_INVALID_NAME, {base::util::shownValue(name)});
        return false;
    }
    if (seen.count(name) > 0) {
        messages.add(MessagesCh::REPO_DUPLICATE_NAME, {name});
        return false;
    }
    // The folder is there but is no repository that could take the remotes, and a clone could not
    // use the name either.
    if (takenFolders.count(name) > 0) {
        messages.add(MessagesCh::REPO_FOLDER_EXISTS, {name});
        return false;
    }
    // Noted before the remaining checks. A second entry of this name is a duplicate even if this
    // one fails, and saveRemotesConfig uses the set to choose which refusals to report.
    seen.insert(name);
    const auto known = current.find(name);
    // Answers show addresses masked; a masked address sent back means "unchanged".
    const auto unmask = [](const std::string& given, const std::string& stored) {
        // The stored address is put back only when the given one equals its masked form. If a user
        // edits any other part of the masked address, the two no longer match and the text is
        // taken as given.
        return !stored.empty() && given != stored && given == redactAddressCredentials(stored) ? stored : given;
    };
    RepoRemotes record(name);
    const base::common::http::RequestObject trunk = item.getChild("Trunk");
    record.trunkAddress = trunk.getString("Address");
    // A repository git refuses is listed without an address when none is stored: sent back as listed, there
    // is nothing to save, and the answer names the refusal.
    if (record.trunkAddress.empty() && known == current.end() && refused.count(name) > 0) {
        // Accepted without adding a record to `results`. The name is in `seen` by now, which is
        // how the refusal gets into the answer.
        return true;
    }
    if (record.trunkAddress.empty()) {
        messages.add(MessagesCh::REPO_TRUNK_URL_EMPTY, {name});
        return false;
    }
    record.trunkBranch = trunk.getString("Branch");
    checkNoLeadingDash(record.trunkAddress);
    checkNoLeadingDash(record.trunkBranch);
    // The clone would resolve it against the workspace folder, and git's message would name that folder.
    checkNotRelativeAddress(key + ".Trunk.Address", record.trunkAddress);
    // An empty branch is allowed and becomes MASTER further down; only a branch that was given has
    // to be valid.
    if (!record.trunkBranch.empty() && !base::util::git::isValidGitBranchName(record.trunkBranch)) {
        messages.add(MessagesCh::GIT_BRANCH_INVALID_NAME, {record.trunkBranch});
        return false;
    }
    // The checks above see the address as it was sent; from here on the record carries the real
    // one.
    if (known != current.end()) {
        record.trunkAddress = unmask(record.trunkAddress, known->second.trunkAddress);
    }
    if (record.trunkBranch.empty()) {
        record.trunkBranch = MASTER;
    }
    // "Person" is optional. Without it the personal address stays empty, and setRepoRemotes then
    // leaves the remote in the working copy as it is.
    if (item.hasKey("Person")) {
        const base::common::http::RequestObject person = item.getChild("Person");
        record.personAddress = person.getString("Address");
        record.personBranch = person.getString("Branch");
        checkNoLeadingDash(record.personAddress);
        checkNoLeadingDash(record.personBranch);
        checkNotRelativeAddress(key + ".Person.Address", record.personAddress);
        if (!record.personBranch.empty() && !base::util::git::isValidGitBranchName(record.personBranch)) {
            messages.add(MessagesCh::GIT_BRANCH_INVALID_NAME, {record.personBranch});
            return false;
        }
        // As for the trunk, a masked address is swapped for the stored one before the record is
        // saved.
        if (known != current.end()) {
            record.personAddress = unmask(record.personAddress, known->second.personAddress);
        }
        if (record.personBranch.empty()) {
            record.personBranch = MASTER;
        }
    }
    results.push_back(std::move(record));
    return true;
}

std::string RepoRemotesModel::saveRemotesConfig(const std::vector<base::common::http::RequestObject>& content) const {
    // An empty list leaves the stored rows alone instead of clearing them.
    if (content.empty()) {
        return "";
    }
    const base::common::users::RepoPathMap repoPaths = SessionController::getUserRepoPaths(request_);
    const std::string workspacePath = SessionController::getUserWorkspacePath(request_);
    std::set<std::string> takenFolders;
    for (const auto& entry : base::util::files::FileOperate::listFolders(workspacePath)) {
        const std::string folder = entry.path().filename().string();
        // A folder on disk that the user's repository map does not know, so its name is not free
        // for a configured repository.
        if (repoPaths.count(folder) == 0) {
            takenFolders.insert(folder);
        }
    }
    // The map holds every folder of the workspace; one without a repository of its own could take no remote.
    for (const auto& [name, path] : repoPaths) {
        if (!base::util::git::isGitRepo(path)) {
            takenFolders.insert(name);
        }
    }
    RepoRefusals refused;
    // Read once for all entries: it supplies the stored addresses for unmasking and the
    // repositories git refuses to read.
    const RepoRemotesMap current = getAllRepoRemotes("", refused);
    std::vector<RepoRemotes> results;
    std::set<std::string> seen;
    MessageBuilder messages;
    bool ok = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The parse stands left of &&, so each entry is checked even after an earlier one failed.
        // The key names the entry in error texts, as in "CodeRepositories[0].Trunk.Address".
        ok = parseRemoteSetting(content[i], "CodeRepositories[" + std::to_string(i) + "]", messages, seen, takenFolders,
                                current, refused, results) &&
             ok;
    }
    if (!ok) {
        // Thrown before any row or git remote is changed, so one bad entry leaves the whole
        // configuration as it was.
        throw BadRequestException(messages.toString());
    }
    std::vector<std::string> names;
    for (const auto& [name, path] : repoPaths) {
        names.push_back(name);
    }
    try {
        // One transaction: a failed save keeps the rows of the repositories that are gone as well.
        remotesDao_.replaceRemotes(names, results);
    } catch (...) {
        base::sqlite::rethrowNamingFullDisk(remotesDao_.databasePath());
    }
    // A record without a working copy is only stored here; tryClone sets its remotes once the
    // folder exists.
    for (const RepoRemotes& record : results) {
        const auto found = repoPaths.find(record.repoName);
        // Stored, but git would refuse to set them: the user learns why below, the others are set.
        if (found != repoPaths.end() && refused.count(record.repoName) == 0) {
            setRepoRemotes(found->second, record);
        }
    }
    // Only refusals of repositories named in this save are reported, not those of others in the
    // workspace.
    for (const auto& [name, refusal] : refused) {
        if (seen.count(name) > 0) {
            messages.add(refusal);
        }
    }
    // Text returned here is a warning: the rows have been saved by now.
    return messages.toString();
}

// An empty personal address does not remove a personal remote that the working copy already has.
void RepoRemotesModel::setRepoRemotes(const std::string& repoPath, const RepoRemotes& remotes) {
    base::util::git::gitRemoteSetUrl(repoPath, TRUNK, remotes.trunkAddress);
    if (!remotes.personAddress.empty()) {
        base::util::git::gitRemoteSetUrl(repoPath, PERSON, remotes.personAddress);
    }
}

// ---- Reading --------------------------------------------------------------------------------------------

std::string RepoRemotesModel::getPersonBranchName(const std::string& repoPath) const {
    // The folder name is the key of the lookup. A path that ends in a slash has an empty filename:
    // "/ws/app1" gives "app1", but "/ws/app1/" gives "" and is refused.
    const std::string name = fs::path(repoPath).filename().string();
    if (name.empty()) {
        throw BadRequestException(text(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {repoPath});
    }
    try {
        const auto rows = manifestRepoDao_.getRemoteConfigsByRepo(name);
        if (!rows.empty()) {
            const std::string branch = base::util::domain::getColValue(rows.front(), "Branch");
            if (!branch.empty()) {
                return branch;
            }
        }
    } catch (const std::exception&) {
        // A failed lookup is only logged. The branch then falls back to MASTER, so the settings
        // can still be read.
        DEBUG_LOG_WARN("get branch config for repo " + name + " from ManifestyRepoDao failed");
    }
    return MASTER;
}

void RepoRemotesModel::fillRemoteSetting(const std::string& repoPath, RepoRemotes& remotes) const {
    // For addresses the working copy wins over the stored row; for branches the stored value wins
    // and git or a default fills the gaps.
    const base::util::git::GitRemoteUrls urls = base::util::git::gitListRemotes(repoPath);
    if (const auto trunk = urls.fetch.find(TRUNK); trunk != urls.fetch.end()) {
        remotes.trunkAddress = trunk->second;
    } else if (remotes.trunkAddress.empty()) {
        // Used when neither git nor the row knows a trunk: the address of ORIGIN is taken and also
        // written to the copy as its TRUNK remote. Reading the settings can therefore change the
        // git configuration, and later fetches by that remote name work.
        if (const auto origin = urls.fetch.find(ORIGIN); origin != urls.fetch.end()) {
            remotes.trunkAddress = origin->second;
            base::util::git::gitRemoteSetUrl(repoPath, TRUNK, origin->second);
        }
    }
    if (const auto person = urls.fetch.find(PERSON); person != urls.fetch.end()) {
        remotes.personAddress = person->second;
    }
    // The order is the stored branch, then the one from the manifest lookup, then MASTER.
    if (remotes.personBranch.empty()) {
        remotes.personBranch = getPersonBranchName(repoPath);
    }
    if (remotes.trunkBranch.empty()) {
        // Without a stored branch, what is checked out now serves as the trunk branch; MASTER is
        // used if git names none.
        remotes.trunkBranch = base::util::git::gitGetCurrentBranchOrTag(repoPath);
        if (remotes.trunkBranch.empty()) {
            remotes.trunkBranch = MASTER;
        }
    }
}

bool RepoRemotesModel::readRemoteSetting(const std::string& repoPath, RepoRemotes& remotes, std::string& reason) const {
    try {
        // May have filled part of the record before it throws, so callers do not use the record
        // after a false answer. Only a UtilError becomes a reason; other exceptions pass on to the
        // caller.
        fillRemoteSetting(repoPath, remotes);
        return true;
    } catch (const base::util::UtilError& e) {
        // gitListRemotes has masked the addresses in git's reason.
        reason = e.what();
        DEBUG_LOG_WARN("remote settings of " + repoPath + " not read: " + reason);
        return false;
    }
}

std::optional<RepoRemotes> RepoRemotesModel::getRepoRemotes(const std::string& repoName, const std::string& repoPath,
                                                            std::string& reason) const {
    // A repository without a row is no failure: it starts with an empty record that git's remotes
    // and the defaults fill. The answer is empty only when the settings cannot be read from git,
    // and `reason` then says why.
    const auto rows = remotesDao_.getRemotesByRepo(repoName);
    RepoRemotes record(repoName);
    if (rows.empty()) {
        DEBUG_LOG_WARN("get empty remotes for repo: " + repoName);
    } else {
        record = RepoRemotes(rows.front());
    }
    DEBUG_LOG_INFO("person branch for repo " + repoName + " is " + record.personBranch);
    if (!readRemoteSetting(repoPath, record, reason)) {
        return std::nullopt;
    }
    return record;
}

RepoRemotesMap RepoRemotesModel::getDbRepoRemotes(const std::string& workspace) const {
    RepoRemotesMap map;
    // An empty workspace name reads through this model's own DAO; another name gets a DAO of its
    // own for this one query.
    const auto rows = workspace.empty() ? remotesDao_.getRemotes()
                                        : base::dao::workspace::RepoRemotesDao(request_, workspace).getRemotes();
    for (const auto& row : rows) {
        RepoRemotes record(row);
        map[record.repoName] = record;
    }
    return map;
}

RepoRemotesMap RepoRemotesModel::getAllRepoRemotes(const std::string& workspace, RepoRefusals& refused) const {
    // Starting from the rows keeps repositories that are configured but have no folder yet. The
    // clone depends on these entries.
    RepoRemotesMap map = getDbRepoRemotes(workspace);
    base::common::users::User& user = SessionController::getUser(request_);
    const base::common::users::RepoPathMap repos =
        workspace.empty() ? user.getRepoPaths() : user.getRepoPathsByWorkspace(workspace);
    for (const auto& [name, path] : repos) {
        // A folder that is no working copy has no remotes; git would fail the whole listing on it.
        if (!base::util::git::isGitRepo(path)) {
            continue;
        }
        const auto stored = map.find(name);
        // Works on a copy, so a read that fails halfway leaves the stored entry in the map
        // untouched.
        RepoRemotes record = stored != map.end() ? stored->second : RepoRemotes(name);
        // One working copy git refuses must not take the settings of all the others with it.
        if (std::string reason; !readRemoteSetting(path, record, reason)) {
            // A refused repository stays in the map with its stored values if it has a row;
            // without one it appears in `refused` alone.
            refused[name] =
                base::util::domain::MessageBuilder::formatMessage(MessagesCh::REPO_REMOTES_READ_ERROR, {name, reason});
            continue;
        }
        // A working copy with neither a row nor a trunk address has nothing to show or clone from
        // and is left out.
        if (stored != map.end() || !record.trunkAddress.empty()) {
            map[name] = std::move(record);
        }
    }
    return map;
}

base::util::json::FastJsonArray RepoRemotesModel::getAllRepoRemotesJson(const std::string& workspace) const {
    RepoRefusals refused;
    const RepoRemotesMap map = getAllRepoRemotes(workspace, refused);
    std::vector<std::string> names;
    for (const auto& [name, record] : map) {
        names.push_back(name);
    }
    // Refused repositories without a row are missing from the map, so their names are added here
    // and the user still sees them with their error.
    for (const auto& [name, message] : refused) {
        if (map.count(name) == 0) {
            names.push_back(name);
        }
    }
    base::util::sortByLowercase(names);
    base::util::json::FastJsonArray list;
    for (const std::string& name : names) {
        const auto found = map.find(name);
        // A refused repository that has no row gets an empty record, hence an empty trunk address.
        // parseRemoteSetting accepts just such an entry when the list is sent back.
        const RepoRemotes record = found != map.end() ? found->second : RepoRemotes(name);
        FastJsonObject entry;
        entry.put("Name", name);
        FastJsonObject trunk;
        // Credentials do not leave the server. The masked text must stay what
        // redactAddressCredentials yields, because parseRemoteSetting compares against it to
        // recognise an unchanged address.
        trunk.put("Address", redactAddressCredentials(record.trunkAddress));
        trunk.put("Branch", record.trunkBranch);
        entry.put("Trunk", trunk);
        if (!record.personAddress.empty()) {
            FastJsonObject person;
            person.put("Address", redactAddressCredentials(record.personAddress));
            person.put("Branch", record.personBranch);
            entry.put("Person", person);
        }
        // Stands beside the stored values, so an entry can carry both its settings and the reason
        // git could not be read.
        if (const auto refusal = refused.find(name); refusal != refused.end()) {
            entry.put("Error", refusal->second);
        }
        list.add(entry);
    }
    return list;
}

// ---- Clone ----------------------------------------------------------------------------------------------

bool RepoRemotesModel::tryPull(const std::string& name, const std::string& path, MessageBuilder& messages,
                               const RepoRemotes& item) const {
    if (item.trunkAddress.empty()) {
        messages.add(MessagesCh::REPO_TRUNK_URL_EMPTY, {name});
        return false;
    }
    // A rebase onto what an earlier fetch left would bring nothing new and pass for a success.
    const base::util::git::GitResult fetched = base::util::git::gitFetch(path, TRUNK);
    if (!fetched.success) {
        messages.add(MessagesCh::REPO_PULL_ERROR, {name, base::util::git::translateGitError(fetched.text)});
        return false;
    }
    const base::util::git::GitResult rebased =
        base::util::git::gitRebase(path, base::util::git::GitRemote(TRUNK, item.trunkAddress, item.trunkBranch));
    if (!rebased.success) {
        messages.add(MessagesCh::REPO_PULL_CONFLICT, {name});
        return false;
    }
    return true;
}

// The first value tells success, the second whether cloneRepo must delete the folder named after
// the configured repository. The second is true only once a clone has been attempted, so a folder
// that was there before is never removed.
std::pair<bool, bool> RepoRemotesModel::tryClone(base::common::users::RepoPathMap& repoPaths,
                                                 const std::string& workspacePath, RepoRemotes& item,
                                                 MessageBuilder& messages) const {
    // A repository that is already present is pulled instead, so the clone task also updates
    // existing working copies.
    if (const auto existing = repoPaths.find(item.repoName); existing != repoPaths.end()) {
        return {tryPull(item.repoName, existing->second, messages, item), false};
    }
    const fs::path target = fs::path(workspacePath) / item.repoName;
    std::error_code ec;
    // exists() follows links and reports a dangling one as absent, so is_symlink is asked as well.
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
        messages.add(MessagesCh::REPO_FOLDER_EXISTS, {item.repoName});
        return {false, false};
    }
    const base::util::git::GitResult cloned = base::util::git::gitClone(
        workspacePath, base::util::git::GitRemote(item.repoName, item.trunkAddress, item.trunkBranch));
    if (!cloned.success) {
        messages.add(MessagesCh::REPO_CLONE_ERROR, {item.repoName, base::util::git::translateGitError(cloned.text)});
        // A failed clone may leave part of the folder behind, which would block the next try with
        // "folder exists"; hence the request to remove it.
        return {false, true};
    }
    // The name in the component's own service file decides what the folder is called. A clone
    // without such a name is discarded.
    const auto service = base::common::repos::readServiceJson(target);
    const std::string actual = service ? service->getString("name", false) : std::string();
    if (actual.empty()) {
        messages.add(MessagesCh::REPO_MDS_NAME_NOT_FOUND, {item.repoName});
        return {false, true};
    }
    if (actual == item.repoName) {
        // The map is extended at once, so the rest of this run sees the repository as present.
        repoPaths[item.repoName] = target.string();
        setRepoRemotes(target.string(), item);
        return {true, false};
    }
    // The component's own name must be a plain folder name too: it becomes one.
    if (!isValidRepoName(actual)) {
        messages.add(MessagesCh::REPO_INVALID_NAME, {base::util::shownValue(actual)});
        return {false, true};
    }
    // Reported before the checks that follow, so a refusal of the new name is preceded by where
    // that name came from.
    messages.add(MessagesCh::REPO_NAME_CORRECTED, {item.repoName, actual});
    // The settings move to the actual name only when the clone is kept under it, and never over the
    // settings of a repository that is configured under that name already.
    if (repoPaths.count(actual) > 0 || !remotesDao_.getRemotesByRepo(actual).empty()) {
        messages.add(MessagesCh::REPO_NAME_EXISTS, {actual});
        return {false, true};
    }
    const fs::path renamed = fs::path(workspacePath) / actual;
    // The map and the rows do not know every folder on disk, so the target of the rename is looked
    // at directly.
    if (fs::exists(renamed, ec) || fs::is_symlink(renamed, ec)) {
        messages.add(MessagesCh::REPO_FOLDER_EXISTS, {actual});
        return {false, true};
    }
    // The folder moves first: if the rename throws, the stored row still carries the old name. For
    // a repository configured as "foo" whose service file says "bar", the folder, the row, the
    // record and the path map all end up as "bar".
    fs::rename(target, renamed);
    remotesDao_.updateName(item.repoName, actual);
    item.repoName = actual;
    repoPaths[actual] = renamed.string();
    setRepoRemotes(renamed.string(), item);
    // Nothing to delete: the folder under the configured name is gone after the rename.
    return {true, false};
}

bool RepoRemotesModel::cloneRepo(base::common::users::RepoPathMap& repoPaths, const std::string& workspacePath,
                                 RepoRemotes& item, MessageBuilder& messages) const {
    // Checked again here because the record may come from the database and not from a save that
    // has just validated it.
    if (!isValidRepoName(item.repoName)) {
        messages.add(MessagesCh::REPO_INVALID_NAME, {base::util::shownValue(item.repoName)});
        return false;
    }
    // Kept apart because tryClone may rename the record, while the clean-up and the error message
    // need the name the clone was started with.
    const std::string name = item.repoName;
    bool ok = false;
    bool removeFolder = false;
    try {
        std::tie(ok, removeFolder) = tryClone(repoPaths, workspacePath, item, messages);
    } catch (const std::exception& e) {
        // A repository the task cannot handle (a rename, a store or a remote that fails) fails alone.
        DEBUG_LOG_ERROR("clone of " + name + " failed: " + e.what());
        messages.add(MessagesCh::REPO_CLONE_ERROR, {name, e.what()});
        return false;
    }
    // Joined only for a folder this clone made: an entry in its place (a link) is tryClone's to report.
    if (removeFolder) {
        base::util::files::FileOperate::deleteDir(base::util::files::FileOperate::pathJoin({workspacePath, name}));
    }
    return ok;
}

std::pair<bool, std::string> RepoRemotesModel::startCloneCustomRepos(const std::atomic<bool>& cancelled) const {
    const std::string workspacePath = SessionController::getUserWorkspacePath(request_);
    base::common::users::RepoPathMap repoPaths = SessionController::getUserRepoPaths(request_);
    MessageBuilder messages;
    RepoRefusals refused;
    const RepoRemotesMap all = getAllRepoRemotes("", refused);
    for (const auto& [name, message] : refused) {
        // Refused repositories are reported first and skipped in the loop; even one of them makes
        // the overall result false.
        messages.add(message);
    }
    bool ok = refused.empty();
    for (const auto& [name, record] : all) {
        // Cancellation is noticed only between two repositories. A git command already running
        // goes on to its end, which is why bodyActive can outlast the time-out.
        if (cancelled.load()) {
            return {false, text(MessagesCh::TASK_TIMEOUT)};
        }
        if (refused.count(name) > 0) {
            continue;
        }
        // cloneRepo may rename the record; the copy keeps the map being looped over unchanged.
        RepoRemotes item = record;
        ok = cloneRepo(repoPaths, workspacePath, item, messages) && ok;
    }
    return {ok, messages.toString()};
}

// Starts two threads and returns without waiting: one does the cloning, the other waits for it up
// to the time limit. The returned future becomes ready when the watchdog ends.
std::shared_future<void> RepoRemotesModel::createCloneRepoTask() const {
    base::common::users::User& user = SessionController::getUser(request_);
    auto task = std::make_shared<UserTask>();
    CloneState& state = cloneState();
    std::chrono::milliseconds timeout;
    {
        // A body still at work after its time-out keeps the next clone out.
        std::lock_guard<std::mutex> lock(state.mtx);
        // bodyActive is tested first, so no task is created while an earlier body is at work. The
        // test and the setting below share one lock, so two requests cannot both start a clone.
        if (state.bodyActive || !user.tasks.tryCreateTaskIfAbsent(base::constant::TASK_CLONE_REPOS, task)) {
            throw BadRequestException(text(MessagesCh::REPO_CLONE_TASK_CONFLICT));
        }
        state.bodyActive = true;
        timeout = state.timeout;
    }
    // Shared pointers, because both threads outlive this call and either may end first.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A plain bool, read and written only under the state's mutex. It belongs to this run alone,
    // whereas bodyActive could already be true again for a later run when the watchdog looks.
    auto finished = std::make_shared<bool>(false);
    base::util::threads::spawnTask([task, cancelled, finished]() {
        // The thread builds a model of its own and does not capture `this`, which may be gone
        // along with its request.
        const RepoRemotesModel model(backgroundRequest());
        task->run([&]() {
            // The body's work is over before its result is published: a status request that sees the result
            // finds the body ended, and reports the result once.
            struct EndOnExit {
                const std::shared_ptr<bool>& finished;
                // A destructor does this so that it also happens when the body throws; otherwise
                // bodyActive would stay true and block every later clone and pull.
                ~EndOnExit() {
                    CloneState& s = cloneState();
                    {
                        std::lock_guard<std::mutex> lock(s.mtx);
                        s.bodyActive = false;
                        *finished = true;
                    }
                    s.cv.notify_all();
                }
            } end{finished};
            auto result = model.startCloneCustomRepos(*cancelled);
            try {
                // Makes the new folders known to the user. A failure here is only logged, as the
                // clones themselves are done and their result still counts.
                SessionController::defaultUser().refreshRepoPaths();
            } catch (const std::exception& e) {
                DEBUG_LOG_ERROR(std::string("refresh after clone failed: ") + e.what());
            }
            return result;
        });
    });
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> watchdog = done->get_future().share();
    base::util::threads::spawnTask([task, cancelled, finished, timeout, done]() {
        CloneState& s = cloneState();
        bool timedOut = false;
        {
            std::unique_lock<std::mutex> lock(s.mtx);
            // The predicate covers spurious wake-ups and a body that ended before the wait began,
            // in which case the wait returns at once. It yields false only if the time ran out
            // with the body still working.
            timedOut = !s.cv.wait_for(lock, timeout, [&finished] { return *finished; });
        }
        // A body that has ended is about to publish its result: only one still at work has timed out.
        if (timedOut && (task->status() == UserTaskStatus::running || task->status() == UserTaskStatus::idle)) {
            cancelled->store(true);
            // The text is set before the status, so a status request that already sees the error
            // also finds its text.
            task->setResult(text(MessagesCh::TASK_TIMEOUT));
            task->setStatus(UserTaskStatus::error);
        }
        // Says only that the watchdog is through: a body marks itself finished shortly before its
        // result is published, so the result may follow a moment later.
        done->set_value();
    });
    return watchdog;
}

std::pair<std::string, std::string> RepoRemotesModel::fetchCloneResult() const {
    base::common::users::User& user = SessionController::getUser(request_);
    const std::string key = base::constant::TASK_CLONE_REPOS;
    if (!user.tasks.hasTask(key)) {
        return {"idle", ""};
    }
    std::shared_ptr<UserTask> task;
    try {
        // Another request may remove the task between hasTask and this call. The exception is then
        // answered as "idle", like a task that never existed.
        task = user.tasks.getTask(key);
    } catch (const std::out_of_range&) {
        return {"idle", ""};
    }
    // Read once and before the result, so the answer and the decision to remove the task rest on
    // the same status.
    const UserTaskStatus status = task->status();
    std::pair<std::string, std::string> answer{status.toString(), redactUrlCredentials(task->result())};
    if (status == UserTaskStatus::success || status == UserTaskStatus::error) {
        // A timed-out body may still be at work: the task stays until it has ended.
        CloneState& state = cloneState();
        std::lock_guard<std::mutex> lock(state.mtx);
        // A finished task is handed out once, and the next request gets "idle". After a time-out
        // the error is repeated for as long as the body is still working.
        if (!state.bodyActive) {
            user.tasks.removeTask(key);
        }
    }
    return answer;
}

}  // namespace server::model
