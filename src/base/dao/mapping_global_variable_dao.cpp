#include "base/dao/mapping_global_variable_dao.h"

namespace base::dao {

MappingGlobalVariableDao::MappingGlobalVariableDao(base::common::User& user) : BaseDao(user) {
    tableName = "interface_mapping_global_variable_parser";
}

std::string MappingGlobalVariableDao::toString() const {
    return "MappingGlobalVariableDao";
}

}  // namespace base::dao
