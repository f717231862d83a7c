#pragma once
// "rule_device_tree_01": reference cycles among the type definitions of a device-tree interface file.
#include "base/common/users/user.h"
#include "base/task/consistency/strategy/tree/tree_defs_cycle_check.h"

namespace base::task::consistency::strategy::tree {

class RuleDeviceTree01 : public TreeDefsCycleCheck {
  public:
    static constexpr char RULE_ID[] = "rule_device_tree_01";

    explicit RuleDeviceTree01(base::common::users::User& user);
};

}  // namespace base::task::consistency::strategy::tree
