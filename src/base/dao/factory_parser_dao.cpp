/*
 * Binds BaseDao to factory_parser_table for a User; parse_table::FactoryParserDao names the same
 * table and returns the same toString() text.
 */
#include "base/dao/factory_parser_dao.h"

namespace base::dao {

FactoryParserDao::FactoryParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "factory_parser_table";
}

std::string FactoryParserDao::toString() const {
    return "FactoryParserDao";
}

}  // namespace base::dao
