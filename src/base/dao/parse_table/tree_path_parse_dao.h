#pragma once
// Parse table "tree_path_parse" of the current workspace database, filled from the device and resource tree files.
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class TreePathParseDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit TreePathParseDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
