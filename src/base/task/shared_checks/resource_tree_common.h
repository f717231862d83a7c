#pragma once
// Interface names of one MDB tree, read from the tree parse table of the current workspace.
#include "base/common/users/user.h"
#include "base/constant/mdb_type.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::shared_checks {

class ResourceTreeCommon {
  public:
    explicit ResourceTreeCommon(base::common::users::User& user);

    // The IntfName of every row of the tree, in row order; a name declared in two files appears twice.
    base::util::json::FastJsonArray getIntfList(base::constant::MdbType mdbType) const;

  private:
    base::dao::parse_table::TreeIntfNameParserDao intfNameDao_;
};

}  // namespace base::task::shared_checks
