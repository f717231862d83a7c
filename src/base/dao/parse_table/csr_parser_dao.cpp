/*
 * Selects csr_parser for the inherited operations; tableName belongs to BaseDao, so it is assigned
 * after the base constructor.
 */
#include "base/dao/parse_table/csr_parser_dao.h"

namespace base::dao::parse_table {

CsrParserDao::CsrParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "csr_parser";
}

std::string CsrParserDao::toString() const {
    return "CsrParserDao";
}

}  // namespace base::dao::parse_table
