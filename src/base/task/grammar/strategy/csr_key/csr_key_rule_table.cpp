#include "base/task/grammar/strategy/csr_key/csr_key_rule_table.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"
#include "base/task/grammar/strategy/csr_key/grammar_rule_csr_component_check.h"

namespace base::task::grammar::strategy::csr_key {

namespace {

// One factory per key-list row, so that the registry keeps plain function pointers.
template <std::size_t Row>
std::unique_ptr<ComplexCheckRule> makeKeyListRule(const util::FastJsonObject& config) {
    return std::make_unique<CsrKeyListCheck>(CSR_KEY_LIST_RULES[Row], config);
}

template <std::size_t... Rows>
constexpr auto keyListEntries(std::index_sequence<Rows...>) {
    return std::array{
        RuleRegistration{GrammarRuleCsrComponentCheck::RULE_ID, &makeComplexRule<GrammarRuleCsrComponentCheck>},
        RuleRegistration{CSR_KEY_LIST_RULES[Rows].ruleId, &makeKeyListRule<Rows>}...,
    };
}

constexpr auto kTable = keyListEntries(std::make_index_sequence<CSR_KEY_LIST_RULES.size()>());

}  // namespace

std::span<const RuleRegistration> CSR_KEY_RULE_TABLE() {
    return kTable;
}

}  // namespace base::task::grammar::strategy::csr_key
