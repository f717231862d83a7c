#include "base/dao/workspace_info.h"

namespace base::dao {

WorkspaceInfo::WorkspaceInfo(const base::util::SqlRow& row) {
    if (row.empty()) {
        return;
    }
    hasData = true;
    name = row.at("Name");
    isCurrent = base::util::sqlStringToBool(row.at("IsCurrent"));
    isDefault = base::util::sqlStringToBool(row.at("IsDefault"));
    isDeviceBranch = base::util::sqlStringToBool(row.at("IsDeviceBranch"));
    originPath = row.at("OriginPath");
    filePathType = row.at("PathType") == "user_path" ? WorkPathType::user_path : WorkPathType::work_path;
}

}  // namespace base::dao
