#include "server/model/workspace_model.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/base_dao.h"
#include "base/dao/check_result/staged_results.h"
#include "base/dao/db_init.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/task/consistency/consistency_task.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"
#include "server/model/consistency_model.h"
#include "server/model/manifest_model.h"
#include "server/model/request_value.h"
#include "server/model/workspace_runs.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::users::SessionController;
using base::common::users::User;
using base::common::users::WorkPathType;
using base::constant::MessagesCh;
using base::util::files::KestrelPath;
using base::util::json::FastJsonObject;
using Pending = base::dao::workspace::WorkspacePendingDao::Pending;
using PendingEntry = base::dao::workspace::WorkspacePendingDao::Entry;
using base::dao::workspace::WorkspacePendingDao;

namespace {

std::string msg(std::string_view text) {
    return std::string(text);
}

bool isSearchableDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string lastComponent(const std::string& path) {
    return fs::path(path).filename().string();
}

// Removes the folders and the database files of a workspace (what is missing is skipped); answers what
// could not be removed, each with the reason. The cached connection goes before the file does, or a later
// workspace of that name would write into the unlinked file. The user database (also the default
// workspace's) is never a deleted workspace's own file.
std::vector<std::string> removeData(const User& user, const std::string& dbPath,
                                    const std::vector<std::string>& folders) {
    std::vector<std::string> left;
    const auto remove = [&left](const std::string& path, bool tree) {
        std::error_code ec;
        if (tree) {
            fs::remove_all(path, ec);
        } else {
            fs::remove(path, ec);
        }
        if (ec) {
            DEBUG_LOG_ERROR("cannot remove " + path + ": " + ec.message());
            left.push_back(path + " (" + ec.message() + ")");
        }
    };
    for (const std::string& folder : folders) {
        remove(folder, true);
    }
    if (!dbPath.empty() && dbPath != user.userDbPath()) {
        base::sqlite::DbConnections::close(dbPath);
        base::sqlite::DbConnections::close(dbPath + base::dao::check_result::StagedResults::SUFFIX);
        for (const char* suffix : {"", "-journal", "-wal", "-shm", base::dao::check_result::StagedResults::SUFFIX}) {
            remove(dbPath + suffix, false);
        }
    }
    return left;
}

// A path below the data root as a record keeps it: relative, so that the data folder can be moved. "" for
// one elsewhere, which is then not recorded.
std::string dataRelative(const std::string& path) {
    const fs::path relative =
        fs::path(path).lexically_normal().lexically_relative(KestrelPath::kestrelDir().lexically_normal());
    return relative.empty() || *relative.begin() == ".." || relative == "." ? "" : relative.generic_string();
}

// The path a record names, below the data root; "" for one that is no plain path below it (never written so).
std::string recordedPath(const std::string& relative) {
    const fs::path path(relative);
    if (relative.empty() || path.is_absolute()) {
        return "";
    }
    for (const fs::path& part : path) {
        if (part == ".." || part == "." || part.empty()) {
            return "";
        }
    }
    return (KestrelPath::kestrelDir() / path).string();
}

// The record of the folders and the database of a workspace.
std::vector<PendingEntry> pendingEntries(const std::vector<std::string>& folders, const std::string& dbPath) {
    std::vector<PendingEntry> entries;
    for (const std::string& folder : folders) {
        if (const std::string relative = dataRelative(folder); !relative.empty()) {
            entries.push_back({relative, false});
        }
    }
    if (const std::string relative = dataRelative(dbPath); !dbPath.empty() && !relative.empty()) {
        entries.push_back({relative, true});
    }
    return entries;
}

// The folder of a workspace below the workspaces folder, whatever its row says: the one a creation makes and a
// deletion removes (a user_path workspace's own folder is never removed).
std::string ownFolder(const std::string& name) {
    return base::util::files::FileOperate::pathJoin({KestrelPath::workspacesDir().string(), name});
}

// A name that can stand as one folder or file name: only such a name has data of its own to remove.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Everything a creation or a deletion of the workspace ever records: its own folder, temporary folder and
// packages folder, and its database. A record naming anything else (damaged, or written by another program)
// is no deletion of the server's and removes nothing of it.
std::vector<PendingEntry> ownEntries(const User& u, const std::string& name) {
    if (!isPlainName(name)) {
        return {};
    }
    const std::string dbPath = u.furtherWorkspaceDbPath(name);
    return pendingEntries({ownFolder(name), u.getWorkTempPath(name), ManifestModel::packagesFolder(dbPath).string()},
                          dbPath);
}

// The workspace's background work has ended and no more starts (WorkspaceRuns::close), or a refusal naming
// what still runs.
void closeWorkspace(const WorkspaceKey& key) {
    const std::vector<std::string> running = WorkspaceRuns::instance().close(key);
    if (!running.empty()) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_DELETE_WORK_RUNNING),
                                  {key.workspace, base::util::stringConcat(running)},
                                  base::common::http::FilledTexts::PROGRAM_TEXTS);
    }
}

// The workspace is gone from the lists; what of its data is left is named (a server fault: 500).
void throwNamingWhatIsLeft(const std::string& name, const std::vector<std::string>& left) {
    if (!left.empty()) {
        throw base::common::http::InternalErrorException(msg(MessagesCh::WORKSPACE_DELETE_DATA_LEFT),
                                                         {name, base::util::stringConcat(left, "; ")},
                                                         base::common::http::FilledTexts::PROGRAM_TEXTS);
    }
}

}  // namespace

WorkspaceModel::WorkspaceModel(const httplib::Request& req)
    : workspaceListDao_(req), workspaceRemoteDao_(req), pendingDao_(req), request_(req) {}

User& WorkspaceModel::user() const {
    return SessionController::getUser(request_);
}

std::mutex& WorkspaceModel::workspacesMutex() {
    static std::mutex mtx;
    return mtx;
}

bool WorkspaceModel::currentWorkspaceIsBusy(User& user) {
    // The check's own task covers a run whose consistency part is not registered yet, or registered
    // nothing (grammar rules only), and the run's end until its findings are in place.
    if (ConsistencyModel::checkInProgress()) {
        return true;
    }
    return user.tasks.getTaskStatus(base::constant::TASK_CLONE_REPOS) == base::common::users::UserTaskStatus::running;
}

void WorkspaceModel::validateWorkspaceName(const std::string& name) {
    const auto invalid = [&name]() { return BadRequestException(msg(MessagesCh::WORKSPACE_INVALID_NAME), {name}); };
    if (name.empty() || name.size() > MAX_NAME_BYTES) {
        throw invalid();
    }
    bool hasLetterOrDigit = false;
    for (const char c : name) {
        if (c == '\0' || std::strchr(base::constant::ALPHANUMERIC_CHARACTERS, c) == nullptr) {
            throw invalid();
        }
        if (std::strchr(base::constant::ALPHABETIC_CHARACTERS, c) != nullptr) {
            hasLetterOrDigit = true;
        }
    }
    if (!hasLetterOrDigit) {
        throw invalid();
    }
}

FastJsonObject WorkspaceModel::getWorkspaceNames() const {
    // A switch sets the current name in memory and in the list one after the other: a read of the list
    // between the two must not put the old name back into memory.
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    return workspaceNamesLocked();
}

FastJsonObject WorkspaceModel::workspaceNamesLocked() const {
    User& u = user();
    std::string defaultName;
    std::string currentName;
    bool deviceBranch = false;
    std::vector<std::string> others;
    for (const base::dao::workspace::WorkspaceInfo& row : workspaceListDao_.getWorkspaces()) {
        if (row.isCurrent) {
            currentName = row.name;
            deviceBranch = row.isDeviceBranch;
        }
        if (row.isDefault) {
            defaultName = row.name;
        } else {
            others.push_back(row.name);
        }
        u.setWorkspaceSouthRebuild(row.name, row.isDeviceBranch);
    }
    FastJsonObject answer;
    answer.put("defaultWorkspace", defaultName);
    answer.put("currentWorkspace", currentName);
    answer.put("nonDefaultNames", others);
    answer.put("isDeviceBranch", deviceBranch);
    u.refreshWorkspaceNames(defaultName, currentName, others);
    answer.put("isBranchDiff", deviceBranch != u.southRebuildBranch());
    return answer;
}

bool WorkspaceModel::createWorkspace(const std::string& workPath, bool isImport, const std::string& workName,
                                     const std::string& remoteUrl, const std::string& branch) const {
    User& u = user();
    // Of creations of one name at once, one makes it; a deletion meets it whole.
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    checkNoLeadingDash(workPath);
    checkNoLeadingDash(remoteUrl);
    checkBranchName(branch);
    if (!workPath.empty() && !isSearchableDir(workPath)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_OPERATION_ERROR), {workPath});
    }
    const std::string name = workName.empty() ? lastComponent(workPath) : workName;
    validateWorkspaceName(name);
    if (name == u.defaultWorkspace() || u.nonDefaultWorkspaces().count(name) > 0) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_NAME_EXISTS), {name});
    }
    checkManifest(workPath, name);

    finishEarlierWork(u, name);
    const std::string folder = ownFolder(name);
    const std::string dbPath = u.furtherWorkspaceDbPath(name);
    std::error_code ec;
    // Data an earlier workspace of that name left (deleted without it, or by an older version cut short) is
    // not taken over: its findings and repositories would seem the new one's. cp would also nest the copy of an
    // import inside such a folder.
    if (fs::exists(fs::symlink_status(folder, ec)) || fs::exists(fs::symlink_status(dbPath, ec))) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_INACTIVE_DATA_EXISTS), {name});
    }
    // The temporary folder holds the server's own working copies (the MDS factory's), never the user's: one
    // left with no other data of the name (by an older version) would seem the new workspace's.
    if (const std::vector<std::string> left = removeData(u, "", {u.getWorkTempPath(name)}); !left.empty()) {
        throw base::common::http::InternalErrorException("Cannot remove the temporary folder an earlier workspace " +
                                                         name + " left: " + base::util::stringConcat(left, "; "));
    }

    // A creation that fails half-way (a full disk) leaves nothing behind: what it made is removed. What it
    // will make is recorded before, so that the next start removes it when a crash cuts the creation short.
    std::string writing = u.userDbPath();  // the database written when a statement fails
    bool listed = false;
    try {
        pendingDao_.record(name, WorkspacePendingDao::CREATE, pendingEntries({folder}, dbPath));
        writing = dbPath;
        createWorkspaceParts(workPath, isImport, workName, remoteUrl, branch, name, writing, listed);
    } catch (...) {
        forgetWorkspace(u, name, listed);
        try {
            removeRecorded(u, name, pendingDao_.of(name));
        } catch (const std::exception& e) {
            DEBUG_LOG_WARN("what the failed creation of workspace " + name + " made stays recorded: " + e.what());
        }
        base::sqlite::rethrowNamingFullDisk(writing);
    }
    return currentWorkspaceIsBusy(u);
}

void WorkspaceModel::forgetWorkspace(User& u, const std::string& name, bool listed) const {
    try {
        if (listed) {
            workspaceListDao_.deleteWorkspace(name);
            workspaceRemoteDao_.deleteWorkspace(name);
        }
        std::vector<std::string> others;
        for (const std::string& other : u.nonDefaultWorkspaces()) {
            if (other != name) {
                others.push_back(other);
            }
        }
        u.refreshWorkspaceNames(u.defaultWorkspace(), u.currentWorkspace(), others);
    } catch (const std::exception& e) {
        DEBUG_LOG_WARN("workspace " + name + " not forgotten after its failed creation: " + e.what());
    }
}

void WorkspaceModel::createWorkspaceParts(const std::string& workPath, bool isImport, const std::string& workName,
                                          const std::string& remoteUrl, const std::string& branch,
                                          const std::string& name, std::string& writing, bool& listed) const {
    User& u = user();
    std::string origin = workPath;
    WorkPathType type = WorkPathType::work_path;
    const fs::path workspaces = KestrelPath::workspacesDir();
    if (isImport) {
        const fs::path target = workName.empty() ? workspaces : workspaces / workName;
        if (isSearchableDir(workPath)) {
            base::util::files::FileOperate::createDir(workspaces);
            auto copy = base::util::process::runCmdWithOutput("cp", {"-r", "--", workPath, target.string()});
            if (!copy.success) {
                base::util::process::nameSilentFailure(copy);
                throw base::common::http::InternalErrorException(copy.err);
            }
        }
    } else if (remoteUrl.empty()) {
        const fs::path target = workName.empty() ? workspaces : workspaces / workName;
        base::util::files::FileOperate::createDir(target);
        origin = target.string();
    } else {
        type = WorkPathType::user_path;
    }
    u.initNonDefaultWorkspace(name);
    writing = u.userDbPath();
    listed = true;
    const bool withRemote = !remoteUrl.empty() && !branch.empty();
    // Listed and no longer recorded as under way in one step: a crash leaves the one or the other.
    base::dao::runInTransaction(workspaceListDao_.databasePath(), [&](sqlite3* /*db*/) {
        workspaceListDao_.createNonDefaultWorkspace(name, origin, type);
        if (withRemote) {
            workspaceRemoteDao_.createWorkspaceRemoteInfo(name, remoteUrl, branch);
        }
        pendingDao_.clear(name);
    });

    std::string logLine;
    if (withRemote) {
        logLine = "create workspace " + name + " with remote " + base::util::logging::redactUrlCredentials(remoteUrl) +
                  " and branch " + branch + " success";
    } else if (!workPath.empty()) {
        logLine = "create workspace " + name + " from workPath " + workPath + " success";
    } else {
        logLine = "create empty workspace " + name + " success";
    }
    OPERATION_LOG_INFO(logLine);
}

void WorkspaceModel::switchWorkspace(const std::string& name) const {
    User& u = user();
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    if (currentWorkspaceIsBusy(u)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_SWITCH_BUSY));
    }
    const FastJsonObject names = workspaceNamesLocked();
    const std::string current = names.getString("currentWorkspace");
    if (name == current) {
        return;
    }
    if (name != u.defaultWorkspace() && u.nonDefaultWorkspaces().count(name) == 0) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_NOT_EXISTS), {name});
    }
    // A workspace an older version made before the default one has no database of its own yet.
    if (const std::string dbPath = u.getWorkspaceDbPath(name); dbPath != u.userDbPath() && !fs::exists(dbPath)) {
        base::dao::createWorkspaceDb(dbPath);
        base::dao::initTaskSelected(dbPath);
    }
    if (workspaceListDao_.getWorkspaceByName(name).filePathType == WorkPathType::user_path) {
        u.setCurrentSpacePathType(WorkPathType::user_path);
    }
    u.setCurrentWorkspace(name);
    workspaceListDao_.setCurrentWorkspace(name);
    u.refreshRepoPaths();
    OPERATION_LOG_INFO("switch workspace to " + name + " success");
}

void WorkspaceModel::setWorkSpaceBranch(const std::string& name, bool setDeviceBranch) const {
    User& u = user();
    // The name need not be a workspace of the user, but it is kept and logged: no control characters.
    if (base::util::git::hasControlCharacter(name)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_INVALID_NAME), {name});
    }
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    if (currentWorkspaceIsBusy(u)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_SWITCH_BUSY));
    }
    workspaceListDao_.setWorkSpaceBranch(name, setDeviceBranch);
    u.setWorkspaceSouthRebuild(name, setDeviceBranch);
    u.refreshRepoPaths();
    OPERATION_LOG_INFO("set workspace branch to " + name + " success");
}

void WorkspaceModel::deleteWorkspace(const std::string& name, bool deleteData) const {
    User& u = user();
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    if (name == u.defaultWorkspace()) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_DELETE_DEFAULT_ERROR), {name});
    }
    if (u.nonDefaultWorkspaces().count(name) == 0) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_NOT_EXISTS), {name});
    }
    if (!deleteData && u.getInactiveWorkspaces().size() >= INACTIVE_LIMIT) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_DELETE_INACTIVE_LIMIT_REACHED));
    }
    const bool current = name == u.currentWorkspace();
    if (current && currentWorkspaceIsBusy(u)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_DELETE_BUSY));
    }
    // Taken while the name is registered: without a default workspace the database path depends on it.
    const std::string dbPath = u.getWorkspaceDbPath(name);
    const std::vector<std::string> folders = {ownFolder(name), u.getWorkTempPath(name),
                                              ManifestModel::packagesFolder(dbPath).string()};
    const WorkspaceKey key{u.id, name};
    WorkspaceRuns& runs = WorkspaceRuns::instance();
    // Nothing may write into the data once it is removed: the workspace's background work ends first.
    if (deleteData) {
        closeWorkspace(key);
    }
    try {
        if (current) {
            u.setCurrentWorkspace(u.defaultWorkspace());
            workspaceListDao_.setCurrentWorkspace(u.defaultWorkspace());
            // As a switch does: the repositories read until now are those of the workspace being deleted.
            u.refreshRepoPaths();
        }
        std::vector<std::string> others;
        for (const std::string& other : u.nonDefaultWorkspaces()) {
            if (other != name) {
                others.push_back(other);
            }
        }
        u.refreshWorkspaceNames(u.defaultWorkspace(), u.currentWorkspace(), others);
        // Off the list and recorded as going in one step: a crash before the data is gone leaves the record,
        // and the next start finishes the deletion.
        base::dao::runInTransaction(workspaceListDao_.databasePath(), [&](sqlite3* /*db*/) {
            ManifestModel(request_).delWorkspaceManifest(name);
            workspaceListDao_.deleteWorkspace(name);
            workspaceRemoteDao_.deleteWorkspace(name);
            if (deleteData) {
                pendingDao_.record(name, WorkspacePendingDao::DELETE,
                                   pendingEntries(folders, dbPath != u.userDbPath() ? dbPath : ""));
            }
        });
    } catch (...) {
        runs.reopen(key);
        throw;
    }
    std::vector<std::string> left;
    if (deleteData) {
        left = removeData(u, dbPath, folders);
        if (left.empty()) {
            pendingDao_.clear(name);
        }
    }
    runs.forget(key);
    OPERATION_LOG_INFO("delete workspace " + name + " success");
    throwNamingWhatIsLeft(name, left);
}

void WorkspaceModel::deleteInactiveWorkspace(const std::string& name) const {
    User& u = user();
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    const std::vector<std::string> inactive = u.getInactiveWorkspaces();
    if (std::find(inactive.begin(), inactive.end(), name) == inactive.end()) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_INACTIVE_NAME_NOT_EXISTS), {name});
    }
    // Work started while it was a workspace may still write into it.
    const WorkspaceKey key{u.id, name};
    closeWorkspace(key);
    const std::string dbPath = u.furtherWorkspaceDbPath(name);
    const std::vector<std::string> folders = {(KestrelPath::workspacesDir() / name).string(), u.getWorkTempPath(name),
                                              ManifestModel::packagesFolder(dbPath).string()};
    try {
        // What an earlier deletion of the name left goes as well; all of it is recorded before any of it goes.
        Pending pending = pendingDao_.of(name);
        for (const PendingEntry& entry : pendingEntries(folders, dbPath)) {
            if (std::none_of(pending.entries.begin(), pending.entries.end(),
                             [&entry](const PendingEntry& e) { return e.path == entry.path; })) {
                pending.entries.push_back(entry);
            }
        }
        base::dao::runInTransaction(workspaceListDao_.databasePath(), [&](sqlite3* /*db*/) {
            workspaceRemoteDao_.deleteWorkspace(name);
            pendingDao_.record(name, WorkspacePendingDao::DELETE, pending.entries);
        });
    } catch (...) {
        WorkspaceRuns::instance().reopen(key);
        throw;
    }
    const std::vector<std::string> left = removeRecorded(u, name, pendingDao_.of(name));
    WorkspaceRuns::instance().forget(key);
    throwNamingWhatIsLeft(name, left);
}

std::vector<std::string> WorkspaceModel::removeRecorded(User& u, const std::string& name,
                                                        const Pending& pending) const {
    if (pending.entries.empty()) {
        return {};
    }
    std::vector<std::string> folders;
    std::string dbPath;
    const std::vector<PendingEntry> own = ownEntries(u, name);
    for (const PendingEntry& entry : pending.entries) {
        const std::string path = recordedPath(entry.path);
        const bool isOwn = std::any_of(own.begin(), own.end(), [&entry](const PendingEntry& e) {
            return e.path == entry.path && e.database == entry.database;
        });
        if (path.empty() || !isOwn) {
            DEBUG_LOG_WARN("workspace " + name + ": recorded path '" + entry.path +
                           "' is none of its own data: left as it is");
        } else if (entry.database) {
            dbPath = path;
        } else {
            folders.push_back(path);
        }
    }
    const std::vector<std::string> left = removeData(u, dbPath, folders);
    if (left.empty()) {
        pendingDao_.clear(name);
    }
    return left;
}

void WorkspaceModel::finishEarlierWork(User& u, const std::string& name) const {
    throwNamingWhatIsLeft(name, removeRecorded(u, name, pendingDao_.of(name)));
}

void WorkspaceModel::finishCutWork() const {
    User& u = user();
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    for (const auto& [name, pending] : pendingDao_.all()) {
        const std::string what = pending.kind == WorkspacePendingDao::CREATE ? "the creation" : "the deletion";
        // A record that cannot be taken away (a full disk) stays for the next start: the server starts all the
        // same, as it does on a full disk without one.
        try {
            if (workspaceListDao_.getWorkspaceByName(name).hasData) {
                // Never written so (the list changes in the record's own transaction): a listed workspace keeps
                // its data whatever a record says.
                DEBUG_LOG_WARN("workspace " + name + " is listed: its record of work under way is dropped");
                pendingDao_.clear(name);
                continue;
            }
            DEBUG_LOG_INFO("workspace " + name + ": finishing " + what + " that was cut short");
            const std::vector<std::string> left = removeRecorded(u, name, pending);
            if (left.empty()) {
                OPERATION_LOG_INFO("workspace " + name + ": " + what + " that was cut short is finished");
            } else {
                DEBUG_LOG_ERROR("workspace " + name + ": " + what + " that was cut short left " +
                                base::util::stringConcat(left, "; ") + "; tried again at the next start");
            }
        } catch (const std::exception& e) {
            DEBUG_LOG_ERROR("workspace " + name + ": the record of " + what + " that was cut short stays (" + e.what() +
                            "); tried again at the next start");
        }
    }
}

void WorkspaceModel::setDefaultWorkSpaceName(const std::string& name) const {
    validateWorkspaceName(name);
    User& u = user();
    const std::lock_guard<std::mutex> hold(workspacesMutex());
    if (!u.defaultWorkspace().empty()) {
        if (u.defaultWorkspace() == name) {
            return;
        }
        throw BadRequestException(msg(MessagesCh::WORKSPACE_DEFAULT_ALREADY_SET));
    }
    // A further workspace keeps a database of its own: as the default it would use the user's instead.
    if (u.nonDefaultWorkspaces().count(name) > 0) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_NAME_EXISTS), {name});
    }
    u.setDefaultWorkspace(name);
    u.setCurrentWorkspace(name);
    workspaceListDao_.setDefaultWorkspace(name);
    base::util::files::FileOperate::createDir(u.getWorkspacePath(name));
    base::dao::initUserDb(u);
    // As a switch does: the repositories read a moment ago were those of no workspace.
    u.refreshRepoPaths();
    OPERATION_LOG_INFO("set default workspace to " + name + " success");
}

void WorkspaceModel::checkWorkSpacePath(const std::string& workPath) const {
    checkNoLeadingDash(workPath);
    const base::dao::workspace::WorkspaceInfo used = workspaceListDao_.getWorkspaceByPath(workPath);
    if (used.hasData) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_PATH_HAS_BEEN_USED), {used.name});
    }
    const std::string name = lastComponent(workPath);
    if (!isSearchableDir(workPath)) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_OPERATION_ERROR), {workPath});
    }
    if (!base::util::process::checkManifestPath((fs::path(workPath) / "manifest").string())) {
        throw BadRequestException(msg(MessagesCh::WORKSPACE_CREATEPATH_ERROR), {workPath});
    }
    validateWorkspaceName(name);
    checkManifest(workPath, name);
}

void WorkspaceModel::checkManifest(const std::string& workPath, const std::string& name) const {
    if (workPath.empty()) {
        return;
    }
    for (const auto& [repo, folder] : base::common::repos::findRepos(workPath, user().southRebuildBranch())) {
        if (base::util::process::checkManifestPath(folder)) {
            return;
        }
    }
    throw BadRequestException(msg(MessagesCh::WORKSPACE_MANIFEST_ERROR), {name});
}

}  // namespace server::model
