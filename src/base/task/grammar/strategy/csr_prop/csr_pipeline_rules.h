#pragma once
// CSR rules on custom-syntax pipelines: where inputs are named and which "$" numbers exist (023),
// mixed input kinds and unused inputs (024), expression parentheses and ternaries (025), the inverted
// boolean ternary (026) and the string functions (027).
#include <cstdint>
#include <string>
#include <vector>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/csr_prop/grammar_custom_syntax_check.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy::csr_prop {

class GrammarRuleCsrCustomSyntaxCorrect : public GrammarCustomSyntaxCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_023";
    explicit GrammarRuleCsrCustomSyntaxCorrect(const util::json::FastJsonObject& config);
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context) const override;
    // The "$" numbers of a stage above count, in order, duplicates kept.
    static std::vector<std::string> checkParamCount(std::int64_t count, const std::string& stage);
};

class GrammarRuleCsrCustomSyntaxConsistency : public GrammarCustomSyntaxCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_024";
    explicit GrammarRuleCsrCustomSyntaxConsistency(const util::json::FastJsonObject& config);
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context) const override;
    // The inputs whose number expr never uses.
    static PipelineParams checkParamUsage(const std::string& expr, const PipelineParams& params);
};

class GrammarRuleCsrExpr : public GrammarCustomSyntaxCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_025";
    explicit GrammarRuleCsrExpr(const util::json::FastJsonObject& config);
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context) const override;
};

class GrammarRuleCsrTernary : public GrammarCustomSyntaxCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_026";
    explicit GrammarRuleCsrTernary(const util::json::FastJsonObject& config);
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context) const override;
};

class GrammarRuleCsrString : public GrammarCustomSyntaxCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_027";
    explicit GrammarRuleCsrString(const util::json::FastJsonObject& config);
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context) const override;

  private:
    // The name of the first string function when it is not an allowed one, else "".
    static std::string checkStringFormat(const std::string& value);
};

}  // namespace base::task::grammar::strategy::csr_prop
