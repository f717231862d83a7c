/*
 * Selects interface_mapping_global_variable_parser; toString() returns a fixed literal, so
 * renaming the class does not change the name parse runs record unless the literal is edited too.
 */
#include "base/dao/parse_table/mapping_global_variable_dao.h"

namespace base::dao::parse_table {

MappingGlobalVariableDao::MappingGlobalVariableDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_global_variable_parser";
}

std::string MappingGlobalVariableDao::toString() const {
    return "MappingGlobalVariableDao";
}

}  // namespace base::dao::parse_table
