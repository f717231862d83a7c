#include "base/task/grammar/strategy/mds/mds_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/mds/mds_constraint_rules.h"
#include "base/task/grammar/strategy/mds/mds_ipmi_rules.h"
#include "base/task/grammar/strategy/mds/mds_name_rules.h"
#include "base/task/grammar/strategy/mds/mds_type_rules.h"
#include "base/task/grammar/strategy/mds/mds_usage_rules.h"

namespace base::task::grammar::strategy::mds {

namespace {

template <typename Rule>
constexpr RuleRegistration entry() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

constexpr std::array kTable{
    entry<GrammarRuleMds01>(), entry<GrammarRuleMds02>(), entry<GrammarRuleMds03>(), entry<GrammarRuleMds04>(),
    entry<GrammarRuleMds05>(), entry<GrammarRuleMds06>(), entry<GrammarRuleMds07>(), entry<GrammarRuleMds08>(),
    entry<GrammarRuleMds09>(), entry<GrammarRuleMds10>(), entry<GrammarRuleMds11>(), entry<GrammarRuleMds12>(),
    entry<GrammarRuleMds13>(),
};

}  // namespace

std::span<const RuleRegistration> MDS_RULE_TABLE() {
    return kTable;
}

}  // namespace base::task::grammar::strategy::mds
