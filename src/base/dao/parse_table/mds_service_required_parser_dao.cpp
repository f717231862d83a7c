/*
 * Selects mds_service_required_parser, the interfaces an app asks for; NewIntfPath holds a pattern
 * as in mds_model_intf_parser, where the interfaces of the model classes are listed.
 */
#include "base/dao/parse_table/mds_service_required_parser_dao.h"

namespace base::dao::parse_table {

MdsServiceRequiredParserDao::MdsServiceRequiredParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_service_required_parser";
}

std::string MdsServiceRequiredParserDao::toString() const {
    return "MdsServiceRequiredParserDao";
}

}  // namespace base::dao::parse_table
