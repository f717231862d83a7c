/*
 * Selects mds_model_class_parser, which keeps whole class objects; the interfaces and properties
 * of the same classes are split out in sibling tables.
 */
#include "base/dao/parse_table/mds_model_class_parser_dao.h"

namespace base::dao::parse_table {

MdsModelClassParserDao::MdsModelClassParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "mds_model_class_parser";
}

std::string MdsModelClassParserDao::toString() const {
    return "MdsModelClassParserDao";
}

}  // namespace base::dao::parse_table
