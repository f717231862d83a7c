#pragma once
// The registration table of the device-tree and resource-tree consistency rules (rule id -> class
// factory).
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::tree {

// rule_resource_tree_07 RuleResourceTree07 ... rule_resource_tree_01 RuleResourceTree01,
// rule_device_tree_04 RuleDeviceTree04 ... rule_device_tree_01 RuleDeviceTree01: one file per rule,
// named after its class.
std::span<const CheckRuleRegistration> TREE_RULE_TABLE();

}  // namespace base::task::consistency::strategy::tree
