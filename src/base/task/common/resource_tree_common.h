#pragma once
// Interface names of one MDB tree, read from the tree parse table of the current workspace.
#include "base/common/user.h"
#include "base/constant/mdb_type.h"
#include "base/dao/tree_intf_name_parser_dao.h"
#include "base/util/fast_json_array.h"

namespace base::task::common {

class ResourceTreeCommon {
  public:
    explicit ResourceTreeCommon(base::common::User& user);

    // The IntfName of every row of the tree, in row order; a name declared in two files appears twice.
    base::util::FastJsonArray getIntfList(base::constant::MdbType mdbType) const;

  private:
    base::dao::TreeIntfNameParserDao intfNameDao_;
};

}  // namespace base::task::common
