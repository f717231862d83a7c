#include "base/dao/parse_table/tree_intf_parser_dao.h"

namespace base::dao::parse_table {

TreeIntfParserDao::TreeIntfParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_intf_parser";
}

std::string TreeIntfParserDao::toString() const {
    return "TreeIntfParserDao";
}

}  // namespace base::dao::parse_table
