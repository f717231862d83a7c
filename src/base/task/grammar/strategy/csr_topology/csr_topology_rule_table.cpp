/*
 * Lists the rule classes of the CSR topology family in one compile-time table and exposes it as a
 * read-only span. Each row is made from the class alone, so the trailing comment beside it has no
 * effect on the program. A class must be declared by one of the included headers before it can
 * have a row.
 */
#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/csr_topology/csr_device_access_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_event_sensor_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_smc_dfx_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rules.h"

namespace base::task::grammar::strategy::csr_topology {

namespace {

// The array length is deduced from the rows, so adding or removing a rule needs no count to be
// changed. Being constexpr, the table is built during compilation, which requires ruleRow to be
// usable in constant expressions; it therefore does not depend on the order in which other globals
// are initialized.
constexpr std::array TABLE{
    ruleRow<GrammarRuleCsrManagementTopology>(),           // rule_csr_003
    ruleRow<GrammarRuleCsrAnchorCorrectness>(),            // rule_csr_004
    ruleRow<GrammarRuleCsrAnchorValidity>(),               // rule_csr_005
    ruleRow<GrammarRuleCsrManagementTopologyBus>(),        // rule_csr_006
    ruleRow<GrammarRuleCsrManagementTopologyChip>(),       // rule_csr_007
    ruleRow<GrammarRuleCsrManagementTopologyConnector>(),  // rule_csr_008
    ruleRow<GrammarRuleCsrScannerCorrect>(),               // rule_csr_032
    ruleRow<GrammarRuleCsrScannerUsage>(),                 // rule_csr_033
    ruleRow<GrammarRuleCsrAccessorCorrect>(),              // rule_csr_034
    ruleRow<GrammarRuleCsrAccessorUsage>(),                // rule_csr_035
    ruleRow<GrammarRuleCsrConnectorCorrect>(),             // rule_csr_036
    ruleRow<GrammarRuleCsrConnector>(),                    // rule_csr_037
    ruleRow<GrammarRuleCsrChip>(),                         // rule_csr_038
    ruleRow<GrammarRuleCsrBus>(),                          // rule_csr_039
    ruleRow<GrammarRuleCsrDebounce>(),                     // rule_csr_040
    ruleRow<GrammarRuleCsrSmcDfxInfoCorrect>(),            // rule_csr_041
    ruleRow<GrammarRuleCsrSmcDfxInfo>(),                   // rule_csr_042
    ruleRow<GrammarRuleCsrSmcDfxInfoPeriod>(),             // rule_csr_043
    ruleRow<GrammarRuleCsrEvent>(),                        // rule_csr_044
    ruleRow<GrammarRuleCsrDiscreteEvent>(),                // rule_csr_045
    ruleRow<GrammarRuleCsrThresholdSensor>(),              // rule_csr_046
    ruleRow<GrammarRuleCsrDiscreteSensor>(),               // rule_csr_047
    ruleRow<GrammarRuleCsrEntity>(),                       // rule_csr_048
    ruleRow<GrammarRuleCsr088>(),                          // rule_csr_088
    ruleRow<GrammarRuleCsr089>(),                          // rule_csr_089
    ruleRow<GrammarRuleCsrDftPca9545>(),                   // rule_csr_090
    ruleRow<GrammarRuleCsrDftPca9555>(),                   // rule_csr_091
    ruleRow<GrammarRuleCsr092>(),                          // rule_csr_092
    ruleRow<GrammarRuleCsr133>(),                          // rule_csr_133
};

}  // namespace

// The span refers to the array without copying it. The array has static storage, so callers may
// keep the span for as long as the program runs.
std::span<const RuleRegistration> CSR_TOPOLOGY_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::csr_topology
