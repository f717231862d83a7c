#pragma once
// The rule on the "Component" objects of a CSR file: required keys, the FRU reference, the group
// number, the 0/1 form of "Presence" and "PowerState", and a "Name" no other Component of the file
// uses. All findings of one object go into one issue, in that order of checks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_key {

class GrammarRuleCsrComponentCheck : public CsrBaseCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_051";
    explicit GrammarRuleCsrComponentCheck(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Line 1: "FruId" must be the integer 255, or reference / sync the "FruId" of a Fru or FruData object.
    void checkFruId(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
    // Line 2: an integer "GroupId" must be 1 or 255; other kinds are not examined.
    void checkGroupId(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
    // Line 0: one line naming all missing keys, joined with ", ".
    void checkKeyListExists(const util::json::FastJsonObject& obj, const std::vector<std::string>& keys,
                            GrammarIssue& issue) const;
    // Line 4: the other Component objects of the file with the same string "Name".
    void checkName(const std::string& objName, const util::json::FastJsonObject& obj, const GrammarFileContext& context,
                   GrammarIssue& issue) const;

  private:
    // Each target before the first "FruId" of a Fru or FruData object adds line 1 with fruIdText.
    void compare(const std::optional<std::vector<task::shared_checks::CsrRefTarget>>& targets,
                 const std::string& fruIdText, GrammarIssue& issue) const;
};

}  // namespace base::task::grammar::strategy::csr_key
