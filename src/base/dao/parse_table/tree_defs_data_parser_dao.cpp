/*
 * Selects tree_defs_data_parser for the inherited operations; toString() returns the class name,
 * not the table name, so the two are not interchangeable.
 */
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"

namespace base::dao::parse_table {

TreeDefsDataParserDao::TreeDefsDataParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_defs_data_parser";
}

std::string TreeDefsDataParserDao::toString() const {
    return "TreeDefsDataParserDao";
}

}  // namespace base::dao::parse_table
