/*
 * Holds the four rule registries in one process-wide object and hands out rules or whole maps by
 * value. Writers take its mutex exclusively and readers share it, and each public call locks once
 * for its whole duration. What a caller receives therefore stays usable after the lock is
 * released, even if the registries are cleared or refilled. Two separate calls may still see
 * different contents when a put or clear falls between them.
 */
#include "base/task/grammar/check_rule_collection.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/complex_check_rule.h"

namespace base::task::grammar {

namespace {

// One mutex guards all four maps, so a check across registries sees them at a single moment.
struct Registries {
    std::shared_mutex mutex;
    std::map<std::string, BaseRulePtr> baseRules;
    std::map<std::string, ComplexRulePtr> complexRules;
    std::map<std::string, util::json::FastJsonObject> extendRules;
    std::map<std::string, util::json::FastJsonObject> consistencyRules;
};

Registries& registries() {
    // Built on first use, which C++ makes thread-safe, so callers do not depend on the order in
    // which static objects are initialised.
    static Registries instance;
    return instance;
}

bool definitionMatchesBranch(const util::json::FastJsonObject& definition, bool isSouthRebuild) {
    return isSouthRebuild || !definition.getBool("southRebuildBranch", false);
}

// Takes no lock itself: the callers pass a registry map by reference and must hold the mutex until
// the new map is built. Locking again here would be wrong, as std::shared_mutex must not be locked
// twice by one thread.
std::map<std::string, util::json::FastJsonObject> selectDefinitions(
    const std::map<std::string, util::json::FastJsonObject>& definitions, bool isSouthRebuild) {
    std::map<std::string, util::json::FastJsonObject> out;
    for (const auto& [ruleId, definition] : definitions) {
        if (definitionMatchesBranch(definition, isSouthRebuild)) {
            out.emplace(ruleId, definition);
        }
    }
    return out;
}

template <typename Map>
Map snapshot(const Map Registries::*member) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    // The return value is copied before the lock is destroyed, so the copy is made entirely under
    // the lock.
    return r.*member;
}

}  // namespace

BaseRulePtr CheckRuleCollection::findBaseRule(const std::string& ruleId) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    auto found = r.baseRules.find(ruleId);
    if (found == r.baseRules.end()) {
        throw std::runtime_error("Rule " + ruleId + " not defined in base_rules.json");
    }
    // Returning the shared pointer by value adds an owner, so the rule outlives a later
    // replacement or clear.
    return found->second;
}

ComplexRulePtr CheckRuleCollection::findComplexRule(const std::string& ruleId) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    auto found = r.complexRules.find(ruleId);
    if (found == r.complexRules.end()) {
        throw std::runtime_error("Rule " + ruleId + " not defined in complex_rules.json");
    }
    return found->second;
}

std::map<std::string, CheckRulePtr> CheckRuleCollection::getGrammarRules(bool isSouthRebuild) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    std::map<std::string, CheckRulePtr> out;
    for (const auto& [ruleId, rule] : r.baseRules) {
        if (rule->matchBranch(isSouthRebuild)) {
            // Converting to the CheckRule pointer needs the full definition of the derived class,
            // not just the forward declaration in the header.
            out.emplace(ruleId, rule);
        }
    }
    for (const auto& [ruleId, rule] : r.complexRules) {
        if (rule->matchBranch(isSouthRebuild)) {
            // emplace keeps an existing entry, so for an id in both registries the base rule wins.
            // The result is ordered by id, with both kinds mixed.
            out.emplace(ruleId, rule);
        }
    }
    return out;
}

std::map<std::string, util::json::FastJsonObject> CheckRuleCollection::getExtendRules(bool isSouthRebuild) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    return selectDefinitions(r.extendRules, isSouthRebuild);
}

std::map<std::string, util::json::FastJsonObject> CheckRuleCollection::getConsistencyRules(bool isSouthRebuild) {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    return selectDefinitions(r.consistencyRules, isSouthRebuild);
}

std::map<std::string, BaseRulePtr> CheckRuleCollection::baseRules() {
    return snapshot(&Registries::baseRules);
}

std::map<std::string, ComplexRulePtr> CheckRuleCollection::complexRules() {
    return snapshot(&Registries::complexRules);
}

std::map<std::string, util::json::FastJsonObject> CheckRuleCollection::extendRules() {
    return snapshot(&Registries::extendRules);
}

std::map<std::string, util::json::FastJsonObject> CheckRuleCollection::consistencyRules() {
    return snapshot(&Registries::consistencyRules);
}

// Compares registries with each other only. A repeated id within one registry cannot show up here,
// because the later put has already replaced the earlier entry. With "R1" among both base and
// extension rules, the insert in the extension loop fails and that id is reported.
void CheckRuleCollection::checkDuplicateRuleId() {
    Registries& r = registries();
    std::shared_lock lock(r.mutex);
    std::unordered_set<std::string> seen;
    for (const auto& entry : r.baseRules) {
        seen.insert(entry.first);
    }
    for (const auto& entry : r.complexRules) {
        if (!seen.insert(entry.first).second) {
            throw std::runtime_error("Duplicate complex rule id: " + entry.first);
        }
    }
    for (const auto& entry : r.extendRules) {
        if (!seen.insert(entry.first).second) {
            throw std::runtime_error("Duplicate extend rule id: " + entry.first);
        }
    }
    for (const auto& entry : r.consistencyRules) {
        // A lookup is enough in the last loop: nothing is compared after it, and the ids within
        // one map are unique.
        if (seen.contains(entry.first)) {
            throw std::runtime_error("Duplicate consistency rule id: " + entry.first);
        }
    }
}

void CheckRuleCollection::putBaseRule(const std::string& ruleId, BaseRulePtr rule) {
    Registries& r = registries();
    std::unique_lock lock(r.mutex);
    // Runs that already hold the replaced rule keep using the old object; only later lookups get
    // the new one.
    r.baseRules.insert_or_assign(ruleId, std::move(rule));
}

void CheckRuleCollection::putComplexRule(const std::string& ruleId, ComplexRulePtr rule) {
    Registries& r = registries();
    std::unique_lock lock(r.mutex);
    r.complexRules.insert_or_assign(ruleId, std::move(rule));
}

void CheckRuleCollection::putExtendRule(const std::string& ruleId, const util::json::FastJsonObject& definition) {
    Registries& r = registries();
    std::unique_lock lock(r.mutex);
    r.extendRules.insert_or_assign(ruleId, definition);
}

void CheckRuleCollection::putConsistencyRule(const std::string& ruleId, const util::json::FastJsonObject& definition) {
    Registries& r = registries();
    std::unique_lock lock(r.mutex);
    r.consistencyRules.insert_or_assign(ruleId, definition);
}

// All four maps are emptied under one exclusive lock, so no reader finds some cleared and others
// still filled.
void CheckRuleCollection::clear() {
    Registries& r = registries();
    std::unique_lock lock(r.mutex);
    r.baseRules.clear();
    r.complexRules.clear();
    r.extendRules.clear();
    r.consistencyRules.clear();
}

}  // namespace base::task::grammar
