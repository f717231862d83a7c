#pragma once
// "rule_resource_tree_01": reference cycles among the type definitions of a resource-tree interface file.
#include "base/common/users/user.h"
#include "base/task/consistency/strategy/tree/tree_defs_cycle_check.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree01 : public TreeDefsCycleCheck {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_01";

    explicit RuleResourceTree01(base::common::users::User& user);
};

}  // namespace base::task::consistency::strategy::tree
