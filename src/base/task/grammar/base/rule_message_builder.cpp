/*
 * Fills message templates into lines under an optional heading, then joins them into the error and
 * suggestion texts of an issue.
 */
#include "base/task/grammar/base/rule_message_builder.h"

#include <algorithm>

#include "base/task/grammar/grammar_file_context.h"
#include "base/util/domain/message_builder.h"

namespace base::task::grammar::base {

void RuleMessageBuilder::add(const std::string& tpl, const std::vector<std::string>& args) {
    lines.push_back(util::domain::MessageBuilder::formatMessage(tpl, args));
}

void RuleMessageBuilder::addIfAbsent(const std::string& tpl, const GrammarFileContext& context) {
    std::string text = context.fillMessageParams(tpl);
    // Compares filled texts, not templates: one template filled with two different values gives
    // two lines, while two templates that fill alike give one.
    if (std::find(lines.begin(), lines.end(), text) == lines.end()) {
        lines.push_back(std::move(text));
    }
}

void RuleMessageBuilder::prompt(const std::string& tpl, const std::vector<std::string>& args) {
    promptText = util::domain::MessageBuilder::formatMessage(tpl, args);
}

void RuleMessageBuilder::prompt(const std::string& tpl, const GrammarFileContext& context) {
    promptText = context.fillMessageParams(tpl);
}

std::string RuleMessageBuilder::toString() const {
    if (lines.empty()) {
        return "";
    }
    if (promptText.empty() && lines.size() == 1) {
        return lines.front();
    }
    std::size_t size = promptText.size();
    for (const std::string& line : lines) {
        // Eight bytes cover the newline, the three UTF-8 bytes of the separator and a number of up
        // to four digits.
        size += line.size() + 8;
    }
    std::string text;
    text.reserve(size);
    text.append(promptText);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A single line under a heading is numbered too, and without a heading two lines give
        // "\n1、A\n2、B", starting with the newline.
        text.append("\n").append(std::to_string(i + 1)).append("、").append(lines[i]);
    }
    return text;
}

GrammarIssue RuleCheckResult::asIssue() const {
    // As err and suggest of a fresh issue with texts that need no filling.
    GrammarIssue issue;
    issue.errorMsg = error.toString();
    issue.repairSuggestion = sug.toString();
    return issue;
}

}  // namespace base::task::grammar::base
