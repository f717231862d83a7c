#pragma once
// Parse table "mds_types_parser" of the current workspace database, filled from the MDS files.
// One row per definition in the "defs" of an app's types file. Columns besides Id, BatchId (the parse run that
// wrote the row) and FilePath (the types file):
//   AppName  the app (its repository name)
//   DefName  the definition's name
//   DefsData the definition, JSON
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsServiceTypesParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsServiceTypesParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
