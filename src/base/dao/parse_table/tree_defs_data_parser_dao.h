#pragma once
// Parse table "tree_defs_data_parser" of the current workspace database, filled from the device and resource tree
// files.
// One row per custom type definition (a key not starting with "bmc.") of a tree's interface file. Columns
// besides Id, BatchId (the parse run that wrote the row) and FilePath (the file's id):
//   TableType  which tree ("device_tree" or "resource_tree")
//   IntfName   the definition's name
//   DefsData   the definition, JSON
//   CreateTime when the row was written (the rows are read in that order)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class TreeDefsDataParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit TreeDefsDataParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
