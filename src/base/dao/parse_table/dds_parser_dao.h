#pragma once
// Parse table "dds_parser" of the current workspace database, filled from the DDS files.
// One row per object of a DDS file (per file when it has no "Objects"). Columns besides Id, BatchId (the
// parse run that wrote the row) and FilePath (the file's id):
//   SchemaId       the file's schema id
//   DdsType        the file's "Type"
//   DeviceCategory the file's "DeviceCategory"
//   DeviceId       the file's "ID"
//   ObjectName     the object's key in "Objects" ("" for the file itself)
//   DdsPath        the object's "Path"
//   Interface      the object's "Interfaces" as one list text ("" when it has none)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class DdsParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit DdsParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
