/*
 * Fixes which MDS rules exist and in what order, as one constant array with a row per rule class
 * built by ruleRow, and lends it out as a read-only view.
 */
#include "base/task/consistency/strategy/mds/mds_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/mds/rule_mds01.h"
#include "base/task/consistency/strategy/mds/rule_mds02.h"
#include "base/task/consistency/strategy/mds/rule_mds03.h"
#include "base/task/consistency/strategy/mds/rule_mds04.h"
#include "base/task/consistency/strategy/mds/rule_mds05.h"
#include "base/task/consistency/strategy/mds/rule_mds06.h"
#include "base/task/consistency/strategy/mds/rule_mds07.h"
#include "base/task/consistency/strategy/mds/rule_mds08.h"
#include "base/task/consistency/strategy/mds/rule_mds09.h"
#include "base/task/consistency/strategy/mds/rule_mds10.h"

namespace base::task::consistency::strategy::mds {

namespace {

// The array length is deduced from the initializers, so a new rule needs just its include and its
// ruleRow entry here.
constexpr std::array TABLE{
    ruleRow<RuleMds01>(), ruleRow<RuleMds02>(), ruleRow<RuleMds03>(), ruleRow<RuleMds04>(), ruleRow<RuleMds05>(),
    ruleRow<RuleMds06>(), ruleRow<RuleMds07>(), ruleRow<RuleMds08>(), ruleRow<RuleMds09>(), ruleRow<RuleMds10>(),
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it for the whole program.
std::span<const CheckRuleRegistration> MDS_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::consistency::strategy::mds
