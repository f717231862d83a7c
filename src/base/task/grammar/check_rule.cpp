/*
 * Reads a rule's settings from its JSON entry, decides whether the rule runs on a given file, and
 * passes its issues to that file's context. Selection has two stages: matchBranch needs only the
 * branch kind and so can filter rule lists, while skipValidate tests the file's context and the
 * options of the run. Both forms of appendIssue end in the virtual one, so an override there sees
 * the issues of either.
 */
#include "base/task/grammar/check_rule.h"

#include <memory>
#include <utility>

#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"

namespace base::task::grammar {

namespace {

constant::AlarmLevel readAlarmLevel(const util::json::FastJsonObject& config) {
    if (!config.hasKey("alarmLevel", util::json::JsonKind::String)) {
        return constant::AlarmLevel::high;
    }
    return constant::AlarmLevel::fromStr(config.getString("alarmLevel"));
}

}  // namespace

// The members are initialised in declaration order, which keeps the failing keys in their order:
// "name", "category", then "alarmLevel".
CheckRule::CheckRule(const std::string& ruleId, const util::json::FastJsonObject& config)
    : ruleId(ruleId),
      name(config.getString("name")),
      category(constant::RuleCategory::fromStr(config.getString("category"))),
      description(config.getString("description", false)),
      errorInfluence(config.getString("errorInfluence", false)),
      alarmLevel(readAlarmLevel(config)),
      ciEnabled(config.getBool("ciEnabled", false)),
      disabledForWeb(config.getBool("disable", false)),
      needManifest(config.getBool("needManifest", false)),
      southRebuildBranch(config.getBool("southRebuildBranch", false)),
      requireRepo(config.getStringArray("requireRepo", false)) {}

bool CheckRule::matchBranch(bool isSouthRebuild) const {
    return !southRebuildBranch || isSouthRebuild;
}

bool CheckRule::skipValidate(const GrammarFileContext& context) const {
    const GrammarModelContext& modelContext = context.modelContext;
    if (needManifest && !modelContext.isManifest) {
        return true;
    }
    // The same test as matchBranch, repeated here for rules that reach a file without having been
    // filtered by branch.
    if (southRebuildBranch && !context.southRebuildBranch) {
        return true;
    }
    if (!modelContext.option.matchRuleId(ruleId)) {
        return true;
    }
    // Rules without required repositories leave before the repository map is asked for.
    if (requireRepo.empty()) {
        return false;
    }
    // Asked per rule and node: the file keeps one snapshot of the map.
    const auto& repos = context.repoPaths();
    // Every listed repository must be present: with two required and one found, the rule is
    // skipped.
    for (const std::string& repo : requireRepo) {
        if (!repos.contains(repo)) {
            return true;
        }
    }
    return false;
}

void CheckRule::appendIssue(GrammarFileContext& context, GrammarIssue issue) const {
    // Replaces any rule the caller had set, so the issue names the rule that reports it.
    issue.rule = this;
    context.addIssue(std::move(issue));
}

void CheckRule::appendIssue(GrammarFileContext& context, const std::string& error,
                            const std::string& suggestion) const {
    GrammarIssue issue;
    issue.err(error);
    issue.suggest(suggestion);
    appendIssue(context, std::move(issue));
}

}  // namespace base::task::grammar
