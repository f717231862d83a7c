#pragma once
// Parse table "interface_mapping_parser" of the current workspace database, filled from the interface mapping files.
// One row per interface of a resource of an interface mapping file. Columns besides Id, BatchId (the parse
// run that wrote the row) and FilePath (the file's id):
//   FileType    the file's mapping type
//   Uri         the resource's "Uri"
//   MethodType  the interface's "Type"
//   IgnoreEtags the resource's "IgnoreEtags", compact JSON
//   IntfData    the interface object, compact JSON
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class IntfMappingParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit IntfMappingParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
