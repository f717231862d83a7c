#pragma once
// Mapping rules on the "Uri" of a resource: its form per file type (012 redfish, 013 web_backend,
// 014 cli, 015 snmp) and the global-variable placeholders of the resource (043).
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/task/shared_checks/mapping_uri_check.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::mapping {

// The steps shared by the four Uri rules. Heading (name, resource, uri) / (name, resource), plus the uri
// where the suggestion heading names it. 0: no string "Uri"; 1: empty or longer than 128 bytes (length);
// then the type's path check. A Uri outside the prefix of the file's type is not examined.
class UriFormCheck : public MappingResourceCheck {
  public:
    UriFormCheck(const std::string& ruleId, std::string errorHeading, std::string suggestionHeading,
                 bool suggestionNamesUri, const util::json::FastJsonObject& config);

    const std::string errorHeading;
    const std::string suggestionHeading;
    const bool suggestionNamesUri;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    // Line 2 and beyond.
    virtual void checkPath(const MappingResource& resource, const shared_checks::MappingUriCheck& uriCheck,
                           GrammarIssue& issue) const = 0;

  protected:
    // (no segment is empty, trailing "/" included; number of segments after the leading "/").
    static std::pair<bool, std::int64_t> segmentsCount(const std::string& uri,
                                                       const shared_checks::MappingUriCheck& uriCheck);
};

// 2: a segment after the prefix without ":" is not PascalCase.
class PascalCaseUriCheck : public UriFormCheck {
  public:
    using UriFormCheck::UriFormCheck;
    void checkPath(const MappingResource& resource, const shared_checks::MappingUriCheck& uriCheck,
                   GrammarIssue& issue) const override;
};

class RuleIntfMapping012 : public PascalCaseUriCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_012";
    explicit RuleIntfMapping012(const util::json::FastJsonObject& config);
};

class RuleIntfMapping013 : public PascalCaseUriCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_013";
    explicit RuleIntfMapping013(const util::json::FastJsonObject& config);
};

// 2: an empty segment or more than four (count).
class RuleIntfMapping014 : public UriFormCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_014";
    explicit RuleIntfMapping014(const util::json::FastJsonObject& config);
    void checkPath(const MappingResource& resource, const shared_checks::MappingUriCheck& uriCheck,
                   GrammarIssue& issue) const override;
};

// 2: an empty segment or not exactly four (count); 3: the second segment no enterprise OID; 4: the third
// not camelCase (segment); 5: the fourth no access mode (segment). A segment is checked only when present.
class RuleIntfMapping015 : public UriFormCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_015";
    static constexpr char OID_PATTERN[] = R"(^1\.3\.6\.1\.4\.1(\.[^\s\n.]+)+$)";
    explicit RuleIntfMapping015(const util::json::FastJsonObject& config);

    const util::Regex oidRegex;
    const std::vector<std::string> accessModes;

    void checkPath(const MappingResource& resource, const shared_checks::MappingUriCheck& uriCheck,
                   GrammarIssue& issue) const override;
    void checkSnmpUriSegments(const std::vector<std::string>& parts, GrammarIssue& issue) const;
    void checkSecondSegment(const std::string& segment, GrammarIssue& issue) const;
    void checkThirdSegment(const std::string& segment, GrammarIssue& issue) const;
    void checkFourthSegment(const std::string& segment, GrammarIssue& issue) const;
};

// {{name}} placeholders of the Uri (line 1: names) and of each interface's "ReqBody"/"RspBody" (line 2:
// method, body key, names) that the file type does not declare; heading line 0 (type, name, resource),
// suggestion line 0 (type, every undefined name). Names in the order of their first use.
class RuleIntfMapping043 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_043";
    static constexpr char PATTERN[] = R"({{(\w+)}})";
    explicit RuleIntfMapping043(const util::json::FastJsonObject& config);

    const util::Regex pattern;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    std::vector<std::string> checkUri(const std::string& uri, const std::vector<std::string>& declared,
                                      base::RuleCheckResult& result) const;
    std::vector<std::string> checkBody(const util::json::FastJsonObject& body, const std::string& key,
                                       const std::string& method, const std::vector<std::string>& declared,
                                       base::RuleCheckResult& result) const;
};

}  // namespace base::task::grammar::strategy::mapping
