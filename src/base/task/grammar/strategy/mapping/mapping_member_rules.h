#pragma once
// Mapping rules on list members of a resource or an interface: "IgnoreEtags" (019, 020), the cli
// "Echoes" (040) and the snmp "Sequence" (041).
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

namespace base::task::grammar::strategy::mapping {

// 0: "IgnoreEtags" not an array (type); 1: paths that do not resolve in the "RspBody" of the first
// interface whose "Type" is "GET" (paths / paths).
class RuleIntfMapping019 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_019";
    static constexpr char ERROR_HEADING[] =
        "redfish接口映射配置文件（1%）的第（2%）个对象的IgnoreEtags字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对redfish接口映射配置文件（1%）的第（2%）个对象的IgnoreEtags字段做如下修改：";
    explicit RuleIntfMapping019(const util::json::FastJsonObject& config);

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    bool checkIgnoreEtagsType(GrammarIssue& issue, const util::json::JsonValue& value) const;
    void checkIgnoreEtagsFromRspbody(GrammarIssue& issue, const std::vector<std::string>& ignoreEtags,
                                     const std::vector<MappingInterface>& interfaces) const;
    static std::vector<std::string> getErrorIgnoreEtags(const std::vector<std::string>& ignoreEtags,
                                                        const util::json::FastJsonObject& rspBody);
    static bool validateIgnoreEtag(const std::string& path, const util::json::FastJsonObject& rspBody);
};

// Line 0 only: paths with a segment that may not be ignored (name, resource, paths / the same).
class RuleIntfMapping020 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_020";
    explicit RuleIntfMapping020(const util::json::FastJsonObject& config);

    static const std::vector<std::string>& DISABLED_ATTRIBUTES();

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    // In order, each entry once per time it is written.
    static std::vector<std::string> getErrorIgnoreEtags(const std::vector<std::string>& ignoreEtags);
};

// 0: "Echoes" not an array (type); 1: echo names without an echoes file of the file type (names / names).
class RuleIntfMapping040 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_040";
    static constexpr char ERROR_HEADING[] =
        "cli接口映射配置文件（1%）的第（2%）个对象的（3%）方法的Echoes字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对cli接口映射配置文件（1%）的第（2%）个对象的（3%）方法的Echoes字段做如下修改：";
    explicit RuleIntfMapping040(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // The names looked up by their last "/" part; a context of another model throws.
    std::vector<std::string> checkEchoes(const util::json::JsonArray& echoes, GrammarFileContext& context) const;
};

// "Sequence" of a resource: 0 not an array (type); 1 no object item; 2 an item lacks string keys
// (number, keys); 3 repeated names; 4 bad types (numbers, types); 5 bad access modes (numbers, modes);
// 6 "Primary" not true (numbers, values); 7 no item has "Primary". Suggestions take no argument.
class RuleIntfMapping041 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_041";
    static constexpr char ERROR_HEADING[] = "snmp接口映射配置文件（1%）的第（2%）个对象的Sequence字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对snmp接口映射配置文件（1%）的第（2%）个对象的Sequence字段做如下修改：";
    explicit RuleIntfMapping041(const util::json::FastJsonObject& config);

    const std::vector<std::string> allowedTypes;
    const std::vector<std::string> allowedAccess;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    void checkSequenceType(const util::json::JsonValue& value, GrammarIssue& issue) const;
    void checkSequenceItems(const std::vector<util::json::FastJsonObject>& items, GrammarIssue& issue) const;
};

}  // namespace base::task::grammar::strategy::mapping
