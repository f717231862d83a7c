#pragma once
// The consistency part of the "check" command: picks the consistency rules that apply to the checked
// repository, runs the consistency engine with them, waits for it and turns the stored findings into
// issue records in cli_data/consist_task.json.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"

namespace cli::handler {

class ConsistencyHandler {
  public:
    ConsistencyHandler() = delete;

    static constexpr char TaskName[] = "consist_task";
    // Past this the wait for the engine gives up and the command ends incomplete.
    static constexpr std::chrono::minutes WAIT_LIMIT{30};
    // The longest wait for a change of the engine's status, and the shortest time between two status lines
    // of the debug log.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{500};

    // KestrelPath::cliDataDir() / "consist_task.json" (computed on use).
    static std::filesystem::path taskData();
    // The models whose stored file paths are reported relative to their repository: factory, mds.
    static const std::vector<std::string>& modelFilterList();

    // What one consistency run gave.
    struct Outcome {
        base::util::KestrelResult<std::string> result{true, "success"};
        // The issue records written to taskData; none when the run wrote none.
        std::optional<std::vector<base::util::json::FastJsonObject>> issues;
        // Why the run did not complete (engine ERROR, time limit); empty when it did.
        std::vector<std::string> incomplete;
        // The wait gave up: the engine may still be busy.
        bool timedOut = false;
        // The models whose files the run checked: those of the enabled rules it registered.
        std::set<std::string> models;
    };

    // The whole consistency part for mainRepo with the user's repository map and south-rebuild flag.
    // A missing rule file throws "<path> file does not exist."; an empty one answers (false,
    // "cons_check.json is null!"); no applicable rule answers the engine's refusal. Otherwise waits for
    // the engine, writes taskData and answers (true, "success"), also when the engine ended in ERROR.
    // onStarted runs once the engine's tasks are registered and started, before the wait; from then on
    // shutdown(true) is the call that stops the engine, before that shutdown(false).
    static Outcome taskStart(const std::string& mainRepo, base::common::users::User& defaultUser,
                             const std::function<void()>& onStarted = {});
    // The rules of the rule file that apply: south-rebuild-only rules on such a branch, manifest-only
    // rules for "manifest", rules whose required repositories are all in the user's map, and only those
    // of mainRepo's models.
    static base::util::json::FastJsonObject selectRules(const base::util::json::FastJsonObject& ruleFile,
                                                        const std::string& mainRepo, base::common::users::User& user);
    // Reads the findings of the given models (newest first), writes them as issue records to taskData
    // and returns those records; none when the findings could not be read (nothing is written then).
    static std::optional<std::vector<base::util::json::FastJsonObject>> getTaskResult(
        const base::util::json::FastJsonObject& ruleFile, const std::vector<std::string>& models,
        const std::map<std::string, std::vector<std::string>>& repoModels, base::common::users::User& user,
        const std::string& mainRepo);
    // The paths of one stored "FilePath": the text itself when it names an existing file (absolute,
    // or below repoPath), else its ","-separated parts with blanks trimmed.
    static std::vector<std::string> splitFilePath(const std::string& filePath, const std::string& repoPath);
    // The paths to report for one stored "FilePath" of a repository whose working copy is repoPath;
    // relative (factory, mds): the paths inside repoPath relative to it, others dropped.
    static std::vector<std::string> targetPathIn(const std::string& filePath, const std::string& repoPath,
                                                 bool relative);
    // Writes {"issues": issues} to taskData, indented.
    static void writeFile(const std::vector<base::util::json::FastJsonObject>& issues);

    // Stops the engine's model tasks and status loop before the process exits; tasksStarted: taskStart
    // got as far as onStarted. False when some of it may still be running.
    static bool shutdown(bool tasksStarted);

  private:
    // Rows of findings made into records at a time by getTaskResult.
    static constexpr std::size_t READ_PART = 4096;
    // Hands each row of the result table for the models to onRow as it is read, newest first (the columns the
    // records are made of); false when the query failed.
    static bool readFindings(const std::vector<std::string>& models, base::common::users::User& user,
                             const std::function<void(base::util::domain::SqlRow&&)>& onRow);
    struct RecordSources;
    // The rule names and the reporting repositories (with their folders) of a run.
    static RecordSources recordSources(const base::util::json::FastJsonObject& ruleFile,
                                       const std::vector<std::string>& models,
                                       const std::map<std::string, std::vector<std::string>>& repoModels,
                                       base::common::users::User& user, const std::string& mainRepo);
    // The issue records of the rows, in the rows' order.
    static std::vector<base::util::json::FastJsonObject> issueRecords(
        const std::vector<base::util::domain::SqlRow>& rows, const RecordSources& sources);
};

}  // namespace cli::handler
