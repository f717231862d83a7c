/*
 * Selects dds_parser, the per-object DDS table; the toString() text must stay distinct from
 * DdsIntfParserDao's to keep their parse records apart.
 */
#include "base/dao/parse_table/dds_parser_dao.h"

namespace base::dao::parse_table {

DdsParserDao::DdsParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "dds_parser";
}

std::string DdsParserDao::toString() const {
    return "DdsParserDao";
}

}  // namespace base::dao::parse_table
