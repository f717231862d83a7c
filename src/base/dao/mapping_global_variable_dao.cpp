/*
 * Binds BaseDao to interface_mapping_global_variable_parser for a DbOwner; the parse_table class
 * of the same name reads and writes under the same table name.
 */
#include "base/dao/mapping_global_variable_dao.h"

namespace base::dao {

MappingGlobalVariableDao::MappingGlobalVariableDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_global_variable_parser";
}

std::string MappingGlobalVariableDao::toString() const {
    return "MappingGlobalVariableDao";
}

}  // namespace base::dao
