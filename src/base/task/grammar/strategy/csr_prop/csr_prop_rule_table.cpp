#include "base/task/grammar/strategy/csr_prop/csr_prop_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/csr_prop/csr_cycle_rule.h"
#include "base/task/grammar/strategy/csr_prop/csr_mds_ref_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_object_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_pipeline_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_prop_type_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_ref_rules.h"

namespace base::task::grammar::strategy::csr_prop {

namespace {

template <typename Rule>
constexpr RuleRegistration entry() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

constexpr std::array TABLE{
    entry<GrammarRuleCsrNamingCheck>(),
    entry<GrammarRuleCsrPropValidation>(),
    entry<GrammarRuleCsrPropType>(),
    entry<GrammarRuleCsrPropRange>(),
    entry<GrammarRuleCsrDefault>(),
    entry<GrammarRuleCsrParent>(),
    entry<GrammarRuleCsrStaticRef>(),
    entry<GrammarRuleCsrDynamicRefCorrectness>(),
    entry<GrammarRuleCsrDynamicRef>(),
    entry<GrammarRuleCsrDynamicRefConsistency>(),
    entry<GrammarRuleCsrSyncCorrectness>(),
    entry<GrammarRuleCsrSyntax>(),
    entry<GrammarRuleCsrCustomSyntaxCorrect>(),
    entry<GrammarRuleCsrCustomSyntaxConsistency>(),
    entry<GrammarRuleCsrExpr>(),
    entry<GrammarRuleCsrTernary>(),
    entry<GrammarRuleCsrString>(),
    entry<GrammarRuleCsrSyncAccessor>(),
    entry<GrammarRuleCsrReadonly>(),
    entry<GrammarRuleCsrRefScanner>(),
    entry<GrammarRuleCsrCyclicDependency>(),
};

}  // namespace

std::span<const RuleRegistration> CSR_PROP_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::csr_prop
