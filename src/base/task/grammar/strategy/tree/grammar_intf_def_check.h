#pragma once
// Definitions and interface names of the device-tree and resource-tree files.
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::tree {

// One "defs" entry (the object key is its name): an enumeration must not repeat a value, anything else
// must be a structure. Templates: 0 neither enumeration nor structure; 1 repeated enumeration values.
class GrammarIntfDefCheck : public ComplexCheckRule {
  public:
    GrammarIntfDefCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

class GrammarRuleDeviceTree03 : public GrammarIntfDefCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_device_tree_03";
    explicit GrammarRuleDeviceTree03(const util::json::FastJsonObject& config);
};

class GrammarRuleResourceTree03 : public GrammarIntfDefCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_resource_tree_03";
    explicit GrammarRuleResourceTree03(const util::json::FastJsonObject& config);
};

// An interface name a resource-tree file uses must be one of the resource tree's interfaces (the
// context's dataMap "intfList"). Template 0: unknown interface.
class GrammarRuleResourceTree02 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_resource_tree_02";
    explicit GrammarRuleResourceTree02(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::tree
