#pragma once
// A value bound to one statement parameter.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace base::sqlite {

class SqlVal {
  public:
    // Kinds in tag order.
    enum class Kind : std::uint8_t { Bool, Double, Int, Int64, Null, Text };

    SqlVal() : value_(std::monostate{}) {}  // null
    explicit SqlVal(bool v) : value_(v) {}
    explicit SqlVal(double v) : value_(v) {}
    explicit SqlVal(std::int32_t v) : value_(v) {}
    explicit SqlVal(std::int64_t v) : value_(v) {}
    explicit SqlVal(std::string v) : value_(std::move(v)) {}
    explicit SqlVal(std::string_view v) : value_(std::string(v)) {}
    // Without this a string literal would silently become a bool.
    explicit SqlVal(const char* v) : value_(std::string(v == nullptr ? "" : v)) {}

    static SqlVal null() { return SqlVal(); }
    static SqlVal text(std::string v) { return SqlVal(std::move(v)); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Typed reads; another kind throws std::bad_variant_access.
    bool asBool() const { return std::get<bool>(value_); }
    double asDouble() const { return std::get<double>(value_); }
    std::int32_t asInt() const { return std::get<std::int32_t>(value_); }
    std::int64_t asInt64() const { return std::get<std::int64_t>(value_); }
    const std::string& asText() const { return std::get<std::string>(value_); }

    // The payload's text form: "true"/"false", the number's digits, "null" or the text itself.
    std::string toString() const;

    bool operator==(const SqlVal& other) const { return value_ == other.value_; }
    bool operator!=(const SqlVal& other) const { return !(*this == other); }

  private:
    std::variant<bool, double, std::int32_t, std::int64_t, std::monostate, std::string> value_;
};

}  // namespace base::sqlite
