#pragma once
// The registration table of the MDS consistency rules (rule id -> class factory).
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::mds {

// rule_mds_01 RuleMds01 ... rule_mds_10 RuleMds10.
std::span<const CheckRuleRegistration> MDS_RULE_TABLE();

}  // namespace base::task::consistency::strategy::mds
