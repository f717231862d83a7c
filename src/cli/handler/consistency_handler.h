#pragma once
// The consistency part of the "check" command: picks the consistency rules that apply to the checked
// repository, runs the consistency engine with them, waits for it and turns the stored findings into
// issue records in cli_data/consist_task.json.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/common/user.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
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
    // The issue records this run wrote to taskData; none when it wrote none.
    static std::optional<base::util::FastJsonArray> writtenIssues();
    // The models whose stored file paths are reported relative to their repository: factory, mds.
    static const std::vector<std::string>& modelFilterList();

    // The whole consistency part for mainRepo with the user's repository map and south-rebuild flag.
    // A missing rule file throws "<path> file does not exist."; an empty one answers (false,
    // "cons_check.json is null!"); no applicable rule answers the engine's refusal. Otherwise waits for
    // the engine, writes taskData and answers (true, "success"), also when the engine ended in ERROR.
    // onStarted runs once the engine's tasks are registered and started, before the wait.
    static base::util::KestrelResult<std::string> taskStart(const std::string& mainRepo,
                                                            base::common::User& defaultUser,
                                                            const std::function<void()>& onStarted = {});
    // The rules of the rule file that apply: south-rebuild-only rules on such a branch, manifest-only
    // rules for "manifest", rules whose required repositories are all in the user's map, and only those
    // of mainRepo's models.
    static base::util::FastJsonObject selectRules(const base::util::FastJsonObject& ruleFile,
                                                  const std::string& mainRepo, base::common::User& user);
    // Reads the findings of the given models (newest first) and writes them as issue records.
    static void getTaskResult(std::vector<std::string> models,
                              const std::map<std::string, std::vector<std::string>>& repoModels,
                              base::common::User& user, const std::string& mainRepo);
    // The paths to report for one stored "FilePath" text ("," separated) of repo: factory and mds paths
    // relative to the repository's folder (others dropped), any other model's unchanged.
    static std::vector<std::string> getTargetPath(const std::string& filePath, const std::string& repo,
                                                  const std::string& modelName, base::common::User& user);
    // The paths of one stored "FilePath": the text itself when it names an existing file (absolute,
    // or below repoPath), else its ","-separated pieces with blanks trimmed.
    static std::vector<std::string> splitFilePath(const std::string& filePath, const std::string& repoPath);
    // getTargetPath for a repository whose working copy is repoPath; relative: the model's paths are
    // reported relative to it.
    static std::vector<std::string> targetPathIn(const std::string& filePath, const std::string& repoPath,
                                                 bool relative);
    // Writes obj to taskData, indented; an empty object writes nothing.
    static void writeFile(const base::util::FastJsonObject& obj);

    // Why the last taskStart did not complete (engine ERROR, time limit); empty when it did.
    static const std::vector<std::string>& incompleteReasons();
    // Whether the last taskStart gave up waiting.
    static bool timedOut();
    // Stops the engine's model tasks and status loop before the process exits. False when some of it
    // may still be running.
    static bool shutdown();
};

}  // namespace cli::handler
