/*
 * Selects interface_mapping_processing_flow_parser; its rows repeat FileType, Uri and MethodType
 * of interface_mapping_parser, so a flow item can be matched to its interface by those values and
 * FilePath.
 */
#include "base/dao/parse_table/intf_mapping_processing_flow_parser_dao.h"

namespace base::dao::parse_table {

IntfMappingProcessingFlowParserDao::IntfMappingProcessingFlowParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_processing_flow_parser";
}

std::string IntfMappingProcessingFlowParserDao::toString() const {
    return "IntfMappingProcessingFlowParserDao";
}

}  // namespace base::dao::parse_table
