/*
 * Selects mds_model_intf_parser, one row per interface, while MdsModelIntfPathParserDao's table
 * keeps one row per class with its interfaces together.
 */
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"

namespace base::dao::parse_table {

MdsModelIntfParserDao::MdsModelIntfParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_model_intf_parser";
}

std::string MdsModelIntfParserDao::toString() const {
    return "MdsModelIntfParserDao";
}

}  // namespace base::dao::parse_table
