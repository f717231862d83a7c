#pragma once
// Binds the MDS rule classes to their ids in the consistency rule table.
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::mds {

// "rule_mds_01" ... "rule_mds_10" -> RuleMds01 ... RuleMds10.
std::span<const CheckRuleRegistration> mdsCheckRules();

}  // namespace base::task::consistency::strategy::mds
