#pragma once
// CSR rules on how one property's static references, references and data syncs are written: static
// reference names and braces (016), reference and sync targets and prefixes (017, 020), forbidden
// target classes (028, 030) and computed values on writable properties (029).
#include <string>
#include <vector>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_prop/grammar_sync_or_ref_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::csr_prop {

class GrammarRuleCsrStaticRef : public GrammarSyncOrRefCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_016";
    // The names a static reference may use.
    static const std::vector<std::string>& STATIC_REFS();
    explicit GrammarRuleCsrStaticRef(const util::json::FastJsonObject& config);
    bool mayConcern(const std::string& value) const override;
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets) const override;

  private:
    void checkSlot(const GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets,
                   HeadedIssue& issue) const;
    // Unclosed, doubled "{", doubled "$", doubled "}".
    const std::vector<util::Regex> patterns_;
};

// What tells the reference check from the sync check.
struct RefPrefixSpec {
    // Judges the data syncs ("<=/") instead of the references ("#/").
    bool syncs;
    std::string subjectEnding;
    std::string correctPrefix;
    // Misspelt prefixes, anchored at the start of the value.
    std::vector<std::string> patterns;
};

// Unscoped targets must name objects of the file; misspelt prefixes get the correct form proposed.
class GrammarRefPrefixCheck : public GrammarSyncOrRefCheck {
  public:
    GrammarRefPrefixCheck(const std::string& ruleId, const util::json::FastJsonObject& config, RefPrefixSpec spec);
    bool mayConcern(const std::string& value) const override;
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets) const override;

  private:
    const bool syncs_;
    const std::string subjectEnding_;
    const std::string correctPrefix_;
    const std::vector<util::Regex> patterns_;
};

class GrammarRuleCsrDynamicRefCorrectness : public GrammarRefPrefixCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_017";
    explicit GrammarRuleCsrDynamicRefCorrectness(const util::json::FastJsonObject& config);
};

class GrammarRuleCsrSyncCorrectness : public GrammarRefPrefixCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_020";
    explicit GrammarRuleCsrSyncCorrectness(const util::json::FastJsonObject& config);
};

// One issue per target whose object is of the forbidden class.
class GrammarForbiddenTargetCheck : public GrammarSyncOrRefCheck {
  public:
    GrammarForbiddenTargetCheck(const std::string& ruleId, const util::json::FastJsonObject& config, bool syncs,
                                std::string forbiddenClass);
    bool mayConcern(const std::string& value) const override;
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets) const override;

  private:
    const bool syncs_;
    const std::string forbiddenClass_;
};

// A data sync must not read from an accessor.
class GrammarRuleCsrSyncAccessor : public GrammarForbiddenTargetCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_028";
    explicit GrammarRuleCsrSyncAccessor(const util::json::FastJsonObject& config);
};

// A reference must not point at a scanner.
class GrammarRuleCsrRefScanner : public GrammarForbiddenTargetCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_030";
    explicit GrammarRuleCsrRefScanner(const util::json::FastJsonObject& config);
};

// A property filled by a data sync or a pipeline must be a read-only interface property.
class GrammarRuleCsrReadonly : public GrammarSyncOrRefCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_029";
    explicit GrammarRuleCsrReadonly(const util::json::FastJsonObject& config);
    bool mayConcern(const std::string& value) const override;
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets) const override;

    // (whether the property may hold a computed value, the app of the object's class when not).
    static std::pair<bool, std::string> checkReadonly(const std::string& objName, const std::string& propName,
                                                      const GrammarFileContext& context);
};

}  // namespace base::task::grammar::strategy::csr_prop
