#pragma once
// Parse table "tree_path_parse" of the current workspace database, filled from the device and resource tree files.
// One row per object of a tree's path file. Columns besides Id, BatchId (the parse run that wrote the row)
// and FilePath (the file's id):
//   TableType  which tree ("device_tree" or "resource_tree")
//   ObjectName the object's key
//   ObjectPath the object's {"path": ...}, JSON
//   RawPath    its "path" as written ("" when it is no string)
//   RegexPath  that path as a pattern (its variables turned into wildcards)
//   Interface  the object's "interfaces" as one list text ("" when it has none)
//   CreateTime when the row was written (the rows are read in that order)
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
