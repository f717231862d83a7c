#pragma once
// The duplicate-key step of a grammar run: once per model, tools/duplicate_key_check.py reads the raw
// text of the model's JSON files and writes one annotation per file (see DuplicateKeyTracker); each
// annotation is stored in its file context's duplicateKeyTracker.
//
// GrammarCheck::findDuplicateObjectKeys runs this step; drivers that want the warning for the model's
// status message call checkDuplicateKeys directly, or start a DuplicateKeyCall early and join it when the
// model's file contexts are there.
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/python_script.h"

namespace base::task::grammar {

// Runs the script over the contexts whose sub-directory holds JSON files. Returns a warning when the
// script could not run cleanly (no python3, failure, time-out): the contexts then keep no annotation
// and no duplicate key is reported for the model. Throws, after removing its temp files, when an
// output file is unusable (not a JSON object, "filePath" / "fileContent" missing or of another kind,
// or a path that was not asked for), or when the temp files cannot be created.
std::optional<std::string> checkDuplicateKeys(const std::string& scriptPath, FileContextMap& filesToCheck);

// One call of the script, started before the model's file contexts exist: the script runs on a thread of
// its own while the run goes on, and join hands its annotations to the contexts.
class DuplicateKeyCall {
  public:
    // Writes the input array (`paths`, in this order) and starts the script. A failure to create the temp
    // files is kept and thrown by join, so that it fails only the call's model.
    DuplicateKeyCall(const std::string& scriptPath, std::vector<std::string> paths);
    // One call per input (the models of a run), all made by one start of the script, which does each
    // input as a start of its own would: an interpreter start per run, not per model. Each call's join
    // gives what its own start would have given (annotations, warning, failures), once the script has
    // done every input.
    static std::vector<std::unique_ptr<DuplicateKeyCall>> startTogether(const std::string& scriptPath,
                                                                        std::vector<std::vector<std::string>> inputs);
    // Waits for a script still running; the temp files go after it.
    ~DuplicateKeyCall();
    DuplicateKeyCall(const DuplicateKeyCall&) = delete;
    DuplicateKeyCall& operator=(const DuplicateKeyCall&) = delete;

    // The input array the script was given.
    const std::vector<std::string>& paths() const { return paths_; }
    // Waits for the script and annotates the contexts: the warning and failures of checkDuplicateKeys.
    // Called at most once.
    std::optional<std::string> join(FileContextMap& filesToCheck);

  private:
    // Writes the input array and makes the output folder; a failure is kept for join.
    explicit DuplicateKeyCall(std::vector<std::string> paths);
    std::vector<std::string> scriptArgs() const;
    // Starts the script for this call's input alone; a failure to start is kept for join.
    void startAlone(const std::string& scriptPath);
    // This call's part of the shared start's outcome.
    PythonScript::Outcome sharedOutcome();

    std::vector<std::string> paths_;
    std::exception_ptr startFailure_;
    std::unique_ptr<ScopedTempFile> input_;
    std::unique_ptr<ScopedTempDir> output_;
    // The start of the script that makes several calls (one copy per call: each waits on its own).
    std::shared_future<PythonScript::Outcome> shared_;
    // This call's place among the shared start's inputs.
    std::size_t position_ = 0;
    bool joined_ = false;
    // Declared last: destroyed (and so waited for) before the temp files are removed.
    std::future<PythonScript::Outcome> outcome_;
};

// The input array of a model's call: the keys of the contexts whose sub-directory holds JSON files, in
// map order.
std::vector<std::string> duplicateKeyInput(const FileContextMap& filesToCheck);

}  // namespace base::task::grammar
