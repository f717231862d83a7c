/*
 * Checks the "default" of one interface property against the property's base type. validate looks
 * the type up in a static map of member-function pointers and calls the match on the default. The
 * integer checkers only hand their bounds to checkIntegerRange, while the float, string and
 * boolean ones test the value themselves. Failures end in forUnmatchMessage or forOutRangeMessage,
 * and both need an object key in the context, because requireObjectKey throws without one.
 */
#include "base/task/grammar/strategy/tree/grammar_rule_changed_signal.h"

#include <cstdint>

#include "base/task/grammar/strategy/tree/tree_rule_common.h"
#include "base/util/json/json_data_type.h"

namespace base::task::grammar::strategy::tree {

using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// S64 bounds sit 1000 inside the signed 64-bit range.
constexpr std::int64_t S64_MIN = -9223372036854774807LL - 1;
constexpr std::int64_t S64_MAX = 9223372036854774807LL;

// The maximum arrives as text because the U64 limit does not fit std::int64_t. The S8 bounds give
// "[-128, 127]".
std::string rangeText(std::int64_t minimum, const std::string& maximum) {
    // Appends, not a chain of "+": g++ 12 warns falsely on those.
    std::string text("[");
    text.append(std::to_string(minimum)).append(", ").append(maximum).append("]");
    return text;
}

}  // namespace

// validate does not read this list but looks types up in getActionMap, so a type added here alone
// would go unchecked.
const std::vector<std::string>& GrammarRuleChangedSignal::DEFAULT_TYPE_LIST() {
    static const std::vector<std::string> LIST{"U8",  "U16", "U32",    "U64",    "S8",     "S16",
                                               "S32", "S64", "Double", "String", "Boolean"};
    return LIST;
}

GrammarRuleChangedSignal::GrammarRuleChangedSignal(const FastJsonObject& config, const std::string& ruleId)
    : ComplexCheckRule(ruleId, config) {}

// The map is built on the first call and shared by all rule objects. It can be shared because the
// entries are member pointers, bound to an object only when validate calls them.
const std::map<std::string, GrammarRuleChangedSignal::Checker>& GrammarRuleChangedSignal::getActionMap() {
    static const std::map<std::string, Checker> ACTIONS{
        {"U8", &GrammarRuleChangedSignal::checkU8Type},         {"U16", &GrammarRuleChangedSignal::checkU16Type},
        {"U32", &GrammarRuleChangedSignal::checkU32Type},       {"U64", &GrammarRuleChangedSignal::checkU64Type},
        {"S8", &GrammarRuleChangedSignal::checkS8Type},         {"S16", &GrammarRuleChangedSignal::checkS16Type},
        {"S32", &GrammarRuleChangedSignal::checkS32Type},       {"S64", &GrammarRuleChangedSignal::checkS64Type},
        {"Double", &GrammarRuleChangedSignal::checkDoubleType}, {"String", &GrammarRuleChangedSignal::checkStringType},
        {"Boolean", &GrammarRuleChangedSignal::checkBoolType},
    };
    return ACTIONS;
}

void GrammarRuleChangedSignal::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject prop(value);
    const std::string baseType = prop.getString("baseType", false);
    const auto& actions = getActionMap();
    const auto found = actions.find(baseType);
    // A base type without a checker, such as "U8[]" or "Struct", and a property without a default
    // both pass silently.
    if (found == actions.end() || !prop.hasKey("default")) {
        return;
    }
    (this->*(found->second))(prop.getJsonVal("default"), context);
}

// Tests the kind first, then the size, so a default gets at most one issue. The order matters:
// values above INT64_MAX have to be handled before asInt puts the number into a signed 64-bit
// variable.
void GrammarRuleChangedSignal::checkIntegerRange(const JsonValue& objectData, std::int64_t minimum,
                                                 std::int64_t maximum, bool unsignedMax,
                                                 GrammarFileContext& context) const {
    if (!objectData.isInt()) {
        forUnmatchMessage("integer", objectData, context);
        return;
    }
    // The U64 limit is spelled out as text since the maximum parameter cannot hold it.
    const std::string maxText = unsignedMax ? "18446744073709551615" : std::to_string(maximum);
    // Above INT64_MAX: only U64 takes it, and the message shows its own digits.
    if (objectData.isBigUnsigned()) {
        // A number this large exceeds every signed maximum, so no comparison is needed to report
        // it for the other types.
        if (!unsignedMax) {
            forOutRangeMessage(std::to_string(objectData.asUnsigned()), rangeText(minimum, maxText), context);
        }
        return;
    }
    const std::int64_t v = objectData.asInt();
    // With unsignedMax the maximum argument is ignored and only the lower bound counts. For S8,
    // -129 is reported against "[-128, 127]", while -128 and 127 pass.
    if (v < minimum || (!unsignedMax && v > maximum)) {
        forOutRangeMessage(std::to_string(v), rangeText(minimum, maxText), context);
    }
}

void GrammarRuleChangedSignal::checkU8Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, 0, 255, false, context);
}

void GrammarRuleChangedSignal::checkU16Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, 0, 65535, false, context);
}

void GrammarRuleChangedSignal::checkU32Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, 0, 4294967295LL, false, context);
}

// The second 0 is a placeholder that unsignedMax disables. A default of -1 is still reported,
// against "[0, 18446744073709551615]".
void GrammarRuleChangedSignal::checkU64Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, 0, 0, true, context);
}

void GrammarRuleChangedSignal::checkS8Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, -128, 127, false, context);
}

void GrammarRuleChangedSignal::checkS16Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, -32768, 32767, false, context);
}

void GrammarRuleChangedSignal::checkS32Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, -2147483648LL, 2147483647LL, false, context);
}

// The narrowed bounds also reject some values that fit a signed 64-bit integer:
// 9223372036854775000 is reported, 9223372036854774807 passes.
void GrammarRuleChangedSignal::checkS64Type(const JsonValue& objectData, GrammarFileContext& context) const {
    checkIntegerRange(objectData, S64_MIN, S64_MAX, false, context);
}

void GrammarRuleChangedSignal::checkDoubleType(const JsonValue& objectData, GrammarFileContext& context) const {
    if (!objectData.isFloat()) {
        forUnmatchMessage("float", objectData, context);
    }
}

void GrammarRuleChangedSignal::checkStringType(const JsonValue& objectData, GrammarFileContext& context) const {
    if (!objectData.isString()) {
        forUnmatchMessage("string", objectData, context);
        return;
    }
    // The limit counts bytes, not characters: in UTF-8, 21 three-byte characters take 63 bytes and
    // pass, while 22 take 66 and are reported. An empty string passes.
    const std::size_t bytes = objectData.asString().size();
    if (bytes > 64) {
        forOutRangeMessage(std::to_string(bytes), "64", context);
    }
}

void GrammarRuleChangedSignal::checkBoolType(const JsonValue& objectData, GrammarFileContext& context) const {
    if (!objectData.isBool()) {
        forUnmatchMessage("bool", objectData, context);
    }
}

void GrammarRuleChangedSignal::forUnmatchMessage(const std::string& baseType, const JsonValue& objectData,
                                                 GrammarFileContext& context) const {
    const std::string key = requireObjectKey(context);
    reportTreeIssue(*this, context, 0, {key, baseType}, 0,
                    {key, util::json::JsonDataType::fromValue(objectData).toString()});
}

// The error template takes the range before the value and the suggestion template the value before
// the range, so the two argument lists must not be merged.
void GrammarRuleChangedSignal::forOutRangeMessage(const std::string& data, const std::string& range,
                                                  GrammarFileContext& context) const {
    const std::string key = requireObjectKey(context);
    reportTreeIssue(*this, context, 1, {key, range, data}, 1, {key, data, range});
}

GrammarRuleDeviceTree02::GrammarRuleDeviceTree02(const FastJsonObject& config)
    : GrammarRuleChangedSignal(config, RULE_ID) {}

}  // namespace base::task::grammar::strategy::tree
