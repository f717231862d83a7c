#pragma once
// CSR rules on the keys and annotations of objects: object names (010, on "Objects" as a whole),
// properties the MDS class does not offer (011), "@Default" values (014) and "@Parent" (015).
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

// Value: the file's "Objects". Names must be class "_" suffix of word characters; with the manifest
// flag their classes must be MDS classes.
class GrammarRuleCsrNamingCheck : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_010";
    explicit GrammarRuleCsrNamingCheck(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // The names without "_" and those with a non-word character, in key order (a name failing both
    // is listed twice).
    static std::vector<std::string> checkObjectName(const util::json::FastJsonObject& objects);
    // (names whose class the model lacks, those classes once each), both joined by ", ".
    static std::pair<std::string, std::string> checkClassDefine(const util::json::FastJsonObject& objects,
                                                                const GrammarFileContext& context);
};

// Value: one CSR object. Its keys must be CSR properties of its class or whitelisted for it.
class GrammarRuleCsrPropValidation : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_011";
    explicit GrammarRuleCsrPropValidation(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Value: one CSR object. Each "@Default" entry belongs to a synced property, is a plain value and,
// with the manifest flag, fits the property's MDS type (on a south-rebuild branch: names a property
// of the object's device interfaces).
class GrammarRuleCsrDefault : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_014";
    explicit GrammarRuleCsrDefault(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  private:
    void checkDefaultRefOrSync(const util::json::FastJsonObject& defaults, const util::json::FastJsonObject& object,
                               HeadedIssue& issue) const;
    void checkDefaultType(const util::json::FastJsonObject& defaults, const std::string& appName,
                          const PropDefinitionMap& propDefs, HeadedIssue& issue) const;
    void southRebuildValidate(GrammarFileContext& context, const util::json::FastJsonObject& defaults,
                              const std::string& objName) const;
};

// Value: one CSR object. "@Parent" must name an object of the file and, with the manifest flag, the
// class the object's MDS class declares as its parent.
class GrammarRuleCsrParent : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_015";
    explicit GrammarRuleCsrParent(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::csr_prop
