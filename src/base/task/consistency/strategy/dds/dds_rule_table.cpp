/*
 * Builds the table through which familyTables() binds the DDS rules, taking each id from the class
 * itself.
 */
#include "base/task/consistency/strategy/dds/dds_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/dds/rule_dds01.h"
#include "base/task/consistency/strategy/dds/rule_dds02.h"
#include "base/task/consistency/strategy/dds/rule_dds03.h"
#include "base/task/consistency/strategy/dds/rule_dds04.h"
#include "base/task/consistency/strategy/dds/rule_dds05.h"

namespace base::task::consistency::strategy::dds {

namespace {

// Keep the rows sorted by id and each class listed once; a repeated id throws when the tables are
// bound.
constexpr std::array TABLE{
    ruleRow<RuleDds01>(), ruleRow<RuleDds02>(), ruleRow<RuleDds03>(), ruleRow<RuleDds04>(), ruleRow<RuleDds05>(),
};

}  // namespace

std::span<const CheckRuleRegistration> DDS_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::consistency::strategy::dds
