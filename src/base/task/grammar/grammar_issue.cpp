/*
 * Builds the error and suggestion texts of one issue, line by line. err advances the shared
 * counter and suggest only reads it, so a suggestion takes the number of the error line added
 * before it.
 */
#include "base/task/grammar/grammar_issue.h"

#include "base/util/domain/message_builder.h"

namespace base::task::grammar {

namespace {

// Appends "\n" + number + "、" and the formatted template to text; a template that fails leaves text as
// it was.
void appendLine(std::string& text, std::int64_t number, const std::string& tpl, const std::vector<std::string>& args) {
    const std::size_t mark = text.size();
    text.append("\n").append(std::to_string(number)).append("、");
    try {
        util::domain::MessageBuilder::appendMessage(text, tpl, args);
    } catch (...) {
        text.resize(mark);
        throw;
    }
}

}  // namespace

GrammarIssue& GrammarIssue::err(const std::string& tpl, const std::vector<std::string>& args) {
    if (errorMsg.empty()) {
        util::domain::MessageBuilder::appendMessage(errorMsg, tpl, args);
        return *this;
    }
    appendLine(errorMsg, itemId + 1, tpl, args);
    // Counted only once the line is in place, so a template that throws leaves the number free for
    // the next call.
    ++itemId;
    needAppend = true;
    return *this;
}

GrammarIssue& GrammarIssue::suggest(const std::string& tpl, const std::vector<std::string>& args) {
    if (repairSuggestion.empty()) {
        util::domain::MessageBuilder::appendMessage(repairSuggestion, tpl, args);
        return *this;
    }
    // After a heading and two error lines this writes number 2.
    appendLine(repairSuggestion, itemId, tpl, args);
    return *this;
}

}  // namespace base::task::grammar
