#pragma once
// The registration table of the interface mapping grammar rules (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::mapping {

std::span<const RuleRegistration> MAPPING_RULE_TABLE();

}  // namespace base::task::grammar::strategy::mapping
