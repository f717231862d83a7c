/*
 * Selects mds_model_intf_path_parser; a class with three interfaces has one row here and three in
 * the table of MdsModelIntfParserDao.
 */
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"

namespace base::dao::parse_table {

MdsModelIntfPathParserDao::MdsModelIntfPathParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_model_intf_path_parser";
}

std::string MdsModelIntfPathParserDao::toString() const {
    return "MdsModelIntfPathParserDao";
}

}  // namespace base::dao::parse_table
