/*
 * Offers the DDS rule classes as a table with the ids written out as literals, in the form that
 * registerCheckRules and rebindCheckRules take.
 */
#include "base/task/consistency/strategy/dds/dds_check_rules.h"

#include "base/task/consistency/strategy/dds/rule_dds01.h"
#include "base/task/consistency/strategy/dds/rule_dds02.h"
#include "base/task/consistency/strategy/dds/rule_dds03.h"
#include "base/task/consistency/strategy/dds/rule_dds04.h"
#include "base/task/consistency/strategy/dds/rule_dds05.h"

namespace base::task::consistency::strategy::dds {

std::span<const CheckRuleRegistration> ddsCheckRules() {
    // Static storage keeps the returned span valid after the call.
    static constexpr CheckRuleRegistration table[] = {
        {"rule_dds_01", &makeCheckRule<RuleDds01>}, {"rule_dds_02", &makeCheckRule<RuleDds02>},
        {"rule_dds_03", &makeCheckRule<RuleDds03>}, {"rule_dds_04", &makeCheckRule<RuleDds04>},
        {"rule_dds_05", &makeCheckRule<RuleDds05>},
    };
    return table;
}

}  // namespace base::task::consistency::strategy::dds
