#pragma once
// Parse table "interface_mapping_global_variable_parser" of the current workspace database, filled from the interface
// mapping files.
// One row per member of the "GlobalVariable" object of a mapping configuration file. Columns besides Id,
// BatchId (the parse run that wrote the row) and FilePath (the configuration file):
//   FileType the file's mapping type
//   Key      the member's key
//   Value    its value as text
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MappingGlobalVariableDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MappingGlobalVariableDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
