#include "base/dao/tree_intf_parser_dao.h"

namespace base::dao {

TreeIntfParserDao::TreeIntfParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_intf_parser";
}

std::string TreeIntfParserDao::toString() const {
    return "TreeIntfParserDao";
}

}  // namespace base::dao
