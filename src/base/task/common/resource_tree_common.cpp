/*
 * Lists interface names by selecting the rows whose "TableType" equals the type's text and adding
 * the "IntfName" of each; no rows give an empty array.
 */
#include "base/task/common/resource_tree_common.h"

#include "base/util/sql_context.h"

namespace base::task::common {

ResourceTreeCommon::ResourceTreeCommon(base::common::User& user) : intfNameDao_(user) {}

base::util::FastJsonArray ResourceTreeCommon::getIntfList(base::constant::MdbType mdbType) const {
    base::util::FastJsonArray names;
    const auto rows = intfNameDao_.select({{"TableType", mdbType.toString()}});
    for (const auto& row : rows.data) {
        names.add(base::util::getColValue(row, "IntfName"));
    }
    return names;
}

}  // namespace base::task::common
