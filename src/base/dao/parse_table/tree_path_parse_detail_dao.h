#pragma once
// Parse table "tree_path_parse_detail" of the current workspace database, filled from the device and resource tree
// files.
// One row per interface an object of a tree's path file names (one with an empty Interface for an object
// without). The columns are tree_path_parse's (tree_path_parse_dao.h), with Interface holding the one
// interface name.
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class TreePathParseDetailDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit TreePathParseDetailDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
