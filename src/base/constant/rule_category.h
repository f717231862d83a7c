#pragma once
// The categories of check rules and the models each covers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/constant/model_name.h"

namespace base::constant {

class RuleCategory {
  public:
    enum Value : std::uint8_t { csr, custom_type, device_tree, interface_mapping, ipmi, mds, resource_tree };

    constexpr RuleCategory(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    const std::string& toString() const;
    const std::string& toStringCh() const;
    // Accepts the wire text or the display name, exactly; nothing for any other text.
    static std::optional<RuleCategory> tryParse(const std::string& text);
    // As tryParse; throws std::runtime_error "Invalid category '<text>'" when it gives nothing.
    static RuleCategory fromStr(const std::string& text);
    // Models of the category (custom_type: mds, resource_tree; ipmi: mds; else the same-named model).
    std::vector<ModelName> getModels() const;
    bool matchModel(ModelName model) const;

    constexpr bool operator==(const RuleCategory& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant
