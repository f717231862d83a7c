#include "base/task/grammar/grammar_issue.h"

#include "base/util/domain/message_builder.h"

namespace base::task::grammar {

GrammarIssue& GrammarIssue::err(const std::string& tpl, const std::vector<std::string>& args) {
    std::string text = util::domain::MessageBuilder::formatMessage(tpl, args);
    if (errorMsg.empty()) {
        errorMsg = std::move(text);
        return *this;
    }
    ++itemId;
    errorMsg.append("\n").append(std::to_string(itemId)).append("、").append(text);
    needAppend = true;
    return *this;
}

GrammarIssue& GrammarIssue::suggest(const std::string& tpl, const std::vector<std::string>& args) {
    std::string text = util::domain::MessageBuilder::formatMessage(tpl, args);
    if (repairSuggestion.empty()) {
        repairSuggestion = std::move(text);
        return *this;
    }
    repairSuggestion.append("\n").append(std::to_string(itemId)).append("、").append(text);
    return *this;
}

}  // namespace base::task::grammar
