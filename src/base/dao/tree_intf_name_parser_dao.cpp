#include "base/dao/tree_intf_name_parser_dao.h"

namespace base::dao {

TreeIntfNameParserDao::TreeIntfNameParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "tree_intf_name_parser";
}

std::string TreeIntfNameParserDao::toString() const {
    return "TreeIntfNameParserDao";
}

}  // namespace base::dao
