#include "base/task/consistency/strategy/mds/mds_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/mds/mds_row_rules.h"
#include "base/task/consistency/strategy/mds/mds_run_rules.h"
#include "base/task/consistency/strategy/mds/mds_types_rules.h"
#include "base/task/consistency/strategy/mds/rule_mds01.h"

namespace base::task::consistency::strategy::mds {

namespace {

constexpr std::array kTable{
    ruleRow<RuleMds01>(), ruleRow<RuleMds02>(), ruleRow<RuleMds03>(), ruleRow<RuleMds04>(), ruleRow<RuleMds05>(),
    ruleRow<RuleMds06>(), ruleRow<RuleMds07>(), ruleRow<RuleMds08>(), ruleRow<RuleMds09>(), ruleRow<RuleMds10>(),
};

}  // namespace

std::span<const CheckRuleRegistration> MDS_RULE_TABLE() {
    return kTable;
}

}  // namespace base::task::consistency::strategy::mds
