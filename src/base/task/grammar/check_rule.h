#pragma once
// A configured grammar rule: the settings every rule reads from its entry in a rule configuration file,
// and the tests that decide whether it runs on a file. Base rules and coded rules derive from it.
//
// Rule objects are built once at start-up, owned by the registries and shared by every run of the
// process, possibly at the same time: nothing here changes after loading, and rules keep no state
// between calls (every operation is const).
#include <string>
#include <vector>

#include "base/constant/alarm_level.h"
#include "base/constant/rule_category.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar {

class GrammarFileContext;

class CheckRule {
  public:
    // Reads, in this order: "name" and "category" (required strings; "Missing key '<key>' in json object",
    // the JSON kind error, or "Invalid category '<text>'"), "description", "alarmLevel" (a string outside
    // the accepted texts throws "Invalid AlarmLevel: <text>"; absent or not a string gives high),
    // "ciEnabled", "disable", "errorInfluence", "requireRepo", "needManifest", "southRebuildBranch".
    // Optional keys of another JSON kind count as absent.
    CheckRule(const std::string& ruleId, const util::json::FastJsonObject& config);
    virtual ~CheckRule() = default;
    CheckRule(const CheckRule&) = delete;
    CheckRule& operator=(const CheckRule&) = delete;

    std::string ruleId;
    std::string name;
    constant::RuleCategory category;
    std::string description;
    std::string errorInfluence;
    constant::AlarmLevel alarmLevel;
    bool ciEnabled = false;
    // Only the web rule list reads it (shown there as "disable").
    bool disabledForWeb = false;
    bool needManifest = false;
    bool southRebuildBranch = false;
    // Repositories the current workspace must hold for the rule to run.
    std::vector<std::string> requireRepo;
    // Exemptions of a coded rule from the whitelist file; set once by rule loading, empty otherwise.
    util::json::FastJsonObject whitelist;

    // True unless the rule belongs to south-rebuild branches only and the flag is false.
    bool matchBranch(bool isSouthRebuild) const;
    // True when the rule must not run on the context's file: a manifest-only rule outside the manifest
    // run, a south-rebuild rule off such a branch, a rule the run did not select, or a required
    // repository missing from the workspace.
    bool skipValidate(const GrammarFileContext& context) const;

    // Sets the issue's rule and hands it to the context, which may drop it by the run's level filter.
    virtual void appendIssue(GrammarFileContext& context, GrammarIssue issue) const;
    // A new issue with the two texts as they stand (no placeholders filled), through the virtual form.
    void appendIssue(GrammarFileContext& context, const std::string& error, const std::string& suggestion) const;
};

}  // namespace base::task::grammar
