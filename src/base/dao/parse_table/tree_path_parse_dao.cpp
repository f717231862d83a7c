#include "base/dao/parse_table/tree_path_parse_dao.h"

namespace base::dao::parse_table {

TreePathParseDao::TreePathParseDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_path_parse";
}

std::string TreePathParseDao::toString() const {
    return "TreePathParseDao";
}

}  // namespace base::dao::parse_table
