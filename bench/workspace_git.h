// Makes every repository of a generated workspace a git working copy with one commit on a branch, and the
// workspace root the manifest working copy, as a south-rebuild checkout of a product is.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/util/process/process_runner.h"
#include "parser_workspace_gen.h"

extern char** environ;

namespace parserbench {

// This process's environment with HOME replaced.
inline base::util::process::ProcessEnv environmentWithHome(const fs::path& home) {
    base::util::process::ProcessEnv env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    env["HOME"] = home.string();
    return env;
}

inline void git(const fs::path& repo, const std::vector<std::string>& args,
                const base::util::process::ProcessEnv& env) {
    std::vector<std::string> full{"-c", "user.name=bench", "-c", "user.email=bench@localhost"};
    full.insert(full.end(), args.begin(), args.end());
    base::util::process::ProcessOptions options;
    options.workingDirectory = repo;
    options.env = env;
    const base::util::process::ProcessResult r = base::util::process::ProcessRunner::run("git", full, options);
    if (!r.succeeded()) {
        throw std::runtime_error("git failed in " + repo.string() + ": " + r.err + r.error);
    }
}

// gitHome: an empty folder that stands in for HOME, so no user configuration reaches git.
inline void commitWorkspace(const GeneratedWorkspace& ws, const fs::path& gitHome, const std::string& branch) {
    fs::create_directories(gitHome);
    base::util::process::ProcessEnv env = environmentWithHome(gitHome);
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    for (const auto& [name, folder] : ws.repos) {
        git(folder, {"init", "-q", "-b", branch}, env);
        git(folder, {"add", "-A"}, env);
        git(folder, {"commit", "-q", "-m", "init"}, env);
    }
    git(ws.root, {"init", "-q", "-b", branch}, env);
    git(ws.root, {"commit", "-q", "--allow-empty", "-m", "init"}, env);
}

}  // namespace parserbench
