#pragma once
// Parse table "interface_mapping_non_json_parser" of the current workspace database, filled from the interface mapping
// files.
// One row per non-JSON (script or plugin) file of the mapping repository. Columns besides Id, BatchId (the
// parse run that wrote the row) and FilePath (the file's id):
//   FileType    the file's mapping type
//   RelPath     the file's path below its sub-directory
//   ContentType the kind of content its sub-directory holds
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MappingNonJsonParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MappingNonJsonParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
