/*
 * Binds BaseDao to interface_mapping_parser for a User; parse_table::IntfMappingParserDao shares
 * the table, so a rename must cover both.
 */
#include "base/dao/intf_mapping_parser_dao.h"

namespace base::dao {

IntfMappingParserDao::IntfMappingParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "interface_mapping_parser";
}

std::string IntfMappingParserDao::toString() const {
    return "IntfMappingParserDao";
}

}  // namespace base::dao
