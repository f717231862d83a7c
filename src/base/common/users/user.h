#pragma once
// The context of one user: workspace names, where each workspace keeps its folder, temporary folder and
// database, the cache of the current workspace's repositories, the south-rebuild flag per workspace and
// the pool of background tasks.
//
// Locks, always taken in this order and never the other way round:
//   repository cache lock -> workspace names lock (a leaf: nothing is taken while it is held)
//   repository cache lock -> repository provider (the CSR scanner's lock)
//   the data-access monitor -> workspace names lock (the current database path is computed under it)
// The workspace lookup reads the user database on a connection of its own and never takes the
// data-access monitor, so it is safe while the cache reloads.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/common/repos/repo_path_provider.h"
#include "base/common/users/user_task_pool.h"
#include "base/dao/db_owner.h"
#include "base/dao/workspace/work_path_type.h"
#include "base/util/httplib_fwd.h"

namespace base::common::users {

// Where a workspace keeps its files (the type belongs to the workspace list it is stored in).
using WorkPathType = base::dao::workspace::WorkPathType;

// Repository name -> folder path.
using RepoPathMap = std::map<std::string, std::string>;

class User : public base::dao::DbOwner {
  public:
    // Current time in milliseconds; only differences between two readings matter.
    using MillisClock = std::function<std::int64_t()>;

    // Reload rule of the repository cache: a read later than this after the last load reloads.
    static constexpr std::int64_t REPO_CACHE_TTL_MS = 1000;

    explicit User(std::string id);
    ~User() override;
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    const std::string id;
    UserTaskPool tasks;

    // ---- Workspace names ----------------------------------------------------------------------------

    // "" until the workspace list has been read.
    std::string defaultWorkspace() const;
    void setDefaultWorkspace(const std::string& name);
    std::set<std::string> nonDefaultWorkspaces() const;
    // The stored name, or "workspace" when none was set.
    std::string currentWorkspace() const override;
    void setCurrentWorkspace(const std::string& name);
    // work_path until a user_path workspace is looked up; nothing here sets it back.
    WorkPathType currentSpacePathType() const;
    void setCurrentSpacePathType(WorkPathType type);

    // South-rebuild flag of the current workspace (false when never set).
    bool southRebuildBranch() const;
    void setSouthRebuildBranch(bool value);
    void setWorkspaceSouthRebuild(const std::string& workspace, bool value);

    // defaultWorkspace or one of nonDefaultWorkspaces (so "" while no list has been read).
    bool hasWorkspace(const std::string& name) const;
    // Folder names below workspacesDir, and names of "<name>.db" files in userDataDir, that belong to no known
    // workspace and do not start with ".", sorted by their lower-case form.
    std::vector<std::string> getInactiveWorkspaces() const;
    // Registers a further workspace, creates its database from the workspace script and its folder.
    // Throws "<script> file does not exist." or the database failure; the name stays registered.
    void initNonDefaultWorkspace(const std::string& name);
    // Resets the names from the workspace list; an empty currentName makes the default current.
    void refreshWorkspaceNames(const std::string& defaultName, const std::string& currentName,
                               const std::vector<std::string>& nonDefaultNames);
    // Moves folder, temporary folder and database of a workspace; only what exists is moved.
    void moveWorkspace(const std::string& oldName, const std::string& newName);

    // ---- Paths --------------------------------------------------------------------------------------
    // Names pass through FileOperate::pathJoin: one that would leave its base folder throws.

    // KestrelPath::userDataDir() / ("user_" + id): holds the databases of the further workspaces.
    std::string userDataDir() const override;
    // KestrelPath::userDataDir() / (id + ".db"): the user database, also the default workspace's.
    std::string userDbPath() const override;
    // The override when one is set, else the current workspace's database.
    std::string currentWorkspaceDbPath() const;
    // The same two paths for a statement whose connection lease refuses a link in place of the database
    // (base::sqlite::LinkPolicy::refuse): remembered once computed, so a statement does not look at the file
    // twice. The first computation of a path refuses a link as userDbPath does.
    std::string userDbPathForLease() const override;
    std::string currentWorkspaceDbPathForLease() const override;
    // Points every data-access object on the current workspace at this file instead (the command-line
    // checker keeps its parse tables and findings out of the user's databases); "" clears it.
    void setWorkspaceDbPathOverride(const std::string& path);
    // The fixed folder when one was set, otherwise the current workspace's folder, created when a current
    // workspace was set explicitly.
    std::string currentWorkspacePath() const;
    // Fixes the current workspace folder (command-line checker).
    void setCurrentWorkspacePath(const std::string& path);
    // Temporary folder of the current workspace, created when missing.
    std::string currentWorkTempPath() const;

    // The row's OriginPath for a user_path workspace (the lookup uses the last "/" part of the name),
    // else workspacesDir / name. A user database that cannot be read throws the database failure.
    std::string getWorkspacePath(const std::string& name) const;
    std::string getWorkTempPath(const std::string& name) const;
    // The user database for the default workspace (and, while no default is known, for a name that is no
    // further workspace), else furtherWorkspaceDbPath.
    std::string getWorkspaceDbPath(const std::string& name) const override;
    // userDataDir / (name + ".db"): the database of a further workspace, also before it is registered.
    std::string furtherWorkspaceDbPath(const std::string& name) const;

    // ---- Repository cache ---------------------------------------------------------------------------

    // While true (the default), a read of the cache later than REPO_CACHE_TTL_MS after the last load
    // reloads it. The command-line checker fills repoPaths itself and switches this off.
    bool needRefresh() const;
    void setNeedRefresh(bool value);
    // The cached maps as they stand: no reload.
    RepoPathMap repoPaths() const;
    // The same map without a copy: a published map is never changed, only replaced.
    std::shared_ptr<const RepoPathMap> repoPathsShared() const;
    void setRepoPaths(RepoPathMap paths);
    // Repository name -> its temporary copy (workspacesDir prefix replaced by tempSpacesDir); repositories
    // outside workspacesDir have none.
    RepoPathMap tempPaths() const;

    // The repositories of the current workspace, reloaded first when stale. A failing discovery throws
    // and leaves the cache as it was.
    RepoPathMap getRepoPaths();
    // Rescans the CSR folders and reloads now, whatever the age of the cache.
    void refreshRepoPaths();
    // The repositories of any workspace, found afresh; the cache is not touched.
    RepoPathMap getRepoPathsByWorkspace(const std::string& workspace) const;
    // "" when the current workspace has no repository of that name.
    std::string getWorkRepoPath(const std::string& appName);
    std::string getTempRepoPath(const std::string& appName);

    // Discovery for this user only; null falls back to the process-wide provider.
    void setRepoPathProvider(std::shared_ptr<repos::RepoPathProvider> provider);
    // The cache's clock; the default is a monotonic clock.
    void setClock(MillisClock clock);

  private:
    struct WorkspaceRow {
        std::string originPath;
        std::string pathType;
    };
    struct LookupConnection;

    WorkspaceRow getWorkspaceFromDao(const std::string& name) const;
    void reloadRepoPaths();
    std::shared_ptr<repos::RepoPathProvider> provider() const;
    std::int64_t nowMs() const;
    RepoPathMap buildTempPaths(const RepoPathMap& paths) const;

    // Workspace names, flags and fixed folder: a leaf lock.
    mutable std::mutex namesMtx_;
    // Under namesMtx_: the current workspace's name, "" for the default one (its database is the user's).
    // Both names are read in one hold: reads in two would pair the current name of one state with the
    // default of another and give a database neither state names.
    std::string currentNonDefaultNameLocked() const;
    // Under namesMtx_: the workspace keeps its tables in the user database.
    bool usesUserDbLocked(const std::string& name) const;
    std::string defaultWorkspace_;
    std::set<std::string> nonDefaultWorkspaces_;
    std::string currentWorkspaceName_;
    std::map<std::string, bool> southRebuildFlags_;
    std::optional<std::string> currentWorkspacePathOverride_;
    std::string workspaceDbPathOverride_;
    mutable std::atomic<WorkPathType::Value> currentSpacePathType_{WorkPathType::work_path};

    // Serialises every reload and stale check of the repository cache.
    std::recursive_mutex repoPathsLock_;
    bool reloading_ = false;
    std::optional<std::int64_t> lastLoadTime_;
    std::atomic<bool> needRefresh_{true};

    // The published maps: replaced whole, never changed in place (a leaf lock).
    mutable std::mutex publishMtx_;
    std::shared_ptr<const RepoPathMap> repoPaths_;
    std::shared_ptr<const RepoPathMap> tempPaths_;

    mutable std::mutex providerMtx_;
    std::shared_ptr<repos::RepoPathProvider> provider_;
    MillisClock clock_;

    // The paths of userDbPathForLease and currentWorkspaceDbPathForLease, with the data root and workspace
    // name they were computed for (a leaf lock).
    mutable std::mutex leasePathsMtx_;
    mutable std::string leaseRoot_;
    mutable std::string leaseUserDb_;
    mutable std::string leaseWorkspaceName_;
    mutable std::string leaseWorkspaceDb_;

    // Private read connection to the user database for the workspace lookup (its own leaf lock).
    mutable std::mutex lookupMtx_;
    mutable std::unique_ptr<LookupConnection> lookup_;
};

// KestrelPath::userDataDir() / (userId + ".db"), the same path as User::userDbPath.
std::string getUserDbFile(const std::string& userId);
// The database of the request's user.
std::string getUserDbFile(const httplib::Request& req);

}  // namespace base::common::users
