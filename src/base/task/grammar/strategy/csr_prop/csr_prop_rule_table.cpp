/*
 * Lists the rule classes of the CSR property, reference and expression headers in one compile-time
 * array and hands that array out as a read-only span. A rule that has a class but no row here is
 * absent from what callers of the function receive.
 */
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

// The array takes its length and element type from the rows, so adding a rule needs a row and its
// header but no count. All rows must have the same type and be constant expressions, or the array
// does not compile. The ids at the row ends are plain comments that the compiler does not compare
// with the classes; they run from 010 to 031 with no row for 022.
constexpr std::array TABLE{
    ruleRow<GrammarRuleCsrNamingCheck>(),              // rule_csr_010
    ruleRow<GrammarRuleCsrPropValidation>(),           // rule_csr_011
    ruleRow<GrammarRuleCsrPropType>(),                 // rule_csr_012
    ruleRow<GrammarRuleCsrPropRange>(),                // rule_csr_013
    ruleRow<GrammarRuleCsrDefault>(),                  // rule_csr_014
    ruleRow<GrammarRuleCsrParent>(),                   // rule_csr_015
    ruleRow<GrammarRuleCsrStaticRef>(),                // rule_csr_016
    ruleRow<GrammarRuleCsrDynamicRefCorrectness>(),    // rule_csr_017
    ruleRow<GrammarRuleCsrDynamicRef>(),               // rule_csr_018
    ruleRow<GrammarRuleCsrDynamicRefConsistency>(),    // rule_csr_019
    ruleRow<GrammarRuleCsrSyncCorrectness>(),          // rule_csr_020
    ruleRow<GrammarRuleCsrSyntax>(),                   // rule_csr_021
    ruleRow<GrammarRuleCsrCustomSyntaxCorrect>(),      // rule_csr_023
    ruleRow<GrammarRuleCsrCustomSyntaxConsistency>(),  // rule_csr_024
    ruleRow<GrammarRuleCsrExpr>(),                     // rule_csr_025
    ruleRow<GrammarRuleCsrTernary>(),                  // rule_csr_026
    ruleRow<GrammarRuleCsrString>(),                   // rule_csr_027
    ruleRow<GrammarRuleCsrSyncAccessor>(),             // rule_csr_028
    ruleRow<GrammarRuleCsrReadonly>(),                 // rule_csr_029
    ruleRow<GrammarRuleCsrRefScanner>(),               // rule_csr_030
    ruleRow<GrammarRuleCsrCyclicDependency>(),         // rule_csr_031
};

}  // namespace

// The span refers to the array itself, which has static storage, so callers may keep it for the
// life of the program.
std::span<const RuleRegistration> CSR_PROP_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::csr_prop
