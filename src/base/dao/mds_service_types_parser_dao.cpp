#include "base/dao/mds_service_types_parser_dao.h"

namespace base::dao {

MdsServiceTypesParserDao::MdsServiceTypesParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "mds_types_parser";
}

std::string MdsServiceTypesParserDao::toString() const {
    return "MdsServiceTypesParserDao";
}

}  // namespace base::dao
