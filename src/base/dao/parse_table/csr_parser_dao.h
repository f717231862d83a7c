#pragma once
// Parse table "csr_parser" of the current workspace database, filled from the CSR files.
// One row per CSR file (unique on FileId). Columns besides Id, BatchId (the parse run that wrote the row)
// and FilePath (the file's id in its repository):
//   FileId             the file's id again (the unique key: parsing a file again replaces its row)
//   RepoName           the repository the file is in
//   BaseName           the file name without its extension
//   FormatVersion      "FormatVersion" of the file
//   DataVersion        "DataVersion" of the file
//   UnitType, UnitName "Type" and "Name" of its "Unit"
//   DataType           "DataType" of its "Unit", "CSR" when absent
//   ManagementTopology its "ManagementTopology", compact JSON
//   Objects            its "Objects", compact JSON
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class CsrParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit CsrParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
