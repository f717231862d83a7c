#pragma once
// Basic data types of MDS property definitions.
#include <cstdint>
#include <string>

namespace base::constant {

class BasicMdsDataType {
  public:
    enum Value : std::uint8_t { U8, U16, U32, U64, S8, S16, S32, S64, Double, String, Boolean, Binary };

    constexpr BasicMdsDataType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    const std::string& toString() const;
    // Exact, case-sensitive; throws std::runtime_error "Invalid json data type: <text>".
    static BasicMdsDataType fromStr(const std::string& text);
    // U8 ... S64.
    static bool isInteger(BasicMdsDataType type);
    // Integer types and Double.
    static bool isNumeric(BasicMdsDataType type);

    constexpr bool operator==(const BasicMdsDataType& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
