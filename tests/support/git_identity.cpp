/*
 * Points git at a private identity by writing a global config file and steering the environment to
 * it, then runs git through the shared command helper, so test commits do not depend on the
 * machine's own git settings.
 */
#include "support/git_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/util/process/cmd_util.h"

namespace test {

GitIdentity::GitIdentity(const std::filesystem::path& home) {
    home_ = std::make_unique<ScopedEnv>("HOME", home.c_str());
    const std::filesystem::path config = home / "gitconfig";
    std::ofstream(config, std::ios::binary) << "[user]\n\tname = Kestrel Test\n\temail = test@kestrel.invalid\n"
                                               "[init]\n\tdefaultBranch = main\n"
                                               "[advice]\n\tdetachedHead = false\n";
    globalConfig_ = std::make_unique<ScopedEnv>("GIT_CONFIG_GLOBAL", config.c_str());
    noSystem_ = std::make_unique<ScopedEnv>("GIT_CONFIG_NOSYSTEM", "1");
}

GitIdentity::~GitIdentity() = default;

std::string runGitIn(const std::string& repo, const std::vector<std::string>& args) {
    base::util::process::CmdResult r = base::util::process::runCmdWithOutput("git", args, std::filesystem::path(repo));
    // Non-fatal: after a failed run the caller still gets what git printed. args must not be
    // empty.
    EXPECT_TRUE(r.success) << "git " << args.front() << " failed: " << r.err;
    return r.out;
}

void commitAllIn(const std::string& repo, const std::string& message) {
    if (!std::filesystem::exists(std::filesystem::path(repo) / ".git")) {
        runGitIn(repo, {"init", "-q"});
    }
    runGitIn(repo, {"add", "-A"});
    // --allow-empty lets the commit succeed when nothing changed, so a repeated call still adds
    // one.
    runGitIn(repo, {"commit", "-q", "--allow-empty", "-m", message});
}

}  // namespace test
