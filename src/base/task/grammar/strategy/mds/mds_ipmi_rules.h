#pragma once
// MDS rules on the parameter lists of one IPMI command: repeated names (12) and length declarations (13).
#include <string>
#include <unordered_set>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::mds {

// Hands the object items of the command's "req" list (label "请求"), then of "rsp" ("响应"), to handleCheck.
class GrammarIpmiParamCheck : public ComplexCheckRule {
  public:
    GrammarIpmiParamCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // A value that is not an object throws.
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Nothing in the base.
    virtual void handleCheck(const std::vector<util::json::FastJsonObject>& params, const std::string& label,
                             GrammarFileContext& context) const;
};

// 0: names ("data") that occur more than once in one list, each listed once.
class GrammarRuleMds12 : public GrammarIpmiParamCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_12";
    explicit GrammarRuleMds12(const util::json::FastJsonObject& config);
    void handleCheck(const std::vector<util::json::FastJsonObject>& params, const std::string& label,
                     GrammarFileContext& context) const override;
};

// Error 0: invalid "len" of the last parameter; 1: of another parameter; 2: "*" on a type other than
// "String" and "U8[]". Suggestion 0 for all.
class GrammarRuleMds13 : public GrammarIpmiParamCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_13";
    explicit GrammarRuleMds13(const util::json::FastJsonObject& config);
    void handleCheck(const std::vector<util::json::FastJsonObject>& params, const std::string& label,
                     GrammarFileContext& context) const override;

    // Checks one parameter against the names of the earlier ones; returns its name ("" without "data").
    std::string checkLen(const util::json::FastJsonObject& param, bool isLast,
                         const std::unordered_set<std::string>& names, const std::string& label,
                         GrammarFileContext& context) const;
    // "*" only last; an earlier parameter's name; or a byte count ("\d+[Bb]" anywhere).
    static bool isLenValid(const std::string& len, const std::unordered_set<std::string>& names, bool isLast);
};

}  // namespace base::task::grammar::strategy::mds
