/*
 * Checks the first-level entries of a mapping interface's request-body "Properties" and reports
 * faults in how each one is declared. Every handleValidate fetches that object, stops when it is
 * empty, and otherwise walks its fields, passing over entries that are not objects. Findings take
 * one of two shapes: a single issue per interface with the property names joined together, or one
 * issue per property whose lines are gathered first and then put under headings. The rules keep no
 * state between calls; they read the templates by fixed index, so the configured order of error
 * and suggestion templates has to match the indexes used here.
 */
#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/task/grammar/grammar_issue.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonValue;

// The two flags separate the derived rules: onlyTrue makes a boolean false an error as well, and
// namesProps adds the property names to the suggestion's arguments. The suggestion template of a
// rule must therefore expect five values when namesProps is set and four when it is not.
PropertyAttributeCheck::PropertyAttributeCheck(const std::string& ruleId, std::string attr, bool onlyTrue,
                                               bool namesProps, const FastJsonObject& config)
    : MappingInterfaceCheck(ruleId, config),
      attribute(std::move(attr)),
      trueOnly(onlyTrue),
      suggestionNamesProps(namesProps) {}

// Reports all offending properties of the interface in one issue, with names and values joined in
// the same order, so the first value belongs to the first name.
void PropertyAttributeCheck::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (properties.isEmpty()) {
        return;
    }
    const auto [names, values] = getErrorPropsAndValue(properties);
    if (names.empty()) {
        return;
    }
    std::vector<std::string> args{context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType};
    // Copied while args holds only the four location values; the error's names and values are
    // added to args later and must not reach the suggestion.
    std::vector<std::string> sugArgs = args;
    if (suggestionNamesProps) {
        sugArgs.push_back(stringConcat(names));
    }
    args.push_back(stringConcat(names));
    args.push_back(stringConcat(values));
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0), args);
    issue.suggest(repairSugTemplate.at(0), sugArgs);
    appendIssue(context, std::move(issue));
}

// Returns two parallel lists, names and the JSON text of their values. With the attribute
// "Sensitive" and trueOnly set, A: false, B: "yes" and C: true give the names A and B; without
// trueOnly only B is returned.
std::pair<std::vector<std::string>, std::vector<std::string>> PropertyAttributeCheck::getErrorPropsAndValue(
    const FastJsonObject& properties) const {
    std::pair<std::vector<std::string>, std::vector<std::string>> found;
    for (const auto& [name, value] : properties.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const JsonValue* attr = value.objectRef().find(attribute);
        // An absent attribute is accepted; only a present one with an unsuitable value counts.
        if (attr == nullptr) {
            continue;
        }
        // The kind is tested first, so asBool is only reached for a real boolean.
        if (!attr->isBool() || (trueOnly && !attr->asBool())) {
            found.first.push_back(name);
            found.second.push_back(attr->dump());
        }
    }
    return found;
}

// Either boolean passes here, and the suggestion carries the location without the property names.
RuleIntfMapping026::RuleIntfMapping026(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "LockdownAllow", false, false, config) {}

RuleIntfMapping028::RuleIntfMapping028(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "Required", false, true, config) {}

// The one rule of the three that sets onlyTrue: an explicit false is reported just like a value
// that is not a boolean.
RuleIntfMapping029::RuleIntfMapping029(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "Sensitive", true, true, config) {}

// ---- 027 ----

RuleIntfMapping027::RuleIntfMapping027(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config), allowedTypes{"string", "integer", "number", "object",
                                                           "array",  "boolean", "null"} {}

void RuleIntfMapping027::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkTypeFromProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

// Yields at most one issue per property, since the three faults exclude each other: "Type"
// missing, "Type" neither a string nor an array, or a type name outside allowedTypes.
void RuleIntfMapping027::checkTypeFromProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                                 const std::string& resourceIndex, const std::string& method) const {
    for (const auto& [name, schema] : properties.getFields()) {
        if (!schema.isObject()) {
            continue;
        }
        GrammarIssue issue = headlessIssue();
        // The typeName bound in the second condition stays in scope for the third, which is how
        // getErrorType learns whether it has a string or an array. The order matters, because
        // getErrorType reads the value as one of those two kinds without checking again.
        const JsonValue* type = schema.objectRef().find("Type");
        if (type == nullptr) {
            issue.err(errorListTemplate.at(0));
            issue.suggest(repairSugTemplate.at(0));
        } else if (const auto [ok, typeName] =
                       checkAndGetType(*type, {util::json::JsonKind::String, util::json::JsonKind::Array});
                   !ok) {
            issue.err(errorListTemplate.at(1), {typeName});
            issue.suggest(repairSugTemplate.at(1));
        } else if (const std::vector<std::string> bad = getErrorType(typeName, *type); !bad.empty()) {
            issue.err(errorListTemplate.at(2), {stringConcat(bad)});
            issue.suggest(repairSugTemplate.at(2));
        }
        // needAppend tells whether one of the branches added a line; a property without a fault
        // leaves no issue behind.
        if (issue.needAppend) {
            appendIssue(context, withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING,
                                              {context.fileType, context.fileName, resourceIndex, method, name}));
        }
    }
}

// Precondition: type is a string when typeName is "string", and an array otherwise. Unknown names
// come back in their original order with repeats kept, so ["string", "int", 5, "int"] gives "int"
// twice.
std::vector<std::string> RuleIntfMapping027::getErrorType(const std::string& typeName, const JsonValue& type) const {
    std::vector<std::string> candidates;
    if (typeName == "string") {
        candidates.push_back(type.asString());
    } else {
        for (const JsonValue& item : type.arrayRef()) {
            // Items that are not strings are skipped, so an empty array or one holding only
            // numbers produces no finding.
            if (item.isString()) {
                candidates.push_back(item.asString());
            }
        }
    }
    std::vector<std::string> bad;
    for (const std::string& candidate : candidates) {
        if (std::find(allowedTypes.begin(), allowedTypes.end(), candidate) == allowedTypes.end()) {
            bad.push_back(candidate);
        }
    }
    return bad;
}

namespace {

// One issue per first-level request-body property of "Type" `type`, opened under the rule's headings
// with (file type, file name, resource, method, property name); check(property, issue) adds the lines,
// and an issue with a line goes to append(issue) before the next property is looked at.
template <typename Check, typename Append>
void forEachTypedProperty(const FastJsonObject& properties, std::string_view type, std::vector<std::string> args,
                          const char* errorHeading, const char* suggestionHeading, Check&& check, Append&& append) {
    // Adds an empty last slot for the property name, which is overwritten for each reported
    // property; the callers pass only the four location values.
    args.emplace_back();
    for (const auto& [name, schema] : properties.getFields()) {
        if (!schema.isObject()) {
            continue;
        }
        const util::json::JsonObject& property = schema.objectRef();
        const JsonValue* propertyType = property.find("Type");
        // "Type" has to be a plain string equal to the wanted type. A property declared with an
        // array such as ["array", "null"] is not visited.
        if (propertyType == nullptr || !propertyType->isString() || propertyType->asString() != type) {
            continue;
        }
        GrammarIssue lines = headlessIssue();
        check(property, lines);
        if (lines.needAppend) {
            args.back() = name;
            GrammarIssue issue = withHeadings(lines, errorHeading, suggestionHeading, args);
            append(issue);
        }
    }
}

}  // namespace

// ---- 030 ----

RuleIntfMapping030::RuleIntfMapping030(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping030::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

// Requires each "object" property to have a "Properties" member that is a non-empty object. Only
// that member's presence, kind and emptiness are tested; nested properties are not descended into.
void RuleIntfMapping030::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                            const std::string& resourceIndex, const std::string& method) const {
    // The branches run from missing to wrong kind to empty, so objectRef is only called once the
    // value is known to be an object.
    const auto check = [this](const util::json::JsonObject& property, GrammarIssue& issue) {
        const JsonValue* members = property.find("Properties");
        if (members == nullptr) {
            issue.err(errorListTemplate.at(0));
            issue.suggest(repairSugTemplate.at(0));
        } else if (const auto [ok, typeName] = checkAndGetType(*members, {util::json::JsonKind::Object}); !ok) {
            issue.err(errorListTemplate.at(1), {typeName});
            issue.suggest(repairSugTemplate.at(1));
        } else if (members->objectRef().empty()) {
            issue.err(errorListTemplate.at(2));
            issue.suggest(repairSugTemplate.at(2));
        }
    };
    forEachTypedProperty(properties, "object", {context.fileType, context.fileName, resourceIndex, method},
                         ERROR_HEADING, SUGGESTION_HEADING, check,
                         [&](GrammarIssue& issue) { appendIssue(context, issue); });
}

// ---- 031 ----

RuleIntfMapping031::RuleIntfMapping031(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping031::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

void RuleIntfMapping031::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                            const std::string& resourceIndex, const std::string& method) const {
    const auto check = [this](const util::json::JsonObject& property, GrammarIssue& issue) {
        checkItem(property, issue);
    };
    forEachTypedProperty(properties, "array", {context.fileType, context.fileName, resourceIndex, method},
                         ERROR_HEADING, SUGGESTION_HEADING, check,
                         [&](GrammarIssue& issue) { appendIssue(context, issue); });
}

// Can put several lines into one issue: a fault in "Items" and faults in the item limits are
// reported together. A missing "Items" is the exception, as it returns before the limits are
// looked at.
void RuleIntfMapping031::checkItem(const util::json::JsonObject& property, GrammarIssue& issue) const {
    const JsonValue* items = property.find("Items");
    if (items == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        return;
    }
    if (const auto [ok, typeName] =
            checkAndGetType(*items, {util::json::JsonKind::Array, util::json::JsonKind::Object});
        !ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
    } else if (items->isArray() ? items->arrayRef().empty() : items->objectRef().empty()) {
        // Reached for both [] and {}, as "Items" may be either an array or an object.
        issue.err(errorListTemplate.at(2));
        issue.suggest(repairSugTemplate.at(2));
    }
    // Runs even after a wrong or empty "Items", because the limits do not depend on its content.
    checkItemValue(property, issue);
}

// All three keywords are optional, and an absent one is never a fault. Wrong values share one
// line, while a minimum above the maximum gets a line of its own.
void RuleIntfMapping031::checkItemValue(const util::json::JsonObject& property, GrammarIssue& issue) const {
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (const JsonValue* unique = property.find("uniqueItems"); unique != nullptr && !unique->isBool()) {
        names.emplace_back("uniqueItems");
        values.push_back(unique->dump());
    }
    // Integers above INT64_MAX are valid counts; 0 is the only non-negative integer not above 0.
    auto validCount = [](const JsonValue& value) {
        // The order keeps asInt away from values that are not integers and from those too large
        // for a signed 64-bit number. So 1 passes, while 0, -2, 1.5 and "3" fail.
        return value.isInt() && (value.isBigUnsigned() || value.asInt() > 0);
    };
    const JsonValue* bounds[] = {property.find("minItems"), property.find("maxItems")};
    const char* keys[] = {"minItems", "maxItems"};
    for (int i = 0; i < 2; ++i) {
        if (bounds[i] != nullptr && !validCount(*bounds[i])) {
            names.emplace_back(keys[i]);
            values.push_back(bounds[i]->dump());
        }
    }
    if (!names.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(names), stringConcat(values)});
        issue.suggest(repairSugTemplate.at(3), {stringConcat(names)});
    }
    // Compares only when both limits are valid, since an invalid one is already listed above. With
    // minItems 5 and maxItems 3 the line carries 5 and 3; equal limits are accepted.
    if (bounds[0] != nullptr && bounds[1] != nullptr && validCount(*bounds[0]) && validCount(*bounds[1]) &&
        integerGreater(*bounds[0], *bounds[1])) {
        issue.err(errorListTemplate.at(4), {bounds[0]->dump(), bounds[1]->dump()});
        issue.suggest(repairSugTemplate.at(4));
    }
}

// ---- 038 ----

RuleIntfMapping038::RuleIntfMapping038(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping038::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (!properties.isEmpty()) {
        checkReqProperties(context, properties, num(intf.resourceIndex), intf.methodType);
    }
}

// Gathers every property whose "IPFormat" validator has a "Formula" key and reports them in one
// issue; the mere presence of the key counts, whatever its value.
void RuleIntfMapping038::checkReqProperties(GrammarFileContext& context, const FastJsonObject& properties,
                                            const std::string& resourceIndex, const std::string& method) const {
    std::vector<std::string> names;
    for (const auto& [name, schema] : properties.getFields()) {
        if (!schema.isObject()) {
            continue;
        }
        const JsonValue* validators = schema.objectRef().find("Validator");
        // A "Validator" that is missing or not an array is passed over without a finding, and the
        // check also protects arrayRef below.
        if (validators == nullptr || !validators->isArray()) {
            continue;
        }
        if (getObjByValidatorType(validators->arrayRef().items(), "IPFormat").hasKey("Formula")) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        return;
    }
    // Error and suggestion share the same five arguments, the joined names being last.
    const std::vector<std::string> args{context.fileType, context.fileName, resourceIndex, method, stringConcat(names)};
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0), args);
    issue.suggest(repairSugTemplate.at(0), args);
    appendIssue(context, std::move(issue));
}

}  // namespace base::task::grammar::strategy::mapping
