#include "base/util/git/git_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/util/git/git_test_repo.h"
#include "base/util/util_error.h"
#include "support/test_workspace.h"

namespace base::util::git {
namespace {

class GitLocalTest : public test::GitTestBase {
  protected:
    static std::string head(const std::string& repo) { return git(repo, {"rev-parse", "HEAD"}); }
    static std::string committedFiles(const std::string& repo) {
        return git(repo, {"-c", "core.quotePath=false", "show", "--name-only", "--format=", "HEAD"});
    }
};

template <typename Fn>
void expectThrowMessage(Fn fn, const std::string& message, UtilError::Kind kind) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const UtilError& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_EQ(e.kind(), kind);
    }
}

TEST_F(GitLocalTest, InitMakesRepository) {
    std::string folder = dir("app");
    gitInit(folder);
    EXPECT_TRUE(isGitRepo(folder));
    gitInit(folder);  // again: harmless
    EXPECT_TRUE(isGitRepo(folder));
    expectThrowMessage([&] { gitInit(root_.str() + "/missing"); }, "Git init failed", UtilError::Kind::failed);
}

TEST_F(GitLocalTest, AddStagesEverythingAndReportsOnlyWhenAsked) {
    std::string repo = makeRepo("repo", {{"a.json", "1"}, {"gone.json", "g"}});
    write(repo, "a.json", "2");
    write(repo, "dir/new file.json", "n");
    std::filesystem::remove(std::filesystem::path(repo) / "gone.json");
    gitAdd(repo);
    EXPECT_EQ(git(repo, {"-c", "core.quotePath=false", "status", "--porcelain"}),
              "M  a.json\nA  \"dir/new file.json\"\nD  gone.json\n");

    std::string missing = root_.str() + "/missing";
    EXPECT_NO_THROW(gitAdd(missing));
    expectThrowMessage([&] { gitAdd(missing, false); }, "Git add failed", UtilError::Kind::failed);
}

TEST_F(GitLocalTest, CommitKeepsMessageAndCommitsOnlyNamedFiles) {
    std::string repo =
        makeRepo("repo", {{"a b.json", "1"}, {"\xe4\xb8\xad\xe6\x96\x87.json", "1"}, {"other.json", "1"}});
    for (const char* f : {"a b.json", "\xe4\xb8\xad\xe6\x96\x87.json", "other.json"}) {
        write(repo, f, "2");
    }
    gitAdd(repo);

    GitResult r = gitCommit(repo, {"a b.json", "\xe4\xb8\xad\xe6\x96\x87.json"},
                            "Fix  the parser\n  indented second line\nthird");
    ASSERT_TRUE(r.success) << r.text;
    EXPECT_NE(r.text.find("2 files changed"), std::string::npos) << r.text;
    EXPECT_EQ(git(repo, {"log", "-1", "--format=%B"}), "Fix  the parser\n\n  indented second line\n\nthird\n\n");
    EXPECT_EQ(committedFiles(repo), "a b.json\n\xe4\xb8\xad\xe6\x96\x87.json\n");
    // The file not named stays staged.
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), "M  other.json\n");

    r = gitCommit(repo, {}, "all staged");
    ASSERT_TRUE(r.success) << r.text;
    EXPECT_EQ(committedFiles(repo), "other.json\n");
}

TEST_F(GitLocalTest, CommitFailures) {
    std::string repo = makeRepo("repo", {{"a.json", "1"}});
    std::string before = head(repo);

    GitResult nothing = gitCommit(repo, {}, "msg");
    EXPECT_FALSE(nothing.success);
    EXPECT_NE(nothing.text.find("nothing to commit"), std::string::npos) << nothing.text;

    GitResult unknown = gitCommit(repo, {"missing.json"}, "msg");
    EXPECT_FALSE(unknown.success);
    EXPECT_NE(unknown.text.find("missing.json"), std::string::npos) << unknown.text;

    write(repo, "a.json", "2");
    gitAdd(repo);
    EXPECT_EQ(gitCommit(repo, {}, ""), (GitResult{false, "Commit message must not be empty"}));
    const std::vector<std::pair<std::string, char>> refused = {
        {"a;b.json", ';'}, {"$HOME", '$'}, {"a|b", '|'}, {"x\ny", '\n'}};
    for (const auto& [bad, c] : refused) {
        expectThrowMessage(
            [&] {
                gitCommit(repo, {"a.json", bad}, "msg");
            },
            "String contains special character '" + std::string(1, c) + "'", UtilError::Kind::refused);
    }
    EXPECT_EQ(head(repo), before);
}

TEST_F(GitLocalTest, DiscardOneFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* path;
        bool existsAfter;
    };
    const std::vector<Case> cases = {
        {"modified", [](const std::string& r) { write(r, "a.json", "changed"); }, "a.json", true},
        {"deleted on disk", [](const std::string& r) { std::filesystem::remove(r + "/a.json"); }, "a.json", true},
        {"staged change",
         [](const std::string& r) {
             write(r, "a.json", "x");
             git(r, {"add", "a.json"});
         },
         "a.json", true},
        {"untracked", [](const std::string& r) { write(r, "new file.json", "n"); }, "new file.json", false},
        {"staged new",
         [](const std::string& r) {
             write(r, "\xe4\xb8\xad.json", "n");
             git(r, {"add", "\xe4\xb8\xad.json"});
         },
         "\xe4\xb8\xad.json", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string repo = makeRepo("repo" + std::to_string(n++), {{"a.json", "orig"}, {"b.json", "orig"}});
        write(repo, "b.json", "other change");
        c.change(repo);
        gitDiscardChanges(repo, c.path);
        EXPECT_EQ(exists(repo, c.path), c.existsAfter) << c.name;
        if (c.existsAfter) {
            EXPECT_EQ(test::readFile(repo + "/" + c.path), "orig") << c.name;
        }
        // Only the one file is discarded.
        EXPECT_EQ(git(repo, {"status", "--porcelain"}), " M b.json\n") << c.name;
    }
}

TEST_F(GitLocalTest, DiscardRefusalsAndFailures) {
    std::string repo = makeRepo("repo", {{"a.json", "orig"}});
    write(repo, "a.json", "changed");
    expectThrowMessage([&] { gitDiscardChanges(repo, "a.json;rm -rf x"); }, "String contains special character ';'",
                       UtilError::Kind::refused);
    expectThrowMessage([&] { gitDiscardChanges(repo, "$(id).json"); }, "String contains special character '$'",
                       UtilError::Kind::refused);
    expectThrowMessage([&] { gitDiscardChanges(repo + "|x", "a.json"); }, "String contains special character '|'",
                       UtilError::Kind::refused);
    EXPECT_EQ(test::readFile(repo + "/a.json"), "changed");

    std::string plain = dir("plain");
    write(plain, "a.json", "x");
    expectThrowMessage([&] { gitDiscardChanges(plain, "a.json"); }, "Failed to discard git changes",
                       UtilError::Kind::failed);
    EXPECT_TRUE(exists(plain, "a.json"));
}

TEST_F(GitLocalTest, ChangeBranch) {
    std::string repo = makeRepo("repo", {{"a.json", "main"}});
    git(repo, {"tag", "v1"});
    git(repo, {"checkout", "-q", "-b", "dev"});
    write(repo, "a.json", "dev");
    git(repo, {"commit", "-q", "-am", "dev"});
    git(repo, {"checkout", "-q", "main"});

    EXPECT_TRUE(gitchangeBranch(repo, "dev").success);
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "dev");
    EXPECT_TRUE(gitchangeBranch(repo, "v1").success);
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "v1");
    EXPECT_EQ(test::readFile(repo + "/a.json"), "main");

    // A local change in the way: refused without force, thrown away with it.
    write(repo, "a.json", "local");
    EXPECT_FALSE(gitchangeBranch(repo, "dev").success);
    EXPECT_EQ(test::readFile(repo + "/a.json"), "local");
    EXPECT_TRUE(gitchangeBranch(repo, "dev", true).success);
    EXPECT_EQ(test::readFile(repo + "/a.json"), "dev");

    // A name that is only a file is never taken as a path to check out.
    write(repo, "a.json", "local");
    const GitResult file = gitchangeBranch(repo, "a.json");
    EXPECT_FALSE(file.success);
    // git's reason, from its standard error.
    EXPECT_NE(file.text.find("a.json"), std::string::npos) << file.text;
    EXPECT_EQ(test::readFile(repo + "/a.json"), "local");
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "dev");

    expectThrowMessage([&] { gitchangeBranch(repo, "dev&&x"); }, "String contains special character '&'",
                       UtilError::Kind::refused);
}

TEST_F(GitLocalTest, ChangeBranchFetchesRemoteFirst) {
    std::string upstream = makeRepo("upstream", {{"a.json", "up"}});
    git(upstream, {"checkout", "-q", "-b", "feature"});
    write(upstream, "f.json", "feature");
    git(upstream, {"add", "-A"});
    git(upstream, {"commit", "-q", "-m", "feature"});
    std::string repo = makeRepo("repo", {});
    git(repo, {"remote", "add", "Trunk", "file://" + upstream});

    GitResult r = gitchangeBranch(repo, "feature", false, "Trunk");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "feature");
    EXPECT_EQ(test::readFile(repo + "/f.json"), "feature");
}

TEST_F(GitLocalTest, BranchList) {
    std::string repo = makeRepo("repo", {{"a", "1"}});
    git(repo, {"branch", "dev"});
    git(repo, {"branch", "release/1.0"});
    EXPECT_EQ(gitBranchList(repo), (std::vector<std::string>{"dev", "main", "release/1.0"}));

    git(repo, {"checkout", "-q", "--detach"});
    std::vector<std::string> detached = gitBranchList(repo);
    ASSERT_EQ(detached.size(), 4U);
    EXPECT_EQ(detached.front().back(), ')');

    EXPECT_TRUE(gitBranchList(dir("plain")).empty());
}

// Values starting with "-" would be read by git as options: a branch never reaches it, a path only
// after "--", where it is the name of a file.
TEST_F(GitLocalTest, OptionLikeValuesNeverReachGit) {
    std::string repo = dir("repo");
    std::filesystem::create_directories(repo + "/.git");
    std::string log = root_.str() + "/argv.log";
    fakeGit("printf '%s\\n' \"$@\" >> '" + log + "'\nexit 0");

    EXPECT_EQ(gitchangeBranch(repo, "-b"), (GitResult{false, ""}));
    EXPECT_EQ(gitchangeBranch(repo, "--orphan=x", true), (GitResult{false, ""}));
    EXPECT_EQ(gitchangeBranch(repo, ""), (GitResult{false, ""}));
    EXPECT_FALSE(gitCommit(repo, {"a.json"}, "").success);
    EXPECT_FALSE(std::filesystem::exists(log));

    // Option-like message lines stay values of "-m"; paths stand after "--".
    ASSERT_TRUE(gitCommit(repo, {"dir/a b.json"}, "-m\n--amend").success);
    EXPECT_EQ(test::readFile(log), "commit\n-m\n-m\n-m\n--amend\n--\ndir/a b.json\n");
    std::filesystem::remove(log);
    ASSERT_TRUE(gitCommit(repo, {"a.json", "--amend", "-x.json"}, "msg").success);
    EXPECT_EQ(test::readFile(log), "commit\n-m\nmsg\n--\na.json\n--amend\n-x.json\n");
    std::filesystem::remove(log);
    gitDiscardChanges(repo, "--hard");
    EXPECT_EQ(test::readFile(log), "checkout\nHEAD\n--\n--hard\n");
}

// A path is the name of one file: "*", "?", "[...]" and ":(...)" in it are parts of that name.
TEST_F(GitLocalTest, PathsAreNamesNeverPatterns) {
    std::string repo = makeRepo("repo", {{"Sa.json", "a"}, {"Sb.json", "b"}, {"S*.json", "star"}});
    write(repo, "Sa.json", "edited a");
    write(repo, "Sb.json", "edited b");
    write(repo, "S*.json", "edited star");
    write(repo, "Sc.json", "new c");
    write(repo, ":(glob)S*.json", "new magic");
    gitDiscardChanges(repo, "S*.json");
    EXPECT_EQ(test::readFile(repo + "/S*.json"), "star");
    gitDiscardChanges(repo, ":(glob)S*.json");
    EXPECT_FALSE(exists(repo, ":(glob)S*.json"));
    gitDiscardChanges(repo, "S?.json");
    EXPECT_EQ(test::readFile(repo + "/Sa.json"), "edited a");
    EXPECT_EQ(test::readFile(repo + "/Sb.json"), "edited b");
    EXPECT_TRUE(exists(repo, "Sc.json"));

    write(repo, "S*.json", "edited star");
    gitAdd(repo);
    ASSERT_TRUE(gitCommit(repo, {"S*.json"}, "star only").success);
    EXPECT_EQ(committedFiles(repo), "S*.json\n");
    EXPECT_TRUE(gitHasFile(repo, "S*.json"));
    EXPECT_FALSE(gitHasFile(repo, "S?.json"));
    EXPECT_TRUE(gitHasFile(repo, "Sc.json"));  // staged, never committed
}

// The workspace's repositories as git working copies: everything on disk committed, nothing left over,
// and the product's git operations work on them.
TEST(GitWorkspaceTest, FixtureRepositoriesBecomeCleanWorkingCopies) {
    test::TestWorkspace ws;
    ws.useFixture("product");
    ws.makeGitRepos();
    const base::common::users::RepoPathMap repos = ws.user().repoPaths();
    ASSERT_FALSE(repos.empty());
    for (const auto& [name, folder] : repos) {
        EXPECT_EQ(ws.git(name, {"status", "--porcelain"}), "") << name;
        std::vector<std::string> onDisk;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->path().filename() == ".git") {
                it.disable_recursion_pending();
            } else if (it->is_regular_file()) {
                onDisk.push_back(std::filesystem::relative(it->path(), folder).generic_string());
            }
        }
        std::sort(onDisk.begin(), onDisk.end());
        std::vector<std::string> tracked;
        std::string listed = ws.git(name, {"-c", "core.quotePath=false", "ls-files"});
        for (std::size_t start = 0, end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1) {
            tracked.push_back(listed.substr(start, end - start));
        }
        std::sort(tracked.begin(), tracked.end());
        EXPECT_EQ(tracked, onDisk) << name;
        ASSERT_FALSE(tracked.empty()) << name;

        // A changed file is put back from the commit the workspace made.
        const std::filesystem::path first = std::filesystem::path(folder) / tracked.front();
        const std::string before = test::readFile(first);
        ws.write(name + "/" + tracked.front(), before + "changed");
        EXPECT_NE(ws.git(name, {"status", "--porcelain"}), "") << name;
        gitDiscardChanges(folder, tracked.front());
        EXPECT_EQ(test::readFile(first), before) << name;
        EXPECT_EQ(ws.git(name, {"status", "--porcelain"}), "") << name;
    }
    // A second call commits what was added since.
    const std::string repo = repos.begin()->first;
    ws.write(repo + "/added.txt", "new");
    ws.makeGitRepos();
    EXPECT_EQ(ws.git(repo, {"status", "--porcelain"}), "");
    EXPECT_EQ(ws.git(repo, {"rev-list", "--count", "HEAD"}), "2\n");
}

}  // namespace
}  // namespace base::util::git
