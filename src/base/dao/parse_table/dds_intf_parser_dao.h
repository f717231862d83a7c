#pragma once
// Parse table "dds_intf_parser" of the current workspace database, filled from the DDS files.
// One row per interface an object of a DDS file names. The columns are dds_parser's (dds_parser_dao.h),
// with Interface holding the one interface name.
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class DdsIntfParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit DdsIntfParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
