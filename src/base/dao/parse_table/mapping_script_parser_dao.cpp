/*
 * Selects interface_mapping_script_parser; the name is set in the constructor body because a
 * derived class cannot initialise a base member in its initialiser list.
 */
#include "base/dao/parse_table/mapping_script_parser_dao.h"

namespace base::dao::parse_table {

MappingScriptParserDao::MappingScriptParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_script_parser";
}

std::string MappingScriptParserDao::toString() const {
    return "MappingScriptParserDao";
}

}  // namespace base::dao::parse_table
