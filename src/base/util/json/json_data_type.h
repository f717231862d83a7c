#pragma once
// The value types as schemas and rules name them, and the exact kind test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/util/json/json_value.h"

namespace base::util::json {

// True when the value's kind is exactly `kind` (an integer never matches Float, nor a float Integer).
bool matchType(const JsonValue& jsonVal, JsonKind kind);

class JsonDataType {
  public:
    // Declaration order is fixed; `number` stands for the float kind, `integer` for the integer kind.
    enum Value : std::uint8_t { object, array, string, boolean, number, integer, null };

    constexpr JsonDataType(Value v) noexcept : value_(v) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    // "object", "array", "string", "boolean", "number", "integer", "null".
    std::string toString() const;
    // The display name shown to users.
    std::string toStringCh() const;

    // Exact, case-sensitive match on toString().
    static std::optional<JsonDataType> tryParse(std::string_view text);
    // As tryParse; an unknown text throws std::runtime_error "Invalid json data type: " + text.
    static JsonDataType fromStr(std::string_view text);
    static JsonDataType fromJsonKind(JsonKind kind);
    JsonKind toJsonKind() const;
    // The type of the value's own kind; an integer value gives `integer`, never `number`.
    static JsonDataType fromValue(const JsonValue& value);

    // Whether a value of type `other` is accepted where this type is declared:
    // `number` accepts number and integer, every other type only itself.
    bool matchType(JsonDataType other) const;
    bool matchType(Value other) const { return matchType(JsonDataType(other)); }
    bool matchType(const JsonValue& value) const;

    bool isBasicType() const;
    static bool isNumeric(const JsonValue& value);

    friend constexpr bool operator==(JsonDataType a, JsonDataType b) { return a.value_ == b.value_; }
    friend constexpr bool operator==(JsonDataType a, Value b) { return a.value_ == b; }

  private:
    Value value_;
};

}  // namespace base::util::json
