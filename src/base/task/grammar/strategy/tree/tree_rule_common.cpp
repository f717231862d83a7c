/*
 * Gives the tree rules one way to read the mandatory object key and one way to turn template
 * indexes and arguments into an issue appended to the context.
 */
#include "base/task/grammar/strategy/tree/tree_rule_common.h"

#include <optional>
#include <stdexcept>

#include "base/task/grammar/grammar_issue.h"

namespace base::task::grammar::strategy::tree {

std::string requireObjectKey(const GrammarFileContext& context) {
    std::optional<std::string> key = context.objectKey();
    if (!key) {
        throw std::runtime_error("ObjectKey is not set");
    }
    return *key;
}

void reportTreeIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t errIndex,
                     const std::vector<std::string>& errArgs, std::size_t sugIndex,
                     const std::vector<std::string>& sugArgs) {
    // Both templates are looked up before the issue is built, so a bad index throws and leaves the
    // context without a half-filled issue.
    const std::string& errTpl = rule.errorListTemplate.at(errIndex);
    const std::string& sugTpl = rule.repairSugTemplate.at(sugIndex);
    GrammarIssue issue;
    issue.err(errTpl, errArgs).suggest(sugTpl, sugArgs);
    rule.appendIssue(context, std::move(issue));
}

}  // namespace base::task::grammar::strategy::tree
