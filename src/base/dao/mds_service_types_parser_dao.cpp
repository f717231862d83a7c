/*
 * Binds BaseDao to mds_types_parser for a DbOwner; the table name lacks the "service" of the class
 * name, so search for both.
 */
#include "base/dao/mds_service_types_parser_dao.h"

namespace base::dao {

MdsServiceTypesParserDao::MdsServiceTypesParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_types_parser";
}

std::string MdsServiceTypesParserDao::toString() const {
    return "MdsServiceTypesParserDao";
}

}  // namespace base::dao
