/*
 * Selects interface_mapping_plugin_parser, one row per function, so a plugin file with three
 * functions gives three rows with the same FilePath.
 */
#include "base/dao/parse_table/mapping_plugin_parser_dao.h"

namespace base::dao::parse_table {

MappingPluginParserDao::MappingPluginParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_plugin_parser";
}

std::string MappingPluginParserDao::toString() const {
    return "MappingPluginParserDao";
}

}  // namespace base::dao::parse_table
