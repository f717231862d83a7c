#pragma once
// Mapping rules on the first-level properties of an interface's request body: the boolean attributes
// "LockdownAllow" (026), "Required" (028) and "Sensitive" (029, true only).
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

namespace base::task::grammar::strategy::mapping {

// Line 0 only: (type, name, resource, method, properties, values) / (type, name, resource, method), and
// the properties too where the suggestion names them. A property offends when its attribute is present
// and not a boolean (or not true, for an attribute that must be true).
class PropertyAttributeCheck : public MappingInterfaceCheck {
  public:
    PropertyAttributeCheck(const std::string& ruleId, std::string attribute, bool trueOnly, bool suggestionNamesProps,
                           const util::FastJsonObject& config);

    const std::string attribute;
    const bool trueOnly;
    const bool suggestionNamesProps;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // (names, compact JSON texts of their attribute values), in member order.
    std::pair<std::vector<std::string>, std::vector<std::string>> getErrorPropsAndValue(
        const util::FastJsonObject& properties) const;
};

class RuleIntfMapping026 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_026";
    explicit RuleIntfMapping026(const util::FastJsonObject& config);
};

class RuleIntfMapping028 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_028";
    explicit RuleIntfMapping028(const util::FastJsonObject& config);
};

class RuleIntfMapping029 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_029";
    explicit RuleIntfMapping029(const util::FastJsonObject& config);
};

}  // namespace base::task::grammar::strategy::mapping
