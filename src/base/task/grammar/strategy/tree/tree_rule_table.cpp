/*
 * Collects the device-tree and resource-tree rules in one constant table and hands it out as a
 * span. The array has static storage, so the span stays valid after the call; a new rule needs its
 * own row here.
 */
#include "base/task/grammar/strategy/tree/tree_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/tree/grammar_intf_def_check.h"
#include "base/task/grammar/strategy/tree/grammar_rule_changed_signal.h"
#include "base/task/grammar/strategy/tree/grammar_rule_intf_base_type.h"

namespace base::task::grammar::strategy::tree {

namespace {

constexpr std::array TABLE{
    ruleRow<GrammarRuleDeviceTree01>(),   ruleRow<GrammarRuleDeviceTree02>(),   ruleRow<GrammarRuleDeviceTree03>(),
    ruleRow<GrammarRuleResourceTree01>(), ruleRow<GrammarRuleResourceTree02>(), ruleRow<GrammarRuleResourceTree03>(),
};

}  // namespace

std::span<const RuleRegistration> TREE_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::tree
