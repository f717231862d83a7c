#include "base/task/consistency/strategy/factory/factory_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/factory/rule_factory01.h"
#include "base/task/consistency/strategy/factory/rule_factory02.h"
#include "base/task/consistency/strategy/factory/rulefactory03.h"
#include "base/task/consistency/strategy/factory/rulefactory04.h"
#include "base/task/consistency/strategy/factory/rulefactory05.h"

namespace base::task::consistency::strategy::factory {

namespace {

constexpr std::array TABLE{
    ruleRow<RuleFactory01>(), ruleRow<RuleFactory02>(), ruleRow<Rulefactory03>(),
    ruleRow<Rulefactory04>(), ruleRow<Rulefactory05>(),
};

}  // namespace

std::span<const CheckRuleRegistration> FACTORY_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::consistency::strategy::factory
