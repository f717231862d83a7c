/*
 * Binds BaseDao to interface_mapping_script_parser for a DbOwner; toString() gives the unqualified
 * class name, identical to that of its parse_table namesake.
 */
#include "base/dao/mapping_script_parser_dao.h"

namespace base::dao {

MappingScriptParserDao::MappingScriptParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_script_parser";
}

std::string MappingScriptParserDao::toString() const {
    return "MappingScriptParserDao";
}

}  // namespace base::dao
