#pragma once
// One row of the workspace list (workspace_list_v1) as a record.
#include <string>

#include "base/dao/workspace/work_path_type.h"
#include "base/util/domain/sql_context.h"

namespace base::dao::workspace {

class WorkspaceInfo {
  public:
    // Every field at its default: a lookup that found no row.
    WorkspaceInfo() = default;
    // A row holding all six columns (a missing one throws std::out_of_range); an empty row leaves every
    // field at its default. Flags are false only for "0".
    explicit WorkspaceInfo(const base::util::domain::SqlRow& row);

    std::string name;
    bool isCurrent = false;
    bool isDefault = false;
    bool isDeviceBranch = false;
    std::string originPath;
    // True whenever the record was made from a row.
    bool hasData = false;
    // user_path only when PathType is exactly "user_path".
    WorkPathType filePathType = WorkPathType::work_path;
};

}  // namespace base::dao::workspace
