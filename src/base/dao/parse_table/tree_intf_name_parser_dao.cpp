#include "base/dao/parse_table/tree_intf_name_parser_dao.h"

namespace base::dao::parse_table {

TreeIntfNameParserDao::TreeIntfNameParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_intf_name_parser";
}

std::string TreeIntfNameParserDao::toString() const {
    return "TreeIntfNameParserDao";
}

}  // namespace base::dao::parse_table
