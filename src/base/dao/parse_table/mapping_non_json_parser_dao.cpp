/*
 * Selects interface_mapping_non_json_parser, one row per script or plugin file; the functions
 * inside plugin files are in MappingPluginParserDao's table.
 */
#include "base/dao/parse_table/mapping_non_json_parser_dao.h"

namespace base::dao::parse_table {

MappingNonJsonParserDao::MappingNonJsonParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_non_json_parser";
}

std::string MappingNonJsonParserDao::toString() const {
    return "MappingNonJsonParserDao";
}

}  // namespace base::dao::parse_table
