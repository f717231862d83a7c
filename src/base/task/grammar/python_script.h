#pragma once
// Running the python3 helper scripts of the grammar check (duplicate keys, extension rules).
//
// python3 is looked up on PATH once and remembered, so every run uses the same interpreter. A script
// that cannot run cleanly (no python3, a crash, a time-out) is never a silent success: the caller gets
// a warning text, which is also written to the operation log, to put into the model's status message.
//
// Files handed to a script live in the data directory's temp folder, created with mkstemp / mkdtemp
// (owner-only access), and are removed when their guard goes out of scope.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace base::task::grammar {

// The python3 interpreter and the runs of helper scripts.
class PythonScript {
  public:
    // Absolute path of python3 on PATH; looked up on the first call, then remembered. nullopt when absent.
    static std::optional<std::string> python3();
    // Looks python3 up again on the current PATH and remembers the result (start-up; tests).
    static void resolvePython3();

    struct Outcome {
        // Exit code 0.
        bool success = false;
        std::string out;
        std::string err;
        // Set whenever success is false: what to show the user, e.g. "<step>: python3 not found".
        std::optional<std::string> warning;
    };

    // Runs `python3 script args...` with captured output. step names the work in warnings ("Duplicate key
    // check"). timeout nullopt: no limit. A failure is logged on the operation log as a warning unless
    // logFailure is false (the caller then logs the warning itself, e.g. once per unit of work a run did).
    static Outcome run(const std::string& step, const std::string& script, const std::vector<std::string>& args,
                       const std::optional<std::chrono::milliseconds>& timeout, bool logFailure = true);

    // The outcome run gives for a script that ended with this exit status and output (no time-out), with
    // the failure logged as run logs it.
    static Outcome exited(const std::string& step, bool success, std::string out, std::string err);
};

// A new, empty file (mode 0600) in the data directory's temp folder; deleted by the destructor.
// Where ScopedTempFile and ScopedTempDir create their entries from now on, for the whole process
// (empty: the data directory's temp folder). A run that may be killed gives them a folder of its
// own, so that what it leaves can be told from what live runs still use.
void setScriptTempRoot(const std::filesystem::path& folder);

class ScopedTempFile {
  public:
    // prefix: the start of the file name. Throws std::runtime_error when the file cannot be created.
    explicit ScopedTempFile(const std::string& prefix);
    ~ScopedTempFile();
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A new, empty folder (mode 0700) in the data directory's temp folder; removed with its content by the
// destructor.
class ScopedTempDir {
  public:
    explicit ScopedTempDir(const std::string& prefix);
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace base::task::grammar
