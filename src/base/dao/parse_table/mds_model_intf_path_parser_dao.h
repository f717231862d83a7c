#pragma once
// Parse table "mds_model_intf_path_parser" of the current workspace database, filled from the MDS files.
// One row per class of an app's model.json that has "interfaces". Columns besides Id, BatchId (the parse
// run that wrote the row) and FilePath (the model file): AppName, ClassName, TableName, TableType,
// TableLocation, InterfacePath, NewIntfPath and privilege as in mds_model_intf_parser
// (mds_model_intf_parser_dao.h), and
//   IntfList the class's "interfaces" object, JSON ("{}" when it is no object)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsModelIntfPathParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsModelIntfPathParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
