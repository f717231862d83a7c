#pragma once
// The registration table of the device-tree and resource-tree grammar rules (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::tree {

std::span<const RuleRegistration> TREE_RULE_TABLE();

}  // namespace base::task::grammar::strategy::tree
