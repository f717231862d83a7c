#pragma once
// Severity of a finding: low < medium < high, stored as 0, 1, 2.
#include <cstdint>
#include <optional>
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
    // The member whose wire text or display name is the text, exact; nothing for any other text.
    static std::optional<AlarmLevel> tryParse(const std::string& text);
    // As tryParse; throws std::runtime_error "Invalid AlarmLevel: <text>" when it gives nothing.
    static AlarmLevel fromStr(const std::string& text);

    constexpr bool operator<(const AlarmLevel& other) const { return toInt() < other.toInt(); }
    constexpr bool operator==(const AlarmLevel& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
