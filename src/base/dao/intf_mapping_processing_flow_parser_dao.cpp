/*
 * Binds BaseDao to interface_mapping_processing_flow_parser for a DbOwner; the class of the same
 * name in parse_table uses this table too, so both depend on its columns.
 */
#include "base/dao/intf_mapping_processing_flow_parser_dao.h"

namespace base::dao {

IntfMappingProcessingFlowParserDao::IntfMappingProcessingFlowParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_processing_flow_parser";
}

std::string IntfMappingProcessingFlowParserDao::toString() const {
    return "IntfMappingProcessingFlowParserDao";
}

}  // namespace base::dao
