#include "base/dao/dds_intf_parser_dao.h"

namespace base::dao {

DdsIntfParserDao::DdsIntfParserDao(base::common::User& user) : BaseDao(user) {
    tableName = "dds_intf_parser";
}

std::string DdsIntfParserDao::toString() const {
    return "DdsIntfParserDao";
}

}  // namespace base::dao
