#pragma once
// Parse table "tree_intf_name_parser" of the current workspace database, filled from the device and resource tree
// files.
// One row per interface ("bmc." keys, the "bmc.demo." ones left out) of an interface file of a tree.
// Columns besides Id, BatchId (the parse run that wrote the row) and FilePath (the file's id):
//   TableType  which tree ("device_tree" or "resource_tree")
//   IntfName   the interface's name
//   IntfData   the interface object, JSON
//   CreateTime when the row was written (the rows are read in that order)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class TreeIntfNameParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit TreeIntfNameParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
