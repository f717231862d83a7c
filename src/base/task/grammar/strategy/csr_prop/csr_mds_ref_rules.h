#pragma once
// CSR rules that hold the references and data syncs of an object against the MDS classes of their
// targets: dynamic references (018), device-access references (019) and plain data syncs (021).
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_prop/grammar_base_mds.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

// A reference to another object must name an interface property of its class; one to the object
// itself may name an own property too; a property must not reference itself or its own object.
class GrammarRuleCsrDynamicRef : public GrammarBaseMds {
  public:
    static constexpr char RULE_ID[] = "rule_csr_018";
    explicit GrammarRuleCsrDynamicRef(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Whether the target is the object itself, as a whole or through propName.
    static bool checkProp(const std::string& objName, const std::string& propName,
                          const task::shared_checks::CsrRefTarget& target);

  private:
    void checkRef(const std::string& objName, const std::string& propName,
                  const task::shared_checks::CsrRefTarget& target, const GrammarFileContext& context,
                  HeadedIssue& issue) const;
};

// Scanners, accessors and JTAG switches: "refInterface" properties reference whole objects of classes
// with that interface; whole-object references from other properties stay within the app.
class GrammarRuleCsrDynamicRefConsistency : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_019";
    explicit GrammarRuleCsrDynamicRefConsistency(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  private:
    void checkMds(const std::string& className, const util::json::FastJsonObject& obj,
                  const util::json::FastJsonObject& own, HeadedIssue& issue, const GrammarFileContext& context) const;
};

// A plain data sync names a property of another object that its class offers through an interface.
class GrammarRuleCsrSyntax : public GrammarBaseMds {
  public:
    static constexpr char RULE_ID[] = "rule_csr_021";
    explicit GrammarRuleCsrSyntax(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  private:
    void checkSync(const std::string& objName, const task::shared_checks::CsrRefTarget& target,
                   const GrammarFileContext& context, HeadedIssue& issue) const;
};

}  // namespace base::task::grammar::strategy::csr_prop
