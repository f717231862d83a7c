#include "base/task/grammar/strategy/tree/tree_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/tree/grammar_intf_def_check.h"
#include "base/task/grammar/strategy/tree/grammar_rule_changed_signal.h"
#include "base/task/grammar/strategy/tree/grammar_rule_intf_base_type.h"

namespace base::task::grammar::strategy::tree {

namespace {

template <typename Rule>
constexpr RuleRegistration entry() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

constexpr std::array kTable{
    entry<GrammarRuleDeviceTree01>(),   entry<GrammarRuleDeviceTree02>(),   entry<GrammarRuleDeviceTree03>(),
    entry<GrammarRuleResourceTree01>(), entry<GrammarRuleResourceTree02>(), entry<GrammarRuleResourceTree03>(),
};

}  // namespace

std::span<const RuleRegistration> TREE_RULE_TABLE() {
    return kTable;
}

}  // namespace base::task::grammar::strategy::tree
