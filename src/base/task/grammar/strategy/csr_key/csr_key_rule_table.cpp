/*
 * Builds the family's registration table at compile time and hands it out as a read-only span.
 * Three rules have a class of their own; the others come from two row tables, where one class
 * serves a whole table and the row supplies the id and the data. A new row in either table is
 * therefore registered without a change here.
 */
#include "base/task/grammar/strategy/csr_key/csr_key_rule_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "base/task/grammar/strategy/csr_key/csr_data_acquisition_check.h"
#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"
#include "base/task/grammar/strategy/csr_key/grammar_rule_csr_component_check.h"

namespace base::task::grammar::strategy::csr_key {

namespace {

// One factory per key-list row, so that the registry keeps plain function pointers.
template <std::size_t Row>
std::unique_ptr<ComplexCheckRule> makeKeyListRule(const util::json::FastJsonObject& config) {
    return std::make_unique<CsrKeyListCheck>(CSR_KEY_LIST_RULES[Row], config);
}

template <std::size_t Row>
std::unique_ptr<ComplexCheckRule> makeDataAcquisitionRule(const util::json::FastJsonObject& config) {
    return std::make_unique<CsrDataAcquisitionCheck>(CSR_DATA_ACQUISITION_RULES[Row], config);
}

// The index sequences serve only to deduce the row numbers: a key-list table of two rows expands
// to makeKeyListRule<0> and makeKeyListRule<1>, and an empty table adds no entry.
template <std::size_t... KeyRows, std::size_t... DataRows>
constexpr auto entries(std::index_sequence<KeyRows...>, std::index_sequence<DataRows...>) {
    return std::array{
        RuleRegistration{GrammarRuleCsrComponentCheck::RULE_ID, &makeComplexRule<GrammarRuleCsrComponentCheck>},
        RuleRegistration{GrammarRuleCsrFDMDomain::RULE_ID, &makeComplexRule<GrammarRuleCsrFDMDomain>},
        RuleRegistration{GrammarRuleCsrPCIeRASCollector::RULE_ID, &makeComplexRule<GrammarRuleCsrPCIeRASCollector>},
        RuleRegistration{CSR_KEY_LIST_RULES[KeyRows].ruleId, &makeKeyListRule<KeyRows>}...,
        RuleRegistration{CSR_DATA_ACQUISITION_RULES[DataRows].ruleId, &makeDataAcquisitionRule<DataRows>}...,
    };
}

// Sorted by id like every family table; the rows come from the key-list tables, so the sort is done here.
constexpr auto TABLE = [] {
    auto rows = entries(std::make_index_sequence<CSR_KEY_LIST_RULES.size()>(),
                        std::make_index_sequence<CSR_DATA_ACQUISITION_RULES.size()>());
    std::sort(rows.begin(), rows.end(),
              [](const RuleRegistration& a, const RuleRegistration& b) { return a.ruleId < b.ruleId; });
    return rows;
}();

}  // namespace

// The span views an array with static storage, so callers may keep it for the whole run.
std::span<const RuleRegistration> CSR_KEY_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::csr_key
