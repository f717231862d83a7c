#pragma once
// Remote URL and branch of the workspaces created from a remote repository, table workspace_remote_info
// of the user database. URLs may carry credentials: never log them in clear. Failures throw
// std::runtime_error with the failure text.

#include <string>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::workspace {

class WorkspaceRemoteDao : public BaseDao {
  public:
    explicit WorkspaceRemoteDao(const httplib::Request& req);

    // Writes {Name, RemoteUrl, Branch}, replacing the row of that workspace.
    void createWorkspaceRemoteInfo(const std::string& name, const std::string& remoteUrl,
                                   const std::string& branch) const;
    // Deletes the rows of that workspace; an unknown name is no failure.
    void deleteWorkspace(const std::string& name) const;
};

}  // namespace base::dao::workspace
