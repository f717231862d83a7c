/*
 * Checks one Lua file of a script or plug-in folder against data collected in the model context's
 * `dataMap`, which is grouped by key, then by file type, then by the path from relPathInSubDir.
 * Rules 058 and 060 share one helper and differ only in the key they look up. Rule 061 compares
 * the functions declared for a plug-in with those its formulas call. The map is only read, and a
 * run reports at most one issue.
 */
#include "base/task/grammar/strategy/mapping/mapping_lua_file_rules.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::json::FastJsonObject;

namespace {

// The data of the file's interface type under `key`; empty when absent.
FastJsonObject ofType(const GrammarFileContext& context, const char* key) {
    return context.modelContext.dataMap.getChild(key, false).getChild(context.fileType, false);
}

// Reports the file when no formula of its type names it.
void checkNamed(const ComplexCheckRule& rule, GrammarFileContext& context, const char* formulasKey) {
    const std::string rel = context.relPathInSubDir();
    // The key alone settles it: what is stored under the path is not looked at here.
    if (ofType(context, formulasKey).hasKey(rel)) {
        return;
    }
    GrammarIssue issue;
    issue.err(rule.mainErrorTemplate, {context.fileType, rel});
    issue.suggest(rule.repairSugTemplate.at(0), {rel});
    rule.appendIssue(context, std::move(issue));
}

}  // namespace

RuleIntfMapping058::RuleIntfMapping058(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping058::validate(GrammarFileContext& context) const {
    checkNamed(*this, context, "scriptFormulas");
}

RuleIntfMapping060::RuleIntfMapping060(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping060::validate(GrammarFileContext& context) const {
    checkNamed(*this, context, "pluginFormulas");
}

RuleIntfMapping061::RuleIntfMapping061(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping061::validate(GrammarFileContext& context) const {
    if (!context.modelContext.dataMap.getChild("pluginFunctions", false).hasKey(context.fileType)) {
        return;
    }
    const std::string rel = context.relPathInSubDir();
    const std::vector<std::string> declared = ofType(context, "pluginFunctions").getChild(rel, false).getKeys();
    // No entry for this file and an entry without functions both give an empty list, and neither
    // is reported.
    if (declared.empty()) {
        return;
    }
    const FastJsonObject formulas = ofType(context, "pluginFormulas");
    // A file that no formula names is left to 060, which tests the same key; without this exit its
    // functions would be listed as well.
    if (!formulas.hasKey(rel)) {
        return;
    }
    const std::vector<std::string> called = formulas.getStringArray(rel, false);
    std::vector<std::string> uncalled;
    for (const std::string& name : declared) {
        // The order of `declared` is kept: with a, b and c declared and only b called, `uncalled`
        // becomes a, c.
        if (std::find(called.begin(), called.end(), name) == called.end()) {
            uncalled.push_back(name);
        }
    }
    if (uncalled.empty()) {
        return;
    }
    const std::vector<std::string> args{context.fileType, rel, util::stringConcat(uncalled)};
    GrammarIssue issue;
    issue.err(mainErrorTemplate, args);
    issue.suggest(repairSugTemplate.at(0), args);
    appendIssue(context, std::move(issue));
}

}  // namespace base::task::grammar::strategy::mapping
