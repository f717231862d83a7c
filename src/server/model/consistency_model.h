#pragma once
// The check routes' model: starting a check run (grammar check, then the consistency check) over the
// workspace or one file, its status, the stored findings page by page, the rule catalogue and the
// stored rule selection.
#include <httplib.h>

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user_task.h"
#include "base/constant/model_name.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/dao/check_result/consistency_rule_select_dao.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "base/util/kestrel_result.h"
#include "server/model/base_model.h"

namespace server::model {

class CheckRun;

using ResultRows = std::vector<base::util::domain::SqlRow>;

class ConsistencyModel : public BaseModel {
  public:
    static constexpr char RULE_LIST[] = "RULE_LIST";

    explicit ConsistencyModel(const httplib::Request& req);

    // A check of any workspace runs: none starts beside it.
    static bool checkInProgress();

    std::shared_future<void> checkTaskStart();
    // One model, restricted to the files dataPath names; an empty fileType puts no condition on the type.
    std::shared_future<void> checkStartSync(const std::string& modelName, const std::string& dataPath,
                                            const std::string& fileType);

    base::util::json::FastJsonObject checkStatus() const;
    base::util::json::FastJsonObject checkStatusSync(const std::string& modelName, const std::string& dataPath,
                                                     const std::string& fileType) const;
    // The statuses of the current workspace's last run (UN_CHECK before any).
    std::pair<std::string, std::vector<std::string>> fetchCheckStatus() const;
    std::string fetchModelCheckStatus(const std::string& modelName) const;
    static std::string translateTaskStatus(base::common::users::UserTaskStatus status);

    base::util::KestrelResult<base::util::json::FastJsonObject> checkResult() const;
    base::util::KestrelResult<base::util::json::FastJsonObject> checkResultSync() const;
    static base::util::KestrelResult<base::util::json::FastJsonObject> getCheckResult(
        const ResultRows& rows, std::int64_t count, const base::util::json::FastJsonObject& catalogue);
    static void formatOrderBy(const std::vector<std::pair<std::string, std::string>>& pairs,
                              std::vector<base::util::json::FastJsonObject>& out);

    static std::vector<std::string> searchInRuleList(const base::util::json::FastJsonObject& catalogue,
                                                     const std::string& query,
                                                     const std::vector<std::string>& modelNames,
                                                     const std::vector<std::string>& alarms);
    base::util::json::FastJsonObject getRuleList() const;
    // Makes the stored selection exactly the list, in one transaction; a failed write throws (500 with
    // the database's text).
    void setRuleSelect(const std::vector<base::util::json::JsonValue>& list,
                       const std::string& selectType = RULE_LIST) const;
    base::util::KestrelResult<std::string> selectRule(const std::vector<std::string>& ids,
                                                      const std::string& selectType) const;
    base::util::KestrelResult<std::string> unSelectRule(const std::vector<std::string>& ids,
                                                        const std::string& selectType) const;
    std::vector<std::string> getSelectRuleIdList() const;

    // Drops the stored findings of files that are gone (deleted through a file route): the answer of the
    // result store's delete by paths.
    static base::util::KestrelResult<std::string> deleteResultsOfFiles(const httplib::Request& req,
                                                                       const std::vector<std::string>& filePaths);

    // The path under which the findings of the file (or folder) dataPath names are stored: a path that
    // begins with the repository of a single-repository model is the same file as the path inside it, that
    // repository's folder alone ("vpd", "vpd/") is "", every file of the model, and a CSR path is translated
    // as translateDataPath says. Unchanged for a name that is no model.
    std::string storedDataPath(const std::string& modelName, const std::string& dataPath) const;

  private:
    // The stored findings of the model's files that the (stored) path names, of the type when one is given;
    // shownOnly: only those the file panel lists (not ignored, of a rule that applies to the workspace).
    std::int64_t countStored(const std::string& modelName, const std::string& path, const std::string& fileType,
                             bool shownOnly) const;
    // For a model, requestedPath is the checkStartSync dataPath, looked up under the lock that binds the run.
    std::shared_future<void> startRun(const std::optional<base::constant::ModelName>& model,
                                      const std::string& requestedPath, const std::string& fileType);
    // The stored path of the files a one-model run checks; refuses (400) a path that names no file of the model
    // in the workspace nor any stored finding, and a type that none of the files it names has.
    std::string runTargetPath(base::constant::ModelName model, const std::string& dataPath, const std::string& fileType,
                              bool southRebuild) const;
    std::string storedPathOf(const std::string& modelName, const std::string& dataPath, bool southRebuild) const;
    // The current workspace's last check run, null when none.
    std::shared_ptr<CheckRun> lastRun() const;

    base::dao::check_result::ConsistencyRuleSelectDao ruleSelectDao;
    base::dao::check_result::ConsistencyResultDao resultDao;
    bool southRebuildBranch;
};

base::util::json::FastJsonObject getRulesJson(bool southRebuildBranch);
base::util::json::FastJsonObject translateExtendRules(const base::util::json::FastJsonObject& rule);
std::vector<std::string> getMismatchedRuleIds(bool southRebuildBranch);
// (consistency rules to run, grammar and extension rule ids to run) among the selected ones; with a model,
// those of the model, and the base rules, which check the files of every model.
std::pair<base::util::json::FastJsonObject, std::vector<std::string>> filterRules(
    bool southRebuildBranch, const std::set<std::string>& selected,
    const std::optional<base::constant::ModelName>& model = std::nullopt);
// A CSR path "vpd/<p>" of a south-rebuild workspace names "vpd/vendor/<p>" where the file really lies there:
// <p> is no file of the "vpd" folder vpdFolder and "vendor/<p>" is one. Every other path is unchanged.
std::string translateDataPath(const std::string& modelName, const std::string& dataPath, bool southRebuildBranch,
                              const std::string& vpdFolder);
// "yyyyMMddHHmmss" (also the older "YYYY-MM-DD HH:MM:SS[.SSS]") as "yyyy-MM-dd HH:mm:ss"; throws for any
// other text.
std::string formatCreateTime(const std::string& stored);

}  // namespace server::model
