#pragma once
// Severity of a finding: low < medium < high, stored as 0, 1, 2.
#include <cstdint>
#include <string>

namespace base::constant {

class AlarmLevel {
  public:
    enum Value : std::uint8_t { low, medium, high };

    constexpr AlarmLevel(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    const std::string& toString() const;
    const std::string& toStringCh() const;
    constexpr std::int64_t toInt() const { return static_cast<std::int64_t>(value_); }
    // Wire text or display name, exact; throws std::runtime_error "Invalid AlarmLevel: <text>".
    static AlarmLevel fromStr(const std::string& text);

    constexpr bool operator<(const AlarmLevel& other) const { return toInt() < other.toInt(); }
    constexpr bool operator==(const AlarmLevel& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
