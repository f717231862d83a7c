#include "base/dao/workspace/workspace_list_dao.h"

#include <stdexcept>

#include "base/constant/kestrel_constant.h"

namespace base::dao::workspace {

using base::util::domain::SqlContext;
using base::util::domain::WhereData;

WorkspaceListDao::WorkspaceListDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = base::constant::TABLE_WORK_SPACE_LIST;
}

std::vector<WorkspaceInfo> WorkspaceListDao::getWorkspaces() const {
    const auto result = getData(SqlContext());
    throwOnFailure(result);
    std::vector<WorkspaceInfo> workspaces;
    workspaces.reserve(result.data.size());
    for (const auto& row : result.data) {
        workspaces.emplace_back(row);
    }
    return workspaces;
}

WorkspaceInfo WorkspaceListDao::getWorkspaceByName(const std::string& name) const {
    const auto result = select(WhereData{{"Name", name}});
    if (!result.errorCode || result.data.empty()) {
        return WorkspaceInfo();
    }
    return WorkspaceInfo(result.data.front());
}

WorkspaceInfo WorkspaceListDao::getWorkspaceByPath(const std::string& path) const {
    const auto result = select(WhereData{{"OriginPath", path}});
    if (!result.errorCode || result.data.empty()) {
        return WorkspaceInfo();
    }
    return WorkspaceInfo(result.data.front());
}

void WorkspaceListDao::createNonDefaultWorkspace(const std::string& name, const std::string& productPath,
                                                 WorkPathType pathType) const {
    SqlContext context;
    context.appendInsert(WhereData{{"Name", name}, {"OriginPath", productPath}, {"PathType", pathType.toString()}});
    throwOnFailure(insert(context));
}

void WorkspaceListDao::setDefaultWorkspace(const std::string& name) const {
    // A replace would reset OriginPath and PathType of an existing row, so only the flags are set on it.
    const std::string sql = "INSERT INTO " + tableName +
                            " (Name,IsDefault,IsCurrent) VALUES (?,?,?) ON CONFLICT(Name) DO UPDATE SET "
                            "IsDefault=excluded.IsDefault,IsCurrent=excluded.IsCurrent";
    throwOnFailure(setDbData(sql, {{name, "1", "1"}}));
}

void WorkspaceListDao::setCurrentWorkspace(const std::string& name) const {
    // One transaction, so no other statement ever sees the list without a current workspace.
    throwOnFailure(setDbData({
        {"UPDATE " + tableName + " SET IsCurrent=?", {{"0"}}},
        {"UPDATE " + tableName + " SET IsCurrent=? WHERE Name = ?", {{"1", name}}},
    }));
}

void WorkspaceListDao::setWorkSpaceBranch(const std::string& name, bool setDeviceBranch) const {
    throwOnFailure(update(WhereData{{"IsDeviceBranch", base::util::domain::sqlBoolToString(setDeviceBranch)}},
                          WhereData{{"Name", name}}));
}

void WorkspaceListDao::deleteWorkspace(const std::string& name) const {
    throwOnFailure(deleteData(WhereData{{"Name", name}}));
}

bool WorkspaceListDao::checkDeviceBranch(const std::string& workspaceName) const {
    const auto result = select(WhereData{{"Name", workspaceName}});
    if (!result.errorCode || result.data.empty()) {
        return false;
    }
    const auto& row = result.data.front();
    return row.contains("IsDeviceBranch") && row.at("IsDeviceBranch") == "1";
}

}  // namespace base::dao::workspace
