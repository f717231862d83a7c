/*
 * Selects interface_mapping_formula_parser, where steps from statements and validators share one
 * table and are told apart by the Source column.
 */
#include "base/dao/parse_table/mapping_formula_parser_dao.h"

namespace base::dao::parse_table {

MappingFormulaParserDao::MappingFormulaParserDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = "interface_mapping_formula_parser";
}

std::string MappingFormulaParserDao::toString() const {
    return "MappingFormulaParserDao";
}

}  // namespace base::dao::parse_table
