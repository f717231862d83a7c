#include "base/task/consistency/strategy/factory/factory_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/factory/factory_rules.h"

namespace base::task::consistency::strategy::factory {

namespace {

constexpr std::array kTable{
    ruleRow<RuleFactory01>(), ruleRow<RuleFactory02>(), ruleRow<Rulefactory03>(),
    ruleRow<Rulefactory04>(), ruleRow<Rulefactory05>(),
};

}  // namespace

std::span<const CheckRuleRegistration> FACTORY_RULE_TABLE() {
    return kTable;
}

}  // namespace base::task::consistency::strategy::factory
