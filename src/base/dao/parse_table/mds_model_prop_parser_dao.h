#pragma once
// Parse table "mds_model_prop_parser" of the current workspace database, filled from the MDS files.
// One row per property of a class of an app's model.json that has "properties" (one with empty property
// columns when the object is empty). Columns besides Id, BatchId (the parse run that wrote the row) and
// FilePath (the model file):
//   ClassName, AppName                  the class's key; the app (its repository name)
//   Descript                            the class's "description"
//   TableName, TableType, TableLocation the class's "tableName", "tableType", "tableLocation"
//   DataKey                             the property's name
//   DataValue                           the property's definition, JSON
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsModelPropParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsModelPropParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
