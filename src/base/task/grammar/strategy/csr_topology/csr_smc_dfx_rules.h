#pragma once
// The rules of SmcDfxInfo objects: their members and tables (041), their size, period and chip against
// the scanners they serve (042) and the lower bound of their period (043).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/strategy/csr_rule_util.h"

namespace base::task::grammar::strategy::csr_topology {

// 0 missing members, 1 "Chip" names a missing object, 2 "Config" empty, 3 bad offsets, 4 bad parameter
// bytes, 5 "Mapping" empty, 6 "Mapping" names missing objects, 7 undefined parameters, 8 unbalanced
// expressions.
class GrammarRuleCsrSmcDfxInfoCorrect : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_041";
    explicit GrammarRuleCsrSmcDfxInfoCorrect(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    struct ConfigResult {
        bool empty = true;
        std::vector<std::string> invalidOffsets;
        std::vector<std::string> invalidEntries;
        std::vector<std::string> paramNames;
    };
    struct MappingResult {
        bool empty = true;
        std::vector<std::string> missingObjects;
        std::vector<std::pair<std::string, std::vector<std::string>>> undefinedParams;
        std::vector<std::string> badExpressions;
    };
    std::vector<std::string> checkKeysExist(const util::json::FastJsonObject& obj) const;
    static std::string checkChip(const util::json::FastJsonObject& obj, const GrammarFileContext& context);
    static ConfigResult checkConfig(const util::json::FastJsonObject& obj);
    static MappingResult checkMapping(const util::json::FastJsonObject& obj, const std::vector<std::string>& params,
                                      const GrammarFileContext& context);

  private:
    static std::vector<std::string> checkParamExist(const std::string& expression,
                                                    const std::vector<std::string>& params);
    const std::vector<std::string> requiredKeys;
};

// 0 "Period" differs from the smallest scanner period, 1 scanners on another chip, 2 offsets beyond
// "Size".
class GrammarRuleCsrSmcDfxInfo : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_042";
    explicit GrammarRuleCsrSmcDfxInfo(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    struct SizeResult {
        ExactInt size = 0;
        std::vector<std::string> oversizedOffsets;
        ExactInt maxOffset = 0;
    };
    struct PeriodResult {
        ExactInt period = 0;
        std::string minPeriodScanner;
        ExactInt minPeriod = 65536;
        std::string chip;
        std::vector<std::string> chipMismatchScanners;
    };
    static SizeResult checkSize(const util::json::FastJsonObject& obj);
    static PeriodResult checkPeriodAndChip(const util::json::FastJsonObject& obj,
                                           const util::json::FastJsonObject& objects,
                                           const GrammarFileContext& context);
};

// Main text: a "Period" below 200.
class GrammarRuleCsrSmcDfxInfoPeriod : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_043";
    explicit GrammarRuleCsrSmcDfxInfoPeriod(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::csr_topology
