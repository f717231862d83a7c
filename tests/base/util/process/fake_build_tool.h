#pragma once
// Fake gantry, plinth and conan programs for the build-tool tests: shell scripts in a temporary bin
// folder put first on PATH. Each run (except the "-v" probe) appends its name, working directory,
// arguments and the environment variables of interest to a record file, then answers from fixture
// files <name>.out, <name>.err, <name>.rc and, to simulate a hang, <name>.sleep.
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "support/test_env.h"

namespace test {

struct ToolCall {
    std::string program;
    std::string cwd;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // only variables that were set
};

class FakeBuildTools {
  public:
    FakeBuildTools() : path_("PATH", (dir_.str() + "/bin:/usr/bin:/bin").c_str()) {
        std::filesystem::create_directories(dir_.path() / "bin");
        std::filesystem::create_directories(dir_.path() / "fix");
        base::util::process::ToolConfig::resetToolName();
        base::util::process::BuildToolSettings settings;
        settings.partnerConfPath = dir_.path() / "plinth.conf";
        base::util::process::setBuildToolSettings(settings);
    }
    ~FakeBuildTools() {
        base::util::process::ToolConfig::resetToolName();
        base::util::process::resetBuildToolSettings();
    }
    FakeBuildTools(const FakeBuildTools&) = delete;
    FakeBuildTools& operator=(const FakeBuildTools&) = delete;

    // Installs the fake program `name`.
    void install(const std::string& name) const {
        const std::string fix = (dir_.path() / "fix").string();
        const std::string record = (dir_.path() / "calls.log").string();
        std::string script =
            "#!/bin/sh\n"
            "fix='" +
            fix +
            "'\n"
            "name='" +
            name +
            "'\n"
            "if [ \"$1\" = \"-v\" ] && [ $# -eq 1 ]; then\n"
            "  if [ -f \"$fix/$name.vrc\" ]; then exit \"$(cat \"$fix/$name.vrc\")\"; fi\n"
            "  exit 0\n"
            "fi\n"
            "{\n"
            "  printf 'CALL %s\\n' \"$name\"\n"
            "  printf 'CWD %s\\n' \"$(pwd -P)\"\n"
            "  for a in \"$@\"; do printf 'ARG %s\\n' \"$a\"; done\n"
            "  for v in GIT_TERMINAL_PROMPT GIT_ASKPASS http_proxy HTTP_PROXY https_proxy HTTPS_PROXY "
            "KESTREL_MARK; do\n"
            "    if eval \"[ -n \\\"\\${$v+x}\\\" ]\"; then eval \"val=\\$$v\"; "
            "printf 'ENV %s=%s\\n' \"$v\" \"$val\"; fi\n"
            "  done\n"
            "  printf 'END\\n'\n"
            "} >> '" +
            record +
            "'\n"
            "if [ -f \"$fix/$name.sleep\" ]; then exec sleep \"$(cat \"$fix/$name.sleep\")\"; fi\n"
            "if [ -f \"$fix/$name.out\" ]; then cat \"$fix/$name.out\"; fi\n"
            "if [ -f \"$fix/$name.err\" ]; then cat \"$fix/$name.err\" >&2; fi\n"
            "if [ -f \"$fix/$name.rc\" ]; then exit \"$(cat \"$fix/$name.rc\")\"; fi\n"
            "exit 0\n";
        std::filesystem::path p = dir_.write("bin/" + name, script);
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }

    // Sets fixture `file` (e.g. "conan.out") of the fakes.
    void answer(const std::string& file, const std::string& content) const { dir_.write("fix/" + file, content); }

    // Switches partner mode on through the configuration file the commands read.
    void enablePartnerMode() const { dir_.write("plinth.conf", "[partner]\nenable = true\n"); }

    std::vector<ToolCall> calls() const {
        std::vector<ToolCall> out;
        std::istringstream in(readFile(dir_.path() / "calls.log"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("CALL ", 0) == 0) {
                out.push_back({line.substr(5), {}, {}, {}});
            } else if (out.empty()) {
                continue;
            } else if (line.rfind("CWD ", 0) == 0) {
                out.back().cwd = line.substr(4);
            } else if (line.rfind("ARG ", 0) == 0) {
                out.back().args.push_back(line.substr(4));
            } else if (line.rfind("ENV ", 0) == 0) {
                std::string kv = line.substr(4);
                std::size_t eq = kv.find('=');
                out.back().env[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
        }
        return out;
    }

    void clearCalls() const { std::filesystem::remove(dir_.path() / "calls.log"); }

    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    TempDir dir_;
    ScopedEnv path_;
};

}  // namespace test
