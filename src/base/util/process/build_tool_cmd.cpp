#include "base/util/process/build_tool_cmd.h"

#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/util/files/file_operate.h"
#include "base/util/util_error.h"

namespace base::util::process {

namespace {

struct SettingsHolder {
    std::mutex mutex;
    BuildToolSettings settings;
};

SettingsHolder& settingsHolder() {
    static SettingsHolder holder;
    return holder;
}

// Fields of text between separators, empty fields dropped.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char sep) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        std::size_t pos = text.find(sep);
        std::string_view field = text.substr(0, pos);
        if (!field.empty()) {
            fields.push_back(field);
        }
        if (pos == std::string_view::npos) {
            break;
        }
        text.remove_prefix(pos + 1);
    }
    return fields;
}

// "-r" and the last conan remote, in partner mode only; looked up before the build tool starts so a
// failing conan stops the run.
void appendRemote(std::vector<std::string>& args, const BuildToolSettings& settings) {
    if (!isPartnerMode(settings.partnerConfPath)) {
        return;
    }
    std::string remote = getLastRemoteConan();
    if (!remote.empty()) {
        args.emplace_back("-r");
        args.push_back(std::move(remote));
    }
}

BuildOutcome runBuild(const std::string& repoPath, std::vector<std::string> args) {
    BuildToolSettings settings = getBuildToolSettings();
    appendRemote(args, settings);
    CmdResult r = runCmdWithOutput(ToolConfig::toolName(), args, std::filesystem::path(repoPath), settings.buildTimeout,
                                   std::nullopt);
    nameSilentFailure(r);
    return {r.success, std::move(r.err)};
}

}  // namespace

BuildToolSettings getBuildToolSettings() {
    SettingsHolder& holder = settingsHolder();
    std::lock_guard<std::mutex> lock(holder.mutex);
    return holder.settings;
}

void setBuildToolSettings(const BuildToolSettings& settings) {
    SettingsHolder& holder = settingsHolder();
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.settings = settings;
}

void resetBuildToolSettings() {
    setBuildToolSettings(BuildToolSettings{});
}

std::string getLastRemoteConan() {
    CmdResult r =
        runCmdWithOutput("conan", {"remote", "list"}, std::nullopt, getBuildToolSettings().buildTimeout, std::nullopt);
    if (!r.success) {
        nameSilentFailure(r);
        throw UtilError::failed(r.err);
    }
    std::vector<std::string_view> lines = splitNonEmpty(r.out, '\n');
    if (lines.empty()) {
        return "";
    }
    std::vector<std::string_view> fields = splitNonEmpty(lines.back(), ':');
    return fields.empty() ? std::string() : std::string(fields.front());
}

CmdResult plinthFetch(const std::string& repoPath, const std::vector<std::string>& options,
                      const std::string& conflictStrategy) {
    for (std::size_t i = 1; i < options.size(); i += 2) {
        checkNotOption(options[i], "value of " + options[i - 1]);
    }
    checkNotOption(conflictStrategy, "conflict strategy");
    BuildToolSettings settings = getBuildToolSettings();
    std::vector<std::string> args{"fetch"};
    args.insert(args.end(), options.begin(), options.end());
    args.emplace_back("--conflict_strategy");
    args.push_back(conflictStrategy);
    appendRemote(args, settings);
    CmdResult r = runCmdWithOutput(ToolConfig::toolName(), args, std::filesystem::path(repoPath), settings.cmdTimeout,
                                   getCmdEnv());
    nameSilentFailure(r);
    return r;
}

CmdResult plinthCsrBuild(const std::string& csr_path, const std::string& outputPath, const std::string& maxSizeMapPath,
                         const json::FastJsonObject& options, const std::string& oemPath) {
    std::vector<std::string> args{"build", "-p", csr_path, "-o", outputPath, "-m", maxSizeMapPath};
    if (!options.isEmpty()) {
        // All three are read before anything runs, so a missing key stops the pack.
        const bool json = options.getBool("json");
        const bool bin = options.getBool("bin");
        const bool zpk = options.getBool("zpk");
        args.emplace_back("-s");
        if (json) {
            args.emplace_back("-j");
        }
        if (bin) {
            args.emplace_back("-b");
        }
        if (zpk) {
            args.emplace_back("--zpk");
        }
    }
    checkNotOption(csr_path, "csr path");
    checkNotOption(outputPath, "output path");
    checkNotOption(maxSizeMapPath, "max size map path");
    checkNotOption(oemPath, "oem path");
    if (!oemPath.empty()) {
        args.emplace_back("--oem");
        args.push_back(oemPath);
    }
    CmdResult r = runCmdWithOutput(ToolConfig::toolName(), args, std::filesystem::path("/usr"),
                                   getBuildToolSettings().cmdTimeout, getCmdEnv());
    nameSilentFailure(r);
    return r;
}

BuildOutcome buildConan(const std::string& repoPath, const std::string& productName) {
    checkNotOption(productName, "product name");
    return runBuild(repoPath, {"build", "-b", productName, "-t", "app"});
}

BuildOutcome plinthBuild(const std::string& repoPath, const std::string& productName) {
    checkNotOption(productName, "product name");
    return runBuild(repoPath, {"build", "-b", productName});
}

std::string getPlinthError(const std::string& text) {
    std::vector<std::string_view> lines = splitNonEmpty(text, '\n');
    if (lines.size() > 2) {
        return std::string(lines[lines.size() - 3]);
    }
    return text;
}

bool checkManifestPath(const std::string& dirPath) {
    const std::filesystem::path config = std::filesystem::path(dirPath) / ".plinth" / "config";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(config, ec)) {
        return false;
    }
    // Raw bytes: the marker test must not fail on a config file in another encoding.
    std::ifstream in(config, std::ios::binary);
    if (!in) {
        return false;
    }
    return files::FileOperate::readToEnd(in).find("[manifest]") != std::string::npos;
}

}  // namespace base::util::process
