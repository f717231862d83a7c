#pragma once
// The registration table of the DDS consistency rules (rule id -> class factory).
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::dds {

// rule_dds_01 RuleDds01, rule_dds_02 RuleDds02, rule_dds_03 RuleDds03, rule_dds_04 RuleDds04,
// rule_dds_05 RuleDds05.
std::span<const CheckRuleRegistration> DDS_RULE_TABLE();

}  // namespace base::task::consistency::strategy::dds
