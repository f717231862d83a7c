#pragma once
// Binds the factory rule classes to their ids in the consistency rule table.
#include <span>

#include "base/task/consistency/strategy/check_rule_registration.h"

namespace base::task::consistency::strategy::factory {

// "rule_factory_01" ... "rule_factory_05".
std::span<const CheckRuleRegistration> factoryCheckRules();

}  // namespace base::task::consistency::strategy::factory
