#pragma once
// Parse table "tree_intf_parser" of the current workspace database, filled from the device and resource tree files.
// One row per property or method of an interface of a tree's interface file. Columns besides Id, BatchId
// (the parse run that wrote the row) and FilePath (the file's id):
//   TableType  which tree ("device_tree" or "resource_tree")
//   IntfName   the interface's name
//   IntfType   the section: "properties" or "methods"
//   DataKey    the property's or method's name
//   DataValue  its definition, JSON
//   CreateTime when the row was written (the rows are read in that order)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class TreeIntfParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit TreeIntfParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
