#pragma once
// Parse table "dds_file_parser" of the current workspace database, filled from the DDS files.
// One row per DDS file. Columns besides Id, BatchId (the parse run that wrote the row) and FilePath (the
// file's id):
//   BaseName       the file name without its extension
//   Schema         the file's "Schema" ("" when absent)
//   FileType       its "Type" ("Chip", "Component", ...)
//   DeviceCategory its "DeviceCategory"
//   ComponentId    its "ID"
//   ChipPath       its top-level "Path"
//   Interfaces     its top-level "Interfaces", compact JSON ("[]" when absent)
//   Objects        its "Objects", compact JSON ("{}" when absent)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class DdsFileParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit DdsFileParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
