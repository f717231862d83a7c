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
                           const util::json::FastJsonObject& config);

    const std::string attribute;
    const bool trueOnly;
    const bool suggestionNamesProps;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // (names, compact JSON texts of their attribute values), in member order.
    std::pair<std::vector<std::string>, std::vector<std::string>> getErrorPropsAndValue(
        const util::json::FastJsonObject& properties) const;
};

class RuleIntfMapping026 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_026";
    explicit RuleIntfMapping026(const util::json::FastJsonObject& config);
};

class RuleIntfMapping028 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_028";
    explicit RuleIntfMapping028(const util::json::FastJsonObject& config);
};

class RuleIntfMapping029 : public PropertyAttributeCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_029";
    explicit RuleIntfMapping029(const util::json::FastJsonObject& config);
};

// One issue per first-level property: 0 no "Type"; 1 "Type" neither string nor array (type); 2 type names
// outside the seven JSON type names (names).
class RuleIntfMapping027 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_027";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Type字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）做如下修改：";
    explicit RuleIntfMapping027(const util::json::FastJsonObject& config);

    const std::vector<std::string> allowedTypes;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkTypeFromProperties(GrammarFileContext& context, const util::json::FastJsonObject& properties,
                                 const std::string& resourceIndex, const std::string& method) const;
    std::vector<std::string> getErrorType(const std::string& typeName, const util::json::JsonValue& type) const;
};

// One issue per first-level property of "Type" "object": 0 no "Properties"; 1 "Properties" not an
// object (type); 2 "Properties" empty.
class RuleIntfMapping030 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_030";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Properties字段做如下修改：";
    explicit RuleIntfMapping030(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkReqProperties(GrammarFileContext& context, const util::json::FastJsonObject& properties,
                            const std::string& resourceIndex, const std::string& method) const;
};

// One issue per first-level property of "Type" "array": 0 no "Items"; 1 "Items" neither array nor object
// (type); 2 "Items" empty; 3 "uniqueItems" not a boolean, "minItems"/"maxItems" not an integer above 0
// (names, values / names); 4 valid "minItems" above valid "maxItems" (min, max).
class RuleIntfMapping031 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_031";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）做如下修改：";
    explicit RuleIntfMapping031(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkReqProperties(GrammarFileContext& context, const util::json::FastJsonObject& properties,
                            const std::string& resourceIndex, const std::string& method) const;
    void checkItem(const util::json::JsonObject& property, GrammarIssue& issue) const;
    void checkItemValue(const util::json::JsonObject& property, GrammarIssue& issue) const;
};

// Line 0 only, one issue per interface: properties whose first "IPFormat" validator has a "Formula"
// (type, name, resource, method, properties / the same).
class RuleIntfMapping038 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_038";
    explicit RuleIntfMapping038(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkReqProperties(GrammarFileContext& context, const util::json::FastJsonObject& properties,
                            const std::string& resourceIndex, const std::string& method) const;
};

}  // namespace base::task::grammar::strategy::mapping
