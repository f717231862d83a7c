#pragma once
// Parse table "mds_model_class_parser" of the current workspace database, filled from the MDS files.
// One row per class of an app's model.json. Columns besides Id, BatchId (the parse run that wrote the row)
// and FilePath (the model file):
//   AppName   the app (its repository name)
//   ClassName the class's key
//   ClassData the class object, JSON
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MdsModelClassParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MdsModelClassParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
