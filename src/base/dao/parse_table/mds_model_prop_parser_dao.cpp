/*
 * Selects mds_model_prop_parser, one row per property, so the class-level columns repeat: a class
 * with four properties fills four rows.
 */
#include "base/dao/parse_table/mds_model_prop_parser_dao.h"

namespace base::dao::parse_table {

MdsModelPropParserDao::MdsModelPropParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_model_prop_parser";
}

std::string MdsModelPropParserDao::toString() const {
    return "MdsModelPropParserDao";
}

}  // namespace base::dao::parse_table
