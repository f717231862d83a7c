#include "base/dao/workspace/workspace_info.h"

namespace base::dao::workspace {

WorkspaceInfo::WorkspaceInfo(const base::util::domain::SqlRow& row) {
    if (row.empty()) {
        return;
    }
    hasData = true;
    name = row.at("Name");
    isCurrent = base::util::domain::sqlStringToBool(row.at("IsCurrent"));
    isDefault = base::util::domain::sqlStringToBool(row.at("IsDefault"));
    isDeviceBranch = base::util::domain::sqlStringToBool(row.at("IsDeviceBranch"));
    originPath = row.at("OriginPath");
    filePathType = row.at("PathType") == "user_path" ? WorkPathType::user_path : WorkPathType::work_path;
}

}  // namespace base::dao::workspace
