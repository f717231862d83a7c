#pragma once
// Mapping rules that need the duplicate-key annotation of the interface under check, so they take the
// schema payload instead of the plain value: the response body of the drives file (022) and the top
// level of the request body (024).
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

namespace base::task::grammar::strategy::mapping {

// Only in the file named exactly DRIVES_FILE: 0 no "RspBody" (cli files may leave it out); 1 neither
// object nor string (type); 2 empty object; 3 member names written twice (names); 4 a string without a
// statement reference.
class RuleIntfMapping022 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_022";
    static constexpr char DRIVES_FILE[] = "Drives.json";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的Interfaces配置的（4%）方法的RspBody字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] = "对（1%）接口映射配置文件（2%）对应接口的RspBody字段做如下修改：";
    explicit RuleIntfMapping022(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;
    void checkRspBody(const std::string& typeName, const util::json::JsonValue& body, GrammarIssue& issue,
                      const DuplicateKeyTracker& tracker) const;
    void checkObjectRspBody(const util::json::JsonValue& body, GrammarIssue& issue,
                            const DuplicateKeyTracker& tracker) const;
};

// One issue per interface with "ReqBody": 0 not an object (type); then 2 "Type" not "object" (text);
// 3 "Required" not true (JSON text); 4 "Properties" not an object (type); 5 names written twice in
// "Properties" (names); 1 missing keys of Type, Required, Properties (names / names).
class RuleIntfMapping024 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_024";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的ReqBody字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的ReqBody字段做如下修改：";
    explicit RuleIntfMapping024(const util::json::FastJsonObject& config);

    using MappingInterfaceCheck::validate;
    void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;
    void checkRequiredProps(const util::json::JsonObject& reqBody, GrammarIssue& issue,
                            const schema::SchemaCheckPayLoad& payload) const;
    void checkTypeValue(const util::json::JsonValue& type, GrammarIssue& issue) const;
    void checkRequiredValue(const util::json::JsonValue& required, GrammarIssue& issue) const;
    void checkPropertiesValue(const util::json::JsonValue& properties, GrammarIssue& issue,
                              const schema::SchemaCheckPayLoad& payload) const;
};

}  // namespace base::task::grammar::strategy::mapping
