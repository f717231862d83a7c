#pragma once
// The run of the user's extension rules over one model: the model's JSON files, its precomputed data
// and the ids of the enabled rules go to tools/plugins/main.py, which runs each rule's plug-in from the
// data directory's plug-in folder; the issues it writes become issues of the run (result-table rows in
// web mode, JSON issue records otherwise), with the same row and record forms and unique codes as the
// grammar issues.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/constant/alarm_level.h"
#include "base/constant/model_name.h"
#include "base/constant/rule_category.h"
#include "base/task/grammar/extend_rule_check.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar {

class GrammarCheckOption;
class GrammarModelContext;

// One issue as the script reported it, converted key by key. A required key ("ruleId", "rule", "model",
// "category", "filepath", "filetype", "alarmLevel") missing or not a string throws the JSON object's
// failure; an unknown model, category or alarm level throws its enumeration's failure. "errorMessage"
// and "repairSuggestion" default to "", "ciEnabled" to false.
struct ExtendRuleCheckResult {
    explicit ExtendRuleCheckResult(const util::json::FastJsonObject& issue);

    std::string ruleId;
    std::string rule;
    constant::ModelName model;
    constant::RuleCategory category;
    std::string filepath;
    std::string filetype;
    constant::AlarmLevel alarmLevel;
    std::string errorMessage;
    std::string repairSuggestion;
    bool ciEnabled;
};

class ExtendRuleRun {
  public:
    // The script's time-out: this much per rule counted for the model ...
    static constexpr std::chrono::seconds TIMEOUT_PER_RULE{6};
    // ... and this when no rule is counted for it.
    static constexpr std::chrono::seconds TIMEOUT_WITHOUT_COUNT{60};

    // definitions: the run's ExtendRuleCheck (ids, errors and per-model counts at the run's start).
    explicit ExtendRuleRun(const ExtendRuleCheck& definitions);

    // Runs the enabled rules over the model's files and stores their issues, adding the stored ones to
    // the context's issuesCount. Nothing is started when no rule is enabled. Returns a warning for the
    // model's status message when the script did not run cleanly (issues it wrote are kept all the same).
    // Throws when a temp file cannot be created or written.
    std::optional<std::string> checkModelFiles(const std::vector<common::repos::RepoFileItem>& fileItems,
                                               GrammarModelContext& modelContext) const;

    // Ids of the definition file, in file order, that the option selects and that are valid; rules of
    // every model, not only the one under check.
    util::json::FastJsonArray getEnabledRuleList(const GrammarCheckOption& option) const;

    // TIMEOUT_PER_RULE times the model's count; TIMEOUT_WITHOUT_COUNT for a count of 0.
    std::chrono::milliseconds getTimeout(constant::ModelName model) const;

  private:
    // Writes the items file: members "0", "1", ... {"filepath": item path, "filetype": type} for the items
    // that have an item path and pass the run's file filter, numbered without gaps.
    static void exportModelFileItems(const std::vector<const common::repos::RepoFileItem*>& items,
                                     const GrammarModelContext& modelContext, const std::filesystem::path& target);
    // Writes the model data file: the entries of dataMap, pretty printed.
    static void exportModelRequireDatas(const util::json::FastJsonObject& dataMap, const std::filesystem::path& target);
    // The folder that holds the repository of the first item; "" without items.
    static std::string getTmpPath(const std::vector<const common::repos::RepoFileItem*>& items);
    // Runs the script; returns the object items of its output and sets warning when it did not run cleanly.
    static std::vector<util::json::FastJsonObject> runExtendRules(const std::string& model, const std::string& rootPath,
                                                                  const std::filesystem::path& itemsFile,
                                                                  const std::filesystem::path& dataFile,
                                                                  const std::string& enabledRules,
                                                                  std::chrono::milliseconds timeout,
                                                                  std::optional<std::string>& warning);
    // Stores one converted issue; occurrence counts the earlier issues of the same rule, file, type and
    // text. False when it was not stored (logged).
    static bool saveIssue(const ExtendRuleCheckResult& issue, std::int64_t occurrence,
                          GrammarModelContext& modelContext);

    const ExtendRuleCheck& definitions_;
};

}  // namespace base::task::grammar
