/*
 * Selects interface_mapping_parser, one row per interface; the steps of an interface's flow are
 * kept apart, in the table of IntfMappingProcessingFlowParserDao.
 */
#include "base/dao/parse_table/intf_mapping_parser_dao.h"

namespace base::dao::parse_table {

IntfMappingParserDao::IntfMappingParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_parser";
}

std::string IntfMappingParserDao::toString() const {
    return "IntfMappingParserDao";
}

}  // namespace base::dao::parse_table
