#pragma once
// Mapping rules on the Lua files themselves, run once per file of the script and plug-in folders:
// scripts no "Script" formula names (058), plug-ins no "Plugin" formula names (060) and plug-in
// functions no formula calls (061), each against the formulas of every mapping file of the same type.
#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

namespace base::task::grammar::strategy::mapping {

// Main (type, path), suggestion 0 (path).
class RuleIntfMapping058 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_058";
    explicit RuleIntfMapping058(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(GrammarFileContext& context) const override;
};

// Main (type, path), suggestion 0 (path).
class RuleIntfMapping060 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_060";
    explicit RuleIntfMapping060(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(GrammarFileContext& context) const override;
};

// Main and suggestion 0 (type, path, uncalled functions). A plug-in nothing uses is 060's.
class RuleIntfMapping061 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_061";
    explicit RuleIntfMapping061(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mapping
