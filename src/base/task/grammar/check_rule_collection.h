#pragma once
// The process-wide rule registries: base rules, coded rules, extension-rule definitions and
// consistency-rule definitions, each keyed by rule id. Rule loading fills them once at start-up; runs
// and the rule lists only read them afterwards. Every access is synchronised, so reads from concurrent
// runs are safe; the rule objects are shared and stay alive while anyone holds them.
#include <map>
#include <memory>
#include <string>

#include "base/util/json/fast_json_object.h"

namespace base::task::grammar {

class CheckRule;
class ComplexCheckRule;

namespace base {
class BaseCheckRule;
}

using BaseRulePtr = std::shared_ptr<const base::BaseCheckRule>;
using ComplexRulePtr = std::shared_ptr<const ComplexCheckRule>;
using CheckRulePtr = std::shared_ptr<const CheckRule>;

class CheckRuleCollection {
  public:
    CheckRuleCollection() = default;

    // The registered rule; an unknown id throws "Rule <id> not defined in base_rules.json".
    static BaseRulePtr findBaseRule(const std::string& ruleId);
    // The registered rule; an unknown id throws "Rule <id> not defined in complex_rules.json".
    static ComplexRulePtr findComplexRule(const std::string& ruleId);

    // New maps (the values are the registries' own objects) of the rules of the branch kind: every rule
    // when isSouthRebuild, else those not flagged "southRebuildBranch". Grammar rules: base rules first,
    // then coded rules.
    static std::map<std::string, CheckRulePtr> getGrammarRules(bool isSouthRebuild);
    static std::map<std::string, util::json::FastJsonObject> getExtendRules(bool isSouthRebuild);
    static std::map<std::string, util::json::FastJsonObject> getConsistencyRules(bool isSouthRebuild);

    // Snapshots of the whole registries.
    static std::map<std::string, BaseRulePtr> baseRules();
    static std::map<std::string, ComplexRulePtr> complexRules();
    static std::map<std::string, util::json::FastJsonObject> extendRules();
    static std::map<std::string, util::json::FastJsonObject> consistencyRules();

    // Fails on the first id found in two registries, naming the later one in the order base, coded,
    // extension, consistency: "Duplicate complex rule id: <id>", "Duplicate extend rule id: <id>",
    // "Duplicate consistency rule id: <id>".
    static void checkDuplicateRuleId();

    // Filling, used by rule loading; a later put of the same id replaces the earlier one.
    static void putBaseRule(const std::string& ruleId, BaseRulePtr rule);
    static void putComplexRule(const std::string& ruleId, ComplexRulePtr rule);
    static void putExtendRule(const std::string& ruleId, const util::json::FastJsonObject& definition);
    static void putConsistencyRule(const std::string& ruleId, const util::json::FastJsonObject& definition);
    // Empties all four registries (a fresh load; tests).
    static void clear();
};

}  // namespace base::task::grammar
