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

#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/util/collection_util.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/stop_signals.h"
#include "base/util/string_util.h"
#include "base/util/threads/side_by_side.h"

#include "base/task/consistency/consistency_task.h"

namespace cli::handler {

namespace fs = std::filesystem;
using base::common::users::User;
using base::util::contains;
using base::util::KestrelResult;
using base::util::files::FileOperate;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::logging::LogLevel;

namespace {

using base::constant::MANIFEST_REPO;
constexpr char CSR_MODEL[] = "csr";

// The rule file as an object; text that is not a JSON object counts as empty. A missing file throws.
FastJsonObject readRuleFile() {
    const auto [ok, rules] = FastJsonObject::tryParse(FileOperate::readFile(base::constant::CONS_CHECK_CONFIG()));
    return ok ? rules : FastJsonObject();
}

void logStatus(const std::string& status, std::source_location at = std::source_location::current()) {
    KLOG_AT(base::util::logging::debugLogger(), LogLevel::INFO, at, "current task status:" + status);
}

using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;

// A column of a result row; a missing one reads as the fallback.
const auto column = [](const base::util::domain::SqlRow& row, const char* name, const char* fallback) {
    const auto it = row.find(name);
    return it == row.end() ? std::string(fallback) : it->second;
};

}  // namespace

fs::path ConsistencyHandler::taskData() {
    return base::util::files::KestrelPath::cliDataDir() / (std::string(TaskName) + ".json");
}

const std::vector<std::string>& ConsistencyHandler::modelFilterList() {
    static const std::vector<std::string> MODELS{"factory", "mds"};
    return MODELS;
}

FastJsonObject ConsistencyHandler::selectRules(const FastJsonObject& ruleFile, const std::string& mainRepo,
                                               User& user) {
    const base::common::users::RepoPathMap repoPaths = user.repoPaths();
    const bool southRebuild = user.southRebuildBranch();
    const std::vector<std::string> mainModels = base::common::repos::getModelByRepo(user, mainRepo);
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
            if (!repoPaths.contains(base::util::json::getJsonStringValue(item))) {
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

ConsistencyHandler::Outcome ConsistencyHandler::taskStart(const std::string& mainRepo, User& defaultUser,
                                                          const std::function<void()>& onStarted) {
    Outcome outcome;
    const FastJsonObject ruleFile = readRuleFile();
    if (ruleFile.isEmpty()) {
        outcome.result = KestrelResult<std::string>(false, "cons_check.json is null!");
        return outcome;
    }
    const std::vector<std::string> mainModels = base::common::repos::getModelByRepo(defaultUser, mainRepo);
    const std::map<std::string, std::vector<std::string>> repoModels = base::common::repos::getRepoMap(defaultUser);
    const FastJsonObject selected = selectRules(ruleFile, mainRepo, defaultUser);

    ConsistencyTask::initTask();
    KestrelResult<std::string> started = ConsistencyTask::registerAndStart(selected, "", &outcome.models);
    if (!started.errorCode) {
        outcome.result = std::move(started);
        return outcome;
    }
    if (onStarted) {
        onStarted();
    }

    // The wait ends when the status turns final; the status line is written at most once per interval.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    TaskStatus status = ConsistencyTask::status();
    std::optional<std::chrono::steady_clock::time_point> lastLog;
    while (!status.isFinal()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            outcome.timedOut = true;
            break;
        }
        if (!lastLog || now - *lastLog >= POLL_INTERVAL) {
            logStatus(status.toString());
            lastLog = now;
        }
        status = ConsistencyTask::waitStatusChange(
            status, std::chrono::ceil<std::chrono::milliseconds>(std::min(*lastLog + POLL_INTERVAL, deadline) - now));
    }
    logStatus(status.toString());
    if (outcome.timedOut) {
        outcome.incomplete.push_back("consistency check did not finish within " + std::to_string(WAIT_LIMIT.count()) +
                                     " minutes");
        // The stored findings are reported, but the engine may still be writing them.
        ConsistencyTask::stopTask();
    } else if (ConsistencyTask::status() == TaskStatus(TaskStatus::ERROR)) {
        std::string messages;
        for (const std::string& m : ConsistencyTask::msg()) {
            messages += (messages.empty() ? "" : "; ") + m;
        }
        outcome.incomplete.push_back("consistency check ended with ERROR" +
                                     (messages.empty() ? std::string() : ": " + messages));
    }

    outcome.issues = getTaskResult(ruleFile, mainModels, repoModels, defaultUser, mainRepo);
    return outcome;
}

bool ConsistencyHandler::readFindings(const std::vector<std::string>& models, User& user,
                                      const std::function<void(base::util::domain::SqlRow&&)>& onRow) {
    base::dao::check_result::ConsistencyResultDao dao(user);
    base::util::domain::WhereInData inMap;
    inMap.put("ModelName", models);
    const std::vector<FastJsonObject> order{FastJsonObject{{"data", "CreateTime"}, {"order", "DESC"}}};
    // Only what the records are made of.
    const std::vector<std::string> columns{"RuleId",   "ModelName",       "FilePath",
                                           "ErrorMsg", "RepairSugString", "CiEnabled"};
    auto rows = dao.eachRow(columns, inMap, order, onRow);
    if (!rows.errorCode) {
        DEBUG_LOG_ERROR("reading the consistency results failed: " + rows.msg);
        return false;
    }
    return true;
}

// What the records are made from besides the rows, looked up once per rule and repository.
struct ConsistencyHandler::RecordSources {
    bool isManifest = false;
    // The rule's display name by rule id, one text that every record of the rule shares; none for a rule the
    // rule file does not define.
    std::map<std::string, std::optional<base::util::json::JsonValue>> ruleNames;
    // The repositories whose findings are reported, with their models and working copy.
    struct Repo {
        std::string name;
        const std::vector<std::string>* models = nullptr;
        std::string folder;
    };
    std::vector<Repo> repos;
};

std::vector<FastJsonObject> ConsistencyHandler::issueRecords(const std::vector<base::util::domain::SqlRow>& rows,
                                                             const RecordSources& sources) {
    // The records of each part of the rows are made side by side and joined in the rows' order.
    static constexpr std::size_t MIN_PART = 256;
    static constexpr std::size_t PARTS = 8;
    const std::size_t count = rows.size();
    // True when a reporting repository other than `repo`, inside its folder, holds the file of the model.
    const auto heldDeeper = [&sources](const std::string& absolute, const RecordSources::Repo& repo,
                                       const std::string& model) {
        return std::any_of(sources.repos.begin(), sources.repos.end(), [&](const RecordSources::Repo& other) {
            return &other != &repo && other.folder.size() > repo.folder.size() && contains(*other.models, model) &&
                   absolute.starts_with(other.folder + "/");
        });
    };
    std::vector<std::vector<FastJsonObject>> made(base::util::threads::partCount(count, MIN_PART, PARTS));
    base::util::threads::sideBySideParts(
        count, MIN_PART, PARTS, [&](std::size_t part, std::size_t begin, std::size_t end) {
            // Findings of one file follow one another: the records of a run of them share their path's text.
            base::util::json::JsonValue lastPath;
            for (std::size_t r = begin; r < end; ++r) {
                const base::util::domain::SqlRow& row = rows[r];
                const auto named = sources.ruleNames.find(column(row, "RuleId", ""));
                if (named == sources.ruleNames.end() || !named->second) {
                    continue;
                }
                const std::string model = column(row, "ModelName", "");
                const bool relative = contains(modelFilterList(), model);
                const std::string filePath = column(row, "FilePath", "");
                for (const RecordSources::Repo& repo : sources.repos) {
                    if (!contains(*repo.models, model)) {
                        continue;
                    }
                    std::vector<std::string> paths = targetPathIn(filePath, repo.folder, relative);
                    if (relative) {
                        // A file is reported by the repository that holds it, not also by one whose folder
                        // holds that repository (the manifest's, which is the whole workspace).
                        std::erase_if(paths, [&](const std::string& path) {
                            return heldDeeper(repo.folder + "/" + path, repo, model);
                        });
                    }
                    if (paths.empty()) {
                        continue;
                    }
                    const std::string errorMessage = column(row, "ErrorMsg", "");
                    const std::string repairSuggestion = column(row, "RepairSugString", "");
                    const bool ciEnabled = column(row, "CiEnabled", "0") != "0";
                    for (const std::string& path : paths) {
                        std::string shown = sources.isManifest && model != CSR_MODEL ? repo.name + "/" + path : path;
                        if (!lastPath.isString() || lastPath.asString() != shown) {
                            lastPath = base::util::json::JsonValue(std::move(shown));
                        }
                        FastJsonObject issue;
                        issue.put("rule", *named->second);
                        issue.put("filepath", lastPath);
                        issue.put("errorMessage", errorMessage);
                        issue.put("repairSuggestion", repairSuggestion);
                        issue.put("ciEnabled", ciEnabled);
                        made[part].push_back(std::move(issue));
                    }
                }
            }
        });
    std::vector<FastJsonObject> issues;
    for (std::vector<FastJsonObject>& partIssues : made) {
        issues.insert(issues.end(), std::make_move_iterator(partIssues.begin()),
                      std::make_move_iterator(partIssues.end()));
    }
    return issues;
}

ConsistencyHandler::RecordSources ConsistencyHandler::recordSources(
    const FastJsonObject& ruleFile, const std::vector<std::string>& models,
    const std::map<std::string, std::vector<std::string>>& repoModels, User& user, const std::string& mainRepo) {
    RecordSources sources;
    sources.isManifest = mainRepo == MANIFEST_REPO;
    for (const auto& [ruleId, rule] : ruleFile) {
        const FastJsonObject defined = ruleFile.getChild(ruleId, false);
        sources.ruleNames.emplace(
            ruleId, defined.isEmpty() ? std::nullopt
                                      : std::optional<base::util::json::JsonValue>(defined.getString("name", false)));
    }
    for (const auto& [repo, repoModelNames] : repoModels) {
        // Only repositories that hold one of the read models can take a finding.
        const bool holdsOne = std::any_of(models.begin(), models.end(),
                                          [&](const std::string& m) { return contains(repoModelNames, m); });
        if (holdsOne && (sources.isManifest || repo == mainRepo)) {
            sources.repos.push_back(
                {repo, &repoModelNames, base::common::users::SessionController::getUserWorkRepoPath(user, repo)});
        }
    }
    return sources;
}

std::optional<std::vector<FastJsonObject>> ConsistencyHandler::getTaskResult(
    const FastJsonObject& ruleFile, const std::vector<std::string>& models,
    const std::map<std::string, std::vector<std::string>>& repoModels, User& user, const std::string& mainRepo) {
    const RecordSources sources = recordSources(ruleFile, models, repoModels, user, mainRepo);
    // The rows become records a part at a time as they are read: the rows of many findings are never all held.
    std::vector<FastJsonObject> issues;
    std::vector<base::util::domain::SqlRow> part;
    const auto makeRecords = [&issues, &part, &sources] {
        std::vector<FastJsonObject> made = issueRecords(part, sources);
        issues.insert(issues.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        part.clear();
    };
    const bool read = readFindings(models, user, [&part, &makeRecords](base::util::domain::SqlRow&& row) {
        part.push_back(std::move(row));
        if (part.size() == READ_PART) {
            makeRecords();
        }
    });
    if (!read) {
        return std::nullopt;
    }
    makeRecords();
    writeFile(issues);
    return issues;
}

std::vector<std::string> ConsistencyHandler::targetPathIn(const std::string& filePath, const std::string& repoPath,
                                                          bool relative) {
    std::vector<std::string> paths;
    if (filePath.empty()) {
        return paths;
    }
    for (const std::string& path : splitFilePath(filePath, repoPath)) {
        if (!relative) {
            paths.push_back(path);
        } else if (!repoPath.empty() && path.starts_with(repoPath + "/")) {
            // Only a path inside the folder: "/a/app2/x" is not inside "/a/app".
            std::string rest = path.substr(repoPath.size() + 1);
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
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = filePath.find(',', start);
        const std::string path = filePath.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        paths.emplace_back(base::util::trimView(path));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return paths;
}

void ConsistencyHandler::writeFile(const std::vector<FastJsonObject>& issues) {
    // {"issues": [...]} indented, replaced whole (never seen half-written) and never held whole; not by a
    // stopped run.
    base::util::process::StopSignals::unlessStopped(
        [&issues] { FastJsonArray::writeIndented(taskData(), issues, 1, "{\n    \"issues\": ", "\n}"); });
}

bool ConsistencyHandler::shutdown(bool tasksStarted) {
    ConsistencyTask::stopTask();
    // The overall status is final only once every task has ended.
    return !tasksStarted || ConsistencyTask::status().isFinal();
}

}  // namespace cli::handler
