/*
 * Selects mds_types_parser, not a name derived from the class; toString() still returns the class
 * name, so table and record name differ.
 */
#include "base/dao/parse_table/mds_service_types_parser_dao.h"

namespace base::dao::parse_table {

MdsServiceTypesParserDao::MdsServiceTypesParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_types_parser";
}

std::string MdsServiceTypesParserDao::toString() const {
    return "MdsServiceTypesParserDao";
}

}  // namespace base::dao::parse_table
