#pragma once
// The rules of device-access objects: connectors, accessors, scanners, debounce objects, referenced
// chips and write protection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/strategy/csr_topology/grammar_accessor_or_scanner_check.h"

namespace base::task::grammar::strategy::csr_topology {

// Per connector object: 0 a key absent, 1 "Position" shared, 2 "Presence" not 0/1-valued, 3
// "IdentifyMode" not 1, 2 or 3, 4 "Buses" names no available bus.
class GrammarRuleCsrConnectorCorrect : public GrammarAccessorOrScannerCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_036";
    explicit GrammarRuleCsrConnectorCorrect(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkPosition(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                       GrammarIssue& issue) const;
    void checkIdentifyMode(const std::string& objName, const util::json::FastJsonObject& obj,
                           GrammarFileContext& context, GrammarIssue& issue) const;
    void checkBuses(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                    GrammarIssue& issue) const;
    static std::vector<std::string> getRepeatPositions(const std::string& objName,
                                                       const util::json::JsonValue& position,
                                                       const GrammarFileContext& context);
    static std::vector<std::string> getAnchorBuses(const GrammarFileContext& context);
    static std::vector<std::string> getChipBuses(const GrammarFileContext& context);
};

// Per connector object with "IdentifyMode" 3: 0 listed by no topology member, 1 no bus in "Buses".
class GrammarRuleCsrConnector : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_037";
    explicit GrammarRuleCsrConnector(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static bool checkSource(const std::string& objName, const GrammarFileContext& context);
};

// Per accessor object: the chip reference, the required keys and "Offset".
class GrammarRuleCsrAccessorCorrect : public GrammarAccessorOrScannerCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_034";
    explicit GrammarRuleCsrAccessorCorrect(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Per scanner object: the chip reference, the required keys, an offset, "AggregateOffset" (5), the
// "Debounce" reference (6 missing, 7 no debounce object) and on the south-rebuild branch "SmcDfxOffset"
// (its own issue, line 8 / suggestion 7).
class GrammarRuleCsrScannerCorrect : public GrammarAccessorOrScannerCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_032";
    explicit GrammarRuleCsrScannerCorrect(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Main text over "Objects": the device-access objects of one kind that no other object uses.
class GrammarDeviceUsageCheck : public GrammarAccessorOrScannerCheck {
  public:
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  protected:
    using CandidateTest = std::function<bool(const std::string&)>;
    GrammarDeviceUsageCheck(const std::string& ruleId, const util::json::FastJsonObject& config, std::string usage);
    // The candidate test of one call (read before any object is looked at).
    virtual CandidateTest candidateTest(const GrammarFileContext& context) const = 0;

  private:
    std::string usage_;
};

// Accessors no "#/" reference of another object names.
class GrammarRuleCsrAccessorUsage : public GrammarDeviceUsageCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_035";
    explicit GrammarRuleCsrAccessorUsage(const util::json::FastJsonObject& config);

  protected:
    CandidateTest candidateTest(const GrammarFileContext& context) const override;
};

// Scanners no "<=/" sync of another object names.
class GrammarRuleCsrScannerUsage : public GrammarDeviceUsageCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_033";
    explicit GrammarRuleCsrScannerUsage(const util::json::FastJsonObject& config);

  protected:
    CandidateTest candidateTest(const GrammarFileContext& context) const override;
};

// Main text over "Objects": debounce objects (and "None" ones) that no scanner references.
class GrammarRuleCsrDebounce : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_040";
    explicit GrammarRuleCsrDebounce(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Per "Scanner" object: 0 its debounce object has no integer "DefaultValue", 1 "NominalValue" differs.
class GrammarRuleCsr088 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_088";
    explicit GrammarRuleCsr088(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkScannerNominalValue(const util::json::FastJsonObject& obj, const std::string& objName,
                                  const GrammarFileContext& context, GrammarIssue& issue) const;
};

// Over "Objects": 0 the groups of scanners with equal chip, type, mask, offset and size.
class GrammarRuleCsr089 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_089";
    explicit GrammarRuleCsr089(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkRepeatScanner(const util::json::FastJsonObject& objects, GrammarIssue& issue) const;
};

// Per object of one class: "RefChip" 0 absent or empty, 1 of another chip class, 2 missing.
class GrammarRefChipExistedCheck : public ComplexCheckRule {
  public:
    GrammarRefChipExistedCheck(const std::string& ruleId, const util::json::FastJsonObject& config);
    void checkRefChip(const util::json::FastJsonObject& obj, const std::string& chipClass,
                      const GrammarFileContext& context, GrammarIssue& issue) const;

  protected:
    void validateClass(const util::json::JsonValue& value, GrammarFileContext& context, const std::string& objectClass,
                       const std::string& chipClass) const;
};

class GrammarRuleCsrDftPca9545 : public GrammarRefChipExistedCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_090";
    explicit GrammarRuleCsrDftPca9545(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

class GrammarRuleCsrDftPca9555 : public GrammarRefChipExistedCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_091";
    explicit GrammarRuleCsrDftPca9555(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

class GrammarRuleCsr092 : public GrammarRefChipExistedCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_092";
    explicit GrammarRuleCsr092(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Per "NandFlashCtrl" object: 0 "WriteProtection" not the Boolean false.
class GrammarRuleCsr133 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_133";
    explicit GrammarRuleCsr133(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkWriteProtectionValue(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
};

}  // namespace base::task::grammar::strategy::csr_topology
