/*
 * Lists the tree rules in one constant table and hands it out as a read-only view. Each row is
 * made by ruleRow from a rule class, so a new rule needs its header included above and its own row
 * in the table.
 */
#include "base/task/consistency/strategy/tree/tree_rule_table.h"

#include <array>

#include "base/task/consistency/strategy/tree/rule_device_tree01.h"
#include "base/task/consistency/strategy/tree/rule_device_tree02.h"
#include "base/task/consistency/strategy/tree/rule_device_tree03.h"
#include "base/task/consistency/strategy/tree/rule_device_tree04.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree01.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree02.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree03.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree04.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree05.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree06.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree07.h"

namespace base::task::consistency::strategy::tree {

namespace {

// The array's length is deduced from the rows, now eleven: four device and seven resource rules.
constexpr std::array TABLE{
    ruleRow<RuleDeviceTree01>(),   ruleRow<RuleDeviceTree02>(),   ruleRow<RuleDeviceTree03>(),
    ruleRow<RuleDeviceTree04>(),   ruleRow<RuleResourceTree01>(), ruleRow<RuleResourceTree02>(),
    ruleRow<RuleResourceTree03>(), ruleRow<RuleResourceTree04>(), ruleRow<RuleResourceTree05>(),
    ruleRow<RuleResourceTree06>(), ruleRow<RuleResourceTree07>(),
};

}  // namespace

// The span points into a constant with static storage, so callers may keep it.
std::span<const CheckRuleRegistration> TREE_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::consistency::strategy::tree
