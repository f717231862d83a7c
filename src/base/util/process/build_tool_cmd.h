#pragma once
// Command lines of the build tool ("gantry", or "plinth" where only the older command exists) and of
// conan: component fetch, product builds, CSR packs and the conan remote lookup.
//
// Every program is started from an argument vector, never through a shell. Request values that reach
// the build tool are refused (a UtilError refusal) when they start with "-", so they can never be
// taken for an option.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/process/cmd_util.h"

namespace base::util::process {

// (success, standard error or the runner's failure text) of a build.
using BuildOutcome = std::pair<bool, std::string>;

// Bound of conan runs and of product builds: generous, but a hanging build must not block its task for ever.
inline constexpr std::chrono::minutes BUILD_TOOL_BUILD_TIMEOUT{60};

// Process-wide knobs of these runs. The defaults are the production values; tests shorten the time-outs
// and point the partner-mode test at their own configuration file.
struct BuildToolSettings {
    // Fetch and CSR pack runs.
    std::chrono::milliseconds cmdTimeout = base::constant::CMD_DEFAULT_TIMEOUT;
    // conan runs and product builds.
    std::chrono::milliseconds buildTimeout = BUILD_TOOL_BUILD_TIMEOUT;
    // Configuration file read by the partner-mode test before every command that may add a remote.
    std::filesystem::path partnerConfPath = base::constant::PLINTH_CONF_PATH;
};

BuildToolSettings getBuildToolSettings();
void setBuildToolSettings(const BuildToolSettings& settings);
// Back to the production values.
void resetBuildToolSettings();

// Name of the last remote of "conan remote list" ("" when it lists none).
// A failing conan throws a UtilError failure with conan's error text.
std::string getLastRemoteConan();

// tool fetch <options...> --conflict_strategy <conflictStrategy> [-r <remote>] in repoPath, with the
// build environment (getCmdEnv) and the 10-minute time-out. `options` are flag/value pairs
// ("-b", product, "-p", path, ...); a value starting with "-" is refused.
CmdResult plinthFetch(const std::string& repoPath, const std::vector<std::string>& options,
                      const std::string& conflictStrategy = "overwrite");

// tool build -p <csr_path> -o <outputPath> -m <maxSizeMapPath> [-s [-j] [-b] [--zpk]] [--oem <oemPath>]
// in "/usr", with the build environment and the 10-minute time-out. `options` is empty or holds the
// Booleans "json", "bin" and "zpk" (a missing one fails before anything runs).
CmdResult plinthCsrBuild(const std::string& csr_path, const std::string& outputPath, const std::string& maxSizeMapPath,
                         const json::FastJsonObject& options, const std::string& oemPath = "");

// tool build -b <productName> -t app [-r <remote>] in repoPath, inherited environment, 60-minute bound.
BuildOutcome buildConan(const std::string& repoPath, const std::string& productName);

// tool build -b <productName> [-r <remote>] in repoPath, inherited environment, 60-minute bound.
BuildOutcome plinthBuild(const std::string& repoPath, const std::string& productName);

// The error line of a build-tool output: the third non-empty line from the end, or the whole text
// when it has at most two non-empty lines.
std::string getPlinthError(const std::string& text);

// True when dirPath/.plinth/config exists and contains "[manifest]".
bool checkManifestPath(const std::string& dirPath);

}  // namespace base::util::process
