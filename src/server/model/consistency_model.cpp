#include "server/model/consistency_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/session_controller.h"
#include "base/constant/alarm_level.h"
#include "base/constant/messages_ch.h"
#include "base/constant/rule_category.h"
#include "base/dao/base_dao.h"
#include "base/dao/check_result/staged_results.h"
#include "base/sqlite/sql_exec.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/run_temp_folder.h"
#include "base/task/parser/parse_refresh.h"
#include "base/util/domain/run_inputs.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "server/model/workspace_model.h"
#include "server/model/workspace_runs.h"

namespace server::model {

using base::common::http::BadRequestException;
using base::common::users::SessionController;
using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;
using base::task::grammar::CheckRuleCollection;
using base::util::KestrelResult;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::domain::SqlUtil;
using base::util::json::FastJsonObject;

namespace {

// Concurrent selections must not interleave their read and writes.
std::mutex& selectMutex() {
    static std::mutex mtx;
    return mtx;
}

// (pageSize, offset) from the body; page 0 and 1 are the first page, a negative page is every row.
std::pair<std::int64_t, std::int64_t> paging(const FastJsonObject& body) {
    const std::int64_t pageSize = body.getInt("pageSize");
    const std::int64_t currentPage = body.getInt("currentPage");
    const std::int64_t index = currentPage > 0 ? currentPage - 1 : currentPage;
    std::int64_t offset = 0;
    if (__builtin_mul_overflow(index, pageSize, &offset)) {
        throw BadRequestException("Invalid 'currentPage' in request body: the page's offset is out of range");
    }
    return {pageSize, offset};
}

std::string col(const SqlRow& row, std::string_view key) {
    const auto it = row.find(key);
    return it == row.end() ? std::string() : it->second;
}

// A repository-relative path without empty, "." or ".." segments: it stays inside the folder it is joined to.
bool isPlainRelative(const std::string& relPath) {
    if (relPath.empty() || relPath.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relPath.find('/', start);
        const std::string_view segment = std::string_view(relPath).substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// The file itself, not a link's target, is a regular file.
bool isFileBelow(const std::string& folder, const std::string& relPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::symlink_status(std::filesystem::path(folder) / relPath, ec));
}

bool existsBelow(const std::string& folder, const std::string& relPath) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(folder) / relPath, ec));
}

// The file types a finding of a file of `type` carries: that type, or none (the consistency rules of the
// trees, MDS and factory files give their findings no type).
std::vector<std::string> typeCondition(const std::string& type) {
    return {type, ""};
}

}  // namespace

std::string formatCreateTime(const std::string& stored) {
    if (stored.size() == 14 && base::util::isDigits(stored)) {
        return stored.substr(0, 4) + "-" + stored.substr(4, 2) + "-" + stored.substr(6, 2) + " " + stored.substr(8, 2) +
               ":" + stored.substr(10, 2) + ":" + stored.substr(12, 2);
    }
    // The form older databases hold: "YYYY-MM-DD HH:MM:SS" with optional fraction.
    if (stored.size() >= 19) {
        const std::string head = stored.substr(0, 19);
        bool ok = true;
        for (std::size_t i = 0; i < head.size(); ++i) {
            const char expect = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
            ok = ok && (expect == '0' ? std::isdigit(static_cast<unsigned char>(head[i])) != 0 : head[i] == expect);
        }
        const std::string rest = stored.substr(19);
        ok = ok && (rest.empty() || (rest[0] == '.' && rest.size() > 1 && base::util::isDigits(rest.substr(1))));
        if (ok) {
            return head;
        }
    }
    throw std::runtime_error("Invalid CreateTime '" + stored + "'");
}

// ---- Catalogue ------------------------------------------------------------------------------------------

FastJsonObject translateExtendRules(const FastJsonObject& rule) {
    const std::string level = rule.getString("alarmLevel", false);
    const std::string category = rule.getString("category", false);
    FastJsonObject entry;
    entry.put("alarmCn", level);
    entry.put("desc", rule.getString("description", false));
    entry.put("modelCn", category);
    entry.put("name", rule.getString("name", false));
    entry.put("errorInfluence", rule.getString("errorInfluence", false));
    const auto alarm = base::constant::AlarmLevel::tryParse(level);
    entry.put("alarmEn", alarm ? alarm->toString() : level);
    const auto parsed = base::constant::RuleCategory::tryParse(category);
    entry.put("modelEn", parsed ? parsed->toString() : category);
    entry.put("selected", false);
    entry.put("southRebuildBranch", rule.getBool("southRebuildBranch", false));
    const std::string errorInfo = rule.getString("errorInfo", false);
    entry.put("errorInfo", errorInfo);
    entry.put("disable", !errorInfo.empty());
    return entry;
}

FastJsonObject getRulesJson(bool southRebuildBranch) {
    FastJsonObject catalogue;
    for (const auto& [id, rule] : CheckRuleCollection::getConsistencyRules(southRebuildBranch)) {
        FastJsonObject entry;
        for (const char* key : {"alarmCn", "alarmEn", "desc", "modelCn", "modelEn", "name", "errorInfluence"}) {
            entry.put(key, rule.getString(key));
        }
        entry.put("selected", false);
        entry.put("disable", rule.getBool("disable", false));
        entry.put("southRebuildBranch", rule.getBool("southRebuildBranch", false));
        entry.put("errorInfo", "");
        catalogue.put(id, entry);
    }
    for (const auto& [id, rule] : CheckRuleCollection::getExtendRules(southRebuildBranch)) {
        catalogue.put(id, translateExtendRules(rule));
    }
    for (const auto& [id, rule] : CheckRuleCollection::getGrammarRules(southRebuildBranch)) {
        FastJsonObject entry;
        entry.put("alarmCn", rule->alarmLevel.toStringCh());
        entry.put("alarmEn", rule->alarmLevel.toString());
        entry.put("desc", rule->description);
        entry.put("modelCn", rule->category.toStringCh());
        entry.put("modelEn", rule->category.toString());
        entry.put("name", rule->name);
        entry.put("errorInfluence", rule->errorInfluence);
        entry.put("selected", false);
        entry.put("disable", rule->disabledForWeb);
        entry.put("southRebuildBranch", rule->southRebuildBranch);
        entry.put("errorInfo", "");
        catalogue.put(id, entry);
    }
    return catalogue;
}

std::vector<std::string> getMismatchedRuleIds(bool southRebuildBranch) {
    std::vector<std::string> ids;
    for (const auto& [id, rule] : CheckRuleCollection::baseRules()) {
        if (!rule->matchBranch(southRebuildBranch)) {
            ids.push_back(id);
        }
    }
    for (const auto& [id, rule] : CheckRuleCollection::complexRules()) {
        if (!rule->matchBranch(southRebuildBranch)) {
            ids.push_back(id);
        }
    }
    for (const auto& [id, rule] : CheckRuleCollection::extendRules()) {
        if ((rule.getBool("southRebuildBranch", false) && !southRebuildBranch) ||
            !rule.getString("errorInfo", false).empty()) {
            ids.push_back(id);
        }
    }
    for (const auto& [id, rule] : CheckRuleCollection::consistencyRules()) {
        if (rule.getBool("southRebuildBranch", false) && !southRebuildBranch) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::pair<FastJsonObject, std::vector<std::string>> filterRules(bool southRebuildBranch,
                                                                const std::set<std::string>& selected,
                                                                const std::optional<ModelName>& model) {
    FastJsonObject consistency;
    std::vector<std::string> grammarIds;
    for (const auto& [id, rule] : CheckRuleCollection::getConsistencyRules(southRebuildBranch)) {
        if (model && rule.getString("modelEn") != model->toString()) {
            continue;
        }
        if (selected.count(id) > 0) {
            consistency.put(id, rule);
        }
    }
    // The base rules check every model's files against its schema, whatever category they are filed
    // under: a one-model run drops them no more than a whole run does.
    const auto baseRules = CheckRuleCollection::baseRules();
    for (const auto& [id, rule] : CheckRuleCollection::getGrammarRules(southRebuildBranch)) {
        if (model && !baseRules.contains(id) && !rule->category.matchModel(*model)) {
            continue;
        }
        if (selected.count(id) > 0) {
            grammarIds.push_back(id);
        }
    }
    for (const auto& [id, rule] : CheckRuleCollection::getExtendRules(southRebuildBranch)) {
        if (model) {
            const auto category = base::constant::RuleCategory::tryParse(rule.getString("category", false));
            if (!category) {
                DEBUG_LOG_INFO(id + " lack of category or category is not standard.");
                continue;
            }
            if (!category->matchModel(*model)) {
                continue;
            }
        }
        if (selected.count(id) > 0) {
            grammarIds.push_back(id);
        }
    }
    return {consistency, grammarIds};
}

std::string translateDataPath(const std::string& modelName, const std::string& dataPath, bool southRebuildBranch,
                              const std::string& vpdFolder) {
    if (!southRebuildBranch || modelName != "csr" || !dataPath.starts_with("vpd/") ||
        dataPath.starts_with("vpd/vendor/") || vpdFolder.empty()) {
        return dataPath;
    }
    const std::string inside = dataPath.substr(4);
    if (!isPlainRelative(inside) || isFileBelow(vpdFolder, inside) || !isFileBelow(vpdFolder, "vendor/" + inside)) {
        return dataPath;
    }
    return "vpd/vendor/" + inside;
}

// ---- Model ----------------------------------------------------------------------------------------------

ConsistencyModel::ConsistencyModel(const httplib::Request& req)
    : BaseModel(req),
      ruleSelectDao(req),
      resultDao(req),
      southRebuildBranch(SessionController::defaultUser().southRebuildBranch()) {}

bool ConsistencyModel::checkInProgress() {
    if (WorkspaceRuns::instance().checkRunning()) {
        return true;
    }
    const TaskStatus status = ConsistencyTask::status();
    return status == TaskStatus::CHECK_INIT || status == TaskStatus::CHECKING;
}

std::string ConsistencyModel::translateTaskStatus(UserTaskStatus status) {
    switch (status.value()) {
        case UserTaskStatus::idle:
            return "UN_CHECK";
        case UserTaskStatus::running:
            return "CHECKING";
        case UserTaskStatus::success:
            return "DONE";
        case UserTaskStatus::error:
            return "ERROR";
    }
    return "UN_CHECK";
}

std::shared_future<void> ConsistencyModel::checkTaskStart() {
    std::shared_future<void> future = startRun(std::nullopt, "", "");
    OPERATION_LOG_INFO("check starting.");
    return future;
}

std::shared_future<void> ConsistencyModel::checkStartSync(const std::string& modelName, const std::string& dataPath,
                                                          const std::string& fileType) {
    // Before the file look-up; startRun asks again, under the lock that binds a run.
    if (checkInProgress()) {
        throw BadRequestException(std::string(base::constant::MessagesCh::MODEL_CHECK_TASK_CONFLICT));
    }
    return startRun(ModelName::fromStr(modelName), dataPath, fileType);
}

std::string ConsistencyModel::runTargetPath(ModelName model, const std::string& dataPath, const std::string& fileType,
                                            bool southRebuild) const {
    const std::string modelName = model.toString();
    const std::string path = storedPathOf(modelName, dataPath, southRebuild);
    bool named = false;
    bool typed = false;
    for (const base::common::repos::RepoFileItem& item :
         base::task::grammar::GrammarCheck::fileItemsOf(SessionController::defaultUser(), model)) {
        if (base::task::grammar::GrammarCheckOption::matchTargetFilePath(item.filePath.string(), modelName, path)) {
            named = true;
            typed = typed || item.json.getString("type", false) == fileType;
            if (fileType.empty() || typed) {
                break;
            }
        }
    }
    // A path of no file would check nothing and answer clean. One that only findings name is a file that is
    // gone: its check drops them.
    if (!named && countStored(modelName, path, "", false) == 0) {
        throw BadRequestException(std::string(base::constant::MessagesCh::FILE_NOT_EXISTS), {dataPath});
    }
    // The run's type filter would check none of the files while their findings are deleted.
    if (!fileType.empty() && named && !typed) {
        throw BadRequestException(std::string(base::constant::MessagesCh::MODEL_CHECK_FILE_TYPE_MISMATCH),
                                  {fileType, dataPath});
    }
    return path;
}

std::string ConsistencyModel::storedDataPath(const std::string& modelName, const std::string& dataPath) const {
    return storedPathOf(modelName, dataPath, southRebuildBranch);
}

std::string ConsistencyModel::storedPathOf(const std::string& modelName, const std::string& dataPath,
                                           bool southRebuild) const {
    const std::optional<ModelName> model = ModelName::tryParse(modelName);
    if (!model) {
        return dataPath;
    }
    base::common::users::User& user = SessionController::defaultUser();
    std::string path = dataPath;
    const base::common::repo_manager::RepoManager& manager = base::common::repo_manager::RepoManagerPool::get(*model);
    // A folder may be given with a trailing "/".
    const std::string plain = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
    const std::size_t slash = plain.find('/');
    if (!manager.multiRepo && isPlainRelative(plain)) {
        // The ids of a single-repository model leave the repository out, the grammar findings of a
        // workspace run name it: both forms name one file (unless the repository holds the named path).
        // The repository's folder alone names every file of the model, all of which it holds.
        const std::string first = plain.substr(0, slash);
        for (const base::common::repos::RepoInstance& repo : manager.getRepoInstances(user, false)) {
            if (repo.name == first && !existsBelow(repo.path, plain)) {
                path = slash == std::string::npos ? std::string() : path.substr(slash + 1);
                break;
            }
        }
    }
    return translateDataPath(modelName, path, southRebuild, user.getWorkRepoPath("vpd"));
}

namespace {

// The database lock waits of the process since `before`, for the debug log: what readers beside a run cost it.
void logLockWaits(const base::sqlite::BusyWaitCounts& before) {
    const base::sqlite::BusyWaitCounts now = base::sqlite::sqlBusyWaitCounts();
    DEBUG_LOG_DEBUG("check run lock waits: " + std::to_string(now.calls - before.calls) + " calls, " +
                    std::to_string(now.woken - before.woken) + " woken, " +
                    std::to_string(now.timedOut - before.timedOut) + " timed out, " +
                    std::to_string(now.givenUp - before.givenUp) + " given up, " +
                    std::to_string((now.waitedUs - before.waitedUs) / 1000) + " ms waited");
}

// The files and folders below the run's roots that the run could not read, as its status names them; in a run
// of one file, that file (`model` and `targetPath` as the run has them) alone.
std::vector<std::string> unreadInputs(const base::util::domain::RunInputs& inputs, const std::string& model,
                                      const std::string& targetPath) {
    std::vector<std::string> named;
    for (const base::util::domain::UnreadInputs::Entry& entry : base::util::domain::UnreadInputs::entries()) {
        if (entry.kind != base::util::domain::UnreadInputs::Kind::Unreadable || !inputs.covers(entry.path)) {
            continue;
        }
        if (!model.empty() &&
            !base::task::grammar::GrammarCheckOption::matchTargetFilePath(entry.path, model, targetPath)) {
            continue;
        }
        named.push_back(base::util::domain::UnreadInputs::describe(entry, entry.path));
    }
    return named;
}

// The files that changed while the run read them (those its consistency tasks named too), as its reasons.
std::vector<std::string> changedWhileRunning(const base::util::domain::RunInputs& inputs) {
    std::vector<std::string> reasons;
    for (const std::string& file : inputs.changedNow()) {
        reasons.push_back(base::util::domain::CHANGED_WHILE_RUNNING + file);
    }
    return reasons;
}

// Waits until the consistency tasks of the run have ended (the overall status is final).
void waitConsistencyEnd() {
    TaskStatus seen = ConsistencyTask::status();
    while (seen != TaskStatus::DONE && seen != TaskStatus::ERROR) {
        seen = ConsistencyTask::waitStatusChange(seen, std::chrono::seconds(1));
    }
}

}  // namespace

std::shared_future<void> ConsistencyModel::startRun(const std::optional<ModelName>& model,
                                                    const std::string& requestedPath, const std::string& fileType) {
    // The run is bound to the workspace that is current now: a switch, branch change or deletion waits
    // for this, and then finds the workspace busy.
    const std::lock_guard<std::mutex> workspace(WorkspaceModel::workspacesMutex());
    WorkspaceRuns& runs = WorkspaceRuns::instance();
    if (checkInProgress()) {
        throw BadRequestException(std::string(base::constant::MessagesCh::MODEL_CHECK_TASK_CONFLICT));
    }
    base::common::users::User& user = SessionController::defaultUser();
    const bool southRebuild = user.southRebuildBranch();
    // Looked up in the workspace the run checks: a switch cannot come between.
    const std::string dataPath = model ? runTargetPath(*model, requestedPath, fileType, southRebuild) : std::string();
    const std::vector<std::string> ids = getSelectRuleIdList();
    const auto [rules, grammarIds] = filterRules(southRebuild, std::set<std::string>(ids.begin(), ids.end()), model);
    std::optional<std::vector<ModelName>> models;
    std::optional<std::string> path;
    std::optional<std::string> type;
    if (model) {
        models = std::vector<ModelName>{*model};
        path = dataPath;
        // The type is optional: without one, every file the path names is checked.
        if (!fileType.empty()) {
            type = fileType;
        }
    }
    // A whole run's grammar part checks every model that a selected rule covers, as its consistency part and
    // a run of one file do: the branch kind chose the rules already, and a file is checked alike either way.
    auto option = std::make_shared<base::task::grammar::GrammarCheckOption>(
        southRebuild, true, model ? models : std::optional(ModelName::all(true)), grammarIds, path, type);
    auto grammar = std::make_shared<base::task::grammar::GrammarCheck>();
    // The grammar run visits no model none of whose grammar rules runs (DDS, factory): then the findings the
    // run replaces are those of the model's files, which this option names.
    std::shared_ptr<base::task::grammar::GrammarCheckOption> clearing;
    if (model && option->targetModels.empty()) {
        clearing = std::make_shared<base::task::grammar::GrammarCheckOption>(southRebuild, true, models, std::nullopt,
                                                                             path, type);
    }
    // The run's findings are staged beside the workspace database and put in place of those they replace
    // when it ends: readers meanwhile see the last complete run, and a run cut short leaves it standing.
    std::shared_ptr<base::dao::check_result::StagedResults> staged;
    try {
        staged = std::make_shared<base::dao::check_result::StagedResults>(user.currentWorkspaceDbPath());
    } catch (const std::runtime_error& e) {
        throw base::common::http::InternalErrorException(e.what());
    }
    const auto stored = std::make_shared<base::dao::check_result::ConsistencyResultDao>(staged->workspaceDb());
    option->resultDao = std::make_shared<base::dao::check_result::ConsistencyResultDao>(staged->file());
    option->clearEarlierResults = false;
    // The engines' states from here on are this run's: the run they served keeps its own.
    runs.handOverEngines();
    ConsistencyTask::setFindingsFile(staged->file());
    // The staged findings are read only once the run has ended: the rules of a task may check side by side.
    ConsistencyTask::setRulesSideBySide(true);
    // The ignore marks of the findings this run replaces carry over to the new rows of the same issues.
    ConsistencyTask::Registration registration =
        ConsistencyTask::registerRules(rules, model ? dataPath : std::string(), [option, clearing]() {
            std::vector<std::string> codes = option->ignoredCodes();
            if (clearing) {
                const std::vector<std::string> more = clearing->ignoredCodes();
                codes.insert(codes.end(), more.begin(), more.end());
            }
            return codes;
        });
    const bool registered = static_cast<bool>(registration);
    // Every model the run checks: those it was started for, and those of its consistency part (a standard
    // workspace's grammar part leaves the DDS files to it). Until the run ends each one is being checked,
    // also before the grammar part has reached it.
    std::set<ModelName::Value> started;
    for (ModelName m : models ? *models : ModelName::all(southRebuild)) {
        started.insert(m.value());
    }
    for (const std::string& name : registration.models) {
        started.insert(ModelName::fromStr(name).value());
    }
    std::set<ModelName::Value> grammarModels;
    for (ModelName m : option->targetModels) {
        grammarModels.insert(m.value());
    }
    // A whole run's grammar part may check a model the branch's list leaves out (the device tree of a
    // standard workspace): its files are being checked too.
    started.insert(grammarModels.begin(), grammarModels.end());
    auto run = std::make_shared<CheckRun>(std::move(started), std::move(grammarModels), std::move(registration.models));
    // A file saved while the run reads it would leave findings of two versions: the run notes what it reads
    // and its status names what changed meanwhile. Watched once the tasks wait for this run's start.
    std::vector<std::string> roots{user.currentWorkspacePath()};
    for (const auto& [repoName, repoPath] : user.repoPaths()) {
        roots.push_back(repoPath);
    }
    auto inputs = std::make_shared<base::util::domain::RunInputs>(
        std::move(roots), std::vector<std::string>{base::util::files::KestrelPath::varDir().string()});
    ConsistencyTask::watchInputs(registered ? inputs : nullptr);
    // The run's helper-script files, in a folder of its own: what a killed run left is removed here.
    auto scriptFiles = std::make_shared<base::task::grammar::RunTempFolder>(base::util::files::KestrelPath::tempDir());
    run->task.setStatus(UserTaskStatus::running);
    runs.beginCheck(currentWorkspaceKey(user), run);
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = done->get_future().share();
    const bool wholeWorkspace = !model;
    // A run of one file names that file when it could not read it; a whole run, every file it could not read.
    const std::string unreadModel = model ? model->toString() : std::string();
    const std::string unreadPath = model ? dataPath : std::string();
    auto check = [option, clearing, grammar, registered, wholeWorkspace, unreadModel, unreadPath, done, staged, stored,
                  inputs, scriptFiles, run]() mutable {
        const base::util::domain::RunInputs::Bind bindInputs(inputs);
        const base::sqlite::BusyWaitCounts waitsBefore = base::sqlite::sqlBusyWaitCounts();
        // A run that did not read every file it checks, or read one in two versions, fails as any failed run
        // does: the previous complete findings stay.
        const auto incomplete = [&run](std::vector<std::string> reasons) -> std::pair<bool, std::string> {
            std::string joined = base::util::stringConcat(reasons, "; ");
            run->setReasons(std::move(reasons));
            return {false, joined};
        };
        run->task.run([&]() -> std::pair<bool, std::string> {
            // The consistency tasks do not parse again what the grammar part's refresh parsed from files that
            // are still as it read them.
            std::optional<base::task::parser::ParseMemo::RunScope> parsed;
            try {
                parsed.emplace();
            } catch (const std::logic_error& e) {
                DEBUG_LOG_ERROR(e.what());
            }
            // The scratch file and the engine's findings file are given up before the run's final status,
            // which lets the next run start with its own.
            struct ReleaseOnExit {
                std::shared_ptr<base::dao::check_result::StagedResults>& staged;
                std::shared_ptr<base::task::grammar::RunTempFolder>& scriptFiles;
                ~ReleaseOnExit() {
                    ConsistencyTask::setFindingsFile("");
                    staged.reset();
                    scriptFiles.reset();
                }
            } release{staged, scriptFiles};
            // What the run could not read, on any of its threads: a model file that is no regular file would
            // otherwise vanish from the findings without a word (a run of that one file would drop them).
            const base::util::domain::UnreadInputs::RunScope unread;
            bool started = false;
            try {
                const base::task::grammar::GrammarCheckOption& scope = clearing ? *clearing : *option;
                if (const auto remembered = scope.rememberIgnored(*stored); !remembered.errorCode) {
                    DEBUG_LOG_ERROR("Failed to read the ignore marks: " + remembered.msg);
                }
                if (registered && wholeWorkspace) {
                    // The grammar part checks beside the consistency tasks, as on the command line: it refreshes
                    // the tables it needs (a model's refreshes take turns, and one finding them current does not
                    // run) and reads them once the tasks have ended their refreshes. Not in a run of one file,
                    // whose tasks refresh the tables with that file's rows alone: the grammar part reads the
                    // whole model's first.
                    option->tablesGate = [] {
                        while (!ConsistencyTask::waitRefreshed(std::chrono::seconds(1))) {
                            const TaskStatus seen = ConsistencyTask::status();
                            if (seen == TaskStatus::DONE || seen == TaskStatus::ERROR) {
                                break;
                            }
                        }
                        return true;
                    };
                    ConsistencyTask::start();
                    started = true;
                }
                try {
                    grammar->run(*option);
                } catch (const std::exception&) {
                    option->tablesGate = nullptr;
                    // The tasks write to the staged file until they end.
                    if (started) {
                        waitConsistencyEnd();
                    }
                    throw;
                }
                option->tablesGate = nullptr;
                if (registered && !started) {
                    ConsistencyTask::start();
                    started = true;
                }
                if (started) {
                    waitConsistencyEnd();
                }
                std::vector<std::string> reasons = unreadInputs(*inputs, unreadModel, unreadPath);
                if (!reasons.empty()) {
                    // Failed already: what changed meanwhile is named beside what it could not read.
                    const std::vector<std::string> changed = changedWhileRunning(*inputs);
                    reasons.insert(reasons.end(), changed.begin(), changed.end());
                    logLockWaits(waitsBefore);
                    return incomplete(std::move(reasons));
                }
                DEBUG_LOG_INFO("check run ended, findings to put in place");
                // A save up to the moment the findings are in place leaves them of its old version: asked last
                // in the transaction that puts them there.
                const bool placed = staged->publish(scope.resultScope(), [&inputs, &reasons] {
                    reasons = changedWhileRunning(*inputs);
                    return reasons.empty();
                });
                logLockWaits(waitsBefore);
                if (!placed) {
                    return incomplete(std::move(reasons));
                }
                DEBUG_LOG_INFO("check run findings in place");
            } catch (const std::exception& e) {
                // The registered tasks would wait for a start that never comes.
                if (registered && !started) {
                    ConsistencyTask::abortRegistered(e.what());
                }
                throw;
            }
            return {true, ""};
        });
        done->set_value();
    };
    base::util::threads::spawnTask([check = std::move(check)]() mutable {
        {
            // Its captures go with it: what the run read and made is freed before the memory is given back.
            auto ran = std::move(check);
            ran();
        }
        // A run leaves the trees and rows of a workspace's files free in the arenas of the threads that made
        // them, which would keep them: a server that checks now and then would stay at its checks' height.
        base::common::http::giveFreedMemoryBack();
        DEBUG_LOG_DEBUG("Gave the memory of a check run back to the system");
    });
    return future;
}

namespace {

// Why the run failed: its reasons, or the failure its task ended with.
std::vector<std::string> failureOf(const CheckRun& run) {
    std::vector<std::string> reasons = run.reasons();
    if (reasons.empty()) {
        reasons.push_back(run.task.result());
    }
    return reasons;
}

// The run ended in error and checked the model: none of its findings went in place.
bool failedFor(const CheckRun& run, const std::string& modelName) {
    return run.task.status() == UserTaskStatus::error && run.checks(modelName);
}

// Appends the texts that `msgs` does not hold yet.
void addNew(std::vector<std::string>& msgs, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (std::find(msgs.begin(), msgs.end(), text) == msgs.end()) {
            msgs.push_back(text);
        }
    }
}

}  // namespace

std::shared_ptr<CheckRun> ConsistencyModel::lastRun() const {
    return WorkspaceRuns::instance().lastCheck(currentWorkspaceKey(SessionController::getUser(request)));
}

std::pair<std::string, std::vector<std::string>> ConsistencyModel::fetchCheckStatus() const {
    const std::shared_ptr<CheckRun> run = lastRun();
    if (!run) {
        if (base::dao::check_result::StagedResults::lastRunUnfinished(
                SessionController::getUser(request).currentWorkspaceDbPath())) {
            // A run of an earlier process was cut short: the findings are those of the last run that finished.
            return {"ERROR", {std::string(base::constant::MessagesCh::MODEL_CHECK_RUN_UNFINISHED)}};
        }
        return {translateTaskStatus(UserTaskStatus::idle), {}};
    }
    const CheckEngines engines = run->engines();
    std::vector<std::string> msgs(engines.msgs.begin(), engines.msgs.end());
    const UserTaskStatus status = run->task.status();
    if (status == UserTaskStatus::success) {
        return {engines.status == TaskStatus::UN_CHECK ? std::string("DONE") : engines.status.toString(), msgs};
    }
    if (status == UserTaskStatus::error) {
        addNew(msgs, failureOf(*run));
        DEBUG_LOG_INFO("checkStatus is ERROR. msg: " + base::util::joinList(msgs));
        return {"ERROR", msgs};
    }
    return {translateTaskStatus(status), msgs};
}

std::string ConsistencyModel::fetchModelCheckStatus(const std::string& modelName) const {
    const ModelName model = ModelName::fromStr(modelName);
    const std::shared_ptr<CheckRun> run = lastRun();
    if (!run) {
        return translateTaskStatus(UserTaskStatus::idle);
    }
    const CheckEngines engines = run->engines();
    const UserTaskStatus task = run->task.status();
    const bool inRun = run->checks(modelName);
    UserTaskStatus grammar = engines.grammarOf(modelName);
    // The grammar part visits no model none of whose grammar rules runs (DDS, factory): theirs is the run's own.
    if (grammar == UserTaskStatus::idle && inRun && !run->grammarModels.contains(model.value())) {
        grammar = task;
    }
    const TaskStatus consistency = engines.consistencyOf(modelName);
    // A model of the run is done once the run's findings are in place, and checked from the start's answer
    // on: the grammar part may not have reached it yet.
    if (task == UserTaskStatus::running && (grammar != UserTaskStatus::idle || inRun)) {
        return "CHECKING";
    }
    // A run that failed put none of its findings in place: a model of it is not done, whatever its parts say.
    if (failedFor(*run, modelName)) {
        return "ERROR";
    }
    if (grammar == UserTaskStatus::idle || grammar == UserTaskStatus::running || consistency == TaskStatus::UN_CHECK) {
        return translateTaskStatus(grammar);
    }
    return consistency.toString();
}

FastJsonObject ConsistencyModel::checkStatus() const {
    SqlContext context;
    const std::vector<std::string> excluded = getMismatchedRuleIds(southRebuildBranch);
    if (!excluded.empty()) {
        SqlUtil::formatWhere(context, "AND", {}, {{"RuleId", excluded}}, {}, true);
    }
    const std::int64_t count = resultDao.getCountNum(context);
    const auto [text, msgs] = fetchCheckStatus();
    FastJsonObject answer;
    answer.put("count", count);
    answer.put("status", text);
    answer.put("msg", msgs);
    return answer;
}

std::int64_t ConsistencyModel::countStored(const std::string& modelName, const std::string& path,
                                           const std::string& fileType, bool shownOnly) const {
    SqlContext context;
    base::util::domain::WhereData equal{{"ModelName", modelName}};
    if (shownOnly) {
        equal.put("DataIgnore", "0");
    }
    base::util::domain::WhereInData in;
    if (!fileType.empty()) {
        in.put("FileType", typeCondition(fileType));
    }
    base::util::domain::WhereLikeData like;
    if (!path.empty()) {
        like.put("FilePath", {base::util::domain::WhereLikeEnum::any, path});
    }
    SqlUtil::formatWhere(context, "AND", equal, in, like);
    const std::vector<std::string> excluded =
        shownOnly ? getMismatchedRuleIds(southRebuildBranch) : std::vector<std::string>{};
    if (!excluded.empty()) {
        SqlUtil::formatWhere(context, "AND", {}, {{"RuleId", excluded}}, {}, true);
    }
    // Only the paths are read, and counted as read: a status polled while a run writes holds the file briefly.
    context.select = {"FilePath"};
    std::int64_t matched = 0;
    const KestrelResult<SqlRow> read = resultDao.forEachRow(context, [&](SqlRow&& row) {
        if (path.empty() ||
            base::task::grammar::GrammarCheckOption::matchTargetFilePath(col(row, "FilePath"), modelName, path)) {
            ++matched;
        }
    });
    return read.errorCode ? matched : 0;
}

FastJsonObject ConsistencyModel::checkStatusSync(const std::string& modelName, const std::string& dataPath,
                                                 const std::string& fileType) const {
    const std::int64_t count = countStored(modelName, storedDataPath(modelName, dataPath), fileType, true);
    FastJsonObject answer;
    answer.put("count", count);
    answer.put("status", fetchModelCheckStatus(modelName));
    std::vector<std::string> msgs;
    if (const std::shared_ptr<CheckRun> run = lastRun()) {
        if (std::string modelMsg = run->engines().consistencyMsgOf(modelName); !modelMsg.empty()) {
            msgs.push_back(std::move(modelMsg));
        }
        if (failedFor(*run, modelName)) {
            addNew(msgs, failureOf(*run));
        }
    }
    answer.put("msg", msgs);
    return answer;
}

// ---- Results --------------------------------------------------------------------------------------------

void ConsistencyModel::formatOrderBy(const std::vector<std::pair<std::string, std::string>>& pairs,
                                     std::vector<FastJsonObject>& out) {
    for (const auto& [column, direction] : pairs) {
        FastJsonObject term;
        term.put("data", column);
        term.put("order", direction);
        out.push_back(std::move(term));
    }
}

KestrelResult<FastJsonObject> ConsistencyModel::getCheckResult(const ResultRows& rows, std::int64_t count,
                                                               const FastJsonObject& catalogue) {
    KestrelResult<FastJsonObject> result(true, "success", {}, count);
    for (const SqlRow& row : rows) {
        const std::string ruleId = col(row, "RuleId");
        if (ruleId.empty() || !catalogue.hasKey(ruleId)) {
            continue;
        }
        const FastJsonObject entry = catalogue.getChild(ruleId);
        FastJsonObject record;
        record.put("ruleId", ruleId);
        record.put("checkId", base::util::parseInt(col(row, "Id"), 0));
        record.put("repairSugStr", col(row, "RepairSugString"));
        record.put("createTime", formatCreateTime(col(row, "CreateTime")));
        record.put("name", entry.getString("name"));
        record.put("errorInfluence", entry.getString("errorInfluence"));
        record.put("modelCn", entry.getString("modelCn"));
        record.put("modelEn", entry.getString("modelEn"));
        record.put("errorMsg", col(row, "ErrorMsg"));
        record.put("alarmCn", entry.getString("alarmCn"));
        record.put("alarmEn", entry.getString("alarmEn"));
        record.put("filePath", col(row, "FilePath"));
        result.data.push_back(std::move(record));
    }
    return result;
}

KestrelResult<FastJsonObject> ConsistencyModel::checkResult() const {
    const base::common::http::RequestObject body(request);
    const auto [pageSize, offset] = paging(body);
    const std::string query =
        body.hasKey("query") ? std::string(base::util::trimView(body.getString("query"))) : std::string();
    // Each item a string: another kind is refused naming it, never dropped with the filter it was part of.
    const std::vector<std::string> models =
        body.hasKey("modelName") ? body.getStringItems("modelName") : std::vector<std::string>{};
    const std::vector<std::string> alarms =
        body.hasKey("alarm") ? body.getStringItems("alarm") : std::vector<std::string>{};
    const std::vector<std::string> files =
        body.hasKey("filePath") ? body.getStringItems("filePath") : std::vector<std::string>{};
    const FastJsonObject catalogue = getRulesJson(southRebuildBranch);
    const std::vector<std::string> candidates = searchInRuleList(catalogue, query, models, alarms);
    if ((!models.empty() || !alarms.empty()) && candidates.empty()) {
        return {true, "success"};
    }
    const std::vector<std::string> excluded = getMismatchedRuleIds(southRebuildBranch);
    base::util::domain::WhereInData in;
    if (!candidates.empty()) {
        std::vector<std::string> kept;
        for (const std::string& id : candidates) {
            if (std::find(excluded.begin(), excluded.end(), id) == excluded.end()) {
                kept.push_back(id);
            }
        }
        if (kept.empty()) {
            return {true, "success"};
        }
        in.put("RuleId", kept);
    }
    if (!files.empty()) {
        in.put("FilePath", files);
    }
    base::util::domain::WhereData like;
    if (!query.empty()) {
        like.put("RepairSugString", query);
        like.put("ErrorMsg", query);
        like.put("RuleId", query);
    }
    std::vector<FastJsonObject> order;
    formatOrderBy(
        {{"DataIgnore", "ASC"}, {"ModelId", "ASC"}, {"AlarmId", "ASC"}, {"RuleId", "ASC"}, {"CreateTime", "DESC"}},
        order);
    const KestrelResult<SqlRow> rows = resultDao.selectData(like, in, excluded, order, pageSize, offset);
    if (!rows.errorCode) {
        return {false, rows.msg};
    }
    return getCheckResult(rows.data, rows.count, catalogue);
}

KestrelResult<FastJsonObject> ConsistencyModel::checkResultSync() const {
    const base::common::http::RequestObject body(request);
    const auto [pageSize, offset] = paging(body);
    if (!body.hasKey("modelName") || !body.hasKey("dataPath")) {
        return {false, "request params is null"};
    }
    const std::string modelName = body.getString("modelName");
    const std::string path = storedDataPath(modelName, body.getString("dataPath"));
    const std::string type = body.getString("type", false);
    SqlContext context;
    context.select = {"rowid AS Id", "*"};
    const base::util::domain::WhereData equal{{"ModelName", modelName}, {"DataIgnore", "0"}};
    base::util::domain::WhereInData in;
    if (!type.empty()) {
        in.put("FileType", typeCondition(type));
    }
    SqlUtil::formatWhere(context, "AND", equal, in, {{"FilePath", {base::util::domain::WhereLikeEnum::any, path}}});
    const std::vector<std::string> excluded = getMismatchedRuleIds(southRebuildBranch);
    if (!excluded.empty()) {
        SqlUtil::formatWhere(context, "AND", {}, {{"RuleId", excluded}}, {}, true);
    }
    context.orderBy.push_back({"CreateTime", "DESC"});
    // The path's findings are picked first and paged after: the LIKE holds other files and folders as well
    // (app_10 for app_1), and a page cut before would miss findings of the path. The total counts them all.
    const bool paged = pageSize > 0 && offset >= 0;
    ResultRows page;
    std::int64_t total = 0;
    const KestrelResult<SqlRow> read = resultDao.forEachRow(context, [&](SqlRow&& row) {
        if (!base::task::grammar::GrammarCheckOption::matchTargetFilePath(col(row, "FilePath"), modelName, path)) {
            return;
        }
        if (!paged || (total >= offset && total - offset < pageSize)) {
            page.push_back(std::move(row));
        }
        ++total;
    });
    if (!read.errorCode) {
        return getCheckResult({}, 0, getRulesJson(southRebuildBranch));
    }
    return getCheckResult(page, total, getRulesJson(southRebuildBranch));
}

// ---- Rule selection -------------------------------------------------------------------------------------

std::vector<std::string> ConsistencyModel::searchInRuleList(const FastJsonObject& catalogue, const std::string& query,
                                                            const std::vector<std::string>& modelNames,
                                                            const std::vector<std::string>& alarms) {
    std::set<std::string> q;
    std::set<std::string> m;
    std::set<std::string> a;
    // The lists may be long (a body of millions of items): each is looked up once per rule.
    const std::unordered_set<std::string> wantedModels(modelNames.begin(), modelNames.end());
    const std::unordered_set<std::string> wantedAlarms(alarms.begin(), alarms.end());
    for (const std::string& id : catalogue.getKeys()) {
        const FastJsonObject entry = catalogue.getChild(id);
        if (!query.empty() && entry.getString("errorInfluence", false).find(query) != std::string::npos) {
            q.insert(id);
        }
        if (wantedModels.contains(entry.getString("modelEn", false))) {
            m.insert(id);
        }
        if (wantedAlarms.contains(entry.getString("alarmEn", false))) {
            a.insert(id);
        }
    }
    const auto intersect = [](const std::set<std::string>& x, const std::set<std::string>& y) {
        std::set<std::string> out;
        std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
        return out;
    };
    // Each filter narrows what the ones before it left: a query no rule's influence holds restricts no rule,
    // a list given restricts to its rules, also when none of those is left (an empty answer then).
    std::optional<std::set<std::string>> r;
    if (!q.empty()) {
        r = std::move(q);
    }
    if (!modelNames.empty()) {
        r = r ? intersect(*r, m) : m;
    }
    if (!alarms.empty()) {
        r = r ? intersect(*r, a) : a;
    }
    return r ? std::vector<std::string>(r->begin(), r->end()) : std::vector<std::string>{};
}

FastJsonObject ConsistencyModel::getRuleList() const {
    FastJsonObject catalogue = getRulesJson(southRebuildBranch);
    const KestrelResult<SqlRow> rows = ruleSelectDao.select({{"SelectType", RULE_LIST}});
    if (rows.errorCode) {
        for (const SqlRow& row : rows.data) {
            const std::string id = col(row, "SelectValue");
            if (!id.empty() && catalogue.hasKey(id)) {
                FastJsonObject entry = catalogue.getChild(id);
                entry.put("selected", true);
                catalogue.put(id, entry);
            }
        }
    }
    return catalogue;
}

KestrelResult<std::string> ConsistencyModel::selectRule(const std::vector<std::string>& ids,
                                                        const std::string& selectType) const {
    SqlContext context;
    for (const std::string& id : ids) {
        SqlUtil::formatInsert({{"SelectValue", id}, {"SelectType", selectType}, {"Checkstatus", "selected"}}, context);
    }
    return ruleSelectDao.insert(context);
}

KestrelResult<std::string> ConsistencyModel::unSelectRule(const std::vector<std::string>& ids,
                                                          const std::string& selectType) const {
    SqlContext context;
    SqlUtil::formatWhere(context, "AND", {{"SelectType", selectType}}, {{"SelectValue", ids}});
    return ruleSelectDao.deleteData(context);
}

void ConsistencyModel::setRuleSelect(const std::vector<base::util::json::JsonValue>& list,
                                     const std::string& selectType) const {
    std::vector<std::string> requested;
    for (const base::util::json::JsonValue& value : list) {
        requested.push_back(value.asString());
    }
    const std::lock_guard<std::mutex> lock(selectMutex());
    const std::string dbPath = SessionController::getUser(request).currentWorkspaceDbPath();
    try {
        base::dao::runInTransaction(dbPath, [&](sqlite3*) {
            const KestrelResult<SqlRow> rows = ruleSelectDao.select({{"SelectType", selectType}});
            if (!rows.errorCode) {
                throw std::runtime_error(rows.msg);
            }
            std::set<std::string> stored;
            for (const SqlRow& row : rows.data) {
                stored.insert(col(row, "SelectValue"));
            }
            const std::set<std::string> wanted(requested.begin(), requested.end());
            std::vector<std::string> add;
            std::vector<std::string> remove;
            for (const std::string& id : wanted) {
                if (stored.count(id) == 0) {
                    add.push_back(id);
                }
            }
            for (const std::string& id : stored) {
                if (wanted.count(id) == 0) {
                    remove.push_back(id);
                }
            }
            if (!add.empty()) {
                if (const auto written = selectRule(add, selectType); !written.errorCode) {
                    throw std::runtime_error(written.msg);
                }
            }
            if (!remove.empty()) {
                if (const auto deleted = unSelectRule(remove, selectType); !deleted.errorCode) {
                    throw std::runtime_error(deleted.msg);
                }
            }
        });
    } catch (const std::runtime_error& e) {
        throw base::common::http::InternalErrorException(e.what());
    }
}

std::vector<std::string> ConsistencyModel::getSelectRuleIdList() const {
    const base::dao::check_result::ConsistencyRuleSelectDao dao(request);
    const KestrelResult<SqlRow> rows = dao.select({{"SelectType", RULE_LIST}});
    std::vector<std::string> ids;
    if (!rows.errorCode) {
        return ids;
    }
    for (const SqlRow& row : rows.data) {
        std::string id = col(row, "SelectValue");
        if (!id.empty()) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

base::util::KestrelResult<std::string> ConsistencyModel::deleteResultsOfFiles(
    const httplib::Request& req, const std::vector<std::string>& filePaths) {
    return base::task::consistency::rule_helpers::ConsistencyUtil::deleteResultByPaths(req, filePaths);
}

}  // namespace server::model
