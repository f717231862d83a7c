#pragma once
// The registration table of the CSR component and service key rules (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::csr_key {

std::span<const RuleRegistration> CSR_KEY_RULE_TABLE();

}  // namespace base::task::grammar::strategy::csr_key
