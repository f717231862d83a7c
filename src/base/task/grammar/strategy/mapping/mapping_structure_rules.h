#pragma once
// Mapping rules on the shape of a file, a resource and its interfaces: the file skeleton (002), the
// interface methods (021), "ResourceExist" (017, 018), "LockdownAllow" (023) and the vendor name (042).
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

namespace base::task::grammar::strategy::mapping {

// On the file root. 0: no "Resources"; 1: "Resources" not an array (type); 2: a resource lacks
// "Interfaces"/"Uri" (number, keys); 3: "Interfaces" not an array (numbers, types / numbers);
// 4: "Interfaces" empty (numbers / numbers). Resources are numbered over every item of "Resources".
class RuleIntfMapping002 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_002";
    static constexpr char ERROR_HEADING[] = "（1%）接口映射配置文件（2%）存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] = "对（1%）接口映射配置文件（2%）做如下修改：";
    explicit RuleIntfMapping002(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// One issue per interface: 0 no "Type"; 1 "Type" not an allowed method (its JSON text); 2 the method
// already used by an earlier interface of the resource.
class RuleIntfMapping021 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_021";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的Interfaces配置的第（4%）个元素存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的Interfaces配置的第（4%）个元素做如下修改：";
    explicit RuleIntfMapping021(const util::json::FastJsonObject& config);

    const std::vector<std::string> methodNames;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    void checkTypeExists(const util::json::FastJsonObject& intf, GrammarIssue& issue) const;
    void checkTypeValue(const util::json::FastJsonObject& intf, GrammarIssue& issue) const;
};

// "ResourceExist" of an interface: 0 not an object (type); 1 empty; 2 keys that are no reference.
class RuleIntfMapping017 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_017";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法配置的ResourceExist字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法配置的ResourceExist字段做如下修改：";
    explicit RuleIntfMapping017(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkResourceExist(const util::json::FastJsonObject& intf, GrammarIssue& issue) const;
    void checkEmpty(const util::json::JsonValue& value, GrammarIssue& issue) const;
    void checkItems(const util::json::FastJsonObject& resourceExist, GrammarIssue& issue) const;
};

// Under a Uri with a dynamic segment, the GET, POST and DELETE interfaces without "ResourceExist".
// Line 0 only: (type, name, resource, uri, methods) / (type, name, resource, methods).
class RuleIntfMapping018 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_018";
    explicit RuleIntfMapping018(const util::json::FastJsonObject& config);

    const std::vector<std::string> methods;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
};

// PATCH, POST and DELETE interfaces whose "LockdownAllow" is no boolean. Line 0 only:
// (type, name, resource, methods, values) / (type, name, resource, methods).
class RuleIntfMapping023 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_023";
    explicit RuleIntfMapping023(const util::json::FastJsonObject& config);

    const std::vector<std::string> methods;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
};

// Request bodies by method (redfish, web_backend and snmp files): 0 a redfish GET with "ReqBody"; 1 a
// redfish DELETE with one; 2 a PATCH without; 3 a POST without (in redfish unless the resource is an
// action). No line takes an argument.
class RuleIntfMapping025 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_025";
    static constexpr char ERROR_HEADING[] = "（1%）接口映射配置文件（2%）的第（3%）个对象存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] = "对（1%）接口映射配置文件（2%）的第（3%）个对象做如下修改：";
    explicit RuleIntfMapping025(const util::json::FastJsonObject& config);

    const std::vector<std::string> checkedFileTypes;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    void checkRedfish(const std::vector<MappingInterface>& interfaces, GrammarIssue& issue,
                      const std::string& uri) const;
    void checkWebBackendOrSnmp(const std::vector<MappingInterface>& interfaces, GrammarIssue& issue) const;
    // A "/"-separated segment is exactly "Actions" or "Action".
    static bool isActionIntf(const std::string& uri);
};

// The vendor name in the Uri (line 1) or in member names of an interface's bodies (line 2: method,
// body keys, name); heading line 0 (type, name, resource), suggestion line 0 (type).
class RuleIntfMapping042 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_042";
    static constexpr char KEYWORD[] = "Norvane";
    explicit RuleIntfMapping042(const util::json::FastJsonObject& config);

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mapping
