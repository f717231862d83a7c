#include "base/task/grammar/strategy/mds/mds_constraint_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mds {

using task::shared_checks::MdsCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

// The C "%f" form: six digits after the point.
std::string fixedPoint(double value) {
    const int size = std::snprintf(nullptr, 0, "%f", value);
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%f", value);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// A member holding a JSON integer or float.
bool holdsNumber(const FastJsonObject& def, const std::string& key) {
    return def.hasKey(key, JsonKind::Integer) || def.hasKey(key, JsonKind::Float);
}

// length < bound for a JSON integer bound of any size.
bool lengthBelow(std::size_t length, const JsonValue& bound) {
    if (bound.isBigUnsigned()) {
        return true;
    }
    const std::int64_t b = bound.asInt();
    return b > 0 && length < static_cast<std::uint64_t>(b);
}

// bound < length for a JSON integer bound of any size.
bool lengthAbove(std::size_t length, const JsonValue& bound) {
    if (bound.isBigUnsigned()) {
        return false;
    }
    const std::int64_t b = bound.asInt();
    return b < 0 || static_cast<std::uint64_t>(b) < length;
}

// A pattern from the model file. One that does not compile throws: the rule cannot judge the value, and
// fails for the file. A search that exhausts the match limits does not show the value to match.
bool patternFound(const std::string& pattern, const std::string& text) {
    const util::Regex regex(pattern);
    try {
        return regex.search(text);
    } catch (const util::RegexError&) {
        return false;
    }
}

std::vector<std::string> keysIn(const FastJsonObject& def, const std::vector<std::string>& wanted) {
    std::vector<std::string> keys;
    for (const std::string& key : def.getKeys()) {
        if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
            keys.push_back(key);
        }
    }
    return keys;
}

}  // namespace

GrammarRuleMds06::GrammarRuleMds06(const FastJsonObject& config) : GrammarClassPropsCheck(RULE_ID, config) {}

void GrammarRuleMds06::handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                                   GrammarFileContext& context) const {
    for (const auto& [intf, name, def] : props) {
        if (!def.hasKey("default")) {
            continue;
        }
        const JsonValue& value = def.getJsonVal("default");
        const auto [typeText, fits] = MdsCheckCommon::checkPropType(value, def, false);
        if (!fits) {
            reportIssue(*this, context, 0, {context.appName, className, name, value.dump(), typeText},
                        {context.appName, className, name});
            continue;
        }
        const std::vector<std::string> violations = checkConstraint(typeText, value, def);
        if (!violations.empty()) {
            reportIssue(*this, context, 1,
                        {context.appName, className, name, value.dump(), util::stringConcat(violations)},
                        {context.appName, className, name});
        }
    }
}

std::vector<std::string> GrammarRuleMds06::checkConstraint(const std::string& baseType, const JsonValue& value,
                                                           const FastJsonObject& propDef) {
    std::vector<std::string> violations;
    if (baseType == "String") {
        violations = checkStringConstraint(value, propDef);
    } else if (MdsCheckCommon::isBaseTypeNumeric(baseType)) {
        violations = checkNumericConstraint(value, propDef);
    } else {
        return violations;
    }
    if (propDef.hasKey("enum", JsonKind::Array)) {
        const JsonValue& items = propDef.getJsonVal("enum");
        const std::string text = value.dump();
        const auto& list = items.arrayRef();
        if (std::none_of(list.begin(), list.end(), [&text](const JsonValue& item) { return item.dump() == text; })) {
            violations.push_back("enum: " + items.dump());
        }
    }
    return violations;
}

std::vector<std::string> GrammarRuleMds06::checkNumericConstraint(const JsonValue& value,
                                                                  const FastJsonObject& propDef) {
    std::vector<std::string> violations;
    if (!value.isNumber()) {
        return violations;
    }
    const double v = value.asFloat();
    if (holdsNumber(propDef, "minimum")) {
        const double minimum = propDef.getFloat("minimum");
        if (v < minimum) {
            violations.push_back("minimum: " + fixedPoint(minimum));
        }
    }
    if (holdsNumber(propDef, "maximum")) {
        const double maximum = propDef.getFloat("maximum");
        if (maximum < v) {
            violations.push_back("maximum: " + fixedPoint(maximum));
        }
    }
    return violations;
}

std::vector<std::string> GrammarRuleMds06::checkStringConstraint(const JsonValue& value,
                                                                 const FastJsonObject& propDef) {
    std::vector<std::string> violations;
    if (!value.isString()) {
        return violations;
    }
    const std::string& text = value.asString();
    if (propDef.hasKey("minLength", JsonKind::Integer)) {
        const JsonValue& bound = propDef.getJsonVal("minLength");
        if (lengthBelow(text.size(), bound)) {
            violations.push_back("minLength: " + bound.dump());
        }
    }
    if (propDef.hasKey("maxLength", JsonKind::Integer)) {
        const JsonValue& bound = propDef.getJsonVal("maxLength");
        if (lengthAbove(text.size(), bound)) {
            violations.push_back("maxLength: " + bound.dump());
        }
    }
    if (propDef.hasKey("pattern", JsonKind::String)) {
        const std::string pattern = propDef.getString("pattern");
        if (!patternFound(pattern, text)) {
            violations.push_back("pattern: " + pattern);
        }
    }
    return violations;
}

GrammarRuleMds07::GrammarRuleMds07(const FastJsonObject& config)
    : GrammarClassPropsCheck(RULE_ID, config),
      numericConstraintKeys{"minimum", "maximum"},
      stringConstraintKeys{"minLength", "maxLength", "pattern"} {}

void GrammarRuleMds07::handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                                   GrammarFileContext& context) const {
    for (const auto& [intf, name, def] : props) {
        if (!def.hasKey("baseType", JsonKind::String)) {
            continue;
        }
        const std::string baseType = def.getString("baseType");
        const bool numeric = MdsCheckCommon::isBaseTypeNumeric(baseType);
        const bool isString = baseType == "String";
        if (!numeric) {
            reportInvalidKeys(keysIn(def, numericConstraintKeys), className, name, context, 0);
        }
        if (!isString) {
            reportInvalidKeys(keysIn(def, stringConstraintKeys), className, name, context, 1);
        }
        const std::vector<std::string> args{context.appName, className, name};
        if (!checkMinMax(def, "minimum", "maximum")) {
            reportIssue(*this, context, 3, args, args);
        }
        if (!checkMinMax(def, "minLength", "maxLength")) {
            reportIssue(*this, context, 4, args, args);
        }
        if (!def.hasKey("enum", JsonKind::Array)) {
            continue;
        }
        if (!numeric && !isString) {
            reportInvalidKeys({"enum"}, className, name, context, 2);
            continue;
        }
        std::vector<std::string> misfits;
        for (const JsonValue& item : def.getJsonVal("enum").arrayRef()) {
            if (!MdsCheckCommon::checkPropType(item, def, false).second) {
                misfits.push_back(item.dump());
            }
        }
        if (!misfits.empty()) {
            reportIssue(*this, context, 5, {context.appName, className, name, util::stringConcat(misfits), baseType},
                        args);
        }
    }
}

bool GrammarRuleMds07::checkMinMax(const FastJsonObject& propDef, const std::string& minKey,
                                   const std::string& maxKey) {
    if (!holdsNumber(propDef, minKey) || !holdsNumber(propDef, maxKey)) {
        return true;
    }
    return propDef.getFloat(minKey) <= propDef.getFloat(maxKey);
}

void GrammarRuleMds07::reportInvalidKeys(const std::vector<std::string>& keys, const std::string& className,
                                         const std::string& propName, GrammarFileContext& context,
                                         std::size_t index) const {
    if (keys.empty()) {
        return;
    }
    reportIssue(*this, context, index, {context.appName, className, propName, util::stringConcat(keys)},
                {context.appName, className, propName});
}

}  // namespace base::task::grammar::strategy::mds
