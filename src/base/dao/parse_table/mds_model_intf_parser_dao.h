#pragma once
// Parse table "mds_model_intf_parser" of the current workspace database, filled from the MDS files.
// One row per interface of a class of an app's model.json that has "interfaces" (one with empty interface
// columns when the object is empty). Columns besides Id, BatchId (the parse run that wrote the row) and
// FilePath (the model file):
//   ClassName, AppName                    the class's key; the app (its repository name)
//   TableName, TableType, TableLocation   the class's "tableName", "tableType", "tableLocation"
//   InterfacePath                         the class's path as the model gives it
//   NewIntfPath                           that path as a pattern (its variables turned into wildcards)
//   privilege                             the class's privilege as text
//   IntfName                              the interface's name
//   IntfType                              "properties"
//   IntfJson                              the interface's "properties", JSON ("" when absent)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsModelIntfParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsModelIntfParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
