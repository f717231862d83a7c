/*
 * Selects the rows of one tree by the text of its MdbType, with a new query on every call, and
 * collects their interface names without sorting or removing duplicates.
 */
#include "base/task/shared_checks/resource_tree_common.h"

#include "base/util/domain/sql_context.h"

namespace base::task::shared_checks {

ResourceTreeCommon::ResourceTreeCommon(base::common::users::User& user) : intfNameDao_(user) {}

base::util::json::FastJsonArray ResourceTreeCommon::getIntfList(base::constant::MdbType mdbType) const {
    base::util::json::FastJsonArray names;
    const auto rows = intfNameDao_.select({{"TableType", mdbType.toString()}});
    for (const auto& row : rows.data) {
        names.add(base::util::domain::getColValue(row, "IntfName"));
    }
    return names;
}

}  // namespace base::task::shared_checks
