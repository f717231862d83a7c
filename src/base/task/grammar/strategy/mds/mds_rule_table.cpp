/*
 * Collects one row for each of the rules 01 to 13 in a constant array and exposes it as a span. A
 * rule class without a row here is not part of that span.
 */
#include "base/task/grammar/strategy/mds/mds_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/mds/mds_constraint_rules.h"
#include "base/task/grammar/strategy/mds/mds_ipmi_rules.h"
#include "base/task/grammar/strategy/mds/mds_name_rules.h"
#include "base/task/grammar/strategy/mds/mds_type_rules.h"
#include "base/task/grammar/strategy/mds/mds_usage_rules.h"

namespace base::task::grammar::strategy::mds {

namespace {

// The array size is deduced from the rows, so adding a rule needs no count to be changed.
constexpr std::array TABLE{
    ruleRow<GrammarRuleMds01>(), ruleRow<GrammarRuleMds02>(), ruleRow<GrammarRuleMds03>(), ruleRow<GrammarRuleMds04>(),
    ruleRow<GrammarRuleMds05>(), ruleRow<GrammarRuleMds06>(), ruleRow<GrammarRuleMds07>(), ruleRow<GrammarRuleMds08>(),
    ruleRow<GrammarRuleMds09>(), ruleRow<GrammarRuleMds10>(), ruleRow<GrammarRuleMds11>(), ruleRow<GrammarRuleMds12>(),
    ruleRow<GrammarRuleMds13>(),
};

}  // namespace

// The span refers to TABLE, which has static storage, so it stays valid after the call.
std::span<const RuleRegistration> MDS_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::mds
