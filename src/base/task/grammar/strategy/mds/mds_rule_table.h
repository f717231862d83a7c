#pragma once
// The registration table of the MDS and model-tree grammar rules (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::mds {

std::span<const RuleRegistration> MDS_RULE_TABLE();

}  // namespace base::task::grammar::strategy::mds
