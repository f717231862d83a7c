#pragma once
// The registration table of the CSR topology, device-access, SMC DFX, event, sensor and entity rules
// (rule id -> class factory).
#include <span>

#include "base/task/grammar/strategy/complex_rules_map.h"

namespace base::task::grammar::strategy::csr_topology {

std::span<const RuleRegistration> CSR_TOPOLOGY_RULE_TABLE();

}  // namespace base::task::grammar::strategy::csr_topology
