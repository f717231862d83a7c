#pragma once
// The rule classes of the device-tree and resource-tree consistency rules, bound to their rule ids.
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::tree {

// "rule_resource_tree_01" to "_07" and "rule_device_tree_01" to "_04".
std::span<const CheckRuleRegistration> treeCheckRules();

}  // namespace base::task::consistency::strategy::tree
