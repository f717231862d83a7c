#include "base/dao/workspace/workspace_remote_dao.h"

#include <stdexcept>

#include "base/constant/kestrel_constant.h"

namespace base::dao::workspace {

using base::util::domain::SqlContext;
using base::util::domain::WhereData;

WorkspaceRemoteDao::WorkspaceRemoteDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = base::constant::TABLE_WORKSPACE_REMOTE_INFO;
}

void WorkspaceRemoteDao::createWorkspaceRemoteInfo(const std::string& name, const std::string& remoteUrl,
                                                   const std::string& branch) const {
    SqlContext context;
    context.appendInsert(WhereData{{"Name", name}, {"RemoteUrl", remoteUrl}, {"Branch", branch}});
    throwOnFailure(insert(context));
}

void WorkspaceRemoteDao::deleteWorkspace(const std::string& name) const {
    throwOnFailure(deleteData(WhereData{{"Name", name}}));
}

}  // namespace base::dao::workspace
