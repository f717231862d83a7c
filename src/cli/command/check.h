#pragma once
// The "check" command: checks one repository against a folder of its dependency repositories with the
// consistency check, the grammar check or both, and writes the issues found, sorted, to issues.json in
// the checker's data folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/constant/model_name.h"
#include "base/util/domain/run_inputs.h"
#include "base/util/json/fast_json_object.h"
#include "cli/command/base_cmd.h"

namespace cli::command {

class Check : public BaseCmd {
  public:
    Check();

    // KestrelPath::cliDataDir() / "issues.json" (computed on use: the data folder is not touched before
    // a command runs).
    static std::filesystem::path issuesFile();
    // The consistency part's own output, consist_task.json beside it (ConsistencyHandler::taskData).
    static std::filesystem::path consistencyFile();

    void registerArgs(base::util::args::ParseSpace& space) override;
    void run(const base::util::json::FastJsonObject& args) override;
    // Stops the consistency engine the last run started, if any.
    bool shutdown() override;

    // "manifest" when isManifest; else the string "name" of repoPath/mds/service.json, or the last path
    // component when that file is absent (a link in the place of "mds" is noted as unread input, not read
    // through). A file that cannot be read or is no JSON object is noted as unread
    // input (UnreadInputs) and the folder's name is returned, `unreadFile` (when given) set to that file. Throws
    // "service.json中没有配置name字段" when it has no string "name" (or an empty one), and
    // "<file>中的name字段"<name>"是固定模型仓库的名称" for the name of a repository with fixed models
    // ("vpd", "mdb_interface", "rackmount") other than the folder's own.
    static std::string getRepoName(const std::string& repoPath, bool isManifest, std::string* unreadFile = nullptr);
    // "all": the models of ModelName::all(southRebuild) that the repository holds, in that order; any
    // other text: that one model (ModelName::fromStr, which throws for an unknown name).
    static std::vector<base::constant::ModelName> getModelList(const std::vector<std::string>& repoModels,
                                                               const std::string& model, bool southRebuild);
    // Ascending by the bytes (unsigned) of each issue's compact JSON text.
    static void sortIssues(std::vector<base::util::json::FastJsonObject>& issues);

  private:
    // What one run checks, read from the arguments and the repositories before any engine starts.
    struct Plan {
        std::string repoName;
        bool southRebuild = false;
        bool runConsistency = true;
        bool runGrammar = true;
        // The grammar models; none without a grammar part.
        std::optional<std::vector<base::constant::ModelName>> grammarModels;
        // The folders whose files are the run's inputs: the dependencies and the checked repository.
        std::vector<std::string> inputRoots;
        // The checked repository's service.json when its name could not be read from it: named as unread
        // even where an issue names the file, since the whole run went by a guessed name.
        std::string unreadNameFile;
    };

    // Checks the arguments and the shipped files, points the default user at the repositories.
    static Plan prepare(const base::util::json::FastJsonObject& args);
    // What one part found, and why it did not complete.
    struct Part {
        std::vector<base::util::json::FastJsonObject> issues;
        std::vector<std::string> incomplete;
        // The consistency part gave up waiting for its engine, which may still be busy.
        bool timedOut = false;
    };
    // Both parts at once; their issues and reasons are added as if the grammar part had run second. Without
    // a thread to be had, one after the other.
    void runBothParts(const Plan& plan, std::vector<base::util::json::FastJsonObject>& issues);
    // The parts the plan runs, the consistency part first.
    void runOneAfterOther(const Plan& plan, std::vector<base::util::json::FastJsonObject>& issues);
    // Appends the part's issues and records its reasons.
    void addPart(Part part, std::vector<base::util::json::FastJsonObject>& issues);
    // onStarted: see ConsistencyHandler::taskStart.
    Part runConsistencyPart(const Plan& plan, const std::function<void()>& onStarted);
    // tablesGate (when set): see GrammarCheckOption::tablesGate; the run then leaves the result table alone.
    static Part runGrammarPart(const Plan& plan, const std::function<bool()>& tablesGate);
    // Names what the run could not read, and what it could not parse that no issue names (or that is
    // `alwaysNamed`), once per file and relative to the checked repository where it lies inside; each makes
    // the run incomplete.
    void reportUnreadInputs(const std::vector<base::util::json::FastJsonObject>& issues, const std::string& checkedRepo,
                            const std::string& alwaysNamed);
    // Names a run that read no file of the checked repository: none of the models its parts checked (the
    // consistency part's registered rules', the grammar part's) has a file there, so nothing of it was checked.
    void reportUncheckedRepository(const Plan& plan);
    // Names each file that changed while the run read it: its findings may be of two versions.
    void reportChangedInputs(base::util::domain::RunInputs& inputs);
    // Sorted, to issuesFile().
    static void writeIssues(std::vector<base::util::json::FastJsonObject>& issues);

    // What of the consistency engine the run has started, for shutdown.
    struct EngineStarted {
        bool loopStarted = false;
        bool tasksStarted = false;
    };
    EngineStarted engine_;
    // The models whose files the last run's consistency part checked.
    std::set<std::string> consistencyModels_;
};

}  // namespace cli::command
