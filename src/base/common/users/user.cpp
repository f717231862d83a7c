/*
 * Works out where a user's workspaces, temporary folders, databases and repositories lie. A path
 * call settles the workspace name under the names lock, releases it and then builds the path;
 * folder paths also consult the workspace list in the user database over a private read-only
 * connection. Repository reads go through a cache that, when stale, is refilled by handing the
 * current folder and its rebuild flag to a provider, and is published as whole new maps. The path,
 * cache and lookup states each have their own lock, because several threads may share one User.
 */
#include "base/common/users/user.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/dao/db_init.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::common::users {

namespace fs = std::filesystem;
using util::files::FileOperate;
using util::files::KestrelPath;

namespace {

constexpr char DEFAULT_WORKSPACE_NAME[] = "workspace";
constexpr char USER_PATH_TEXT[] = "user_path";
// About the wait the shared connections allow with their retries. The one timeout bounds the whole lookup,
// including the schema read of a first prepare.
constexpr int LOOKUP_BUSY_TIMEOUT_MS = 1250;

// A read-only connection of the lookup's own, so its statement never joins another task's transaction on
// the shared connection and needs no monitor. Read-only: a lookup never creates the user database.
class ReadConnection {
  public:
    explicit ReadConnection(const std::string& path) {
        sqlite::sqlConfigureLibrary();
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when the open fails, and the destructor does not
            // run for an object whose constructor throws, so the handle has to be closed here.
            sqlite::sqlClose(db_);
            db_ = nullptr;
            throw sqlite::SqlException("Failed to open database.");
        }
        sqlite::sqlBusyTimeout(db_, LOOKUP_BUSY_TIMEOUT_MS);
    }
    ~ReadConnection() { sqlite::sqlClose(db_); }
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;

    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// Identity of a file on disk, to notice a database that was deleted and created anew.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// A file that cannot be examined gives {0, 0}. That differs from the identity stored for an open
// database, so a deleted file also makes the next lookup open a new connection.
FileId fileIdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino};
}

// "a/b" gives "b", a name without "/" comes back whole, and "a/" gives "".
std::string lastPart(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A monotonic clock: setting the system time neither ages the repository cache at once nor keeps
// it fresh too long.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RepoPathMap toMap(const repos::RepoPathList& list) {
    RepoPathMap map;
    for (const auto& [name, path] : list) {
        // When the provider lists a name twice, the later path wins.
        map.insert_or_assign(name, path);
    }
    return map;
}

// FileOperate::pathJoin({base, child}) of a database file, remembered per (base, child): the database path is
// computed for every statement. The join of one plain name depends on the disk only through that name being
// a symbolic link, so a hit checks just that and otherwise joins afresh (which then refuses the link).
// Children with a "/" always take the full join.
std::string joinDbFile(const std::string& base, const std::string& child) {
    if (child.find('/') != std::string::npos) {
        return FileOperate::pathJoin({base, child});
    }
    static constexpr std::size_t MAX_ENTRIES = 64;
    static std::mutex mtx;
    static std::map<std::pair<std::string, std::string>, std::string> joined;
    std::string cached;
    {
        // The lock covers only the map access here and below, not the file check or the join. Two
        // threads that miss together both compute the path, and the second store overwrites the
        // first.
        std::lock_guard lock(mtx);
        const auto it = joined.find({base, child});
        if (it != joined.end()) {
            cached = it->second;
        }
    }
    if (!cached.empty()) {
        struct stat st {};
        const bool present = ::lstat(cached.c_str(), &st) == 0;
        // A name that does not exist cannot be a link, so these errors still count as a hit.
        // Another error, such as a denied permission, leaves the question open and leads to the
        // full join.
        const bool missing = !present && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG);
        if ((present && !S_ISLNK(st.st_mode)) || missing) {
            return cached;
        }
    }
    std::string path = FileOperate::pathJoin({base, child});
    std::lock_guard lock(mtx);
    // Keeps the map bounded: with 64 entries held, the next store empties it and leaves one.
    // Dropped entries only cost a new join.
    if (joined.size() >= MAX_ENTRIES) {
        joined.clear();
    }
    joined[{base, child}] = path;
    return path;
}

}  // namespace

// The lookup connection with the path and file it was opened for. Member order matters: the
// identity is taken before the open, so a file replaced between the two leaves the old identity
// here, and the next lookup notices the difference and reopens.
struct User::LookupConnection {
    std::string path;
    FileId file;
    ReadConnection conn;
    explicit LookupConnection(std::string p) : path(std::move(p)), file(fileIdOf(path)), conn(path) {}
};

// Both maps start empty rather than null, so repoPaths and tempPaths can dereference them before
// the first load.
User::User(std::string userId)
    : id(std::move(userId)),
      repoPaths_(std::make_shared<const RepoPathMap>()),
      tempPaths_(std::make_shared<const RepoPathMap>()) {}

// Defined here because destroying the unique_ptr needs the complete LookupConnection, which the
// header only declares.
User::~User() = default;

// ---- Workspace names ----------------------------------------------------------------------------------

std::string User::defaultWorkspace() const {
    std::lock_guard lock(namesMtx_);
    return defaultWorkspace_;
}

void User::setDefaultWorkspace(const std::string& name) {
    std::lock_guard lock(namesMtx_);
    defaultWorkspace_ = name;
}

std::set<std::string> User::nonDefaultWorkspaces() const {
    std::lock_guard lock(namesMtx_);
    return nonDefaultWorkspaces_;
}

std::string User::currentWorkspace() const {
    std::lock_guard lock(namesMtx_);
    return currentWorkspaceName_.empty() ? DEFAULT_WORKSPACE_NAME : currentWorkspaceName_;
}

void User::setCurrentWorkspace(const std::string& name) {
    std::lock_guard lock(namesMtx_);
    currentWorkspaceName_ = name;
}

WorkPathType User::currentSpacePathType() const {
    return WorkPathType(currentSpacePathType_.load());
}

void User::setCurrentSpacePathType(WorkPathType type) {
    currentSpacePathType_.store(type.value());
}

// The fallback name is spelled out instead of calling currentWorkspace(), which would lock the
// non-recursive namesMtx_ a second time. Using find keeps a read from adding an entry.
bool User::southRebuildBranch() const {
    std::lock_guard lock(namesMtx_);
    const auto it =
        southRebuildFlags_.find(currentWorkspaceName_.empty() ? DEFAULT_WORKSPACE_NAME : currentWorkspaceName_);
    return it != southRebuildFlags_.end() && it->second;
}

void User::setSouthRebuildBranch(bool value) {
    std::lock_guard lock(namesMtx_);
    southRebuildFlags_[currentWorkspaceName_.empty() ? DEFAULT_WORKSPACE_NAME : currentWorkspaceName_] = value;
}

void User::setWorkspaceSouthRebuild(const std::string& workspace, bool value) {
    std::lock_guard lock(namesMtx_);
    southRebuildFlags_[workspace] = value;
}

bool User::hasWorkspace(const std::string& name) const {
    std::lock_guard lock(namesMtx_);
    return name == defaultWorkspace_ || nonDefaultWorkspaces_.contains(name);
}

// Collects into a set, so a workspace with both a folder and a database is listed once.
// hasWorkspace takes the names lock anew for each candidate, so the answer is no single snapshot
// if names change meanwhile.
std::vector<std::string> User::getInactiveWorkspaces() const {
    std::set<std::string> found;
    for (const auto& entry : FileOperate::listFolders(KestrelPath::workspacesDir())) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(".") && !hasWorkspace(name)) {
            found.insert(std::move(name));
        }
    }
    // A database whose folder is gone is inactive data too: a new workspace of that name is refused until it
    // is deleted, so it must be there to delete.
    std::error_code ec;
    // With the error code, a data folder that does not exist yet gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(userDataDir(), ec)) {
        const fs::path file = entry.path().filename();
        std::string name = file.stem().string();
        std::error_code kindEc;
        // Only the last extension counts: "b.db" yields "b", while a side file such as "b.db-wal"
        // has the extension ".db-wal" and is passed over.
        if (file.extension() == ".db" && !name.empty() && !name.starts_with(".") && !entry.is_directory(kindEc) &&
            !hasWorkspace(name)) {
            found.insert(std::move(name));
        }
    }
    std::vector<std::string> names(found.begin(), found.end());
    util::sortByLowercase(names);
    return names;
}

void User::initNonDefaultWorkspace(const std::string& name) {
    {
        // Registration has to come before the path is asked for: while no default workspace is
        // known, an unregistered name resolves to the user database, and the workspace script
        // would then run there.
        std::lock_guard lock(namesMtx_);
        nonDefaultWorkspaces_.insert(name);
    }
    const std::string dbPath = getWorkspaceDbPath(name);
    dao::createWorkspaceDb(dbPath);
    // Seeded as start-up seeds the others: a check started right away runs every rule.
    if (const auto seeded = dao::initTaskSelected(dbPath); seeded && !seeded->errorCode) {
        DEBUG_LOG_WARN("rule selection of workspace " + name + " not seeded: " + seeded->msg);
    }
    FileOperate::createDir(getWorkspacePath(name));
}

// All three names change in one hold of the lock, so a reader never pairs the new default with the
// old current name. The rebuild flags are kept, as they are stored by workspace name.
void User::refreshWorkspaceNames(const std::string& defaultName, const std::string& currentName,
                                 const std::vector<std::string>& nonDefaultNames) {
    std::lock_guard lock(namesMtx_);
    defaultWorkspace_ = defaultName;
    currentWorkspaceName_ = currentName.empty() ? defaultName : currentName;
    nonDefaultWorkspaces_ = std::set<std::string>(nonDefaultNames.begin(), nonDefaultNames.end());
}

// Moves files only; the registered names and rebuild flags stay as they are. The steps are not
// undone together: when a later one throws, the folders already moved stay moved.
void User::moveWorkspace(const std::string& oldName, const std::string& newName) {
    if (oldName == newName) {
        return;
    }
    FileOperate::moveDir(getWorkspacePath(oldName), getWorkspacePath(newName));
    FileOperate::moveDir(getWorkTempPath(oldName), getWorkTempPath(newName));
    const std::string oldDb = getWorkspaceDbPath(oldName);
    // The user database also holds the workspace list and the user's own tables: it never moves.
    if (oldDb != userDbPath()) {
        const std::string newDb = getWorkspaceDbPath(newName);
        // Cached connections would go on writing into the moved or the replaced file.
        sqlite::DbConnections::close(oldDb);
        sqlite::DbConnections::close(newDb);
        FileOperate::moveFile(oldDb, newDb);
    }
}

// ---- Paths ----------------------------------------------------------------------------------------------

std::string User::userDataDir() const {
    return (KestrelPath::userDataDir() / ("user_" + id)).string();
}

std::string User::userDbPath() const {
    return joinDbFile(KestrelPath::userDataDir().string(), id + ".db");
}

// With default "main", only "main" uses the user database. With no default known, every name does
// except those registered as further workspaces.
bool User::usesUserDbLocked(const std::string& name) const {
    // A further workspace made before the default one was set keeps a database of its own all the same.
    return name == defaultWorkspace_ || (defaultWorkspace_.empty() && !nonDefaultWorkspaces_.contains(name));
}

// With no current name set, the default name "workspace" is tested. If the default is "main", it
// is a further workspace and the result is "workspace"; if the default is "workspace" too, the
// result is "".
std::string User::currentNonDefaultNameLocked() const {
    std::string name = currentWorkspaceName_.empty() ? DEFAULT_WORKSPACE_NAME : currentWorkspaceName_;
    if (usesUserDbLocked(name)) {
        name.clear();
    }
    return name;
}

// The override and the names are read in one hold, and the lock is released before the join, which
// may touch the disk.
std::string User::currentWorkspaceDbPath() const {
    std::string name;
    {
        std::lock_guard lock(namesMtx_);
        if (!workspaceDbPathOverride_.empty()) {
            return workspaceDbPathOverride_;
        }
        name = currentNonDefaultNameLocked();
    }
    return name.empty() ? userDbPath() : joinDbFile(userDataDir(), name + ".db");
}

// The remembered path is valid only for the data root it was computed under, so the root is
// compared on each call. The lock is not held while userDbPath looks at the file.
std::string User::userDbPathForLease() const {
    const std::string root = KestrelPath::kestrelDir().string();
    {
        std::lock_guard lock(leasePathsMtx_);
        if (leaseRoot_ == root && !leaseUserDb_.empty()) {
            return leaseUserDb_;
        }
    }
    std::string path = userDbPath();
    std::lock_guard lock(leasePathsMtx_);
    // The two remembered paths share one root. Once it changes, the workspace path belongs to the
    // old root and must go, or it would pass for a path under the new one.
    if (leaseRoot_ != root) {
        leaseWorkspaceName_.clear();
        leaseWorkspaceDb_.clear();
    }
    leaseRoot_ = root;
    leaseUserDb_ = path;
    return path;
}

std::string User::currentWorkspaceDbPathForLease() const {
    std::string name;
    {
        std::lock_guard lock(namesMtx_);
        if (!workspaceDbPathOverride_.empty()) {
            return workspaceDbPathOverride_;
        }
        name = currentNonDefaultNameLocked();
    }
    if (name.empty()) {
        return userDbPathForLease();
    }
    const std::string root = KestrelPath::kestrelDir().string();
    {
        std::lock_guard lock(leasePathsMtx_);
        // The name is not empty at this point, so the initial empty leaseWorkspaceName_ cannot
        // match by accident.
        if (leaseRoot_ == root && leaseWorkspaceName_ == name) {
            return leaseWorkspaceDb_;
        }
    }
    std::string path = getWorkspaceDbPath(name);
    std::lock_guard lock(leasePathsMtx_);
    if (leaseRoot_ != root) {
        leaseUserDb_.clear();
    }
    leaseRoot_ = root;
    leaseWorkspaceName_ = name;
    leaseWorkspaceDb_ = path;
    return path;
}

void User::setWorkspaceDbPathOverride(const std::string& path) {
    std::lock_guard lock(namesMtx_);
    workspaceDbPathOverride_ = path;
}

std::string User::currentWorkspacePath() const {
    std::string name;
    // Tells a chosen workspace from the fallback: asking for the path before one is set must not
    // create a "workspace" folder.
    bool explicitlySet = false;
    {
        std::lock_guard lock(namesMtx_);
        if (currentWorkspacePathOverride_) {
            return *currentWorkspacePathOverride_;
        }
        explicitlySet = !currentWorkspaceName_.empty();
        name = explicitlySet ? currentWorkspaceName_ : DEFAULT_WORKSPACE_NAME;
    }
    std::string path = getWorkspacePath(name);
    if (explicitlySet) {
        FileOperate::createDir(path);
    }
    return path;
}

// Any value counts as set, even "", since the member is an optional; the database override, in
// contrast, is cleared by "".
void User::setCurrentWorkspacePath(const std::string& path) {
    std::lock_guard lock(namesMtx_);
    currentWorkspacePathOverride_ = path;
}

std::string User::currentWorkTempPath() const {
    std::string path = getWorkTempPath(currentWorkspace());
    FileOperate::createDir(path);
    return path;
}

// For "a/b" the list is searched for "b", but the joined path keeps the whole "a/b". A name
// without a row gives an empty path type and so takes the join. Finding a user_path row also
// switches the stored path type, although the method is const and the name need not be the current
// one.
std::string User::getWorkspacePath(const std::string& name) const {
    const WorkspaceRow row = getWorkspaceFromDao(lastPart(name));
    if (row.pathType == USER_PATH_TEXT) {
        currentSpacePathType_.store(WorkPathType::user_path);
        return row.originPath;
    }
    return FileOperate::pathJoin({KestrelPath::workspacesDir().string(), name});
}

// The workspace list is not consulted, so a user_path workspace has its temporary folder below
// tempSpacesDir as well.
std::string User::getWorkTempPath(const std::string& name) const {
    return FileOperate::pathJoin({KestrelPath::tempSpacesDir().string(), name});
}

std::string User::getWorkspaceDbPath(const std::string& name) const {
    bool isDefault = false;
    {
        std::lock_guard lock(namesMtx_);
        isDefault = usesUserDbLocked(name);
    }
    return isDefault ? userDbPath() : furtherWorkspaceDbPath(name);
}

std::string User::furtherWorkspaceDbPath(const std::string& name) const {
    return joinDbFile(userDataDir(), name + ".db");
}

// Returns empty fields when no row matches. lookupMtx_ is held to the end because all lookups
// share one connection, so a lookup waiting for a busy database holds up the others.
User::WorkspaceRow User::getWorkspaceFromDao(const std::string& name) const {
    const std::string dbPath = userDbPath();
    std::lock_guard lock(lookupMtx_);
    if (!lookup_ || lookup_->path != dbPath || lookup_->file != fileIdOf(dbPath)) {
        // Reset first, so that a failing open leaves no connection behind and the next call tries
        // again.
        lookup_.reset();
        lookup_ = std::make_unique<LookupConnection>(dbPath);
    }
    try {
        sqlite3* db = lookup_->conn.get();
        static const std::string SQL =
            std::string("SELECT OriginPath,PathType FROM ") + constant::TABLE_WORK_SPACE_LIST + " WHERE Name=?";
        sqlite3_stmt* stmt = sqlite::sqlPrepare(db, SQL);
        WorkspaceRow row;
        try {
            sqlite::sqlBindText(stmt, 1, name);
            // Retried like the other reads: concurrent workspace creations hold the file longer than the
            // busy timeout on a loaded machine.
            if (sqlite::sqlStepRetry(stmt) == SQLITE_ROW) {
                row = WorkspaceRow{sqlite::sqlColumnText(stmt, 0), sqlite::sqlColumnText(stmt, 1)};
            }
        } catch (...) {
            // The plain SQLite call returns its error code instead of throwing, so the first
            // exception is the one that reaches the caller. Without it the statement would stay
            // open on the connection.
            sqlite3_finalize(stmt);
            throw;
        }
        // Reports a failed step as "Failed to finalize statement.".
        sqlite::sqlFinalize(stmt);
        return row;
    } catch (...) {
        // A file replaced or repaired meanwhile is picked up by the next lookup.
        lookup_.reset();
        throw;
    }
}

// ---- Repository cache -----------------------------------------------------------------------------------

bool User::needRefresh() const {
    return needRefresh_.load();
}

void User::setNeedRefresh(bool value) {
    needRefresh_.store(value);
}

RepoPathMap User::repoPaths() const {
    std::lock_guard lock(publishMtx_);
    return *repoPaths_;
}

// A holder keeps its map alive and unchanged after a reload; it has to ask again to see newer
// paths.
std::shared_ptr<const RepoPathMap> User::repoPathsShared() const {
    std::lock_guard lock(publishMtx_);
    return repoPaths_;
}

// Replaces the repository map alone: the temporary paths and the load time stay. With needRefresh
// on, the next stale read therefore overwrites what was set here.
void User::setRepoPaths(RepoPathMap paths) {
    auto published = std::make_shared<const RepoPathMap>(std::move(paths));
    std::lock_guard lock(publishMtx_);
    repoPaths_ = std::move(published);
}

RepoPathMap User::tempPaths() const {
    std::lock_guard lock(publishMtx_);
    return *tempPaths_;
}

RepoPathMap User::getRepoPaths() {
    if (needRefresh_.load()) {
        std::lock_guard lock(repoPathsLock_);
        // The age is tested under the lock, so threads that waited for a reload find it fresh and
        // do not repeat it. After a load at 5000, a read at 6000 is served from the cache and one
        // at 6001 reloads.
        if (!lastLoadTime_ || nowMs() - *lastLoadTime_ > REPO_CACHE_TTL_MS) {
            reloadRepoPaths();
        }
    }
    return repoPaths();
}

void User::refreshRepoPaths() {
    // The scan takes only the scanner's own lock; the cache lock is needed for the reload alone.
    if (auto p = provider()) {
        p->refreshScanner();
    }
    std::lock_guard lock(repoPathsLock_);
    reloadRepoPaths();
}

// Locks again although its callers already hold the lock, which works because the mutex is
// recursive.
void User::reloadRepoPaths() {
    std::lock_guard lock(repoPathsLock_);
    // Only the thread that holds the lock can get here during a reload, for instance when the
    // provider asks this user for its repositories. It returns and leaves the old maps in use
    // instead of recursing.
    if (reloading_) {
        return;
    }
    reloading_ = true;
    // Clears the mark on an exception too; otherwise one failed discovery would turn every later
    // reload into a no-op. It is destroyed before the lock guard, so the mark changes only under
    // the lock.
    struct ClearMark {
        bool& mark;
        ~ClearMark() { mark = false; }
    } clearMark{reloading_};

    const std::string workspacePath = currentWorkspacePath();
    const bool southRebuild = southRebuildBranch();
    repos::RepoPathList list;
    if (auto p = provider()) {
        list = p->findRepos(workspacePath, southRebuild);
    }
    auto paths = std::make_shared<const RepoPathMap>(toMap(list));
    auto temps = std::make_shared<const RepoPathMap>(buildTempPaths(*paths));
    {
        // Both maps are swapped in one hold, after all the work that can throw.
        std::lock_guard publish(publishMtx_);
        repoPaths_ = std::move(paths);
        tempPaths_ = std::move(temps);
    }
    // Stamped after the discovery, so a slow scan does not use up the cache time. A failed reload
    // does not get here, and the next read tries again.
    lastLoadTime_ = nowMs();
}

// With the roots "/d/workspaces" and "/d/temp", "/d/workspaces/w/app" keeps its tail "/w/app" and
// becomes "/d/temp/w/app".
RepoPathMap User::buildTempPaths(const RepoPathMap& paths) const {
    const std::string workRoot = KestrelPath::workspacesDir().string();
    const std::string tempRoot = KestrelPath::tempSpacesDir().string();
    RepoPathMap temps;
    for (const auto& [name, path] : paths) {
        // Only folders below the workspaces root: a sibling such as "workspaces2" is not below it.
        if (path.size() > workRoot.size() && path.starts_with(workRoot) && path[workRoot.size()] == '/') {
            temps.emplace(name, tempRoot + path.substr(workRoot.size()));
        }
    }
    return temps;
}

RepoPathMap User::getRepoPathsByWorkspace(const std::string& workspace) const {
    bool southRebuild = false;
    {
        std::lock_guard lock(namesMtx_);
        if (const auto it = southRebuildFlags_.find(workspace); it != southRebuildFlags_.end()) {
            southRebuild = it->second;
        }
    }
    const std::string workspacePath = getWorkspacePath(workspace);
    auto p = provider();
    return p ? toMap(p->findRepos(workspacePath, southRebuild)) : RepoPathMap();
}

std::string User::getWorkRepoPath(const std::string& appName) {
    const RepoPathMap paths = getRepoPaths();
    const auto it = paths.find(appName);
    return it != paths.end() ? it->second : std::string();
}

std::string User::getTempRepoPath(const std::string& appName) {
    // Called for its reload alone; the temporary paths are published by the same reload.
    getRepoPaths();
    const RepoPathMap temps = tempPaths();
    const auto it = temps.find(appName);
    return it != temps.end() ? it->second : std::string();
}

void User::setRepoPathProvider(std::shared_ptr<repos::RepoPathProvider> provider) {
    std::lock_guard lock(providerMtx_);
    provider_ = std::move(provider);
}

void User::setClock(MillisClock clock) {
    std::lock_guard lock(providerMtx_);
    clock_ = std::move(clock);
}

// Hands out a shared pointer, so a provider replaced during a discovery lives until that call
// ends, and providerMtx_ is not held while it runs.
std::shared_ptr<repos::RepoPathProvider> User::provider() const {
    {
        std::lock_guard lock(providerMtx_);
        if (provider_) {
            return provider_;
        }
    }
    return repos::getDefaultRepoPathProvider();
}

std::int64_t User::nowMs() const {
    // The clock is copied and then called without the lock, so a clock that itself calls into this
    // user's provider or clock setters does not deadlock.
    MillisClock clock;
    {
        std::lock_guard lock(providerMtx_);
        clock = clock_;
    }
    return clock ? clock() : steadyMs();
}

// ---- Free functions -------------------------------------------------------------------------------------

std::string getUserDbFile(const std::string& userId) {
    // Uses the same join as User::userDbPath, so both share one remembered entry: id "0" gives
    // "0.db" in the user data folder.
    return joinDbFile(KestrelPath::userDataDir().string(), userId + ".db");
}

std::string getUserDbFile(const httplib::Request& req) {
    return getUserDbFile(SessionController::getUser(req).id);
}

}  // namespace base::common::users
