#pragma once
// One issue under construction: an error text and a repair-suggestion text, each a heading followed by
// numbered lines ("\n" + n + "、" + text). Rules fill it with err/suggest and hand it to their
// appendIssue, which sets `rule` and gives it to the file context.
#include <cstdint>
#include <string>
#include <vector>

namespace base::task::grammar {

class CheckRule;

class GrammarIssue {
  public:
    GrammarIssue() = default;

    // The reporting rule (owned by the rule registry); null until the rule hands the issue over.
    const CheckRule* rule = nullptr;
    std::string errorMsg;
    std::string repairSuggestion;
    // Set when a coded rule hands the issue over.
    bool isComplexRule = false;
    // Number of the last numbered error line (0 while the error text is at most its heading).
    std::int64_t itemId = 0;
    // True once the first numbered error line was added.
    bool needAppend = false;
    // Free for rules; nothing in the engine reads it.
    std::string ruleId;

    // Appends MessageBuilder::formatMessage(tpl, args): the heading when the error text is empty, else a
    // line numbered with the next itemId. A template lacking a needed placeholder throws and leaves the
    // issue unchanged.
    GrammarIssue& err(const std::string& tpl, const std::vector<std::string>& args = {});
    // The same for the suggestion text; further lines carry the current itemId.
    GrammarIssue& suggest(const std::string& tpl, const std::vector<std::string>& args = {});
};

}  // namespace base::task::grammar
