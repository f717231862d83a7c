#include "base/dao/dds_parser_dao.h"

namespace base::dao {

DdsParserDao::DdsParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "dds_parser";
}

std::string DdsParserDao::toString() const {
    return "DdsParserDao";
}

}  // namespace base::dao
