#include "base/dao/csr_parser_dao.h"

namespace base::dao {

CsrParserDao::CsrParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "csr_parser";
}

std::string CsrParserDao::toString() const {
    return "CsrParserDao";
}

}  // namespace base::dao
