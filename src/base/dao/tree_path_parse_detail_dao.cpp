#include "base/dao/tree_path_parse_detail_dao.h"

namespace base::dao {

TreePathParseDetailDao::TreePathParseDetailDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_path_parse_detail";
}

std::string TreePathParseDetailDao::toString() const {
    return "TreePathParseDetailDao";
}

}  // namespace base::dao
