#pragma once
// The user's workspace list, table workspace_list_v1 of the user database. Name is the key: every
// operation except getWorkspaceByPath finds its rows by it, and an empty name matches only a row whose
// name is empty.
//
// Writes that fail throw std::runtime_error with the failure text; look-ups answer an empty record (or
// false) instead.

#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"
#include "base/dao/workspace/workspace_info.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::workspace {

class WorkspaceListDao : public BaseDao {
  public:
    explicit WorkspaceListDao(const httplib::Request& req);

    // Every row, in the order the database returns them.
    std::vector<WorkspaceInfo> getWorkspaces() const;
    // The first row of that name / that OriginPath; an empty record (hasData false) when there is none or
    // the read fails.
    WorkspaceInfo getWorkspaceByName(const std::string& name) const;
    WorkspaceInfo getWorkspaceByPath(const std::string& path) const;

    // Writes the row {Name, OriginPath, PathType}, replacing a row of the same name; the other columns
    // take their defaults.
    void createNonDefaultWorkspace(const std::string& name, const std::string& productPath,
                                   WorkPathType pathType = WorkPathType::work_path) const;
    // Marks the workspace default and current. An existing row keeps its other columns (OriginPath,
    // PathType, ...); a missing one is added. Other rows are not touched.
    void setDefaultWorkspace(const std::string& name) const;
    // IsCurrent "0" on every row and "1" on the rows of that name, in one transaction. An unknown name
    // leaves no row current.
    void setCurrentWorkspace(const std::string& name) const;
    // IsDeviceBranch "1" or "0" on the rows of that name.
    void setWorkSpaceBranch(const std::string& name, bool setDeviceBranch) const;
    // Deletes the rows of that name; an unknown name is no failure.
    void deleteWorkspace(const std::string& name) const;
    // The first row of that name has IsDeviceBranch exactly "1"; false without a row or on a failed read.
    bool checkDeviceBranch(const std::string& workspaceName) const;
};

}  // namespace base::dao::workspace
