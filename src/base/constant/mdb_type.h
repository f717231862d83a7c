#pragma once
// The two MDB trees; the wire text is the tree kind of the tree parse tables.
#include <cstdint>
#include <string>

namespace base::constant {

class MdbType {
  public:
    enum Value : std::uint8_t { device_tree, resource_tree };

    constexpr MdbType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    const std::string& toString() const;

    bool operator==(const std::string& text) const { return toString() == text; }
    constexpr bool operator==(const MdbType& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
