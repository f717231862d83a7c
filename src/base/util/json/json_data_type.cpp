/*
 * Maps JSON types between their names, display names, enum values and the JsonKind of a value, all
 * through one constant table. The enum value is the row number, so going from a type to its name
 * or kind is a plain array read. The opposite direction scans the rows and casts the index back,
 * which holds only while rows and enum share one order.
 */
#include "base/util/json/json_data_type.h"

#include <array>
#include <stdexcept>

namespace base::util::json {

namespace {

struct TypeInfo {
    const char* name;
    const char* nameCh;
    JsonKind kind;
};

// Indexed by JsonDataType::Value.
constexpr std::array<TypeInfo, 7> TYPES{{
    {"object", "对象", JsonKind::Object},
    {"array", "数组", JsonKind::Array},
    {"string", "字符串", JsonKind::String},
    {"boolean", "布尔", JsonKind::Boolean},
    {"number", "浮点数", JsonKind::Float},
    {"integer", "整数", JsonKind::Integer},
    {"null", "NULL", JsonKind::Null},
}};

}  // namespace

bool matchType(const JsonValue& jsonVal, JsonKind kind) {
    return jsonVal.kind() == kind;
}

std::string JsonDataType::toString() const {
    return TYPES[value_].name;
}

std::string JsonDataType::toStringCh() const {
    return TYPES[value_].nameCh;
}

std::optional<JsonDataType> JsonDataType::tryParse(std::string_view text) {
    // "integer" stops at row 5; "float" matches no row, because the Float kind goes by "number".
    for (std::size_t i = 0; i < TYPES.size(); ++i) {
        if (text == TYPES[i].name) {
            return JsonDataType(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

JsonDataType JsonDataType::fromStr(std::string_view text) {
    if (auto t = tryParse(text)) {
        return *t;
    }
    throw std::runtime_error("Invalid json data type: " + std::string(text));
}

JsonDataType JsonDataType::fromJsonKind(JsonKind kind) {
    for (std::size_t i = 0; i < TYPES.size(); ++i) {
        if (TYPES[i].kind == kind) {
            return JsonDataType(static_cast<Value>(i));
        }
    }
    return JsonDataType(null);  // not reached: every kind has its type
}

JsonKind JsonDataType::toJsonKind() const {
    return TYPES[value_].kind;
}

JsonDataType JsonDataType::fromValue(const JsonValue& value) {
    return fromJsonKind(value.kind());
}

bool JsonDataType::matchType(JsonDataType other) const {
    // The widening is one-way: `number` accepts `integer`, but `integer` refuses `number`.
    if (value_ == number) {
        return other.value_ == number || other.value_ == integer;
    }
    return other.value_ == value_;
}

bool JsonDataType::matchType(const JsonValue& value) const {
    // A value holding 3 becomes `integer` first, so a declared `number` accepts it, unlike the
    // free matchType with Float.
    return matchType(fromValue(value));
}

bool JsonDataType::isBasicType() const {
    // `null` counts as basic too.
    return value_ != object && value_ != array;
}

bool JsonDataType::isNumeric(const JsonValue& value) {
    return value.isNumber();
}

}  // namespace base::util::json
