/*
 * Builds one registration per factory rule class at compile time through ruleRow and hands the
 * five rows out as a span.
 */
#include "base/task/consistency/strategy/factory/factory_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/factory/rule_factory01.h"
#include "base/task/consistency/strategy/factory/rule_factory02.h"
#include "base/task/consistency/strategy/factory/rule_factory03.h"
#include "base/task/consistency/strategy/factory/rule_factory04.h"
#include "base/task/consistency/strategy/factory/rule_factory05.h"

namespace base::task::consistency::strategy::factory {

namespace {

// A constant at namespace scope, so the span that points into it stays valid for the whole run.
constexpr std::array TABLE{
    ruleRow<RuleFactory01>(), ruleRow<RuleFactory02>(), ruleRow<RuleFactory03>(),
    ruleRow<RuleFactory04>(), ruleRow<RuleFactory05>(),
};

}  // namespace

std::span<const CheckRuleRegistration> FACTORY_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::consistency::strategy::factory
