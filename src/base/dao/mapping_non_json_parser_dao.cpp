/*
 * Binds BaseDao to interface_mapping_non_json_parser, constructed from a User, whereas the
 * parse_table class for this table takes a DbOwner.
 */
#include "base/dao/mapping_non_json_parser_dao.h"

namespace base::dao {

MappingNonJsonParserDao::MappingNonJsonParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "interface_mapping_non_json_parser";
}

std::string MappingNonJsonParserDao::toString() const {
    return "MappingNonJsonParserDao";
}

}  // namespace base::dao
