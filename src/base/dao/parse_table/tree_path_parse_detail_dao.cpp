#include "base/dao/parse_table/tree_path_parse_detail_dao.h"

namespace base::dao::parse_table {

TreePathParseDetailDao::TreePathParseDetailDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_path_parse_detail";
}

std::string TreePathParseDetailDao::toString() const {
    return "TreePathParseDetailDao";
}

}  // namespace base::dao::parse_table
