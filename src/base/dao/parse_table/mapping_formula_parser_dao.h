#pragma once
// Parse table "interface_mapping_formula_parser" of the current workspace database, filled from the interface mapping
// files.
// One row per formula step of an interface of an interface mapping file. Columns besides Id, BatchId (the
// parse run that wrote the row) and FilePath (the file's id):
//   FileType the file's mapping type
//   Type     the step's "Type" (a formula type)
//   Formula  the step's "Formula"
//   Source   where the step is: "Statements" (a statement's "Steps") or "Validator" (in "ReqBody")
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MappingFormulaParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MappingFormulaParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
