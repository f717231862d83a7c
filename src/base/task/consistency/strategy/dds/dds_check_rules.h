#pragma once
// Binds the DDS rule classes to their ids in the consistency rule table.
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::dds {

// "rule_dds_01" ... "rule_dds_05" -> RuleDds01 ... RuleDds05.
std::span<const CheckRuleRegistration> ddsCheckRules();

}  // namespace base::task::consistency::strategy::dds
