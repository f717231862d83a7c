#pragma once
// Parse table "mds_service_required_parser" of the current workspace database, filled from the MDS files.
// One row per item of "required" in an app's service.json that has "path" and "interface". Columns
// besides Id, BatchId (the parse run that wrote the row) and FilePath (the service file):
//   AppName       the app (its repository name)
//   RequireIndex  the row's place among the file's rows, from "0"
//   InterfacePath the item's "path"
//   NewIntfPath   that path as a pattern (its variables turned into wildcards)
//   IntfName      the item's "interface"
//   IntfDesc      the item's "description"
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsServiceRequiredParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsServiceRequiredParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
