#pragma once
// Parse table "interface_mapping_plugin_parser" of the current workspace database, filled from the interface mapping
// files.
// One row per function a plugin file of the mapping repository defines. Columns besides Id, BatchId (the
// parse run that wrote the row) and FilePath (the file's id): FileType and RelPath as in
// interface_mapping_non_json_parser (mapping_non_json_parser_dao.h), and
//   FunctionName the function's name
//   ParamCount   the number of its parameters
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class MappingPluginParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit MappingPluginParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
