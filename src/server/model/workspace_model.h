#pragma once
// The user's workspaces: listing, creation, switching, branch mode, deletion, the default workspace
// and the check of a folder before it is taken over.
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/workspace/workspace_list_dao.h"
#include "base/dao/workspace/workspace_pending_dao.h"
#include "base/dao/workspace/workspace_remote_dao.h"
#include "base/util/json/fast_json_object.h"

namespace server::model {

class WorkspaceModel {
  public:
    static constexpr std::size_t MAX_NAME_BYTES = 64;
    static constexpr std::size_t INACTIVE_LIMIT = 5;

    explicit WorkspaceModel(const httplib::Request& req);

    // {"defaultWorkspace", "currentWorkspace", "nonDefaultNames", "isDeviceBranch", "isBranchDiff"};
    // also reloads the user's names and flags.
    base::util::json::FastJsonObject getWorkspaceNames() const;
    // Whether the workspace is busy after the creation. A folder or database of that name left by an earlier
    // workspace (inactive data) is refused as a name that exists: a new workspace never takes over data it did
    // not make; a temporary folder of the name left without such data (the server's own) is removed. What the
    // creation makes is recorded first, so that one cut short (a crash) is removed at the next start; one that
    // fails leaves no folder, database or name of the workspace behind; a full disk is reported naming the
    // database (or file) that could not be written.
    bool createWorkspace(const std::string& workPath, bool isImport, const std::string& workName,
                         const std::string& remoteUrl = "", const std::string& branch = "") const;
    void switchWorkspace(const std::string& name) const;
    void setWorkSpaceBranch(const std::string& name, bool setDeviceBranch) const;
    // With its data: the workspace's background work is stopped and waited for first (400 naming what still
    // runs after WorkspaceRuns::CLOSE_WAIT: nothing is deleted and new work may start again, but the programs
    // of the work that ran were ended by then and that work keeps its set stop flag, so it starts no more);
    // data that cannot be removed is named (500). What goes is recorded in the same transaction that takes
    // the workspace off the list, and stays recorded until it is gone: a deletion cut short is finished at the
    // next start (finishCutWork).
    void deleteWorkspace(const std::string& name, bool deleteData) const;
    // The folder, database and temporary folder of the name; recorded as a deletion with data is.
    void deleteInactiveWorkspace(const std::string& name) const;
    void setDefaultWorkSpaceName(const std::string& name) const;
    void checkWorkSpacePath(const std::string& workPath) const;
    // At start-up, before the list is read: removes what the recorded creations and deletions that a crash
    // cut short named, and nothing else; a workspace still listed keeps its data (its work never got as far
    // as the list). What cannot be removed, and a record that cannot be taken away (a full disk), stays
    // recorded for the next start, and the start goes on.
    void finishCutWork() const;

    // A check (from the moment it was asked for until its findings are in place) or a clone is running.
    static bool currentWorkspaceIsBusy(base::common::users::User& user);
    // Held by a creation, a switch, a branch change, a deletion and the setting of the default workspace,
    // and by the start of a check until the run is bound to the current workspace (and counts as busy):
    // none of them meets another half-way, so a workspace is whole or absent.
    static std::mutex& workspacesMutex();
    // Throws WORKSPACE_INVALID_NAME unless the name is 1..64 bytes of letters, digits, "." and "_"
    // holding at least one letter or digit.
    static void validateWorkspaceName(const std::string& name);

  private:
    // getWorkspaceNames with workspacesMutex() held.
    base::util::json::FastJsonObject workspaceNamesLocked() const;
    void checkManifest(const std::string& workPath, const std::string& name) const;
    // The steps of createWorkspace after its checks. `writing` is set to the database the steps
    // write at the moment, `listed` once the workspace list may hold the name.
    void createWorkspaceParts(const std::string& workPath, bool isImport, const std::string& workName,
                              const std::string& remoteUrl, const std::string& branch, const std::string& name,
                              std::string& writing, bool& listed) const;
    // Undoes the naming of a workspace whose creation failed (never throws).
    void forgetWorkspace(base::common::users::User& u, const std::string& name, bool listed) const;
    // Removes what the recorded work on the workspace named, then the record; answers what could not be
    // removed (the record then stays).
    std::vector<std::string> removeRecorded(base::common::users::User& u, const std::string& name,
                                            const base::dao::workspace::WorkspacePendingDao::Pending& pending) const;
    // Finishes an earlier deletion of the name that left data behind, before the name is used again; throws
    // WORKSPACE_DELETE_DATA_LEFT (500) naming what still cannot be removed.
    void finishEarlierWork(base::common::users::User& u, const std::string& name) const;
    base::common::users::User& user() const;

    base::dao::workspace::WorkspaceListDao workspaceListDao_;
    base::dao::workspace::WorkspaceRemoteDao workspaceRemoteDao_;
    base::dao::workspace::WorkspacePendingDao pendingDao_;
    const httplib::Request& request_;
};

}  // namespace server::model
