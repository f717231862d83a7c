#pragma once
// The state of one consistency task and of the whole consistency check.
#include <cstdint>
#include <string>

namespace base::task::consistency {

class TaskStatus {
  public:
    enum Value : std::uint8_t { UN_CHECK, CHECK_INIT, CHECKING, ERROR, DONE };

    constexpr TaskStatus(Value value = UN_CHECK) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }
    // 0 to 4 in declaration order.
    constexpr std::int64_t toInt() const { return static_cast<std::int64_t>(value_); }
    // The value's name: "UN_CHECK", "CHECK_INIT", "CHECKING", "ERROR", "DONE".
    const std::string& toString() const;
    // Exact name; throws std::runtime_error "Invalid task status '<text>'".
    static TaskStatus fromStr(const std::string& text);
    // DONE or ERROR.
    constexpr bool isFinal() const { return value_ == DONE || value_ == ERROR; }

    constexpr bool operator==(const TaskStatus& other) const = default;

  private:
    Value value_;
};

}  // namespace base::task::consistency
