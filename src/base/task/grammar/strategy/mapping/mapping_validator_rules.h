#pragma once
// Mapping rules on the "Validator" lists of an interface's request-body properties: the list shape (032),
// the validator types a property type admits (033), and the "Formula" of the first validator of one type
// (Enum 034, Length 035, Range 036, Regex 037, Script 039). Only the direct members of "Properties" are
// walked; each property gives at most one issue per rule.
#include <functional>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::mapping {

// The per-property issue of one rule: fill adds its lines to the issue; when it added any, the issue gets
// both headings with (type, name, resource, method, property) and is handed over. Most properties give
// none, so the headings are formatted only for an issue that is reported.
void reportPropertyIssue(const ComplexCheckRule& rule, const char* errorHeading, const char* suggestionHeading,
                         GrammarFileContext& context, const std::string& resourceIndex, const std::string& method,
                         const std::string& property, const std::function<void(GrammarIssue&)>& fill);

// The walk over properties that checks the first validator of one type of each property.
class TypedValidatorCheck : public MappingInterfaceCheck {
  public:
    TypedValidatorCheck(const std::string& ruleId, std::string validatorType, const char* errorHeading,
                        const char* suggestionHeading, const util::json::FastJsonObject& config);

    const std::string validatorType;
    const char* const errorHeading;
    const char* const suggestionHeading;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // The validator's "Formula" when it is of that kind; otherwise null, with line 0 (no "Formula") or
    // line 1 (its kind) added.
    const util::json::JsonValue* formulaOfKind(const util::json::FastJsonObject& validator, util::json::JsonKind kind,
                                               GrammarIssue& issue) const;
    // Adds the lines for one matched validator of the property.
    virtual void checkValidator(GrammarIssue& issue, const util::json::FastJsonObject& validator,
                                const util::json::JsonObject& property, GrammarFileContext& context) const = 0;
};

// Lines: 0 no "Formula"; 1 "Formula" not an array (kind); 2 item count not 2 (count); 3 items neither
// integer nor null (numbers, texts / numbers); 4 first bound above the second (both texts).
class BoundsValidatorCheck : public TypedValidatorCheck {
  public:
    using TypedValidatorCheck::TypedValidatorCheck;

    void checkValidator(GrammarIssue& issue, const util::json::FastJsonObject& validator,
                        const util::json::JsonObject& property, GrammarFileContext& context) const override;
    void checkFormulaItems(const util::json::JsonArray& formula, GrammarIssue& issue) const;
};

class RuleIntfMapping035 : public BoundsValidatorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_035";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Length校验存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Length校验做如下修改：";
    explicit RuleIntfMapping035(const util::json::FastJsonObject& config);
};

class RuleIntfMapping036 : public BoundsValidatorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_036";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Range校验存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Range校验做如下修改：";
    explicit RuleIntfMapping036(const util::json::FastJsonObject& config);
};

// Lines: 0 no "Formula"; 1 "Formula" not an array (kind); 2 items not of the property's own type (texts,
// type / texts), integers counting as numbers. A property without a string "Type" gets no item check.
class RuleIntfMapping034 : public TypedValidatorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_034";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Enum校验存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Enum校验做如下修改：";
    explicit RuleIntfMapping034(const util::json::FastJsonObject& config);

    void checkValidator(GrammarIssue& issue, const util::json::FastJsonObject& validator,
                        const util::json::JsonObject& property, GrammarFileContext& context) const override;
    void checkFormulaItems(const util::json::JsonArray& items, GrammarIssue& issue, const std::string& propType) const;
};

// Lines: 0 no "Formula"; 1 "Formula" not a string (kind); 2 empty or above 128 bytes (byte length). The
// pattern is not compiled.
class RuleIntfMapping037 : public TypedValidatorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_037";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Regex校验存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Regex校验做如下修改：";
    static constexpr std::size_t MAX_BYTES = 128;
    explicit RuleIntfMapping037(const util::json::FastJsonObject& config);

    void checkValidator(GrammarIssue& issue, const util::json::FastJsonObject& validator,
                        const util::json::JsonObject& property, GrammarFileContext& context) const override;
};

// Lines: 0 no "Formula"; 1 a path-like formula naming no script of the file's type (formula / formula).
// A formula that is not a string, empty, or not path-like passes; only the model's script list is read.
class RuleIntfMapping039 : public TypedValidatorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_039";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Script校验存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Script校验做如下修改：";
    static constexpr char FILE_PATH_PATTERN[] = R"(^(?:[a-zA-Z]:[/\\]|/)?(?:[\w\-\.]+[/\\])*[\w\-\.]+\.[\w]+$)";
    explicit RuleIntfMapping039(const util::json::FastJsonObject& config);

    void checkValidator(GrammarIssue& issue, const util::json::FastJsonObject& validator,
                        const util::json::JsonObject& property, GrammarFileContext& context) const override;
    bool checkFormulaValue(const std::string& formula, const GrammarFileContext& context) const;
    bool isFilePath(const std::string& text) const;

  private:
    const util::Regex filePath_;
};

// Per property with a "Validator": 0 not an array (kind); 1 empty; 2 object items without "Type"
// (numbers); 3 object items with keys besides "Type" and "Formula" (numbers, keys / numbers).
class RuleIntfMapping032 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_032";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Validator字段存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）的Validator字段做如下修改：";
    explicit RuleIntfMapping032(const util::json::FastJsonObject& config);

    const std::vector<std::string> allowedKeys;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkValidatorItem(const util::json::JsonArray& validators, GrammarIssue& issue) const;
    std::vector<std::string> getIllegalProps(const util::json::JsonObject& validator) const;
};

// Per property with a non-empty "Validator" array: 0 its type takes no validator; 1 validator types not
// allowed for its string or number type (types / type word, allowed types).
class RuleIntfMapping033 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_033";
    static constexpr char ERROR_HEADING[] =
        "（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）存在如下问题：";
    static constexpr char SUGGESTION_HEADING[] =
        "对（1%）接口映射配置文件（2%）的第（3%）个对象的（4%）方法的请求体属性（5%）做如下修改：";
    explicit RuleIntfMapping033(const util::json::FastJsonObject& config);

    const std::vector<std::string> typesWithoutValidator;
    const std::vector<std::string> stringValidatorTypes;
    const std::vector<std::string> numberValidatorTypes;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkProperty(const util::json::JsonObject& property, const util::json::JsonArray& validators,
                       GrammarIssue& issue) const;
    std::vector<std::string> checkValidatorItems(const util::json::JsonArray& validators,
                                                 const std::vector<std::string>& allowed) const;
};

}  // namespace base::task::grammar::strategy::mapping
