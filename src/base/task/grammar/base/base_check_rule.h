#pragma once
// A grammar rule defined by data: an entry of data/base_rules.json with sub-rules, each a validator
// configuration with its own message lines, under an error and a suggestion heading. A value that fails
// any sub-rule gives one issue: the heading, then the failing sub-rules' lines, numbered.
//
// The rule object is shared by every schema node and every run, and never changes after loading. Each
// schema node that names the rule binds its own validators (setValidators) from a deep copy of the
// sub-rule configurations, for that node's kind and the schema file's definitions, and passes them to
// the checking operations; so one rule serves nodes of different kinds, and resolving a "$ref" in a
// copy never touches the entry or another schema file.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule.h"
#include "base/task/grammar/schema/json_validator.h"
#include "base/task/grammar/schema/validator_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::schema {
class SchemaCheckPayLoad;
}  // namespace base::task::grammar::schema

namespace base::task::grammar {
class GrammarFileContext;
}  // namespace base::task::grammar

namespace base::task::grammar::base {

class RuleCheckResult;

class BaseSubRule {
  public:
    // Texts: the item's "errorTemplate" / "suggestionTemplate" when strings, else the defaults.
    BaseSubRule(const util::json::FastJsonObject& config, const std::string& defaultError,
                const std::string& defaultSuggestion);

    std::string errorTemplate;
    std::string suggestionTemplate;
    // The item itself, kept for building validators (never edited: binding works on a copy).
    util::json::FastJsonObject config;

    // A validator of this sub-rule for a node of dataType, built from a deep copy of config.
    std::unique_ptr<schema::JsonValidator> setValidator(util::json::JsonDataType dataType,
                                                        const schema::ValidatorContextPtr& validatorCtx) const;
    // The validator's preValidate.
    void preValidate(const schema::JsonValidator& validator, const util::json::JsonValue& value,
                     GrammarFileContext& context) const;
    // When the value fails, adds this sub-rule's filled lines to result (once per distinct text), with
    // "InputDataType", "InputValue" and "InputLength" in force when the templates name them.
    void validate(const schema::JsonValidator& validator, const schema::SchemaCheckPayLoad& payload,
                  GrammarFileContext& context, RuleCheckResult& result) const;
};

// The validators of one rule bound for one schema node.
struct BaseRuleValidators {
    std::unique_ptr<schema::JsonValidator> conditionValidator;
    // One per sub-rule, in order.
    std::vector<std::unique_ptr<schema::JsonValidator>> subValidators;
};

class BaseCheckRule : public CheckRule {
  public:
    // The CheckRule keys, then "errorPromptTemplate", "suggestionPromptTemplate", "subRules" (object items),
    // "errorTemplate", "suggestionTemplate" and "condition" (an object; another kind counts as absent).
    BaseCheckRule(const std::string& ruleId, const util::json::FastJsonObject& config);

    std::vector<BaseSubRule> subRules;
    std::string errorPromptTemplate;
    std::string suggestionPromptTemplate;
    std::string errorTemplate;
    std::string suggestionTemplate;
    std::optional<util::json::FastJsonObject> condition;

    // Builds this rule's validators for a node of dataType (condition first, then each sub-rule).
    // Construction failures of a validator pass to the caller.
    BaseRuleValidators setValidators(util::json::JsonDataType dataType,
                                     const schema::ValidatorContextPtr& validatorCtx) const;

    // The operations below throw "BaseSubRule validator not initialized" when `validators` was not bound
    // by setValidators of this rule.

    // Every sub-rule's preValidate, in order.
    void preValidate(const BaseRuleValidators& validators, const util::json::JsonValue& value,
                     GrammarFileContext& context) const;
    // Nothing when the condition rejects the value; else every sub-rule in order and, when any failed,
    // one issue under the two headings.
    void validate(const BaseRuleValidators& validators, const schema::SchemaCheckPayLoad& payload,
                  GrammarFileContext& context) const;
    // A missing property: one issue with the texts of the first sub-rule whose validator is "required".
    void checkRequiredProp(const BaseRuleValidators& validators, GrammarFileContext& context) const;

    using CheckRule::appendIssue;
    // One issue: errorTemplate and suggestionPromptTemplate, filled from the context (invalid JSON).
    void appendIssue(GrammarFileContext& context) const;

  private:
    void requireBound(const BaseRuleValidators& validators) const;
};

}  // namespace base::task::grammar::base
