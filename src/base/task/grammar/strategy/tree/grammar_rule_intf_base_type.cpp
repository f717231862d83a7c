/*
 * Checks that an interface property's base type is either a basic type or backed by a definition
 * in the same file. validate resolves the "$ref" to a name under "defs", has checkDefsType
 * classify that definition by the kinds of its members, and compares the result with the declared
 * type. It stops at the first problem, so one property yields at most one issue.
 */
#include "base/task/grammar/strategy/tree/grammar_rule_intf_base_type.h"

#include <algorithm>

#include "base/task/grammar/strategy/tree/tree_rule_common.h"

namespace base::task::grammar::strategy::tree {

using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

bool listed(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// Array forms are separate entries because the lookup compares whole strings; "U8[]" is not
// derived from "U8".
const std::vector<std::string>& GrammarRuleIntfBaseType::TYPE_WHITE_LIST() {
    static const std::vector<std::string> LIST{
        "U8",    "U8[]", "U16",   "U16[]", "U32",   "U32[]",  "U64",      "U64[]",  "S8",       "S8[]",    "S16",
        "S16[]", "S32",  "S32[]", "S64",   "S64[]", "Double", "Double[]", "String", "String[]", "Boolean", "Boolean[]"};
    return LIST;
}

const std::vector<std::string>& GrammarRuleIntfBaseType::DEFS_TYPE_LIST() {
    static const std::vector<std::string> LIST{"Struct", "Enum", "Dictionary"};
    return LIST;
}

GrammarRuleIntfBaseType::GrammarRuleIntfBaseType(const FastJsonObject& config, const std::string& ruleId)
    : ComplexCheckRule(ruleId, config) {}

void GrammarRuleIntfBaseType::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject prop(value);
    std::string baseType = prop.getString("baseType", false);
    // Basic types leave before the object key is needed, so a context without a key throws only
    // for the remaining types.
    if (listed(TYPE_WHITE_LIST(), baseType)) {
        return;
    }
    // The label for the messages is the first key starting with "bmc" in getKeys order; it stays
    // empty if there is none.
    std::string label;
    for (const std::string& key : prop.getKeys()) {
        if (key.starts_with("bmc")) {
            label = key;
            break;
        }
    }
    const bool isArray = baseType == "Array";
    std::string ref;
    // For "Array" the element type replaces baseType, so the later checks and messages speak of
    // the element and not of "Array".
    if (isArray) {
        const FastJsonObject items = prop.getChild("items");
        baseType = items.getString("baseType", false);
        ref = items.getString("$ref", false);
    } else {
        ref = prop.getString("$ref", false);
    }
    const std::string objectKey = requireObjectKey(context);
    // An array element may have a type outside DEFS_TYPE_LIST, or none at all, and still go on,
    // but it needs a reference like any other.
    if ((!isArray && !listed(DEFS_TYPE_LIST(), baseType)) || ref.empty()) {
        reportTreeIssue(*this, context, 0, {label, objectKey, baseType}, 0, {label, baseType});
        return;
    }
    // Keeps what follows the last slash: "#/defs/Color" gives "Color", and a reference without a
    // slash is used whole.
    const std::string defName = ref.substr(ref.rfind('/') == std::string::npos ? 0 : ref.rfind('/') + 1);
    const FastJsonObject defs = context.fileContent.getChild("defs", false);
    if (!defs.hasKey(defName)) {
        reportTreeIssue(*this, context, 0, {label, objectKey, baseType}, 0, {label, objectKey});
        return;
    }
    const std::string defType = checkDefsType(defs, defName);
    // An array element without a base type has nothing to compare, so an existing definition is
    // enough for it.
    if (!baseType.empty() && defType != baseType) {
        reportTreeIssue(*this, context, 1, {label, objectKey, baseType, defName, defType}, 1,
                        {label, objectKey, defType});
    }
}

// The order decides, as the shapes overlap. An empty definition fits both enumeration and
// structure and comes out as "Enum"; a key/value pair of objects also fits a structure, so the
// dictionary test must come first. A mix such as {"A": 1, "B": {}} fits none and gives "Null
// Type".
std::string GrammarRuleIntfBaseType::checkDefsType(const FastJsonObject& defObj, const std::string& defName) const {
    const FastJsonObject def = defObj.getChild(defName, false);
    if (checkIsEnum(def)) {
        return "Enum";
    }
    if (checkIsDict(def)) {
        return "Dictionary";
    }
    if (checkIsStruct(def)) {
        return "Struct";
    }
    return "Null Type";
}

bool GrammarRuleIntfBaseType::checkIsEnum(const FastJsonObject& defObj) const {
    for (const auto& [name, member] : defObj.getFields()) {
        if (!member.isInt()) {
            return false;
        }
    }
    return true;
}

bool GrammarRuleIntfBaseType::checkIsStruct(const FastJsonObject& defObj) const {
    for (const auto& [name, member] : defObj.getFields()) {
        if (!member.isObject()) {
            return false;
        }
    }
    return true;
}

// The size test matters: with a third object member the definition is no longer a dictionary and
// counts as a structure.
bool GrammarRuleIntfBaseType::checkIsDict(const FastJsonObject& defObj) const {
    return defObj.size() == 2 && defObj.hasKey("key", JsonKind::Object) && defObj.hasKey("value", JsonKind::Object);
}

GrammarRuleDeviceTree01::GrammarRuleDeviceTree01(const FastJsonObject& config)
    : GrammarRuleIntfBaseType(config, RULE_ID) {}

GrammarRuleResourceTree01::GrammarRuleResourceTree01(const FastJsonObject& config)
    : GrammarRuleIntfBaseType(config, RULE_ID) {}

}  // namespace base::task::grammar::strategy::tree
