#include "base/dao/dds_parser_dao.h"

namespace base::dao {

DdsParserDao::DdsParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "dds_parser";
}

std::string DdsParserDao::toString() const {
    return "DdsParserDao";
}

}  // namespace base::dao
