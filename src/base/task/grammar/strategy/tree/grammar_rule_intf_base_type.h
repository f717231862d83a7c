#pragma once
// Base types of interface properties in the device-tree and resource-tree files: a basic type passes;
// any other needs a "$ref" (on "items" for "Array") to a definition of the file's "defs" whose shape
// matches the declared type.
// Templates: 0 missing reference or not a definition type / referenced definition missing;
// 1 definition shape differs from the base type.
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::tree {

class GrammarRuleIntfBaseType : public ComplexCheckRule {
  public:
    static const std::vector<std::string>& TYPE_WHITE_LIST();
    static const std::vector<std::string>& DEFS_TYPE_LIST();

    explicit GrammarRuleIntfBaseType(const util::json::FastJsonObject& config,
                                     const std::string& ruleId = "grammar_rule_resource_tree_01");

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // "Enum", "Dictionary", "Struct" or "Null Type" for defObj[defName] (absent or not an object: empty).
    std::string checkDefsType(const util::json::FastJsonObject& defObj, const std::string& defName) const;
    // Every member an integer (an empty definition too).
    bool checkIsEnum(const util::json::FastJsonObject& defObj) const;
    // Every member an object.
    bool checkIsStruct(const util::json::FastJsonObject& defObj) const;
    // Exactly the object members "key" and "value".
    bool checkIsDict(const util::json::FastJsonObject& defObj) const;
};

class GrammarRuleDeviceTree01 : public GrammarRuleIntfBaseType {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_device_tree_01";
    explicit GrammarRuleDeviceTree01(const util::json::FastJsonObject& config);
};

class GrammarRuleResourceTree01 : public GrammarRuleIntfBaseType {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_resource_tree_01";
    explicit GrammarRuleResourceTree01(const util::json::FastJsonObject& config);
};

}  // namespace base::task::grammar::strategy::tree
