/*
 * Runs helper scripts with one remembered python3, turns each result into an Outcome with a
 * warning on failure, and creates the temporary files and folders for them. The interpreter and
 * the temp root are process-wide state, each held in a function-local static with its own mutex.
 * The temp guards read the root when they are constructed, so setScriptTempRoot affects only
 * guards made after it.
 */
#include "base/task/grammar/python_script.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/cmd_util.h"
#include "base/util/process/process_runner.h"
#include "base/util/string_util.h"

namespace base::task::grammar {

namespace {

// execvp's search list when PATH is unset.
constexpr char DEFAULT_PATH[] = "/bin:/usr/bin";
// Longest part of a script's standard error put into a warning.
constexpr std::size_t MAX_WARNING_DETAIL = 300;

// resolved is separate from path so that "not found" is remembered too; with path alone, each run
// without python3 would search PATH again.
struct Python3Cache {
    std::mutex mutex;
    bool resolved = false;
    std::optional<std::string> path;
};

Python3Cache& python3Cache() {
    static Python3Cache cache;
    return cache;
}

std::optional<std::string> findPython3() {
    const char* pathVar = std::getenv("PATH");
    std::optional<std::string> exe =
        util::process::ProcessRunner::findExecutable("python3", pathVar ? pathVar : DEFAULT_PATH);
    if (!exe) {
        return std::nullopt;
    }
    // A relative PATH entry gives a relative result, which would stop working after a change of
    // the working directory. If it cannot be made absolute, the path is used as found.
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(*exe, ec);
    return ec ? *exe : abs.string();
}

// The last non-blank line of a script's standard error (a traceback ends with the exception), shortened.
std::string lastLine(std::string_view text) {
    // Trimmed first, since a closing newline would otherwise make the last line empty:
    // "Traceback\nValueError: bad\n" gives "ValueError: bad".
    std::string_view rest = util::trimView(text);
    std::size_t nl = rest.find_last_of('\n');
    std::string_view line = util::trimView(nl == std::string_view::npos ? rest : rest.substr(nl + 1));
    if (line.size() > MAX_WARNING_DETAIL) {
        line = line.substr(0, MAX_WARNING_DETAIL);
    }
    return std::string(line);
}

// The warning of a script that ended in failure: the step and the last line of its standard error.
std::string failedWarning(const std::string& step, std::string_view err) {
    const std::string detail = lastLine(err);
    return step + " failed" + (detail.empty() ? std::string() : ": " + detail);
}

struct TempRootOverride {
    std::mutex mutex;
    std::filesystem::path folder;
};

TempRootOverride& tempRootOverride() {
    static TempRootOverride o;
    return o;
}

std::filesystem::path tempRoot() {
    std::filesystem::path dir;
    {
        // The lock covers only the copy; creating the folder below happens outside it.
        TempRootOverride& o = tempRootOverride();
        std::lock_guard<std::mutex> lock(o.mutex);
        dir = o.folder;
    }
    if (dir.empty()) {
        dir = util::files::KestrelPath::tempDir();
    }
    std::filesystem::create_directories(dir);
    return dir;
}

// mkstemp and mkdtemp require the six X at the very end and overwrite them in place with a unique
// suffix.
std::string templateFor(const std::string& prefix) {
    return (tempRoot() / (prefix + "XXXXXX")).string();
}

}  // namespace

std::optional<std::string> PythonScript::python3() {
    Python3Cache& cache = python3Cache();
    // Held during the search as well, so simultaneous first callers look python3 up once and get
    // the same answer.
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.resolved) {
        cache.path = findPython3();
        cache.resolved = true;
    }
    return cache.path;
}

void PythonScript::resolvePython3() {
    // Searched before the lock is taken, so callers of python3() are not held up and get the old
    // result until the swap. A failed search replaces a path found earlier.
    std::optional<std::string> path = findPython3();
    Python3Cache& cache = python3Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.path = std::move(path);
    cache.resolved = true;
}

PythonScript::Outcome PythonScript::run(const std::string& step, const std::string& script,
                                        const std::vector<std::string>& args,
                                        const std::optional<std::chrono::milliseconds>& timeout, bool logFailure) {
    Outcome outcome;
    std::optional<std::string> python = python3();
    if (!python) {
        outcome.warning = step + ": python3 not found";
        if (logFailure) {
            OPERATION_LOG_WARN(*outcome.warning);
        }
        return outcome;
    }
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(script);
    argv.insert(argv.end(), args.begin(), args.end());
    util::process::CmdResult r =
        util::process::runCmdWithOutput(*python, argv, std::nullopt, timeout, std::nullopt, true);
    if (r.truncated) {
        // The script's output is data: a cut text is a failure, not a shorter answer.
        r.success = false;
        r.err = "output exceeds " + std::to_string(util::process::PROCESS_OUTPUT_MAX_SIZE) + " bytes";
    }
    // Has to follow the truncation check, which can still turn success into failure, and come
    // before err is moved into the outcome.
    util::process::nameSilentFailure(r);
    outcome.success = r.success;
    outcome.out = std::move(r.out);
    outcome.err = std::move(r.err);
    if (outcome.success) {
        return outcome;
    }
    // A time-out is recognised only by its error text, so this must be built from the same
    // template and argument as the text the command runner reports. If the two differ, a time-out
    // is worded as an ordinary failure.
    const std::string timeoutText =
        util::domain::MessageBuilder::formatMessage(constant::MessagesCh::COMMAND_EXEC_TIMEOUT, {*python});
    if (timeout && outcome.err == timeoutText) {
        // Whole seconds, rounded down: a limit of 1500 ms is reported as 1 s.
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(*timeout).count();
        outcome.warning = step + ": timed out after " + std::to_string(secs) + " s";
    } else {
        outcome.warning = failedWarning(step, outcome.err);
    }
    if (logFailure) {
        OPERATION_LOG_WARN(*outcome.warning);
    }
    return outcome;
}

// Starts no process and has no logFailure switch: a failure is always logged here.
PythonScript::Outcome PythonScript::exited(const std::string& step, bool success, std::string out, std::string err) {
    Outcome outcome;
    outcome.success = success;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    if (!success) {
        outcome.warning = failedWarning(step, outcome.err);
        OPERATION_LOG_WARN(*outcome.warning);
    }
    return outcome;
}

void setScriptTempRoot(const std::filesystem::path& folder) {
    TempRootOverride& o = tempRootOverride();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.folder = folder;
}

ScopedTempFile::ScopedTempFile(const std::string& prefix) {
    std::string tpl = templateFor(prefix);
    // Creates and opens the file in one step and writes the final name into tpl, which therefore
    // has to be a modifiable string.
    int fd = ::mkstemp(tpl.data());
    if (fd < 0) {
        throw std::runtime_error("Failed to create temp file in " + tempRoot().string() + ": " + std::strerror(errno));
    }
    ::close(fd);
    // Only the name is kept; users of the guard open the file again by path.
    path_ = tpl;
}

ScopedTempFile::~ScopedTempFile() {
    // The error_code overload keeps the destructor from throwing over a failed removal; a file
    // that is already gone is no error.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

ScopedTempDir::ScopedTempDir(const std::string& prefix) {
    std::string tpl = templateFor(prefix);
    if (::mkdtemp(tpl.data()) == nullptr) {
        throw std::runtime_error("Failed to create temp folder in " + tempRoot().string() + ": " +
                                 std::strerror(errno));
    }
    path_ = tpl;
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ec;
    // Removes whatever was put into the folder too, so nothing in it may be needed after the guard
    // ends.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace base::task::grammar
