#include "cli/handler/consistency_handler.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repo_discovery.h"
#include "base/common/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/consistency_result_dao.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/collection_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/file_operate.h"
#include "base/util/kestrel_path.h"
#include "base/util/side_by_side.h"
#include "base/util/string_util.h"

#include "base/task/consistency/consistency_task.h"

namespace cli::handler {

namespace fs = std::filesystem;
using base::common::User;
using base::util::contains;
using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::FileOperate;
using base::util::KestrelResult;

namespace {

using base::constant::MANIFEST_REPO;
constexpr char CSR_MODEL[] = "csr";
constexpr char STATUS_LOG_FILE[] = "consisistency_check";

struct RunState {
    std::vector<std::string> incomplete;
    bool timedOut = false;
    // The status loop was started / model tasks were registered and started.
    bool loopStarted = false;
    bool tasksStarted = false;
    // The issue records written to taskData by this run.
    std::optional<FastJsonArray> issues;
};

RunState& runState() {
    static RunState state;
    return state;
}

// The rule file as an object; text that is not a JSON object counts as empty.
FastJsonObject readRuleFile(bool requireExists) {
    const fs::path file = base::constant::CONS_CHECK_CONFIG();
    std::error_code ec;
    if (!requireExists && !fs::exists(file, ec)) {
        return FastJsonObject();
    }
    const auto [ok, rules] = FastJsonObject::tryParse(FileOperate::readFile(file));
    return ok ? rules : FastJsonObject();
}

void logStatus(const std::string& status, std::source_location at = std::source_location::current()) {
    base::util::debugLogger().info(STATUS_LOG_FILE, at.line(), "current task status:" + status);
}

// ---- The engine -------------------------------------------------------------------------------------

using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;

KestrelResult<std::string> engineStart(const FastJsonObject& selected) {
    ConsistencyTask::initTask();
    return ConsistencyTask::registerAndStart(selected, "");
}

std::string engineStatus(bool& final) {
    const TaskStatus status = ConsistencyTask::status();
    final = status.isFinal();
    return status.toString();
}

// Returns as soon as the overall status is no longer `seen`, at the latest after `limit`.
std::string engineWait(const std::string& seen, std::chrono::steady_clock::duration limit, bool& final) {
    const TaskStatus status = ConsistencyTask::waitStatusChange(TaskStatus::fromStr(seen),
                                                                std::chrono::ceil<std::chrono::milliseconds>(limit));
    final = status.isFinal();
    return status.toString();
}

bool engineFailed() {
    return ConsistencyTask::status() == TaskStatus(TaskStatus::ERROR);
}

std::string engineMessages() {
    std::string text;
    for (const std::string& m : ConsistencyTask::msg()) {
        text += (text.empty() ? "" : "; ") + m;
    }
    return text;
}

// Ends the status loop; true when no model task is left running (the overall status is final only once
// every task has ended).
bool engineStop(bool tasksRegistered) {
    ConsistencyTask::stopTask();
    return !tasksRegistered || ConsistencyTask::status().isFinal();
}

}  // namespace

fs::path ConsistencyHandler::taskData() {
    return base::util::KestrelPath::cliDataDir() / (std::string(TaskName) + ".json");
}

const std::vector<std::string>& ConsistencyHandler::modelFilterList() {
    static const std::vector<std::string> MODELS{"factory", "mds"};
    return MODELS;
}

std::optional<FastJsonArray> ConsistencyHandler::writtenIssues() {
    return runState().issues;
}

const std::vector<std::string>& ConsistencyHandler::incompleteReasons() {
    return runState().incomplete;
}

bool ConsistencyHandler::timedOut() {
    return runState().timedOut;
}

FastJsonObject ConsistencyHandler::selectRules(const FastJsonObject& ruleFile, const std::string& mainRepo,
                                               User& user) {
    const base::common::RepoPathMap repoPaths = user.repoPaths();
    const bool southRebuild = user.southRebuildBranch();
    const std::vector<std::string> mainModels = base::common::getModelByRepo(user, mainRepo);
    FastJsonObject selected;
    for (const auto& [ruleId, rule] : ruleFile) {
        if (rule.getBool("southRebuildBranch", false) && !southRebuild) {
            continue;
        }
        if (rule.getBool("needManifest", false) && mainRepo != MANIFEST_REPO) {
            continue;
        }
        bool missingRepo = false;
        for (const auto& item : rule.getFastJsonArray("requireRepo", false)) {
            // A non-string element throws: the rule file is broken.
            if (!repoPaths.contains(base::util::getJsonStringValue(item))) {
                missingRepo = true;
            }
        }
        if (missingRepo) {
            continue;
        }
        if (contains(mainModels, rule.getString("modelEn"))) {
            selected.put(ruleId, rule);
        }
    }
    return selected;
}

KestrelResult<std::string> ConsistencyHandler::taskStart(const std::string& mainRepo, User& defaultUser,
                                                         const std::function<void()>& onStarted) {
    runState() = RunState{};
    const FastJsonObject ruleFile = readRuleFile(true);
    if (ruleFile.isEmpty()) {
        return KestrelResult<std::string>(false, "cons_check.json is null!");
    }
    const std::vector<std::string> mainModels = base::common::getModelByRepo(defaultUser, mainRepo);
    const std::map<std::string, std::vector<std::string>> repoModels = base::common::getRepoMap(defaultUser);
    const FastJsonObject selected = selectRules(ruleFile, mainRepo, defaultUser);

    runState().loopStarted = true;
    KestrelResult<std::string> started = engineStart(selected);
    if (!started.errorCode) {
        return started;
    }
    runState().tasksStarted = true;
    if (onStarted) {
        onStarted();
    }

    // The wait ends when the status turns final; the status line is written at most once per interval.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    bool final = false;
    std::string status = engineStatus(final);
    std::optional<std::chrono::steady_clock::time_point> lastLog;
    while (!final) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            runState().timedOut = true;
            break;
        }
        if (!lastLog || now - *lastLog >= POLL_INTERVAL) {
            logStatus(status);
            lastLog = now;
        }
        status = engineWait(status, std::min(*lastLog + POLL_INTERVAL, deadline) - now, final);
    }
    logStatus(status);
    if (runState().timedOut) {
        runState().incomplete.push_back("consistency check did not finish within " +
                                        std::to_string(WAIT_LIMIT.count()) + " minutes");
        // The stored findings are reported, but the engine may still be writing them.
        engineStop(true);
    } else if (engineFailed()) {
        const std::string messages = engineMessages();
        runState().incomplete.push_back("consistency check ended with ERROR" +
                                        (messages.empty() ? std::string() : ": " + messages));
    }

    getTaskResult(mainModels, repoModels, defaultUser, mainRepo);
    return KestrelResult<std::string>(true, "success");
}

void ConsistencyHandler::getTaskResult(std::vector<std::string> models,
                                       const std::map<std::string, std::vector<std::string>>& repoModels, User& user,
                                       const std::string& mainRepo) {
    const FastJsonObject ruleFile = readRuleFile(false);
    if (ruleFile.isEmpty()) {
        return;
    }
    base::dao::ConsistencyResultDao dao(user);
    base::util::WhereInData inMap;
    inMap.put("ModelName", std::move(models));
    const std::vector<FastJsonObject> order{FastJsonObject{{"data", "CreateTime"}, {"order", "DESC"}}};
    const auto rows = dao.selectData({}, inMap, {}, order, 0, -1);
    if (!rows.errorCode) {
        base::util::debugLogger().error(STATUS_LOG_FILE, __LINE__,
                                        "reading the consistency results failed: " + rows.msg);
        return;
    }
    const bool isManifest = mainRepo == MANIFEST_REPO;
    const auto column = [](const base::util::SqlRow& row, const char* name, const char* fallback) {
        const auto it = row.find(name);
        return it == row.end() ? std::string(fallback) : it->second;
    };

    // Looked up once per rule and repository, not per finding, before the records are made.
    std::map<std::string, std::optional<std::string>> ruleNames;
    std::map<std::string, std::string> repoPaths;
    const auto repoTakes = [&](const std::string& repo, const std::vector<std::string>& repoModelNames,
                               const std::string& model) {
        return contains(repoModelNames, model) && (isManifest || repo == mainRepo);
    };
    for (const base::util::SqlRow& row : rows.data) {
        const std::string ruleId = column(row, "RuleId", "");
        auto named = ruleNames.find(ruleId);
        if (named == ruleNames.end()) {
            const FastJsonObject rule = ruleFile.getChild(ruleId, false);
            named = ruleNames
                        .emplace(ruleId, rule.isEmpty() ? std::nullopt
                                                        : std::optional<std::string>(rule.getString("name", false)))
                        .first;
        }
        if (!named->second) {
            continue;
        }
        const std::string model = column(row, "ModelName", "");
        for (const auto& [repo, repoModelNames] : repoModels) {
            if (repoTakes(repo, repoModelNames, model) && !repoPaths.contains(repo)) {
                repoPaths.emplace(repo, base::common::SessionController::getUserWorkRepoPath(user, repo));
            }
        }
    }
    // The records of each part of the rows are made side by side and joined in the rows' order.
    static constexpr std::size_t MIN_PART = 256;
    static constexpr std::size_t PARTS = 8;
    const std::size_t count = rows.data.size();
    std::vector<std::vector<FastJsonObject>> made(base::util::partCount(count, MIN_PART, PARTS));
    base::util::sideBySideParts(count, MIN_PART, PARTS, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            const base::util::SqlRow& row = rows.data[r];
            const std::optional<std::string>& named = ruleNames.at(column(row, "RuleId", ""));
            if (!named) {
                continue;
            }
            const std::string model = column(row, "ModelName", "");
            const bool relative = contains(modelFilterList(), model);
            for (const auto& [repo, repoModelNames] : repoModels) {
                if (!repoTakes(repo, repoModelNames, model)) {
                    continue;
                }
                const std::vector<std::string> paths =
                    targetPathIn(column(row, "FilePath", ""), repoPaths.at(repo), relative);
                if (paths.empty()) {
                    continue;
                }
                const std::string errorMessage = column(row, "ErrorMsg", "");
                const std::string repairSuggestion = column(row, "RepairSugString", "");
                const bool ciEnabled = column(row, "CiEnabled", "0") != "0";
                for (const std::string& path : paths) {
                    FastJsonObject issue;
                    issue.put("rule", *named);
                    issue.put("filepath", isManifest && model != CSR_MODEL ? repo + "/" + path : path);
                    issue.put("errorMessage", errorMessage);
                    issue.put("repairSuggestion", repairSuggestion);
                    issue.put("ciEnabled", ciEnabled);
                    made[part].push_back(std::move(issue));
                }
            }
        }
    });
    FastJsonArray issues;
    for (std::vector<FastJsonObject>& partIssues : made) {
        for (FastJsonObject& issue : partIssues) {
            issues.add(issue);
        }
    }
    FastJsonObject out;
    out.put("issues", issues);
    writeFile(out);
    runState().issues = issues;
}

std::vector<std::string> ConsistencyHandler::getTargetPath(const std::string& filePath, const std::string& repo,
                                                           const std::string& modelName, User& user) {
    if (filePath.empty()) {
        return {};
    }
    return targetPathIn(filePath, base::common::SessionController::getUserWorkRepoPath(user, repo),
                        contains(modelFilterList(), modelName));
}

std::vector<std::string> ConsistencyHandler::targetPathIn(const std::string& filePath, const std::string& repoPath,
                                                          bool relative) {
    std::vector<std::string> paths;
    if (filePath.empty()) {
        return paths;
    }
    for (const std::string& piece : splitFilePath(filePath, repoPath)) {
        if (!relative) {
            paths.push_back(piece);
        } else if (!repoPath.empty() && piece.starts_with(repoPath + "/")) {
            // Only a path inside the folder: "/a/app2/x" is not inside "/a/app".
            std::string rest = piece.substr(repoPath.size() + 1);
            if (!rest.empty()) {
                paths.push_back(std::move(rest));
            }
        }
    }
    return paths;
}

std::vector<std::string> ConsistencyHandler::splitFilePath(const std::string& filePath, const std::string& repoPath) {
    // A finding over several files joins their paths with ", "; a file whose own name holds a comma
    // is kept whole. Paths are stored absolute (factory, mds) or relative to the repository.
    if (filePath.find(',') != std::string::npos) {
        fs::path named(filePath);
        if (named.is_relative() && !repoPath.empty()) {
            named = fs::path(repoPath) / named;
        }
        std::error_code ec;
        if (named.is_absolute() && fs::exists(fs::symlink_status(named, ec))) {
            return {filePath};
        }
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = filePath.find(',', start);
        const std::string piece =
            filePath.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        pieces.emplace_back(base::util::trimView(piece));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return pieces;
}

void ConsistencyHandler::writeFile(const FastJsonObject& obj) {
    if (obj.isEmpty()) {
        return;
    }
    // Replaced whole, never seen half-written.
    FileOperate::writeFileReplacing(taskData(), obj.toJsonString());
}

bool ConsistencyHandler::shutdown() {
    if (!runState().loopStarted) {
        return true;
    }
    return engineStop(runState().tasksStarted);
}

}  // namespace cli::handler
