/*
 * Wraps the kind in a small value type that converts implicitly from its enumerators and compares
 * by value.
 */
#pragma once
// Kinds of self-description file.
#include <cstdint>
#include <string>

namespace base::constant {

class SrType {
  public:
    // The values index the text array behind toString, so both orders must agree.
    enum Value : std::uint8_t { CSR, PSR };

    constexpr SrType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    const std::string& toString() const;

    constexpr bool operator==(const SrType& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
