/*
 * Checks a value against a rule made of sub-rules and reports their failures as one issue. The
 * rule itself holds only configuration and templates: setValidators builds the validators for a
 * data type, and the caller passes them back into preValidate, validate or checkRequiredProp.
 * Validators and sub-rules are paired by index, so their order must not change in between. Message
 * parameters travel through the shared file context and are in force only while a sub-rule's lines
 * are added.
 */
#include "base/task/grammar/base/base_check_rule.h"

#include <stdexcept>
#include <utility>

#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/base/rule_message_builder.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"

namespace base::task::grammar::base {

using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

namespace {

bool namesParam(const std::string& tpl, const std::string& name) {
    // For the name "InputValue" this looks for the literal text "${InputValue}".
    return tpl.find("${" + name + "}") != std::string::npos;
}

// A private copy of a configuration, so that resolving references in it edits nothing shared.
FastJsonObject deepCopy(const FastJsonObject& config) {
    return FastJsonObject(JsonValue(config.asObject()).deepCopy());
}

// Puts the validator parameters in force for the message lines and withdraws them afterwards,
// however the lines end.
class ValidatorParamsInForce {
  public:
    explicit ValidatorParamsInForce(GrammarFileContext& context) : context_(context) {
        context_.validatorParams.copyTo(context_.params);
    }
    ~ValidatorParamsInForce() {
        // removeFrom has to come before clear, as it works from the parameters still held.
        // Clearing then lets the next failing sub-rule start without leftovers.
        context_.validatorParams.removeFrom(context_.params);
        context_.validatorParams.clear();
    }
    // A copy would withdraw the parameters a second time.
    ValidatorParamsInForce(const ValidatorParamsInForce&) = delete;
    ValidatorParamsInForce& operator=(const ValidatorParamsInForce&) = delete;

  private:
    GrammarFileContext& context_;
};

}  // namespace

// ---- BaseSubRule ----

BaseSubRule::BaseSubRule(const FastJsonObject& cfg, const std::string& defaultError,
                         const std::string& defaultSuggestion)
    : errorTemplate(cfg.getString("errorTemplate", defaultError)),
      suggestionTemplate(cfg.getString("suggestionTemplate", defaultSuggestion)),
      config(cfg) {}

std::unique_ptr<schema::JsonValidator> BaseSubRule::setValidator(
    JsonDataType dataType, const schema::ValidatorContextPtr& validatorCtx) const {
    // Every call works on a fresh copy, so validators built for different data types never share
    // configuration nodes.
    return schema::JsonValidator::fromConfig(deepCopy(config), dataType, validatorCtx);
}

void BaseSubRule::preValidate(const schema::JsonValidator& validator, const JsonValue& value,
                              GrammarFileContext& context) const {
    validator.preValidate(value, context);
}

void BaseSubRule::validate(const schema::JsonValidator& validator, const schema::SchemaCheckPayLoad& payload,
                           GrammarFileContext& context, RuleCheckResult& result) const {
    if (validator.validate(payload, context)) {
        return;
    }
    // A parameter is worked out only if one of the two templates names it, which spares dumping a
    // large value for nothing.
    auto wanted = [this](const std::string& name) {
        return namesParam(errorTemplate, name) || namesParam(suggestionTemplate, name);
    };
    if (wanted("InputDataType")) {
        context.validatorParams.push("InputDataType", payload.dataType.toStringCh());
    }
    // Depends on the type the validator was built for, not on the type of the incoming value.
    if (validator.dataType.isBasicType()) {
        if (wanted("InputValue")) {
            context.validatorParams.push("InputValue", payload.value.dump());
        }
        if (payload.value.isString() && wanted("InputLength")) {
            context.validatorParams.push("InputLength", std::to_string(payload.value.asString().size()));
        }
    }
    // Must come after the pushes above, since its constructor copies the parameters into the
    // context, and must live until both lines are added.
    ValidatorParamsInForce inForce(context);
    result.error.addIfAbsent(errorTemplate, context);
    result.sug.addIfAbsent(suggestionTemplate, context);
}

// ---- BaseCheckRule ----

BaseCheckRule::BaseCheckRule(const std::string& ruleId, const FastJsonObject& config) : CheckRule(ruleId, config) {
    errorPromptTemplate = config.getString("errorPromptTemplate", "");
    suggestionPromptTemplate = config.getString("suggestionPromptTemplate", "");
    std::vector<FastJsonObject> items = config.getObjectArray("subRules", false);
    // Both templates must be read before the loop, because sub-rules without their own text take
    // them as defaults.
    errorTemplate = config.getString("errorTemplate", "");
    suggestionTemplate = config.getString("suggestionTemplate", "");
    subRules.reserve(items.size());
    for (const FastJsonObject& item : items) {
        subRules.emplace_back(item, errorTemplate, suggestionTemplate);
    }
    // A condition that is not a JSON object is ignored, and the rule then applies unconditionally.
    if (config.hasKey("condition", util::json::JsonKind::Object)) {
        condition = config.getChild("condition");
    }
}

BaseRuleValidators BaseCheckRule::setValidators(JsonDataType dataType,
                                                const schema::ValidatorContextPtr& validatorCtx) const {
    BaseRuleValidators validators;
    if (condition) {
        validators.conditionValidator = schema::JsonValidator::fromConfig(deepCopy(*condition), dataType, validatorCtx);
    }
    validators.subValidators.reserve(subRules.size());
    for (const BaseSubRule& sub : subRules) {
        // Pushed in sub-rule order, so that validator i belongs to sub-rule i.
        validators.subValidators.push_back(sub.setValidator(dataType, validatorCtx));
    }
    return validators;
}

void BaseCheckRule::requireBound(const BaseRuleValidators& validators) const {
    // The size comparison protects the indexed loops of the callers, and a rule with a condition
    // also needs its condition validator.
    bool bound = validators.subValidators.size() == subRules.size() && (!condition || validators.conditionValidator);
    for (const auto& v : validators.subValidators) {
        bound = bound && v != nullptr;
    }
    if (!bound) {
        throw std::runtime_error("BaseSubRule validator not initialized");
    }
}

void BaseCheckRule::preValidate(const BaseRuleValidators& validators, const JsonValue& value,
                                GrammarFileContext& context) const {
    requireBound(validators);
    for (std::size_t i = 0; i < subRules.size(); ++i) {
        subRules[i].preValidate(*validators.subValidators[i], value, context);
    }
}

void BaseCheckRule::validate(const BaseRuleValidators& validators, const schema::SchemaCheckPayLoad& payload,
                             GrammarFileContext& context) const {
    requireBound(validators);
    // An unmet condition means the rule does not apply to this value, so no issue is raised.
    if (validators.conditionValidator && !validators.conditionValidator->validate(payload.value, context)) {
        return;
    }
    // Shared by all sub-rules: if two of three fail, both add their lines here and one issue comes
    // out.
    RuleCheckResult result;
    for (std::size_t i = 0; i < subRules.size(); ++i) {
        subRules[i].validate(*validators.subValidators[i], payload, context, result);
    }
    if (result.ok()) {
        return;
    }
    // The rule's prompts are applied once, after all sub-rules have added their lines.
    result.error.prompt(errorPromptTemplate, context);
    result.sug.prompt(suggestionPromptTemplate, context);
    appendIssue(context, result.asIssue());
}

void BaseCheckRule::checkRequiredProp(const BaseRuleValidators& validators, GrammarFileContext& context) const {
    requireBound(validators);
    for (std::size_t i = 0; i < subRules.size(); ++i) {
        // The first sub-rule whose validator is marked required supplies the texts, and the return
        // keeps it to one issue per rule.
        if (validators.subValidators[i]->required) {
            appendIssue(context, context.fillMessageParams(subRules[i].errorTemplate),
                        context.fillMessageParams(subRules[i].suggestionTemplate));
            return;
        }
    }
}

void BaseCheckRule::appendIssue(GrammarFileContext& context) const {
    appendIssue(context, context.fillMessageParams(errorTemplate), context.fillMessageParams(suggestionPromptTemplate));
}

}  // namespace base::task::grammar::base
