#include "base/dao/dds_file_parser_dao.h"

namespace base::dao {

DdsFileParserDao::DdsFileParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "dds_file_parser";
}

std::string DdsFileParserDao::toString() const {
    return "DdsFileParserDao";
}

}  // namespace base::dao
