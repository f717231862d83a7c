#pragma once
// "rule_resource_tree_02": type definitions of a resource-tree file that nothing references.
#include "base/common/users/user.h"
#include "base/task/consistency/strategy/tree/tree_un_refer_defs_check.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree02 : public TreeUnReferDefsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_02";

    explicit RuleResourceTree02(base::common::users::User& user);
};

}  // namespace base::task::consistency::strategy::tree
