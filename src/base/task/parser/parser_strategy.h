#pragma once
// Which parser parses a model, and which other models' parse data its checks need.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/parser/parser_base.h"

namespace base::task::parser {

class ParserStrategy {
  public:
    // Declaration order is fixed. `default_` stands for the strategy "default" (a C++ keyword).
    enum Value : std::uint8_t { factory, mds, device_tree, resource_tree, dds, csr, interface_mapping, default_ };

    constexpr ParserStrategy(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "factory", "mds", "device_tree", "resource_tree", "dds", "csr", "interface_mapping", "default".
    const std::string& toString() const;
    // A new parser of the strategy for the user; every call makes a new object.
    std::unique_ptr<ParserBase> getFunc(base::common::users::User& user) const;
    // A new list of the wire texts of the models whose parse data this model's checks need (one level).
    std::vector<std::string> getRequire() const;

    bool operator==(const ParserStrategy& other) const { return toString() == other.toString(); }

  private:
    Value value_;
};

}  // namespace base::task::parser
