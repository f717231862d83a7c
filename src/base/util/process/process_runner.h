#pragma once
// Starts outside programs from an argument vector (never through a shell) and waits for them.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base::util::process {

using ProcessEnv = std::map<std::string, std::string>;

inline constexpr std::size_t PROCESS_OUTPUT_MAX_SIZE = 64 * 1024 * 1024;
inline constexpr const char* OUTPUT_TRUNCATED_MARK = "\n[output truncated]";

// What a child inherits: our environment without the variables that bind git to one repository (GIT_DIR,
// GIT_WORK_TREE, GIT_INDEX_FILE, ... as `git rev-parse --local-env-vars` lists them), so that git works on
// the repository it runs in, not on one a git hook or a CI step around us named. Environments given to a
// child start from it.
ProcessEnv inheritedEnvironment();

struct ProcessOptions {
    // Absent: the caller's current directory.
    std::optional<std::filesystem::path> workingDirectory;
    // Absent: wait without limit.
    std::optional<std::chrono::milliseconds> timeout;
    // Absent: inheritedEnvironment(); present: the child's whole environment.
    std::optional<ProcessEnv> env;
    // false: standard output and standard error go to /dev/null.
    bool captureOutput = true;
    // After a time-out the process group gets SIGTERM, then SIGKILL once this has passed.
    std::chrono::milliseconds killGrace{2000};
    // Bytes kept of each of standard output and standard error; the rest is read and dropped, and
    // OUTPUT_TRUNCATED_MARK is appended to what is kept.
    std::size_t maxOutput = PROCESS_OUTPUT_MAX_SIZE;
    // true: when the program exits, whatever it left running in its process group is killed, so a
    // call bounded by a time-out leaves nothing behind. false keeps them.
    bool endGroupOnExit = false;
};

enum class ProcessStatus {
    Exited,       // ran to its end; exitCode holds its code
    Signaled,     // ended by a signal it did not get from us; termSignal holds it
    TimedOut,     // the time-out elapsed; the process group was ended
    Stopped,      // its stop flag was set (ProcessStopScope); the process group was ended, or it never started
    StartFailed,  // could not be started; error says why
};

struct ProcessResult {
    ProcessStatus status = ProcessStatus::StartFailed;
    int exitCode = -1;
    int termSignal = 0;
    pid_t pid = -1;  // also the process group id of the child's session
    std::string out;
    std::string err;
    std::string error;          // failure description for StartFailed, TimedOut and Stopped
    bool outTruncated = false;  // out was cut at maxOutput (and ends with OUTPUT_TRUNCATED_MARK)
    bool errTruncated = false;

    bool succeeded() const { return status == ProcessStatus::Exited && exitCode == 0; }
};

// While the scope lasts, the programs its thread runs end once `stop` is set, as on a time-out (SIGTERM to
// their process group, SIGKILL after the grace), and report Stopped; none starts once it is set. Work that a
// caller may have to stop half-way (a workspace being deleted) binds its flag so.
class ProcessStopScope {
  public:
    explicit ProcessStopScope(std::shared_ptr<const std::atomic<bool>> stop);
    ~ProcessStopScope();
    ProcessStopScope(const ProcessStopScope&) = delete;
    ProcessStopScope& operator=(const ProcessStopScope&) = delete;

  private:
    std::shared_ptr<const std::atomic<bool>> previous_;
};

// Runs one program to its end.
//
// The child starts in a new session (so it has no controlling terminal and is its own process
// group) with standard input from /dev/null; nothing it does can wait on a prompt. Its group ends
// with this process (ChildProcesses): on a stop signal, and through the guard and the child's
// parent-death signal when the process dies otherwise. Standard output
// and standard error are read concurrently, so a child that fills one pipe never stalls. On a
// time-out the whole process group gets SIGTERM, then SIGKILL after `killGrace`, and the child is
// reaped before run returns. A command without "/" is looked up on the PATH of the child's
// environment. Thread-safe: calls share no state.
class ProcessRunner {
  public:
    static ProcessResult run(const std::string& command, const std::vector<std::string>& args,
                             const ProcessOptions& options = {});

    // Full path of `command` on `pathVar` (a ":"-separated list); `command` itself when it holds
    // a "/"; nullopt when no executable file is found.
    static std::optional<std::string> findExecutable(const std::string& command, const std::string& pathVar);
};

}  // namespace base::util::process
