/*
 * Pairs the ids rule_factory_01 to rule_factory_05 with the makeCheckRule function of their rule
 * class and hands the pairs out as a span.
 */
#include "base/task/consistency/strategy/factory/factory_check_rules.h"

#include "base/task/consistency/strategy/factory/factory_rules.h"

namespace base::task::consistency::strategy::factory {

std::span<const CheckRuleRegistration> factoryCheckRules() {
    // Static storage keeps the returned span valid after the call.
    static constexpr CheckRuleRegistration table[] = {
        {"rule_factory_01", &makeCheckRule<RuleFactory01>}, {"rule_factory_02", &makeCheckRule<RuleFactory02>},
        {"rule_factory_03", &makeCheckRule<Rulefactory03>}, {"rule_factory_04", &makeCheckRule<Rulefactory04>},
        {"rule_factory_05", &makeCheckRule<Rulefactory05>},
    };
    return table;
}

}  // namespace base::task::consistency::strategy::factory
