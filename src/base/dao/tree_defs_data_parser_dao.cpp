#include "base/dao/tree_defs_data_parser_dao.h"

namespace base::dao {

TreeDefsDataParserDao::TreeDefsDataParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "tree_defs_data_parser";
}

std::string TreeDefsDataParserDao::toString() const {
    return "TreeDefsDataParserDao";
}

}  // namespace base::dao
