#pragma once
// Running outside programs (git, the build tool, conan, python3 helper scripts), the environment
// they get, refusal of unsafe command-line values, and which build tool this machine has.
//
// Programs are always started from an argument vector, never through a shell.
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/json/fast_json_object.h"

namespace base::util::process {

using CmdEnv = std::map<std::string, std::string>;

// What runCmdWithOutput reports: success (exit code 0), standard output, and standard error or the
// failure text.
struct CmdResult {
    bool success = false;
    std::string out;
    std::string err;
    // out or err was cut at PROCESS_OUTPUT_MAX_SIZE: a caller that takes the output as data must
    // not use it.
    bool truncated = false;
    // The program's exit code when it ran to its end; -1 when it did not.
    int exitCode = -1;
};

// Characters refused in values that reach a command line, in the order they are looked for.
inline constexpr std::array<char, 9> SHELL_SPECIAL_CHARACTERS = {';', '$', '|', '&', '>', '<', '`', '!', '\n'};

// Runs `command` with `args` and reports whether it ended with exit code 0. Output is discarded.
// A missing program or folder, a start failure or an elapsed time-out give false; nothing is logged.
// `endGroupOnExit`: what the program leaves running in its process group is killed when it exits, so that
// nothing of a program that ended (or was killed) runs on beside the next one, nor past the server.
bool runCmd(const std::string& command, const std::vector<std::string>& args,
            const std::optional<std::filesystem::path>& workingDirectory = std::nullopt,
            const std::optional<std::chrono::milliseconds>& timeout = base::constant::CMD_DEFAULT_TIMEOUT,
            const std::optional<CmdEnv>& env = std::nullopt, bool endGroupOnExit = true);

// Runs `command` with `args` and returns its output. Without a time-out it waits as long as the
// program runs. Start failures and time-outs are logged on the debug log; on a time-out `err` is
// the catalogue text "<command>命令执行超时" and `out` what the program wrote until then. Each of
// out and err keeps at most PROCESS_OUTPUT_MAX_SIZE bytes and then says "[output truncated]".
CmdResult runCmdWithOutput(const std::string& command, const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& workingDirectory = std::nullopt,
                           const std::optional<std::chrono::milliseconds>& timeout = std::nullopt,
                           const std::optional<CmdEnv>& env = std::nullopt, bool endGroupOnExit = true);

// A failed run whose standard error holds nothing but blanks gets "Process exited with status <n>" there,
// so that a program failing without a word is still named where its error text is shown. (A run ended by
// a signal already says so: "Process ended by signal <n>".)
void nameSilentFailure(CmdResult& result);

// The inherited environment (inheritedEnvironment) with prompts and proxies switched off for build-tool runs:
// GIT_TERMINAL_PROMPT=0, GIT_ASKPASS=/bin/false and empty http_proxy/HTTP_PROXY/https_proxy/HTTPS_PROXY.
CmdEnv getCmdEnv();

// The inherited environment for git runs: GIT_TERMINAL_PROMPT=0, ssh in batch mode (no password or
// host-key prompt) and only the file, git, http, https and ssh transports (no ext:: helpers).
CmdEnv getGitCmdEnv();

// Throws a UtilError refusal "String contains special character 'c'" for the first character of
// SHELL_SPECIAL_CHARACTERS (in table order) found anywhere in `cmdStr`.
void checkShellSpecialCharacters(const std::string& cmdStr);

// Throws a UtilError refusal when a request value that is passed to git or the build tool starts
// with "-", so it can never be taken for an option. `name` says which value it is.
void checkNotOption(const std::string& value, const std::string& name);

// Time-out of one YAML conversion.
inline constexpr std::chrono::seconds YAML_TO_JSON_TIMEOUT{60};

// Converts a YAML file to a JSON object with tools/yaml_to_json.py (python3 from PATH).
// Throws a UtilError failure "Failed to convert yaml file: " + the script's error text.
json::FastJsonObject yamlToJsonObject(const std::filesystem::path& yamlFile);

// How long the build-tool probe (`gantry -v`) may take. A probe that takes longer decides nothing, nor does one
// stopped with its thread's work (ProcessStopScope).
inline constexpr std::chrono::seconds TOOL_PROBE_TIMEOUT{5};

// Which build-tool command exists: "gantry" when `gantry -v` succeeds, else "plinth".
class ToolConfig {
  public:
    ToolConfig() = default;

    // Probes until a probe has decided, then keeps the name. Callers that come while a probe runs wait for
    // it and take its answer (one probe even when called from many threads at once). When the probe ran
    // past TOOL_PROBE_TIMEOUT, nothing is kept and the callers it answers get a UtilError failure saying the
    // build tool is not known yet; the next call probes again. A stopped probe keeps nothing either: its
    // caller gets that failure, and those waiting for it probe again.
    static std::string toolName();
    // Probes now and stores the result when the probe decided.
    static void checkToolName();
    // Forgets the stored name so the next toolName() probes again (tests).
    static void resetToolName();
};

// True when the build tool is "gantry".
bool isCommunityMode();

// True when the "[partner]" section of /etc/plinth.conf holds the line "enable = true"
// (blanks around the words allowed, not commented out). Read on every call.
bool isPartnerMode();
// The same test on another configuration file (tests).
bool isPartnerMode(const std::filesystem::path& confPath);

}  // namespace base::util::process
