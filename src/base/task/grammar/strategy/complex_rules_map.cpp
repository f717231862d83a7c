/*
 * Composes the family tables into one process-wide map and creates rules from it. The first access
 * builds the map through addTable, the same path that registerComplexRules uses later, so one
 * duplicate test covers both. Readers share the lock and an addition takes it exclusively.
 */
#include "base/task/grammar/strategy/complex_rules_map.h"

#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "base/task/grammar/strategy/csr_key/csr_key_rule_table.h"
#include "base/task/grammar/strategy/csr_prop/csr_prop_rule_table.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"
#include "base/task/grammar/strategy/mapping/mapping_rule_table.h"
#include "base/task/grammar/strategy/mds/mds_rule_table.h"
#include "base/task/grammar/strategy/tree/tree_rule_table.h"

namespace base::task::grammar::strategy {

// A family that lands adds its table here; an id registered twice stops the first lookup.
std::vector<std::span<const RuleRegistration>> familyTables() {
    return {
        mds::MDS_RULE_TABLE(),           tree::TREE_RULE_TABLE(),       csr_topology::CSR_TOPOLOGY_RULE_TABLE(),
        csr_prop::CSR_PROP_RULE_TABLE(), csr_key::CSR_KEY_RULE_TABLE(), mapping::MAPPING_RULE_TABLE(),
    };
}

namespace {

ComplexRulesMap& processMap() {
    // The static is initialised once even when threads race for it. If addTable throws, it stays
    // uninitialised and the next call builds again. The pointer is needed because the map can be
    // neither copied nor moved.
    static const std::unique_ptr<ComplexRulesMap> MAP = [] {
        auto built = std::make_unique<ComplexRulesMap>();
        for (std::span<const RuleRegistration> table : familyTables()) {
            built->addTable(table);
        }
        return built;
    }();
    return *MAP;
}

}  // namespace

bool ComplexRulesMap::contains(const std::string& ruleId) const {
    // Takes no lock of its own because find takes it, and locking the same mutex twice on one
    // thread is not allowed.
    return find(ruleId) != nullptr;
}

ComplexRuleFactory ComplexRulesMap::find(const std::string& ruleId) const {
    std::shared_lock lock(mutex_);
    auto found = factories_.find(ruleId);
    // The factory pointer is copied out under the lock, so findComplexRule runs the factory with
    // the lock released.
    return found == factories_.end() ? nullptr : found->second;
}

std::size_t ComplexRulesMap::size() const {
    std::shared_lock lock(mutex_);
    return factories_.size();
}

void ComplexRulesMap::addTable(std::span<const RuleRegistration> table) {
    std::unique_lock lock(mutex_);
    // Catches an id repeated inside the table itself; factories_ cannot show it, as nothing is
    // inserted until each entry has passed.
    std::unordered_set<std::string_view> seen;
    for (const RuleRegistration& entry : table) {
        if (factories_.contains(std::string(entry.ruleId)) || !seen.insert(entry.ruleId).second) {
            throw std::runtime_error("Duplicate complex rule registration: " + std::string(entry.ruleId));
        }
    }
    for (const RuleRegistration& entry : table) {
        factories_.emplace(std::string(entry.ruleId), entry.factory);
    }
}

const ComplexRulesMap& COMPLEX_RULES_MAP() {
    return processMap();
}

void registerComplexRules(std::span<const RuleRegistration> table) {
    // processMap builds the family tables first, so an id that clashes with a family's rule makes
    // this call throw.
    processMap().addTable(table);
}

std::unique_ptr<ComplexCheckRule> findComplexRule(const std::string& ruleId, const util::json::FastJsonObject& config) {
    ComplexRuleFactory factory = COMPLEX_RULES_MAP().find(ruleId);
    if (factory == nullptr) {
        throw std::runtime_error("Rule " + ruleId + " not implemented");
    }
    return factory(config);
}

}  // namespace base::task::grammar::strategy
