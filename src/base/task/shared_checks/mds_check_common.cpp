/*
 * Judges JSON values against MDS type texts and reads type definitions and class paths from the
 * parse tables. checkPropType is the strict path: it sorts the type text into complex kinds, basic
 * types and arrays of basic types, and recurses through checkArrayItemType for the items of an
 * array. checkValueCastTo is looser and asks whether the text of a value converts, while
 * checkWithBaseType compares kinds only. The checks are static and keep no state; the two DAO
 * members serve getTypesByApp and buildModelPathTrie alone.
 */
#include "base/task/shared_checks/mds_check_common.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "base/constant/basic_mds_data_type.h"
#include "base/constant/mds_constant.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/domain/sql_context.h"
#include "base/util/string_util.h"

namespace base::task::shared_checks {

namespace {

using base::constant::BasicMdsDataType;
using base::constant::MDS_BASIC_TYPES;
using base::constant::MDS_COMPLEX_TYPE;
using base::constant::MDS_INTEGER_RANGE;
using base::util::json::FastJsonObject;
using base::util::json::JsonDataType;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

constexpr std::string_view ARRAY_SUFFIX = "[]";

// The value as the checks read it: a string's content, otherwise the compact JSON text.
std::string valueText(const JsonValue& value) {
    if (value.isString()) {
        return value.asString();
    }
    std::string text = value.dump();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Succeeds only when from_chars reads the whole text, so "12abc", " 12" and "+5" fail. A number
// outside the range of T fails too, and out then keeps its former value.
template <typename T>
bool parsesAs(std::string_view text, T& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

template <typename T>
bool parsesAs(std::string_view text) {
    T out{};
    return parsesAs(text, out);
}

std::string baseTypeOf(const FastJsonObject& def) {
    return def.getString("baseType", false);
}

// The text before the last "[]" when that is a basic type name, else "".
std::string basicArrayElementType(const std::string& baseType) {
    if (!baseType.ends_with(ARRAY_SUFFIX)) {
        return {};
    }
    std::string element = baseType.substr(0, baseType.size() - ARRAY_SUFFIX.size());
    return MDS_BASIC_TYPES().contains(element) ? element : std::string();
}

}  // namespace

MdsCheckCommon::MdsCheckCommon(base::common::users::User& user) : typesDao_(user), intfPathDao_(user) {}

// Both callers pass only names found in MDS_BASIC_TYPES. Strings that begin with "<" or "#" after
// leading whitespace are accepted before the type is looked at, so they fit a number type as well.
bool MdsCheckCommon::checkBasicType(const std::string& typeName, const JsonValue& value) {
    // The JSON text of a non-string never starts with "<" or "#", so only strings are read for it.
    if (value.isString()) {
        const std::string& text = value.asString();
        const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
        if (first != std::string::npos && (text[first] == '<' || text[first] == '#')) {
            return true;
        }
    }
    // Any JSON number suits "Double", integers included; the comparison below asks for the exact
    // kind text instead.
    if (typeName == "Double") {
        return value.isNumber();
    }
    const std::string* kind = MDS_BASIC_TYPES().find(typeName);
    if (kind == nullptr || JsonDataType::fromValue(value).toString() != *kind) {
        return false;
    }
    const auto* range = MDS_INTEGER_RANGE().find(typeName);
    // A type without an entry in the integer ranges is settled by its kind alone.
    if (range == nullptr) {
        return true;
    }
    // Integers above INT64_MAX lie above every maximum (U64 included); never read them as Int64.
    if (value.isBigUnsigned()) {
        return false;
    }
    const std::int64_t v = value.asInt();
    // Both bounds belong to the range: with 0 to 255, 255 passes and 256 fails.
    return v >= range->first && v <= range->second;
}

MdsCheckCommon::TypeCheckResult MdsCheckCommon::checkArrayItemType(const JsonValue& value,
                                                                   const FastJsonObject& propDef,
                                                                   bool ignoreDynamicValue) {
    // Without an "items" object that has a string "baseType" there is nothing to compare the
    // elements with, and the array passes.
    if (propDef.hasKey("items", JsonKind::Object)) {
        const FastJsonObject items = propDef.getChild("items");
        if (items.hasKey("baseType", JsonKind::String) && value.isArray()) {
            for (const JsonValue& element : value.arrayRef()) {
                TypeCheckResult result = checkPropType(element, items, ignoreDynamicValue);
                if (!result.second) {
                    // The first failing element ends the check. Its type text goes back unwrapped
                    // because checkPropType adds one "Array<...>" per level: a bad U8 inside two
                    // nested arrays is reported as "Array<Array<U8>>".
                    return {result.first, false};
                }
            }
        }
    }
    return {"", true};
}

MdsCheckCommon::TypeCheckResult MdsCheckCommon::checkPropType(const JsonValue& value, const FastJsonObject& propDef,
                                                              bool ignoreDynamicValue) {
    return checkPropType(value, propDef, baseTypeOf(propDef), ignoreDynamicValue);
}

MdsCheckCommon::TypeCheckResult MdsCheckCommon::checkPropType(const JsonValue& value, const FastJsonObject& propDef,
                                                              const std::string& baseType, bool ignoreDynamicValue) {
    // This has to come before the kind tests, since a reference to an array or a struct is itself
    // a string. With the flag off, a string starting with "#" still passes for a basic type
    // through checkBasicType, but for a complex type it is judged by its kind.
    if (ignoreDynamicValue && CsrCheckCommon::isDynamicValue(value)) {
        return {baseType, true};
    }
    if (const std::string* kind = MDS_COMPLEX_TYPE().find(baseType)) {
        const JsonDataType complexKind = JsonDataType::fromStr(*kind);
        if (!complexKind.matchType(value)) {
            return {baseType, false};
        }
        if (complexKind == JsonDataType::array) {
            TypeCheckResult items = checkArrayItemType(value, propDef, ignoreDynamicValue);
            if (!items.second) {
                return {"Array<" + items.first + ">", false};
            }
        }
        return {baseType, true};
    }
    if (MDS_BASIC_TYPES().contains(baseType)) {
        return {baseType, checkBasicType(baseType, value)};
    }
    const std::string elementType = basicArrayElementType(baseType);
    // Reached by type texts that are neither complex, basic nor a basic name with one "[]". They
    // pass here; baseTypeIsValid is the check that turns them down.
    if (elementType.empty()) {
        return {baseType, true};
    }
    if (!value.isArray()) {
        return {baseType, false};
    }
    // Placeholders among the elements are skipped only with the flag set. A failure reports the
    // whole type text, such as "U8[]", not the element type.
    for (const JsonValue& element : value.arrayRef()) {
        if (ignoreDynamicValue && CsrCheckCommon::isDynamicValue(element)) {
            continue;
        }
        if (!checkBasicType(elementType, element)) {
            return {baseType, false};
        }
    }
    return {baseType, true};
}

bool MdsCheckCommon::checkBoolCast(const JsonValue& value, const std::string& targetType) {
    if (targetType == "Boolean") {
        const std::string text = valueText(value);
        std::int8_t small = 0;
        // The number 1 and the string "1" have the same text and both pass here. Other integers,
        // such as 2, go on to the floating-point test and fail there.
        if (parsesAs(text, small) && (small == 0 || small == 1)) {
            return true;
        }
        double f = 0;
        // Accepts spellings the integer parse refuses, such as "1.0" or "0e0", and values within
        // the tolerance, such as "0.9999999".
        if (parsesAs(text, f) && (std::fabs(f - 1) < 1e-6 || std::fabs(f) < 1e-6)) {
            return true;
        }
    }
    // A JSON boolean passes for every target, not just "Boolean". The string "true" is no boolean
    // here; checkValueCastTo accepts it by its text.
    return value.isBool();
}

bool MdsCheckCommon::checkValueCastTo(const JsonValue& value, const std::string& targetType) {
    // Has to run before fromStr, which throws for a name outside the basic types: a boolean is
    // accepted even for such a target.
    if (checkBoolCast(value, targetType)) {
        return true;
    }
    const BasicMdsDataType type = BasicMdsDataType::fromStr(targetType);
    const std::string text = valueText(value);
    switch (type.value()) {
        case BasicMdsDataType::String:
        case BasicMdsDataType::Binary:
            return true;
        case BasicMdsDataType::Boolean:
            // Texts for 0 and 1 have already passed in checkBoolCast. The comparison is
            // case-sensitive, so "True" fails.
            return text == "true" || text == "false";
        case BasicMdsDataType::Double:
            return parsesAs<double>(text);
        case BasicMdsDataType::U8:
            // For the integer types the width of the parsed type is the range check: for U8, "255"
            // converts, while "256" and "-1" do not. "5.0" fails for every integer type because
            // the text from the point on stays unread.
            return parsesAs<std::uint8_t>(text);
        case BasicMdsDataType::U16:
            return parsesAs<std::uint16_t>(text);
        case BasicMdsDataType::U32:
            return parsesAs<std::uint32_t>(text);
        case BasicMdsDataType::U64: {
            // U64 values end at INT64_MAX, as in the range checks.
            std::uint64_t v = 0;
            return parsesAs(text, v) && v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        }
        case BasicMdsDataType::S8:
            return parsesAs<std::int8_t>(text);
        case BasicMdsDataType::S16:
            return parsesAs<std::int16_t>(text);
        case BasicMdsDataType::S32:
            return parsesAs<std::int32_t>(text);
        case BasicMdsDataType::S64:
            return parsesAs<std::int64_t>(text);
    }
    return false;
}

MdsCheckCommon::TypeCheckResult MdsCheckCommon::checkTypeCast(const JsonValue& value,
                                                              const FastJsonObject& targetPropDef) {
    const std::string baseType = baseTypeOf(targetPropDef);
    // Returns early because checkValueCastTo would throw for an empty type name.
    if (baseType.empty()) {
        return {"", true};
    }
    return {baseType, checkValueCastTo(value, baseType)};
}

bool MdsCheckCommon::checkWithBaseType(JsonDataType valueType, const std::string& baseType) {
    // Only the outer kind counts for an array type; the elements and the name before "[]" are not
    // looked at.
    if (baseType.ends_with(ARRAY_SUFFIX)) {
        return valueType == JsonDataType::array;
    }
    if (baseType == "Enum") {
        return valueType == JsonDataType::string || valueType == JsonDataType::integer;
    }
    if (const std::string* kind = MDS_COMPLEX_TYPE().find(baseType)) {
        return valueType.toString() == *kind;
    }
    const std::string* kind = MDS_BASIC_TYPES().find(baseType);
    // A type name in neither table is not judged and passes.
    if (kind == nullptr) {
        return true;
    }
    // Integers and floats are interchangeable here, so 1.5 suits U8 and 3 suits "Double". Unlike
    // checkBasicType, this makes no exception for strings starting with "<" or "#": their kind is
    // string, which fails for a number type.
    if (*kind == "number" || *kind == "integer") {
        return valueType == JsonDataType::number || valueType == JsonDataType::integer;
    }
    return valueType.toString() == *kind;
}

bool MdsCheckCommon::checkWithBaseType(const JsonValue& value, const std::string& baseType) {
    return checkWithBaseType(JsonDataType::fromValue(value), baseType);
}

bool MdsCheckCommon::baseTypeIsValid(const std::string& baseType) {
    if (MDS_COMPLEX_TYPE().contains(baseType) || MDS_BASIC_TYPES().contains(baseType)) {
        return true;
    }
    if (baseType.ends_with(ARRAY_SUFFIX)) {
        // The name before the suffix must be a basic one, so a complex name followed by "[]" is
        // refused unless it is listed as a basic name too.
        return MDS_BASIC_TYPES().contains(baseType.substr(0, baseType.size() - ARRAY_SUFFIX.size()));
    }
    return false;
}

bool MdsCheckCommon::isBaseTypeNumeric(const std::string& baseType) {
    const std::string* kind = MDS_BASIC_TYPES().find(baseType);
    return kind != nullptr && (*kind == "number" || *kind == "integer");
}

std::string MdsCheckCommon::getPropRange(const FastJsonObject& propDef) {
    // An "enum" list takes precedence over the range of the "baseType". Items are written as JSON
    // text, so strings keep their quotes.
    if (propDef.hasKey("enum", JsonKind::Array)) {
        std::vector<std::string> items;
        for (const JsonValue& item : propDef.getFastJsonArray("enum")) {
            items.push_back(item.dump());
        }
        return base::util::joinList(items);
    }
    const std::string baseType = baseTypeOf(propDef);
    if (const auto* range = MDS_INTEGER_RANGE().find(baseType)) {
        // A negative lower bound keeps its sign, so a range from -128 to 127 reads "-128-127".
        return std::to_string(range->first) + "-" + std::to_string(range->second);
    }
    if (baseType == "Boolean") {
        return base::util::joinList({"true", "false"});
    }
    return baseType;
}

bool MdsCheckCommon::defIsEnum(const FastJsonObject& def) {
    if (def.isEmpty()) {
        return false;
    }
    for (const auto& [name, value] : def.getFields()) {
        // An integer above INT64_MAX is still a non-negative integer.
        if (!value.isInt() || (!value.isBigUnsigned() && value.asInt() < 0)) {
            return false;
        }
    }
    return true;
}

// A definition accepted by defIsDict also passes here, since its two members are objects with a
// "baseType". Code that has to tell the two apart must test defIsDict first.
bool MdsCheckCommon::defIsStruct(const FastJsonObject& def) {
    if (def.isEmpty()) {
        return false;
    }
    for (const auto& [name, value] : def.getFields()) {
        if (!value.isObject() || !value.objectRef().contains("baseType")) {
            return false;
        }
    }
    return true;
}

bool MdsCheckCommon::defIsDict(const FastJsonObject& def) {
    // With exactly two members, finding both "key" and "value" below proves that there is no other
    // member.
    if (def.size() != 2) {
        return false;
    }
    auto holdsTypedObject = [&def](std::string_view key) {
        const JsonValue* member = def.getFields().find(key);
        return member != nullptr && member->isObject() && member->objectRef().contains("baseType");
    };
    return holdsTypedObject("key") && holdsTypedObject("value");
}

std::vector<std::string> MdsCheckCommon::getDuplicateEnumValues(const FastJsonObject& def) {
    std::vector<std::string> duplicates;
    std::set<std::int64_t> seen;
    // Values above INT64_MAX need their own set because they do not fit std::int64_t. The two sets
    // cover separate ranges, so no duplicate is missed between them.
    std::set<std::uint64_t> seenBig;
    for (const auto& [name, value] : def.getFields()) {
        bool isNew = false;
        if (value.isBigUnsigned()) {
            isNew = seenBig.insert(value.asUnsigned()).second;
        } else {
            isNew = seen.insert(value.asInt()).second;  // another kind throws JsonKindError
        }
        if (!isNew) {
            // The first holder of a value is not listed: {"A": 1, "B": 1, "C": 1} gives B and C.
            duplicates.push_back(name);
        }
    }
    return duplicates;
}

FastJsonObject MdsCheckCommon::getTypesByApp() const {
    FastJsonObject typesByApp;
    const auto rows = typesDao_.getData(base::util::domain::SqlContext());
    for (const auto& row : rows.data) {
        // The success flag of the parse is not looked at, so a component whose text is unreadable
        // still gets an entry.
        auto parsed = FastJsonObject::tryParse(base::util::domain::getColValue(row, "DefsData"));
        typesByApp.put(base::util::domain::getColValue(row, "AppName"), parsed.second);
    }
    return typesByApp;
}

// The trie belongs to the caller and is extended in place, one path per row.
void MdsCheckCommon::buildModelPathTrie(base::util::domain::PathTrieNode& root) const {
    const auto rows = intfPathDao_.getData(base::util::domain::SqlContext());
    for (const auto& row : rows.data) {
        root.addNodeFromPath(base::util::domain::getColValue(row, "NewIntfPath"));
    }
}

std::vector<MdsCheckCommon::ClassProp> MdsCheckCommon::getClassProps(const FastJsonObject& classData) {
    std::vector<ClassProp> props;
    for (const auto& [propName, propDef] : classData.getChild("properties", false)) {
        props.emplace_back("", propName, propDef);
    }
    // Nothing is merged: a property name found in the class and in an interface gives one entry
    // for each, told apart by the interface name.
    for (const auto& [intfName, intf] : classData.getChild("interfaces", false)) {
        for (const auto& [propName, propDef] : intf.getChild("properties", false)) {
            props.emplace_back(intfName, propName, propDef);
        }
    }
    return props;
}

}  // namespace base::task::shared_checks
