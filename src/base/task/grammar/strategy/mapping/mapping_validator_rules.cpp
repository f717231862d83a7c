#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"

#include <algorithm>

#include "base/task/grammar/grammar_model_context.h"
#include "base/util/json_data_type.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::FastJsonObject;
using util::JsonArray;
using util::JsonObject;
using util::JsonValue;
using util::stringConcat;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string stringOf(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(key);
    return value != nullptr && value->isString() ? value->asString() : std::string();
}

}  // namespace

GrammarIssue openPropertyIssue(const char* errorHeading, const char* suggestionHeading,
                               const GrammarFileContext& context, const std::string& resourceIndex,
                               const std::string& method, const std::string& property) {
    const std::vector<std::string> args{context.fileType, context.fileName, resourceIndex, method, property};
    GrammarIssue issue;
    issue.err(errorHeading, args);
    issue.suggest(suggestionHeading, args);
    return issue;
}

// ---- typed validator walk ----

TypedValidatorCheck::TypedValidatorCheck(const std::string& ruleId, std::string type, const char* errHeading,
                                         const char* sugHeading, const FastJsonObject& config)
    : MappingInterfaceCheck(ruleId, config),
      validatorType(std::move(type)),
      errorHeading(errHeading),
      suggestionHeading(sugHeading) {}

void TypedValidatorCheck::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

void TypedValidatorCheck::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                             const std::string& resourceIndex, const std::string& method) const {
    for (const auto& [name, value] : properties.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const JsonObject& property = value.objectRef();
        const JsonValue* validators = property.find("Validator");
        if (validators == nullptr || !validators->isArray()) {
            continue;
        }
        const FastJsonObject validator = getObjByValidatorType(validators->arrayRef().items(), validatorType);
        if (validator.isEmpty()) {
            continue;
        }
        GrammarIssue issue = openPropertyIssue(errorHeading, suggestionHeading, context, resourceIndex, method, name);
        checkValidator(issue, validator, property, context);
        if (issue.needAppend) {
            appendIssue(context, issue);
        }
    }
}

// ---- bounds (Length, Range) ----

void BoundsValidatorCheck::checkValidator(GrammarIssue& issue, const FastJsonObject& validator, const JsonObject&,
                                          GrammarFileContext&) const {
    const JsonValue* formula = validator.getFields().find("Formula");
    if (formula == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
    } else if (const auto [ok, typeName] = checkAndGetType(*formula, {util::JsonKind::Array}); !ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
    } else {
        checkFormulaItems(formula->arrayRef(), issue);
    }
}

void BoundsValidatorCheck::checkFormulaItems(const JsonArray& formula, GrammarIssue& issue) const {
    if (formula.size() != 2) {
        issue.err(errorListTemplate.at(2), {std::to_string(formula.size())});
        issue.suggest(repairSugTemplate.at(2));
        return;
    }
    std::vector<std::string> numbers;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        if (!checkAndGetType(formula[i], {util::JsonKind::Null, util::JsonKind::Integer}).first) {
            numbers.push_back(std::to_string(i + 1));
            texts.push_back(formula[i].dump());
        }
    }
    if (!numbers.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(numbers), stringConcat(texts)});
        issue.suggest(repairSugTemplate.at(3), {stringConcat(numbers)});
        return;
    }
    if (formula[0].isInt() && formula[1].isInt() && integerGreater(formula[0], formula[1])) {
        issue.err(errorListTemplate.at(4), {formula[0].dump(), formula[1].dump()});
        issue.suggest(repairSugTemplate.at(4));
    }
}

RuleIntfMapping035::RuleIntfMapping035(const FastJsonObject& config)
    : BoundsValidatorCheck(RULE_ID, "Length", ERROR_HEADING, SUGGESTION_HEADING, config) {}

RuleIntfMapping036::RuleIntfMapping036(const FastJsonObject& config)
    : BoundsValidatorCheck(RULE_ID, "Range", ERROR_HEADING, SUGGESTION_HEADING, config) {}

// ---- 034 ----

RuleIntfMapping034::RuleIntfMapping034(const FastJsonObject& config)
    : TypedValidatorCheck(RULE_ID, "Enum", ERROR_HEADING, SUGGESTION_HEADING, config) {}

void RuleIntfMapping034::checkValidator(GrammarIssue& issue, const FastJsonObject& validator,
                                        const JsonObject& property, GrammarFileContext&) const {
    const JsonValue* formula = validator.getFields().find("Formula");
    if (formula == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
    } else if (const auto [ok, typeName] = checkAndGetType(*formula, {util::JsonKind::Array}); !ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
    } else {
        checkFormulaItems(formula->arrayRef(), issue, stringOf(property, "Type"));
    }
}

void RuleIntfMapping034::checkFormulaItems(const JsonArray& items, GrammarIssue& issue,
                                           const std::string& propType) const {
    if (propType.empty()) {
        return;
    }
    std::vector<std::string> bad;
    for (const JsonValue& item : items) {
        const std::string itemType = util::JsonDataType::fromValue(item).toString();
        if (itemType != propType && !(item.isInt() && propType == "number")) {
            bad.push_back(item.dump());
        }
    }
    if (!bad.empty()) {
        issue.err(errorListTemplate.at(2), {stringConcat(bad), propType});
        issue.suggest(repairSugTemplate.at(2), {stringConcat(bad)});
    }
}

// ---- 037 ----

RuleIntfMapping037::RuleIntfMapping037(const FastJsonObject& config)
    : TypedValidatorCheck(RULE_ID, "Regex", ERROR_HEADING, SUGGESTION_HEADING, config) {}

void RuleIntfMapping037::checkValidator(GrammarIssue& issue, const FastJsonObject& validator, const JsonObject&,
                                        GrammarFileContext&) const {
    const JsonValue* formula = validator.getFields().find("Formula");
    if (formula == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
    } else if (const auto [ok, typeName] = checkAndGetType(*formula, {util::JsonKind::String}); !ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
    } else if (const std::size_t bytes = formula->asString().size(); bytes == 0 || bytes > MAX_BYTES) {
        issue.err(errorListTemplate.at(2), {std::to_string(bytes)});
        issue.suggest(repairSugTemplate.at(2));
    }
}

// ---- 039 ----

RuleIntfMapping039::RuleIntfMapping039(const FastJsonObject& config)
    : TypedValidatorCheck(RULE_ID, "Script", ERROR_HEADING, SUGGESTION_HEADING, config), filePath_(FILE_PATH_PATTERN) {}

void RuleIntfMapping039::checkValidator(GrammarIssue& issue, const FastJsonObject& validator, const JsonObject&,
                                        GrammarFileContext& context) const {
    const JsonValue* formula = validator.getFields().find("Formula");
    if (formula == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        return;
    }
    if (!formula->isString() || formula->asString().empty()) {
        return;
    }
    const std::string& text = formula->asString();
    if (!checkFormulaValue(text, context)) {
        issue.err(errorListTemplate.at(1), {text});
        issue.suggest(repairSugTemplate.at(1), {text});
    }
}

bool RuleIntfMapping039::checkFormulaValue(const std::string& formula, const GrammarFileContext& context) const {
    if (!isFilePath(formula)) {
        return true;
    }
    return context.modelContext.asMapping().scriptFileExists(formula, context.fileType);
}

bool RuleIntfMapping039::isFilePath(const std::string& text) const {
    return filePath_.matchFull(text).has_value();
}

// ---- 032 ----

RuleIntfMapping032::RuleIntfMapping032(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config), allowedKeys{"Type", "Formula"} {}

void RuleIntfMapping032::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

void RuleIntfMapping032::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                            const std::string& resourceIndex, const std::string& method) const {
    for (const auto& [name, value] : properties.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const JsonValue* validators = value.objectRef().find("Validator");
        if (validators == nullptr) {
            continue;
        }
        GrammarIssue issue = openPropertyIssue(ERROR_HEADING, SUGGESTION_HEADING, context, resourceIndex, method, name);
        if (const auto [ok, typeName] = checkAndGetType(*validators, {util::JsonKind::Array}); !ok) {
            issue.err(errorListTemplate.at(0), {typeName});
            issue.suggest(repairSugTemplate.at(0));
        } else if (validators->arrayRef().empty()) {
            issue.err(errorListTemplate.at(1));
            issue.suggest(repairSugTemplate.at(1));
        } else {
            checkValidatorItem(validators->arrayRef(), issue);
        }
        if (issue.needAppend) {
            appendIssue(context, issue);
        }
    }
}

void RuleIntfMapping032::checkValidatorItem(const JsonArray& validators, GrammarIssue& issue) const {
    std::vector<std::string> withoutType;
    std::vector<std::string> withOthers;
    std::vector<std::string> otherKeys;
    for (std::size_t i = 0; i < validators.size(); ++i) {
        if (!validators[i].isObject()) {
            continue;
        }
        const JsonObject& validator = validators[i].objectRef();
        if (!validator.contains("Type")) {
            withoutType.push_back(std::to_string(i + 1));
        }
        const std::vector<std::string> illegal = getIllegalProps(validator);
        if (!illegal.empty()) {
            withOthers.push_back(std::to_string(i + 1));
            otherKeys.insert(otherKeys.end(), illegal.begin(), illegal.end());
        }
    }
    if (!withoutType.empty()) {
        issue.err(errorListTemplate.at(2), {stringConcat(withoutType)});
        issue.suggest(repairSugTemplate.at(2), {stringConcat(withoutType)});
    }
    if (!withOthers.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(withOthers), stringConcat(otherKeys)});
        issue.suggest(repairSugTemplate.at(3), {stringConcat(withOthers)});
    }
}

std::vector<std::string> RuleIntfMapping032::getIllegalProps(const JsonObject& validator) const {
    std::vector<std::string> illegal;
    for (const auto& [key, value] : validator) {
        if (!contains(allowedKeys, key)) {
            illegal.push_back(key);
        }
    }
    return illegal;
}

// ---- 033 ----

RuleIntfMapping033::RuleIntfMapping033(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config),
      typesWithoutValidator{"object", "array", "boolean"},
      stringValidatorTypes{"Enum", "Length", "Regex", "IPFormat", "Nonempty", "Script"},
      numberValidatorTypes{"Enum", "Range", "Script"} {}

void RuleIntfMapping033::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

void RuleIntfMapping033::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                            const std::string& resourceIndex, const std::string& method) const {
    for (const auto& [name, value] : properties.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const JsonObject& property = value.objectRef();
        const JsonValue* validators = property.find("Validator");
        // Empty or malformed lists belong to the list-shape rule.
        if (validators == nullptr || !validators->isArray() || validators->arrayRef().empty()) {
            continue;
        }
        GrammarIssue issue = openPropertyIssue(ERROR_HEADING, SUGGESTION_HEADING, context, resourceIndex, method, name);
        const std::string type = stringOf(property, "Type");
        if (contains(typesWithoutValidator, type)) {
            issue.err(errorListTemplate.at(0));
            issue.suggest(repairSugTemplate.at(0));
        } else if (type == "string" || type == "integer" || type == "number") {
            const bool isString = type == "string";
            const std::vector<std::string>& allowed = isString ? stringValidatorTypes : numberValidatorTypes;
            const std::vector<std::string> bad = checkValidatorItems(validators->arrayRef(), allowed);
            if (!bad.empty()) {
                issue.err(errorListTemplate.at(1), {stringConcat(bad)});
                issue.suggest(repairSugTemplate.at(1), {isString ? "字符串" : "数字", stringConcat(allowed)});
            }
        }
        if (issue.needAppend) {
            appendIssue(context, issue);
        }
    }
}

std::vector<std::string> RuleIntfMapping033::checkValidatorItems(const JsonArray& validators,
                                                                 const std::vector<std::string>& allowed) const {
    std::vector<std::string> bad;
    for (const JsonValue& item : validators) {
        if (!item.isObject()) {
            continue;
        }
        const std::string type = stringOf(item.objectRef(), "Type");
        if (!contains(allowed, type)) {
            bad.push_back(type);
        }
    }
    return bad;
}

}  // namespace base::task::grammar::strategy::mapping
