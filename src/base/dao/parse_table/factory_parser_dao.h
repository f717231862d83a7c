#pragma once
// Parse table "factory_parser_table" of the current workspace database, filled from the factory files.
// One row per rule of a class in an app's factory file (one with empty rule columns for a class without
// rules). Columns besides Id, BatchId (the parse run that wrote the row) and FilePath (the factory file):
//   AppName     the app (its repository name)
//   ClassName   the class's key in the file
//   FacRuleId   the rule's index in the class's "rules" ("0", "1", ...)
//   ImportList  the rule's "import", wrapped as JSON
//   DeclareMap  the rule's "declare" ("{}" when absent)
//   SelectMap   the rule's "select" ("{}" when absent)
//   CreatesJson the rule's "creates", wrapped as JSON ("" when absent)
//   CreateJson  the rule's "create" ("" when absent)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class FactoryParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit FactoryParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
