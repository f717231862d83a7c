/*
 * Selects factory_parser_table; renaming the toString() text would leave the records of earlier
 * parse runs under the old name.
 */
#include "base/dao/parse_table/factory_parser_dao.h"

namespace base::dao::parse_table {

FactoryParserDao::FactoryParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "factory_parser_table";
}

std::string FactoryParserDao::toString() const {
    return "FactoryParserDao";
}

}  // namespace base::dao::parse_table
