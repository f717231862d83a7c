#pragma once
// The error or suggestion text of one check: an optional heading and lines, joined as
// "H\n1、A\n2、B" (one line and no heading: the line alone). RuleCheckResult pairs the two builders of
// one check and turns them into a GrammarIssue; coded rules of every family use both.
#include <string>
#include <vector>

#include "base/task/grammar/grammar_issue.h"

namespace base::task::grammar {
class GrammarFileContext;
}

namespace base::task::grammar::base {

class RuleMessageBuilder {
  public:
    RuleMessageBuilder() = default;

    std::string promptText;
    std::vector<std::string> lines;

    // Appends the template with "1%", "2%", ... filled from args; a template lacking a needed
    // placeholder throws "Failed to format message, incorrect number of arguments" and adds nothing.
    void add(const std::string& tpl, const std::vector<std::string>& args = {});
    // Appends the template filled with the context's "${Name}" parameters unless an equal line exists.
    void addIfAbsent(const std::string& tpl, const GrammarFileContext& context);
    // Sets the heading (replacing an earlier one), filled like add / addIfAbsent.
    void prompt(const std::string& tpl, const std::vector<std::string>& args = {});
    void prompt(const std::string& tpl, const GrammarFileContext& context);
    // No lines; the heading does not count.
    bool isEmpty() const { return lines.empty(); }
    // "" without lines; the single line without heading; else the heading and "\n<n>、<line>" per line.
    std::string toString() const;
};

class RuleCheckResult {
  public:
    RuleCheckResult() = default;

    RuleMessageBuilder error;
    RuleMessageBuilder sug;

    // No error lines (suggestion lines do not count).
    bool ok() const { return error.isEmpty(); }
    // A new issue whose error and suggestion texts are the joined texts of the two builders.
    GrammarIssue asIssue() const;
};

}  // namespace base::task::grammar::base
