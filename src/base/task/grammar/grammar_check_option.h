#pragma once
// The description of one grammar run: models, rules, an optional file or folder target and file type,
// where issues go (result table in web mode, JSON issue records otherwise) and the result table's
// data-access object. It also deletes the earlier results the run replaces, keeping the user's ignore
// marks for the new rows of the same issues.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/constant/alarm_level.h"
#include "base/constant/model_name.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/util/domain/sql_context.h"
#include "base/util/kestrel_result.h"

namespace base::task::grammar {

class GrammarCheckOption {
  public:
    // southRebuildBranch only chooses the default models and the registry views for rule ids. Rule ids
    // known to neither the grammar nor the extension registry are dropped. Throws for a selected extension
    // rule without "category" or with an unknown one.
    GrammarCheckOption(bool southRebuildBranch, bool webMode,
                       std::optional<std::vector<constant::ModelName>> modelsOpt = std::nullopt,
                       std::optional<std::vector<std::string>> rules = std::nullopt,
                       std::optional<std::string> filePath = std::nullopt,
                       std::optional<std::string> fileType = std::nullopt);

    constant::AlarmLevel filterLevel = constant::AlarmLevel::low;
    std::shared_ptr<dao::check_result::ConsistencyResultDao> resultDao;
    std::vector<constant::ModelName> targetModels;
    std::optional<std::unordered_set<std::string>> targetRules;
    std::optional<std::string> targetFilePath;
    std::optional<std::string> targetFileType;
    bool webMode;
    // A run walks the files of a model side by side; the records and stored rows are the same either way.
    bool filesSideBySide = true;
    // False when another part of the same run keeps its findings in the result table, which holds no
    // earlier ones (a command-line run's new database): the run then deletes nothing.
    bool clearEarlierResults = true;
    // When set, the run calls it after refreshing the parse tables it needs and before it reads any; false
    // ends the run there, as a failure of all its models.
    std::function<bool()> tablesGate;

    bool matchRuleId(const std::string& ruleId) const;
    // filePath as the caller has it (absolute path or item path); model is the wire text.
    bool matchFile(const std::string& filePath, const std::string& fileType, const std::string& model) const;
    // A target ending with the model's file suffix names a file (the path equals it or ends with
    // "/" + it); any other target names such a file of another suffix (a script) or a folder
    // ("/"-bounded segments inside the path). Throws
    // "Invalid model name '...'" for an unknown model.
    static bool matchTargetFilePath(const std::string& filePath, const std::string& model,
                                    const std::string& targetPath);
    // Deletes the rows this run replaces: all rows without a target, else the rows of the checked models
    // on the files the target selects (the same rule as matchTargetFilePath, LIKE wildcards escaped; an
    // empty target selects every file). The unique codes of ignored rows among them are remembered first.
    // Database failures come back in the result.
    util::KestrelResult<std::string> clearResultData() const;
    // The filter of the rows this run replaces (no terms: every row); none for a target without models.
    std::optional<util::domain::SqlContext> resultScope() const;
    // Remembers the unique codes of the ignored rows among the rows this run replaces, read from `stored`
    // (a run that writes its rows elsewhere and replaces the stored ones at its end).
    util::KestrelResult<std::string> rememberIgnored(const dao::check_result::ConsistencyResultDao& stored) const;
    // Whether a row of that unique code was marked ignored before clearResultData deleted it.
    bool wasIgnored(const std::string& uniqueCode) const;
    // Every such code.
    std::vector<std::string> ignoredCodes() const;

  private:
    mutable std::mutex ignoredMtx_;
    mutable std::unordered_set<std::string> ignoredCodes_;
};

}  // namespace base::task::grammar
