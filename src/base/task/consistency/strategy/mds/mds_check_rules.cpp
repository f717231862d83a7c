/*
 * Pairs each MDS rule id with the makeCheckRule instance for its class and hands the pairs out as
 * a read-only view.
 */
#include "base/task/consistency/strategy/mds/mds_check_rules.h"

#include "base/task/consistency/strategy/mds/mds_row_rules.h"
#include "base/task/consistency/strategy/mds/mds_run_rules.h"
#include "base/task/consistency/strategy/mds/mds_types_rules.h"
#include "base/task/consistency/strategy/mds/rule_mds01.h"

namespace base::task::consistency::strategy::mds {

std::span<const CheckRuleRegistration> mdsCheckRules() {
    // Static storage keeps the entries alive after the return, which the span needs because it
    // holds only a pointer and a length. A new rule takes one more entry here.
    static constexpr CheckRuleRegistration table[] = {
        {"rule_mds_01", &makeCheckRule<RuleMds01>}, {"rule_mds_02", &makeCheckRule<RuleMds02>},
        {"rule_mds_03", &makeCheckRule<RuleMds03>}, {"rule_mds_04", &makeCheckRule<RuleMds04>},
        {"rule_mds_05", &makeCheckRule<RuleMds05>}, {"rule_mds_06", &makeCheckRule<RuleMds06>},
        {"rule_mds_07", &makeCheckRule<RuleMds07>}, {"rule_mds_08", &makeCheckRule<RuleMds08>},
        {"rule_mds_09", &makeCheckRule<RuleMds09>}, {"rule_mds_10", &makeCheckRule<RuleMds10>},
    };
    return table;
}

}  // namespace base::task::consistency::strategy::mds
