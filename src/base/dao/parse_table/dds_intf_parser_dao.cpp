/*
 * Selects dds_intf_parser, which has the columns of dds_parser, so the table name alone decides
 * which row granularity is addressed.
 */
#include "base/dao/parse_table/dds_intf_parser_dao.h"

namespace base::dao::parse_table {

DdsIntfParserDao::DdsIntfParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "dds_intf_parser";
}

std::string DdsIntfParserDao::toString() const {
    return "DdsIntfParserDao";
}

}  // namespace base::dao::parse_table
