#pragma once
// The registry of coded grammar rules: rule id -> the factory of its rule class. Each rule family keeps
// its own registration table (a list of RuleRegistration) beside its classes; the map is composed of
// those tables on first use; afterwards only registerComplexRules adds to it (rules of tests), never
// replacing an entry. Ids match exactly (case, zeros, blanks count).
//
// A rule takes part in a run only when its id is also configured in data/complex_rules.json; rule
// loading calls findComplexRule once per configured id.
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy {

// Builds a new, independent rule from its configuration entry; keeps nothing.
using ComplexRuleFactory = std::unique_ptr<ComplexCheckRule> (*)(const util::json::FastJsonObject& config);

struct RuleRegistration {
    std::string_view ruleId;
    ComplexRuleFactory factory;
};

// The factory of a rule class whose constructor takes the entry alone.
template <typename Rule>
std::unique_ptr<ComplexCheckRule> makeComplexRule(const util::json::FastJsonObject& config) {
    return std::make_unique<Rule>(config);
}

// The one registration row of a rule class: its id from Rule::RULE_ID, its factory. Family tables
// list one row per class, sorted by id, so no id is written twice. CONTRIBUTING.md lists every step of
// adding a rule.
template <typename Rule>
constexpr RuleRegistration ruleRow() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

// Reads and additions are synchronised.
class ComplexRulesMap {
  public:
    ComplexRulesMap() = default;
    ComplexRulesMap(const ComplexRulesMap&) = delete;
    ComplexRulesMap& operator=(const ComplexRulesMap&) = delete;

    bool contains(const std::string& ruleId) const;
    // The id's factory, or null.
    ComplexRuleFactory find(const std::string& ruleId) const;
    std::size_t size() const;

    // Adds a table; an id already present throws "Duplicate complex rule registration: <id>" and leaves
    // the map as it was.
    void addTable(std::span<const RuleRegistration> table);

  private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, ComplexRuleFactory> factories_;
};

// The registration tables of the rule families, one per family folder.
std::vector<std::span<const RuleRegistration>> familyTables();

// The process-wide map, built from the families' tables on first use.
const ComplexRulesMap& COMPLEX_RULES_MAP();

// Registers rules outside the families' tables (tests register their own rule classes), before rule
// loading; throws like ComplexRulesMap::addTable.
void registerComplexRules(std::span<const RuleRegistration> table);

// A new rule of the class registered under ruleId, built from config; an id without a class throws
// "Rule <id> not implemented". A failure of the rule's constructor passes unchanged.
std::unique_ptr<ComplexCheckRule> findComplexRule(const std::string& ruleId, const util::json::FastJsonObject& config);

}  // namespace base::task::grammar::strategy
