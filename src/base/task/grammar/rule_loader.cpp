#include "base/task/grammar/rule_loader.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/extend_rule_check.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::task::grammar {

namespace {

// An absent file gives an empty object; one that is not a JSON object throws.
util::json::FastJsonObject readRuleFile(const std::filesystem::path& file) {
    return util::json::FastJsonObject(file, false);
}

void loadComplexRules(const util::json::FastJsonObject& whitelist) {
    const util::json::FastJsonObject config = readRuleFile(constant::COMPLEX_RULES_CONFIG());
    for (const auto& [ruleId, entry] : config) {
        // A configured rule without a class is a half-added rule: the others still load.
        if (strategy::COMPLEX_RULES_MAP().find(ruleId) == nullptr) {
            DEBUG_LOG_ERROR("Rule " + ruleId + " not implemented: it is left out");
            continue;
        }
        std::shared_ptr<ComplexCheckRule> rule = strategy::findComplexRule(ruleId, entry);
        // Shared with the whitelist file's object, not copied.
        rule->whitelist = whitelist.getChild(ruleId, false);
        CheckRuleCollection::putComplexRule(ruleId, std::move(rule));
    }
}

void loadBaseRules() {
    const util::json::FastJsonObject config = readRuleFile(constant::BASE_RULES_CONFIG());
    for (const auto& [ruleId, entry] : config) {
        CheckRuleCollection::putBaseRule(ruleId, std::make_shared<const base::BaseCheckRule>(ruleId, entry));
    }
}

void loadConsistencyRules() {
    const util::json::FastJsonObject config = readRuleFile(constant::CONS_CHECK_CONFIG());
    for (const auto& [ruleId, entry] : config) {
        CheckRuleCollection::putConsistencyRule(ruleId, entry);
    }
}

}  // namespace

void loadRules() {
    CheckRuleCollection::clear();
    // The whitelist comes first, whether or not any coded rule is configured.
    const util::json::FastJsonObject whitelist = readRuleFile(constant::GRAMMAR_CHECK_WHITELIST());
    loadComplexRules(whitelist);
    loadBaseRules();
    ExtendRuleCheck::loadRules();
    loadConsistencyRules();
    CheckRuleCollection::checkDuplicateRuleId();
}

}  // namespace base::task::grammar
