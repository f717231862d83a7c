/*
 * Checks the "Validator" lists on the properties of an interface's request body. A rule's
 * handleValidate gets one interface, forEachValidatedProperty picks the properties that have such
 * a list, and reportPropertyIssue runs the rule's checks on a fresh issue and appends it under the
 * headings if a line was added. Rules on one validator type share TypedValidatorCheck, which finds
 * the matching validator and calls the virtual checkValidator. The rules divide the work: 032
 * reports lists of the wrong kind or without items, which the others pass over.
 */
#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"

#include <algorithm>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonArray;
using util::json::JsonObject;
using util::json::JsonValue;

namespace {

using util::contains;

// An absent member and one that is no string both give "". Callers depend on this: an empty
// property type means there is nothing to compare with, while an empty validator type matches no
// allowed name.
std::string stringOf(const JsonObject& object, const char* key) {
    const JsonValue* value = object.find(key);
    return value != nullptr && value->isString() ? value->asString() : std::string();
}

}  // namespace

// One call covers one property of one method and appends at most one issue. Both headings receive
// the same five arguments, in the order (type, file, resource, method, property).
void reportPropertyIssue(const ComplexCheckRule& rule, const char* errorHeading, const char* suggestionHeading,
                         GrammarFileContext& context, const std::string& resourceIndex, const std::string& method,
                         const std::string& property, const std::function<void(GrammarIssue&)>& fill) {
    GrammarIssue lines = headlessIssue();
    // fill runs before this function returns, so callers can pass lambdas that capture their
    // locals by reference.
    fill(lines);
    // Headings go on only after this test; a property without findings leaves no trace in the
    // context.
    if (lines.needAppend) {
        rule.appendIssue(context, withHeadings(lines, errorHeading, suggestionHeading,
                                               {context.fileType, context.fileName, resourceIndex, method, property}));
    }
}

namespace {

// The direct members of the request body's "Properties" that are objects with a "Validator" member, in
// member order: visit(name, property, validators).
void forEachValidatedProperty(
    const MappingInterface& intf,
    const std::function<void(const std::string&, const JsonObject&, const JsonValue&)>& visit) {
    // Only the request body is read, and only its top level: a "Properties" nested inside a
    // property is not entered. A body without an object here has nothing to check.
    const JsonValue* properties = intf.reqBody.getFields().find("Properties");
    if (properties == nullptr || !properties->isObject()) {
        return;
    }
    for (const auto& [name, value] : properties->objectRef()) {
        if (!value.isObject()) {
            continue;
        }
        if (const JsonValue* validators = value.objectRef().find("Validator")) {
            // The value is passed on whatever its kind, so a visitor has to test for an array
            // before it calls arrayRef().
            visit(name, value.objectRef(), *validators);
        }
    }
}

}  // namespace

// ---- typed validator walk ----

TypedValidatorCheck::TypedValidatorCheck(const std::string& ruleId, std::string type, const char* errHeading,
                                         const char* sugHeading, const FastJsonObject& config)
    : MappingInterfaceCheck(ruleId, config),
      validatorType(std::move(type)),
      errorHeading(errHeading),
      suggestionHeading(sugHeading) {}

// Connects the walk with the rule: for a property it picks the validator of validatorType and lets
// checkValidator judge it. A property whose list has no such validator is skipped, so a rule on
// "Enum" says nothing about a list with only a "Regex".
void TypedValidatorCheck::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const std::string resourceIndex = num(intf.resourceIndex);
    forEachValidatedProperty(
        intf, [&](const std::string& name, const JsonObject& property, const JsonValue& validators) {
            // A list of the wrong kind is reported by rule 032; returning here avoids a second
            // report and keeps arrayRef() off other kinds.
            if (!validators.isArray()) {
                return;
            }
            const FastJsonObject validator = getObjByValidatorType(validators.arrayRef().items(), validatorType);
            if (validator.isEmpty()) {
                return;
            }
            // The property goes along with the validator because the enum rule compares the items
            // with the property's "Type".
            reportPropertyIssue(*this, errorHeading, suggestionHeading, context, resourceIndex, intf.methodType, name,
                                [&](GrammarIssue& issue) { checkValidator(issue, validator, property, context); });
        });
}

const JsonValue* TypedValidatorCheck::formulaOfKind(const FastJsonObject& validator, util::json::JsonKind kind,
                                                    GrammarIssue& issue) const {
    const JsonValue* formula = validator.getFields().find("Formula");
    if (formula == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        return nullptr;
    }
    if (const auto [ok, typeName] = checkAndGetType(*formula, {kind}); !ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
        return nullptr;
    }
    return formula;
}

// ---- bounds (Length, Range) ----

void BoundsValidatorCheck::checkValidator(GrammarIssue& issue, const FastJsonObject& validator, const JsonObject&,
                                          GrammarFileContext&) const {
    if (const JsonValue* formula = formulaOfKind(validator, util::json::JsonKind::Array, issue)) {
        checkFormulaItems(formula->arrayRef(), issue);
    }
}

// Three steps, each needing the one before: exactly two items, then their kinds, then their order.
// The first failing step returns, so a formula gets at most one line from here.
void BoundsValidatorCheck::checkFormulaItems(const JsonArray& formula, GrammarIssue& issue) const {
    if (formula.size() != 2) {
        issue.err(errorListTemplate.at(2), {std::to_string(formula.size())});
        issue.suggest(repairSugTemplate.at(2));
        return;
    }
    std::vector<std::string> numbers;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        // Null is accepted as a bound beside integers, so [null, 10] passes. Positions count from
        // 1: for [1, "x"] the message gets position 2 and the JSON text of the item, quotes
        // included.
        if (!checkAndGetType(formula[i], {util::json::JsonKind::Null, util::json::JsonKind::Integer}).first) {
            numbers.push_back(std::to_string(i + 1));
            texts.push_back(formula[i].dump());
        }
    }
    if (!numbers.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(numbers), stringConcat(texts)});
        issue.suggest(repairSugTemplate.at(3), {stringConcat(numbers)});
        return;
    }
    // Only two integers are compared; a null on either side leaves nothing to order. [10, 5] is
    // reported, [5, 5] passes. The indexes are valid because of the size test above.
    if (formula[0].isInt() && formula[1].isInt() && integerGreater(formula[0], formula[1])) {
        issue.err(errorListTemplate.at(4), {formula[0].dump(), formula[1].dump()});
        issue.suggest(repairSugTemplate.at(4));
    }
}

// The string picks the validator out of the list; the checks on the formula are the same for
// "Length" and "Range" and live in the base class.
RuleIntfMapping035::RuleIntfMapping035(const FastJsonObject& config)
    : BoundsValidatorCheck(RULE_ID, "Length", ERROR_HEADING, SUGGESTION_HEADING, config) {}

RuleIntfMapping036::RuleIntfMapping036(const FastJsonObject& config)
    : BoundsValidatorCheck(RULE_ID, "Range", ERROR_HEADING, SUGGESTION_HEADING, config) {}

// ---- 034 ----

RuleIntfMapping034::RuleIntfMapping034(const FastJsonObject& config)
    : TypedValidatorCheck(RULE_ID, "Enum", ERROR_HEADING, SUGGESTION_HEADING, config) {}

void RuleIntfMapping034::checkValidator(GrammarIssue& issue, const FastJsonObject& validator,
                                        const JsonObject& property, GrammarFileContext&) const {
    if (const JsonValue* formula = formulaOfKind(validator, util::json::JsonKind::Array, issue)) {
        checkFormulaItems(formula->arrayRef(), issue, stringOf(property, "Type"));
    }
}

// Compares the items with the declared type of the property and puts the ones that differ into a
// single line. An empty array has no item that could differ and passes.
void RuleIntfMapping034::checkFormulaItems(const JsonArray& items, GrammarIssue& issue,
                                           const std::string& propType) const {
    // Without a string "Type" on the property there is no type to compare with, and without this
    // return each item would be reported as a mismatch.
    if (propType.empty()) {
        return;
    }
    std::vector<std::string> bad;
    for (const JsonValue& item : items) {
        const std::string itemType = util::json::JsonDataType::fromValue(item).toString();
        // An integer is also a number: 3 is accepted for a "number" property. The reverse does not
        // hold, so 1.5 in an "integer" property is reported.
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

// Checks kind and length only; the expression is not compiled here, so a malformed pattern gets no
// line from this rule.
void RuleIntfMapping037::checkValidator(GrammarIssue& issue, const FastJsonObject& validator, const JsonObject&,
                                        GrammarFileContext&) const {
    const JsonValue* formula = formulaOfKind(validator, util::json::JsonKind::String, issue);
    if (formula == nullptr) {
        return;
    }
    if (const std::size_t bytes = formula->asString().size(); bytes == 0 || bytes > MAX_BYTES) {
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
    // A formula of another kind, or an empty one, ends the check without a line. This also has to
    // precede the use of asString() below.
    if (!formula->isString() || formula->asString().empty()) {
        return;
    }
    const std::string& text = formula->asString();
    if (!checkFormulaValue(text, context)) {
        issue.err(errorListTemplate.at(1), {text});
        issue.suggest(repairSugTemplate.at(1), {text});
    }
}

// True means nothing to report. Text that does not have the form of a file path passes without a
// lookup; only a path has to exist among the scripts, and the file type is part of that lookup.
bool RuleIntfMapping039::checkFormulaValue(const std::string& formula, const GrammarFileContext& context) const {
    if (!isFilePath(formula)) {
        return true;
    }
    return context.modelContext.asMapping().scriptFileExists(formula, context.fileType);
}

bool RuleIntfMapping039::isFilePath(const std::string& text) const {
    // The whole text has to match, so a script that merely mentions a path somewhere is not taken
    // for one.
    return filePath_.matchFull(text).has_value();
}

// ---- 032 ----

RuleIntfMapping032::RuleIntfMapping032(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config), allowedKeys{"Type", "Formula"} {}

// Checks the shape of the list itself and therefore takes in lists the other rules skip. The three
// cases exclude each other: wrong kind, no items, or a look at the items.
void RuleIntfMapping032::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const std::string resourceIndex = num(intf.resourceIndex);
    forEachValidatedProperty(intf, [&](const std::string& name, const JsonObject&, const JsonValue& validators) {
        reportPropertyIssue(
            *this, ERROR_HEADING, SUGGESTION_HEADING, context, resourceIndex, intf.methodType, name,
            [&](GrammarIssue& issue) {
                // The kind has to be settled first, as the branches below call arrayRef().
                if (const auto [ok, typeName] = checkAndGetType(validators, {util::json::JsonKind::Array}); !ok) {
                    issue.err(errorListTemplate.at(0), {typeName});
                    issue.suggest(repairSugTemplate.at(0));
                } else if (validators.arrayRef().empty()) {
                    issue.err(errorListTemplate.at(1));
                    issue.suggest(repairSugTemplate.at(1));
                } else {
                    checkValidatorItem(validators.arrayRef(), issue);
                }
            });
    });
}

void RuleIntfMapping032::checkValidatorItem(const JsonArray& validators, GrammarIssue& issue) const {
    std::vector<std::string> withoutType;
    std::vector<std::string> withOthers;
    std::vector<std::string> otherKeys;
    for (std::size_t i = 0; i < validators.size(); ++i) {
        // Items that are no objects get no line, but they still count in the positions, which
        // therefore match the list as written in the file.
        if (!validators[i].isObject()) {
            continue;
        }
        const JsonObject& validator = validators[i].objectRef();
        // Only the presence of the key is tested; a "Type" that is no string passes here.
        if (!validator.contains("Type")) {
            withoutType.push_back(std::to_string(i + 1));
        }
        // Independent of the test above: a validator can lack "Type" and also hold other keys, and
        // then appears in both lines.
        const std::vector<std::string> illegal = getIllegalProps(validator);
        if (!illegal.empty()) {
            withOthers.push_back(std::to_string(i + 1));
            // Keys are gathered in one flat list without removing duplicates, so two validators
            // with the same extra key name it twice.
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

// Returns the keys outside allowedKeys in member order; an empty result means the validator has no
// others.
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
    const std::string resourceIndex = num(intf.resourceIndex);
    forEachValidatedProperty(
        intf, [&](const std::string& name, const JsonObject& property, const JsonValue& validators) {
            // Empty or malformed lists belong to the list-shape rule.
            if (!validators.isArray() || validators.arrayRef().empty()) {
                return;
            }
            // By now the list is an array with at least one item, which checkProperty relies on
            // when it reports a list on a type that takes none.
            reportPropertyIssue(*this, ERROR_HEADING, SUGGESTION_HEADING, context, resourceIndex, intf.methodType, name,
                                [&](GrammarIssue& issue) { checkProperty(property, validators.arrayRef(), issue); });
        });
}

// The property's "Type" decides which validators fit. A missing type or one not named here falls
// through both branches and gets no line.
void RuleIntfMapping033::checkProperty(const JsonObject& property, const JsonArray& validators,
                                       GrammarIssue& issue) const {
    const std::string type = stringOf(property, "Type");
    // The list is not empty, so its presence alone is the finding; the items are not looked at.
    if (contains(typesWithoutValidator, type)) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
    } else if (type == "string" || type == "integer" || type == "number") {
        const bool isString = type == "string";
        const std::vector<std::string>& allowed = isString ? stringValidatorTypes : numberValidatorTypes;
        const std::vector<std::string> bad = checkValidatorItems(validators, allowed);
        if (!bad.empty()) {
            issue.err(errorListTemplate.at(1), {stringConcat(bad)});
            issue.suggest(repairSugTemplate.at(1), {isString ? "字符串" : "数字", stringConcat(allowed)});
        }
    }
}

// Returns the type names that do not fit, in list order and with repeats, so two wrong "Range"
// validators give two entries.
std::vector<std::string> RuleIntfMapping033::checkValidatorItems(const JsonArray& validators,
                                                                 const std::vector<std::string>& allowed) const {
    std::vector<std::string> bad;
    for (const JsonValue& item : validators) {
        if (!item.isObject()) {
            continue;
        }
        // A validator without a string "Type" yields "", which is in neither set, so it is
        // returned as an empty entry.
        const std::string type = stringOf(item.objectRef(), "Type");
        if (!contains(allowed, type)) {
            bad.push_back(type);
        }
    }
    return bad;
}

}  // namespace base::task::grammar::strategy::mapping
