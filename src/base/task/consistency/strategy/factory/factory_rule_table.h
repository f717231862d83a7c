#pragma once
// The registration table of the factory consistency rules (rule id -> class factory).
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::factory {

// rule_factory_01 RuleFactory01, rule_factory_02 RuleFactory02, rule_factory_03 RuleFactory03,
// rule_factory_04 RuleFactory04, rule_factory_05 RuleFactory05.
std::span<const CheckRuleRegistration> FACTORY_RULE_TABLE();

}  // namespace base::task::consistency::strategy::factory
