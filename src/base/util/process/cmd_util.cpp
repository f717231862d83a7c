/*
 * Starts outside programs through ProcessRunner and turns each ProcessResult into a plain bool or
 * a CmdResult whose error text can be shown to a caller. The environment builders and the argument
 * checks stand apart from the runs: a caller applies them before passing values in. The build
 * tool's name is found by a short probe run and kept in one process-wide cache, which the
 * ToolConfig methods share under its mutex. isCommunityMode rests on that cached name, while
 * isPartnerMode reads a configuration file afresh.
 */
#include "base/util/process/cmd_util.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/file_operate.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/process_runner.h"
#include "base/util/string_util.h"
#include "base/util/util_error.h"

namespace base::util::process {

namespace {

// An empty `timeout` means no deadline. An empty `env` means the inherited environment, while a
// given one replaces it entirely. With `capture` false the program's output goes to /dev/null.
ProcessOptions makeOptions(const std::optional<std::filesystem::path>& workingDirectory,
                           const std::optional<std::chrono::milliseconds>& timeout, const std::optional<CmdEnv>& env,
                           bool capture, bool endGroupOnExit) {
    ProcessOptions options;
    options.endGroupOnExit = endGroupOnExit;
    options.workingDirectory = workingDirectory;
    options.timeout = timeout;
    options.env = env;
    options.captureOutput = capture;
    return options;
}

void setEnv(CmdEnv& env, const std::string& key, std::string value) {
    // Overwrites an inherited value; emplace would leave the old one in force.
    env.insert_or_assign(key, std::move(value));
}

// The mutex guards every other field. It is not held while a probe runs, so `probing` is what
// keeps a second toolName() call from starting its own.
struct ToolNameCache {
    std::mutex mutex;
    std::condition_variable probed;
    // Empty means not known yet; toolName() tests for exactly that.
    std::string name;
    bool probing = false;
    // The last probe that ended was stopped: it answered nobody, so its waiters probe again.
    bool lastStopped = false;
    // Counts the probes that have ended, so that a waiter knows the one it waited for is over.
    std::uint64_t probesEnded = 0;
};

ToolNameCache& toolNameCache() {
    // Built on first use, and the language makes that initialisation happen once even when several
    // threads arrive together.
    static ToolNameCache cache;
    return cache;
}

// What `gantry -v` told: the build tool's name when it exited or could not start; none when it ran past its
// time-out or was stopped (its thread's work is being stopped), which says nothing about the tool.
struct ToolProbe {
    std::optional<std::string> name;
    bool stopped = false;
};

ToolProbe probeToolName() {
    const ProcessResult r =
        ProcessRunner::run(base::constant::DEFAULT_BUILD_TOOL_NAME, {"-v"},
                           makeOptions(std::nullopt, TOOL_PROBE_TIMEOUT, std::nullopt, false, true));
    if (r.status == ProcessStatus::TimedOut) {
        DEBUG_LOG_WARN(std::string(base::constant::DEFAULT_BUILD_TOOL_NAME) + " -v gave no answer within " +
                       std::to_string(TOOL_PROBE_TIMEOUT.count()) + " s: the build tool is not known yet");
        return {};
    }
    if (r.status == ProcessStatus::Stopped) {
        return {std::nullopt, true};
    }
    // A missing program, a non-zero exit and a death by signal all count as an answer here: each
    // selects the backup name, which is then cached like a success.
    return {r.succeeded() ? base::constant::DEFAULT_BUILD_TOOL_NAME : base::constant::BACKUP_BUILD_TOOL_NAME};
}

UtilError toolNotKnownYet(bool stopped) {
    const std::string why = stopped ? std::string(" was stopped")
                                    : " gave no answer within " + std::to_string(TOOL_PROBE_TIMEOUT.count()) + " s";
    return UtilError::failed("The build tool is not known yet: '" +
                             std::string(base::constant::DEFAULT_BUILD_TOOL_NAME) + " -v'" + why);
}

// Removes a temporary file on every way out of a scope.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove(path_, ec);
    }
    // A copy would delete the file while the other guard still relies on it.
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

bool runCmd(const std::string& command, const std::vector<std::string>& args,
            const std::optional<std::filesystem::path>& workingDirectory,
            const std::optional<std::chrono::milliseconds>& timeout, const std::optional<CmdEnv>& env,
            bool endGroupOnExit) {
    return ProcessRunner::run(command, args, makeOptions(workingDirectory, timeout, env, false, endGroupOnExit))
        .succeeded();
}

CmdResult runCmdWithOutput(const std::string& command, const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& workingDirectory,
                           const std::optional<std::chrono::milliseconds>& timeout, const std::optional<CmdEnv>& env,
                           bool endGroupOnExit) {
    ProcessResult r =
        ProcessRunner::run(command, args, makeOptions(workingDirectory, timeout, env, true, endGroupOnExit));
    // One flag covers both streams, so a cut standard error marks the result even when `out` is
    // complete.
    const bool truncated = r.outTruncated || r.errTruncated;
    if (truncated) {
        DEBUG_LOG_WARN("output of " + command + " truncated at " + std::to_string(PROCESS_OUTPUT_MAX_SIZE) + " bytes");
    }
    switch (r.status) {
        case ProcessStatus::Exited:
            return {r.exitCode == 0, std::move(r.out), std::move(r.err), truncated, r.exitCode};
        case ProcessStatus::Signaled:
            // Callers report position 3; without it a killed program would fail with no reason given.
            if (r.err.empty()) {
                r.err = "Process ended by signal " + std::to_string(r.termSignal);
            }
            // exitCode is left at its default of -1, here and in the cases below, which is how
            // nameSilentFailure tells these runs from a real exit.
            return {false, std::move(r.out), std::move(r.err), truncated};
        case ProcessStatus::TimedOut:
            DEBUG_LOG_ERROR("runCmdWithOutput call failed: " + r.error);
            return {false, std::move(r.out),
                    domain::MessageBuilder::formatMessage(base::constant::MessagesCh::COMMAND_EXEC_TIMEOUT, {command}),
                    truncated};
        case ProcessStatus::Stopped:
            DEBUG_LOG_INFO(command + ": " + r.error);
            return {false, std::move(r.out), command + ": " + r.error, truncated};
        case ProcessStatus::StartFailed:
            break;
    }
    DEBUG_LOG_ERROR("runCmdWithOutput call failed: " + r.error);
    return {false, std::move(r.out), r.error, truncated};
}

void nameSilentFailure(CmdResult& result) {
    // Exit code 2 with only a newline in `err` becomes "Process exited with status 2". Runs with
    // exitCode -1 are skipped, since no status exists to report.
    if (!result.success && result.exitCode >= 0 && trimView(result.err).empty()) {
        result.err = "Process exited with status " + std::to_string(result.exitCode);
    }
}

CmdEnv getCmdEnv() {
    // Starts from the full inherited set because the child gets this map and nothing else; PATH in
    // it also decides where the program is searched.
    CmdEnv env = inheritedEnvironment();
    setEnv(env, "GIT_TERMINAL_PROMPT", "0");
    setEnv(env, "GIT_ASKPASS", "/bin/false");
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        // Stores an empty value rather than erasing the key.
        setEnv(env, proxy, {});
    }
    return env;
}

CmdEnv getGitCmdEnv() {
    CmdEnv env = inheritedEnvironment();
    setEnv(env, "GIT_TERMINAL_PROMPT", "0");
    // Keep a user's own ssh command (key file, port) but never let it ask.
    auto ssh = env.find("GIT_SSH_COMMAND");
    // "ssh -i key" becomes "ssh -i key -o BatchMode=yes"; an unset or blank value gets the plain
    // default instead.
    if (ssh != env.end() && !trimView(ssh->second).empty()) {
        ssh->second += " -o BatchMode=yes";
    } else {
        setEnv(env, "GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    }
    setEnv(env, "GIT_ALLOW_PROTOCOL", "file:git:http:https:ssh");
    return env;
}

void checkShellSpecialCharacters(const std::string& cmdStr) {
    // The table is the outer loop, so its order decides what is reported: "a>b;c" names ';',
    // although '>' comes first in the text.
    for (char c : SHELL_SPECIAL_CHARACTERS) {
        if (cmdStr.find(c) != std::string::npos) {
            throw UtilError::refused("String contains special character '" + std::string(1, c) + "'");
        }
    }
}

void checkNotOption(const std::string& value, const std::string& name) {
    if (!value.empty() && value.front() == '-') {
        throw UtilError::refused("Invalid " + name + " '" + shownValue(value) + "': must not start with '-'");
    }
}

json::FastJsonObject yamlToJsonObject(const std::filesystem::path& yamlFile) {
    // Declared before the run so the file goes away on a throw too. On success the returned object
    // is constructed before this guard's destructor removes the file.
    TempFileGuard output(files::FileOperate::createTempFile("/tmp"));
    // An absolute path never starts with "-", so the script cannot read it as an option.
    std::filesystem::path input = yamlFile.empty() ? yamlFile : std::filesystem::absolute(yamlFile);
    CmdResult r = runCmdWithOutput(
        "python3", {base::constant::YAML_TO_JSON_SCRIPT(), "-i", input.string(), "-o", output.path().string()},
        std::nullopt, YAML_TO_JSON_TIMEOUT, std::nullopt, true);
    if (!r.success) {
        // Keeps the message below from ending after the colon when the script fails silently.
        nameSilentFailure(r);
        throw UtilError::failed("Failed to convert yaml file: " + r.err);
    }
    return json::FastJsonObject(output.path(), true);
}

std::string ToolConfig::toolName() {
    ToolNameCache& cache = toolNameCache();
    std::unique_lock<std::mutex> lock(cache.mutex);
    // A loop, because after a stopped probe several waiters wake and one of them may already have
    // begun the next probe; the others then wait for that one.
    while (cache.probing) {
        // The probe under way answers this call too, unless it was stopped: then this call probes itself.
        const std::uint64_t ended = cache.probesEnded;
        // Comparing the count, not `probing`, matters when a waiter wakes late: if it noted 3 and
        // the count is now 4, its probe is over even though a newer one has set `probing` again.
        cache.probed.wait(lock, [&cache, ended] { return cache.probesEnded != ended; });
        if (!cache.name.empty()) {
            return cache.name;
        }
        if (!cache.lastStopped) {
            throw toolNotKnownYet(false);
        }
    }
    if (!cache.name.empty()) {
        return cache.name;
    }
    cache.probing = true;
    // The probe can take seconds; unlocked, other callers can reach the wait above and
    // checkToolName() can store a name.
    lock.unlock();
    ToolProbe found;
    std::exception_ptr failure;
    try {
        found = probeToolName();
    } catch (...) {
        // Held back until the state below is updated. Leaving at once would keep `probing` true,
        // and later callers would wait for a probe that never ends.
        failure = std::current_exception();
    }
    lock.lock();
    cache.probing = false;
    cache.lastStopped = found.stopped;
    ++cache.probesEnded;
    if (found.name) {
        cache.name = *found.name;
    }
    cache.probed.notify_all();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Tests the cache rather than `found`, so a name stored by checkToolName() during an undecided
    // probe still answers this call.
    if (cache.name.empty()) {
        throw toolNotKnownYet(found.stopped);
    }
    return cache.name;
}

void ToolConfig::checkToolName() {
    // Runs without the lock and without setting `probing`, so it neither waits for a probe in
    // toolName() nor answers its waiters. An undecided result leaves the earlier name in place.
    ToolProbe found = probeToolName();
    if (!found.name) {
        return;
    }
    ToolNameCache& cache = toolNameCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.name = std::move(*found.name);
}

void ToolConfig::resetToolName() {
    ToolNameCache& cache = toolNameCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.name.clear();
}

bool isCommunityMode() {
    // Can block on a probe, and passes on the UtilError that toolName() throws while the tool is
    // unknown.
    return ToolConfig::toolName() == base::constant::DEFAULT_BUILD_TOOL_NAME;
}

bool isPartnerMode() {
    return isPartnerMode(base::constant::PLINTH_CONF_PATH);
}

bool isPartnerMode(const std::filesystem::path& confPath) {
    std::error_code ec;
    // An error while looking the file up counts as absent, giving false instead of an exception.
    if (!std::filesystem::exists(confPath, ec)) {
        return false;
    }
    const std::string text = files::FileOperate::readFile(confPath);
    bool inPartner = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        // Without a final newline `nl` is npos, so substr takes the whole remainder and the last
        // line is still examined.
        std::string_view line = trimView(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (line.empty()) {
            continue;
        }
        // Whole-line match: "# enable = true" and "disable = true" do not switch it on.
        if (inPartner && regexMatch(R"(enable\s*=\s*true)", line, true)) {
            return true;
        }
        if (line.front() == '[') {
            // Each section header sets the flag anew, so in "[partner]", "[other]", "enable =
            // true" the last line does not count. Text after "[partner]" on the header line is
            // tolerated.
            inPartner = line.find("[partner]") != std::string_view::npos;
        }
    }
    return false;
}

}  // namespace base::util::process
