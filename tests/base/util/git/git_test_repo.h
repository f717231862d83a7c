#pragma once
// A test fixture with real git on throw-away repositories (see support/git_identity.h) and helpers to
// lay out files and repositories below its temp root.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/git_identity.h"
#include "support/test_env.h"

namespace test {

class GitTestBase : public ::testing::Test {
  protected:
    void SetUp() override { identity_ = std::make_unique<GitIdentity>(root_.path()); }

    // A folder below the test's temp root (created).
    std::string dir(const std::string& name) const {
        std::filesystem::path p = root_.path() / name;
        std::filesystem::create_directories(p);
        return p.string();
    }

    // Runs git in `repo` and returns its standard output; a failing run fails the test.
    static std::string git(const std::string& repo, const std::vector<std::string>& args) {
        return runGitIn(repo, args);
    }

    static void write(const std::string& repo, const std::string& rel, const std::string& content) {
        std::filesystem::path p = std::filesystem::path(repo) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    static bool exists(const std::string& repo, const std::string& rel) {
        return std::filesystem::exists(std::filesystem::path(repo) / rel);
    }

    // A new repository with the given files in its first commit.
    std::string makeRepo(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string repo = dir(name);
        for (const auto& [rel, content] : files) {
            write(repo, rel, content);
        }
        commitAllIn(repo);
        return repo;
    }

    // Puts an executable `git` script first on PATH for the rest of the test.
    void fakeGit(const std::string& body) {
        std::string bin = dir("fake-bin");
        std::string script = bin + "/git";
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::string text = "#!/bin/sh\n" + body + "\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        std::string path = bin + ":" + (old ? old : "/usr/bin:/bin");
        path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
    }

    TempDir root_;

  private:
    std::unique_ptr<GitIdentity> identity_;
    std::unique_ptr<ScopedEnv> path_;
};

}  // namespace test
