#include "base/util/process/cmd_util.h"

#include <unistd.h>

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

extern char** environ;

namespace base::util::process {

namespace {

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

CmdEnv currentEnvironment() {
    CmdEnv env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            continue;
        }
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

void setEnv(CmdEnv& env, const std::string& key, std::string value) {
    env.insert_or_assign(key, std::move(value));
}

struct ToolNameCache {
    std::mutex mutex;
    std::string name;
};

ToolNameCache& toolNameCache() {
    static ToolNameCache cache;
    return cache;
}

std::string probeToolName() {
    return runCmd(base::constant::DEFAULT_BUILD_TOOL_NAME, {"-v"}) ? base::constant::DEFAULT_BUILD_TOOL_NAME
                                                                   : base::constant::BACKUP_BUILD_TOOL_NAME;
}

// Removes a temporary file on every way out of a scope.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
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
    const bool truncated = r.outTruncated || r.errTruncated;
    if (truncated) {
        DEBUG_LOG_WARN("output of " + command + " truncated at " + std::to_string(PROCESS_OUTPUT_MAX_SIZE) + " bytes");
    }
    switch (r.status) {
        case ProcessStatus::Exited:
            return {r.exitCode == 0, std::move(r.out), std::move(r.err), truncated};
        case ProcessStatus::Signaled:
            // Callers report position 3; without it a killed program would fail with no reason given.
            if (r.err.empty()) {
                r.err = "Process ended by signal " + std::to_string(r.termSignal);
            }
            return {false, std::move(r.out), std::move(r.err), truncated};
        case ProcessStatus::TimedOut:
            DEBUG_LOG_ERROR("runCmdWithOutput call failed: " + r.error);
            return {false, std::move(r.out),
                    domain::MessageBuilder::formatMessage(base::constant::MessagesCh::COMMAND_EXEC_TIMEOUT, {command}),
                    truncated};
        case ProcessStatus::StartFailed:
            break;
    }
    DEBUG_LOG_ERROR("runCmdWithOutput call failed: " + r.error);
    return {false, std::move(r.out), r.error, truncated};
}

CmdEnv getCmdEnv() {
    CmdEnv env = currentEnvironment();
    setEnv(env, "GIT_TERMINAL_PROMPT", "0");
    setEnv(env, "GIT_ASKPASS", "/bin/false");
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        setEnv(env, proxy, {});
    }
    return env;
}

CmdEnv getGitCmdEnv() {
    CmdEnv env = currentEnvironment();
    setEnv(env, "GIT_TERMINAL_PROMPT", "0");
    // Keep a user's own ssh command (key file, port) but never let it ask.
    auto ssh = env.find("GIT_SSH_COMMAND");
    if (ssh != env.end() && !trimView(ssh->second).empty()) {
        ssh->second += " -o BatchMode=yes";
    } else {
        setEnv(env, "GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    }
    setEnv(env, "GIT_ALLOW_PROTOCOL", "file:git:http:https:ssh");
    return env;
}

void checkShellSpecialCharacters(const std::string& cmdStr) {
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
    TempFileGuard output(files::FileOperate::createTempFile("/tmp"));
    // An absolute path never starts with "-", so the script cannot read it as an option.
    std::filesystem::path input = yamlFile.empty() ? yamlFile : std::filesystem::absolute(yamlFile);
    CmdResult r = runCmdWithOutput(
        "python3", {base::constant::YAML_TO_JSON_SCRIPT(), "-i", input.string(), "-o", output.path().string()},
        std::nullopt, YAML_TO_JSON_TIMEOUT, std::nullopt, true);
    if (!r.success) {
        throw UtilError::failed("Failed to convert yaml file: " + r.err);
    }
    return json::FastJsonObject(output.path(), true);
}

std::string ToolConfig::toolName() {
    ToolNameCache& cache = toolNameCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.name.empty()) {
        cache.name = probeToolName();
    }
    return cache.name;
}

void ToolConfig::checkToolName() {
    std::string name = probeToolName();
    ToolNameCache& cache = toolNameCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.name = std::move(name);
}

void ToolConfig::resetToolName() {
    ToolNameCache& cache = toolNameCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.name.clear();
}

bool isCommunityMode() {
    return ToolConfig::toolName() == base::constant::DEFAULT_BUILD_TOOL_NAME;
}

bool isPartnerMode() {
    return isPartnerMode(base::constant::PLINTH_CONF_PATH);
}

bool isPartnerMode(const std::filesystem::path& confPath) {
    std::error_code ec;
    if (!std::filesystem::exists(confPath, ec)) {
        return false;
    }
    const std::string text = files::FileOperate::readFile(confPath);
    bool inPartner = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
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
            inPartner = line.find("[partner]") != std::string_view::npos;
        }
    }
    return false;
}

}  // namespace base::util::process
