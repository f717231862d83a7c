#pragma once
// Real git for the tests: a private HOME and global config (user name and email, main as the first
// branch), no system config, and helpers to run git in a repository from the test.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace test {

class GitIdentity {
  public:
    // Makes home the HOME of the process and writes its global config there, for the object's life.
    explicit GitIdentity(const std::filesystem::path& home);
    ~GitIdentity();
    GitIdentity(const GitIdentity&) = delete;
    GitIdentity& operator=(const GitIdentity&) = delete;

  private:
    std::unique_ptr<ScopedEnv> home_;
    std::unique_ptr<ScopedEnv> globalConfig_;
    std::unique_ptr<ScopedEnv> noSystem_;
};

// Runs git in repo and returns its standard output; a failing run fails the test.
std::string runGitIn(const std::string& repo, const std::vector<std::string>& args);

// Makes repo a git repository (when it is none yet) with everything in it committed.
void commitAllIn(const std::string& repo, const std::string& message = "init");

}  // namespace test
