#pragma once
// Kinds of component repository, named by the "type" of a repository's mds/service.json.
#include <cstdint>
#include <string>

namespace base::constant {

class RepoType {
  public:
    // `untyped` stands for a service file without a "type" or with an empty one.
    enum Value : std::uint8_t { configuration, library, application, tool, command, untyped };

    constexpr RepoType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // Wire text; the empty text for `untyped`.
    const std::string& toString() const;

    // Whether the given "type" text names this kind.
    bool operator==(const std::string& text) const { return toString() == text; }
    constexpr bool operator==(const RepoType& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
