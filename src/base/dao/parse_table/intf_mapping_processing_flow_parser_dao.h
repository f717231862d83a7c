#pragma once
// Parse table "interface_mapping_processing_flow_parser" of the current workspace database, filled from the interface
// mapping files.
// One row per "ProcessingFlow" item of an interface of an interface mapping file. Columns besides Id,
// BatchId (the parse run that wrote the row) and FilePath (the file's id): FileType, Uri, MethodType and
// IgnoreEtags as in interface_mapping_parser (intf_mapping_parser_dao.h), and
//   ItemIndex   the item's place in the flow, from "1"
//   Type        the item's "Type"
//   Path        the item's "Path"
//   RegexPath   the path as a pattern (its variables turned into wildcards)
//   Interface   the item's "Interface"
//   Destination the item's "Destination", JSON ("" when absent)
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"

namespace base::dao::parse_table {

class IntfMappingProcessingFlowParserDao : public BaseDao {
  public:
    // Bound to the user's current workspace database, looked up anew for every statement.
    explicit IntfMappingProcessingFlowParserDao(const DbOwner& owner);

    // The class name: parse runs record under it which files they wrote into the table.
    std::string toString() const override;
};

}  // namespace base::dao::parse_table
