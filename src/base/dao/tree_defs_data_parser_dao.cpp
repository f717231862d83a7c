#include "base/dao/tree_defs_data_parser_dao.h"

namespace base::dao {

TreeDefsDataParserDao::TreeDefsDataParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "tree_defs_data_parser";
}

std::string TreeDefsDataParserDao::toString() const {
    return "TreeDefsDataParserDao";
}

}  // namespace base::dao
