/*
 * Binds BaseDao to mds_model_intf_path_parser for a DbOwner; a change to the table name must also
 * reach the parse_table class of this name.
 */
#include "base/dao/mds_model_intf_path_parser_dao.h"

namespace base::dao {

MdsModelIntfPathParserDao::MdsModelIntfPathParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_model_intf_path_parser";
}

std::string MdsModelIntfPathParserDao::toString() const {
    return "MdsModelIntfPathParserDao";
}

}  // namespace base::dao
