#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/csr_topology/csr_device_access_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_event_sensor_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_smc_dfx_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rules.h"

namespace base::task::grammar::strategy::csr_topology {

namespace {

template <typename Rule>
constexpr RuleRegistration entry() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

constexpr std::array TABLE{
    entry<GrammarRuleCsrManagementTopology>(),
    entry<GrammarRuleCsrAnchorCorrectness>(),
    entry<GrammarRuleCsrAnchorValidity>(),
    entry<GrammarRuleCsrManagementTopologyBus>(),
    entry<GrammarRuleCsrManagementTopologyChip>(),
    entry<GrammarRuleCsrManagementTopologyConnector>(),
    entry<GrammarRuleCsrScannerCorrect>(),
    entry<GrammarRuleCsrScannerUsage>(),
    entry<GrammarRuleCsrAccessorCorrect>(),
    entry<GrammarRuleCsrAccessorUsage>(),
    entry<GrammarRuleCsrConnectorCorrect>(),
    entry<GrammarRuleCsrConnector>(),
    entry<GrammarRuleCsrChip>(),
    entry<GrammarRuleCsrBus>(),
    entry<GrammarRuleCsrDebounce>(),
    entry<GrammarRuleCsrSmcDfxInfoCorrect>(),
    entry<GrammarRuleCsrSmcDfxInfo>(),
    entry<GrammarRuleCsrSmcDfxInfoPeriod>(),
    entry<GrammarRuleCsrEvent>(),
    entry<GrammarRuleCsrDiscreteEvent>(),
    entry<GrammarRuleCsrThresholdSensor>(),
    entry<GrammarRuleCsrDiscreteSensor>(),
    entry<GrammarRuleCsrEntity>(),
    entry<GrammarRuleCsr088>(),
    entry<GrammarRuleCsr089>(),
    entry<GrammarRuleCsrDftPca9545>(),
    entry<GrammarRuleCsrDftPca9555>(),
    entry<GrammarRuleCsr092>(),
    entry<GrammarRuleCsr133>(),
};

}  // namespace

std::span<const RuleRegistration> CSR_TOPOLOGY_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::csr_topology
