#pragma once
// The registration table of the CSR property, reference and expression rules (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::csr_prop {

std::span<const RuleRegistration> CSR_PROP_RULE_TABLE();

}  // namespace base::task::grammar::strategy::csr_prop
