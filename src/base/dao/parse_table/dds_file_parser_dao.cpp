/*
 * Selects dds_file_parser, the per-file DDS table; rows for single objects and interfaces go
 * through DdsParserDao and DdsIntfParserDao.
 */
#include "base/dao/parse_table/dds_file_parser_dao.h"

namespace base::dao::parse_table {

DdsFileParserDao::DdsFileParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "dds_file_parser";
}

std::string DdsFileParserDao::toString() const {
    return "DdsFileParserDao";
}

}  // namespace base::dao::parse_table
