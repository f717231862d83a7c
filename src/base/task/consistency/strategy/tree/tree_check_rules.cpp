/*
 * Pairs rule ids with makeCheckRule instantiations, so a caller can pick a tree consistency rule
 * by its id text and have it built without naming its class. The table holds function pointers,
 * and building it creates no rule object. Resource-tree rules come first, then device-tree rules,
 * each group from the highest number down.
 */
#include "base/task/consistency/strategy/tree/tree_check_rules.h"

#include "base/task/consistency/strategy/tree/rule_device_tree03.h"
#include "base/task/consistency/strategy/tree/rule_device_tree04.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree03.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree04.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree05.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree06.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree07.h"
#include "base/task/consistency/strategy/tree/tree_defs_cycle_check.h"
#include "base/task/consistency/strategy/tree/tree_un_refer_defs_check.h"

namespace base::task::consistency::strategy::tree {

std::span<const CheckRuleRegistration> treeCheckRules() {
    // Static storage is what lets the returned span outlive the call: it refers to this array and
    // owns nothing. A new rule needs its entry here and its class declaration among the includes.
    static constexpr CheckRuleRegistration table[] = {
        {"rule_resource_tree_07", &makeCheckRule<RuleResourceTree07>},
        {"rule_resource_tree_06", &makeCheckRule<RuleResourceTree06>},
        {"rule_resource_tree_05", &makeCheckRule<RuleResourceTree05>},
        {"rule_resource_tree_04", &makeCheckRule<RuleResourceTree04>},
        {"rule_resource_tree_03", &makeCheckRule<RuleResourceTree03>},
        {"rule_resource_tree_02", &makeCheckRule<RuleResourceTree02>},
        {"rule_resource_tree_01", &makeCheckRule<RuleResourceTree01>},
        {"rule_device_tree_04", &makeCheckRule<RuleDeviceTree04>},
        {"rule_device_tree_03", &makeCheckRule<RuleDeviceTree03>},
        {"rule_device_tree_02", &makeCheckRule<RuleDeviceTree02>},
        {"rule_device_tree_01", &makeCheckRule<RuleDeviceTree01>},
    };
    return table;
}

}  // namespace base::task::consistency::strategy::tree
