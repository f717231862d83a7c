#include "base/util/git/git_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/util/git/git_test_repo.h"
#include "base/util/process/process_runner.h"
#include "support/own_processes.h"
#include "support/test_env.h"

namespace base::util::git {
namespace {

using test::GitTestBase;

TEST(FileGitStatusTest, TextsRoundTrip) {
    const std::vector<std::pair<FileGitStatus, std::string>> cases = {
        {FileGitStatus::CREATED, "created"},
        {FileGitStatus::UPDATED, "updated"},
        {FileGitStatus::DELETED, "deleted"},
        {FileGitStatus::UNCHANGED, "unchanged"},
    };
    // Both directions are read from the same row, so changing a text in only one of the two
    // conversions fails here.
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(status.toString(), text);
        EXPECT_EQ(FileGitStatus::fromString(text), status) << text;
    }
    // The lookup is case-sensitive, and unknown text gives an empty optional instead of some
    // default status.
    EXPECT_FALSE(FileGitStatus::fromString("Created").has_value());
    EXPECT_NE(FileGitStatus(FileGitStatus::CREATED), FileGitStatus::DELETED);
}

TEST(GitStatusParseTest, PorcelainLines) {
    struct Case {
        const char* name;
        std::string output;
        GitChangedFiles expected;
    };
    // Each entry starts with two status columns, index then work tree, and a space. "A " and " M"
    // show that either column alone can classify a file. A rename gives two entries, the old path
    // as DELETED and the new one as CREATED. Quoted paths are unescaped, so \303\244 becomes the
    // two bytes c3 a4. Paths such as "a D b.json" and "Tx.json" contain status letters, which must
    // not be taken for a status when the line itself is unmerged or untracked.
    const std::vector<Case> cases = {
        {"letters",
         "A  new.json\n M mod.json\nD  gone.json\n",
         {{"new.json", FileGitStatus::CREATED},
          {"mod.json", FileGitStatus::UPDATED},
          {"gone.json", FileGitStatus::DELETED}}},
        {"rename",
         "R  a.json -> b/c.json\n",
         {{"a.json", FileGitStatus::DELETED}, {"b/c.json", FileGitStatus::CREATED}}},
        {"quoted rename",
         "R  \"old name.json\" -> \"new dir/new name.json\"\n",
         {{"old name.json", FileGitStatus::DELETED}, {"new dir/new name.json", FileGitStatus::CREATED}}},
        {"quoted with escapes",
         "A  \"a\\\"q\\\\b\\tc.json\"\nM  \"\\303\\244.json\"\n",
         {{"a\"q\\b\tc.json", FileGitStatus::CREATED}, {"\xc3\xa4.json", FileGitStatus::UPDATED}}},
        {"raw utf-8",
         "A  \"\xe4\xb8\xad \xe6\x96\x87.json\"\n",
         {{"\xe4\xb8\xad \xe6\x96\x87.json", FileGitStatus::CREATED}}},
        {"a file that became a link is updated", "T  link.json\n", {{"link.json", FileGitStatus::UPDATED}}},
        {"unmerged and untracked add nothing", "UU both.json\nUU \"a D b.json\"\n?? x.json\n!! y\n?? Tx.json\n", {}},
        {"later line wins", "A  x.json\nD  x.json\n", {{"x.json", FileGitStatus::DELETED}}},
        {"windows line ends trimmed", "M  crlf.json\r\n", {{"crlf.json", FileGitStatus::UPDATED}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseGitStatusOutput(c.output), c.expected) << c.name;
    }
}

class GitRunnerTest : public GitTestBase {};

TEST_F(GitRunnerTest, ChangedFilesWithoutTouchingIndex) {
    // The content moves unchanged, so git can pair the old and the new path as a rename; the
    // expected map still lists a deletion and a creation.
    const std::string renamed = "renamed content that git can follow\nline 2\nline 3\nline 4\n";
    std::string repo = makeRepo("repo", {{"mod.json", "{}\n"},
                                         {"del.json", "{\"d\":1}\n"},
                                         {"old name.json", renamed},
                                         {"staged.json", "1\n"},
                                         {"keep.json", "k\n"}});
    write(repo, "mod.json", "{\"a\":1}\n");
    std::filesystem::remove(std::filesystem::path(repo) / "del.json");
    // The target folder has to exist first, because std::filesystem::rename does not create it.
    std::filesystem::create_directories(std::filesystem::path(repo) / "sub dir");
    std::filesystem::rename(std::filesystem::path(repo) / "old name.json",
                            std::filesystem::path(repo) / "sub dir" / "new name.json");
    write(repo, "new file.json", "n\n");
    // Git may print a non-ASCII path in quoted octal form; the expected key holds the raw UTF-8
    // bytes.
    write(repo, "\xe4\xb8\xad\xe6\x96\x87.json", "c\n");
    // The user's own staging, which must survive.
    write(repo, "staged.json", "2\n");
    git(repo, {"add", "staged.json"});

    // Both snapshots are taken after the staging and before the call, so any entry that the helper
    // adds to or drops from the real index shows up as a difference.
    std::string cachedBefore = git(repo, {"diff", "--cached"});
    std::string statusBefore = git(repo, {"status", "--porcelain"});

    // keep.json is missing here because unchanged files are not reported. staged.json counts as
    // updated although its change is already in the index.
    GitChangedFiles expected = {
        {"mod.json", FileGitStatus::UPDATED},      {"del.json", FileGitStatus::DELETED},
        {"old name.json", FileGitStatus::DELETED}, {"sub dir/new name.json", FileGitStatus::CREATED},
        {"new file.json", FileGitStatus::CREATED}, {"\xe4\xb8\xad\xe6\x96\x87.json", FileGitStatus::CREATED},
        {"staged.json", FileGitStatus::UPDATED},
    };
    EXPECT_EQ(getGitChangedFiles(repo), expected);

    EXPECT_EQ(git(repo, {"diff", "--cached"}), cachedBefore);
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), statusBefore);
    // Proves that the snapshot held untracked files. Without one, equal snapshots would say
    // nothing about whether new files were left unstaged.
    EXPECT_NE(statusBefore.find("?? "), std::string::npos);
}

TEST_F(GitRunnerTest, ChangedFilesInRepositoryWithoutCommitOrIndex) {
    // With no commit there is no HEAD to compare with, so every file has to count as created.
    std::string repo = dir("fresh");
    git(repo, {"init", "-q"});
    write(repo, "a.json", "{}");
    EXPECT_EQ(getGitChangedFiles(repo), (GitChangedFiles{{"a.json", FileGitStatus::CREATED}}));
    // git init writes no index file, and asking for changes must not create one.
    EXPECT_FALSE(exists(repo, ".git/index"));
}

TEST_F(GitRunnerTest, NoChangesGiveEmptyMap) {
    std::string clean = makeRepo("clean", {{"a.json", "{}"}});
    std::string plain = dir("plain");
    write(plain, "a.json", "{}");
    std::string nested = clean + "/nested";
    write(nested, "b.json", "{}");
    git(clean, {"add", "-A"});
    git(clean, {"commit", "-q", "-m", "nested"});
    // The nested file is committed first and changed afterwards, so the enclosing repository
    // really has a change that could leak into the answer for the sub-folder.
    write(nested, "b.json", "changed");

    EXPECT_TRUE(getGitChangedFiles(makeRepo("clean2", {{"x", "1"}})).empty());
    EXPECT_TRUE(getGitChangedFiles(plain).empty());
    // A sub-folder is no repository of its own; the enclosing one must not answer for it.
    EXPECT_TRUE(getGitChangedFiles(nested).empty());
    // A missing folder gives an empty map, not an exception.
    EXPECT_TRUE(getGitChangedFiles(root_.str() + "/missing").empty());
}

TEST_F(GitRunnerTest, IsGitRepo) {
    std::string repo = makeRepo("repo", {});
    std::string gitFile = dir("worktree-like");
    // Linked worktrees have a .git file in place of a folder; isGitRepo answers false for that
    // form.
    write(gitFile, ".git", "gitdir: /elsewhere\n");
    std::string plain = dir("plain");
    const std::vector<std::pair<std::string, bool>> cases = {
        {repo, true}, {gitFile, false}, {plain, false}, {root_.str() + "/missing", false}};
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(isGitRepo(folder), expected) << folder;
    }
}

// The writer's temporary files stay out of git through the repository's own exclude file, entered once
// beside what the user wrote there; leftovers older than the process go with the first call.
TEST_F(GitRunnerTest, WriterTempsAreExcludedOnce) {
    const std::string repo = makeRepo("repo", {{"a.sr", "{}"}});
    const std::filesystem::path exclude = std::filesystem::path(repo) / ".git" / "info" / "exclude";
    std::filesystem::create_directories(exclude.parent_path());
    // The last line has no line break. The helper has to add one before its own entry, or the
    // entry would be joined to *.bak and spoil both.
    write(repo, ".git/info/exclude", "# mine\n*.bak");
    write(repo, ".kestrel-write-a.sr.OLD123", "partial");
    // One hour back makes this file older than the test process, which marks it as a leftover to
    // delete.
    std::filesystem::last_write_time(std::filesystem::path(repo) / ".kestrel-write-a.sr.OLD123",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Written just now and therefore younger than the process: it could belong to a write still in
    // progress, so it must survive.
    write(repo, "sub/.kestrel-write-b.json.NEW456", "being written");
    write(repo, "b.bak", "");

    excludeWriterTemps(repo);
    // The second call finds the entry already present and must leave the file as it is; the exact
    // comparison below would show a repeated pattern.
    excludeWriterTemps(repo);
    std::ifstream in(exclude);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# mine\n*.bak\n# temporary files of BMC Kestrel's file writes\n.kestrel-write-*\n");
    EXPECT_FALSE(exists(repo, ".kestrel-write-a.sr.OLD123"));
    EXPECT_TRUE(exists(repo, "sub/.kestrel-write-b.json.NEW456"));
    EXPECT_FALSE(exists(repo, ".gitignore"));
    git(repo, {"add", "."});
    // Untracked files are listed one by one, even inside untracked folders, so empty output shows
    // that the pattern also covers the file in sub.
    EXPECT_EQ(git(repo, {"status", "--porcelain", "--untracked-files=all"}), "");

    // A folder that is no repository gets nothing.
    const std::string plain = dir("plain");
    excludeWriterTemps(plain);
    // Creating the exclude file without checking for a repository would leave a .git folder here.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(plain) / ".git"));
}

TEST_F(GitRunnerTest, CurrentBranchOrTag) {
    std::string repo = makeRepo("repo", {{"a", "1"}});
    git(repo, {"tag", "v1.0"});
    write(repo, "a", "2");
    // The second commit moves the branch past the tag, so v1.0 no longer names the commit that is
    // checked out.
    git(repo, {"commit", "-q", "-am", "second"});
    git(repo, {"checkout", "-q", "-b", "feature/x"});
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "feature/x");

    git(repo, {"checkout", "-q", "v1.0"});
    // Checking out a tag detaches HEAD; with no branch to name, the tag on that commit is the
    // answer.
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "v1.0");

    git(repo, {"checkout", "-q", "main"});
    git(repo, {"checkout", "-q", "--detach"});
    // HEAD is detached again, but the tip of main carries no tag, so neither a branch nor a tag is
    // left to report.
    EXPECT_EQ(gitGetCurrentBranchOrTag(repo), "");

    EXPECT_EQ(gitGetCurrentBranchOrTag(dir("plain")), "");
}

TEST_F(GitRunnerTest, ShowFileBeforeChange) {
    // Leading blanks and the empty last line show that the committed text comes back byte for
    // byte, without trimming.
    const std::string committed = "  {\n    \"a\": 1\n}\n\n";
    std::string repo = makeRepo("repo", {{"dir/a.json", committed}, {"\xe4\xb8\xad \xe6\x96\x87.json", "cn\n"}});
    write(repo, "dir/a.json", "changed");
    write(repo, "new.json", "new");
    git(repo, {"add", "new.json"});

    EXPECT_EQ(gitShowFileBeforeChange(repo, "dir/a.json"), committed);
    EXPECT_EQ(gitShowFileBeforeChange(repo, "\xe4\xb8\xad \xe6\x96\x87.json"), "cn\n");
    // The file is staged but in no commit, so there is no earlier version. It gives the same empty
    // string as an unknown path or a folder without a repository.
    EXPECT_EQ(gitShowFileBeforeChange(repo, "new.json"), "");
    EXPECT_EQ(gitShowFileBeforeChange(repo, "missing.json"), "");
    EXPECT_EQ(gitShowFileBeforeChange(dir("plain"), "dir/a.json"), "");
}

TEST_F(GitRunnerTest, ARepositorysFsmonitorNeverRuns) {
    std::string repo = makeRepo("repo", {{"a.json", "1\n"}});
    const std::string marker = root_.str() + "/fsmonitor.ran";
    const std::string hook = root_.str() + "/fsmonitor.sh";
    // The script leaves a marker file when it runs, which makes a call visible even if git ignores
    // the script's failure.
    write(root_.str(), "fsmonitor.sh", "#!/bin/sh\necho ran >> '" + marker + "'\nexit 1\n");
    // The script must be executable; otherwise a missing marker would prove nothing.
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    git(repo, {"config", "core.fsmonitor", hook});
    write(repo, "a.json", "2\n");
    write(repo, "b.json", "new\n");
    // From the config call onwards only the helpers under test run git. A plain status from the
    // test itself could start the script and create the marker.
    EXPECT_EQ(getGitChangedFiles(repo),
              (GitChangedFiles{{"a.json", FileGitStatus::UPDATED}, {"b.json", FileGitStatus::CREATED}}));
    EXPECT_TRUE(gitDiff(repo).success);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(GitRunnerTest, WhatGitLeavesRunningEndsWithIt) {
    std::string repo = dir("repo");
    // The script starts a long sleep in the background, prints its process id and exits. The sleep
    // inherits the script's output, so a runner that waited for that output to close without
    // ending the sleep would hang.
    fakeGit("sleep 600 &\necho $!");
    const process::CmdResult r = runGitCmdWithOutput(repo, {"status"});
    ASSERT_TRUE(r.success) << r.err;
    // std::stol stops at the line break after the number, so the output needs no trimming.
    const pid_t left = static_cast<pid_t>(std::stol(r.out));
    // Gone, or a zombie nobody of ours waits for.
    auto dead = [left] {
        const char state = test::processState(left);
        return state == '\0' || state == 'Z';
    };
    // Polled because a process does not vanish at the moment it is signalled.
    EXPECT_TRUE(test::waitFor(dead, std::chrono::seconds(60), std::chrono::milliseconds(20)));
    ::kill(left, SIGKILL);
}

TEST_F(GitRunnerTest, AFileLargerThanTheOutputCapIsNeverShownCut) {
    std::string repo = makeRepo("repo", {{"small.json", "{}\n"}});
    {
        // The inner block closes the stream, so the whole file is on disk before git add reads it.
        std::ofstream big(repo + "/big.json", std::ios::binary);
        // One byte over the cap is the smallest size that cannot be captured whole.
        big << std::string(process::PROCESS_OUTPUT_MAX_SIZE + 1, 'x');
    }
    git(repo, {"add", "big.json"});
    git(repo, {"commit", "-q", "-m", "big"});
    // A cut text would pass for the committed file, so the helper throws. An empty result would be
    // wrong too, since that means there is no earlier version.
    EXPECT_THROW(gitShowFileBeforeChange(repo, "big.json"), std::runtime_error);
    EXPECT_EQ(gitShowFileBeforeChange(repo, "small.json"), "{}\n");
}

TEST_F(GitRunnerTest, DiffShowsUnstagedChangesOfTrackedFiles) {
    std::string repo = makeRepo("repo", {{"a.json", "1\n"}});
    EXPECT_EQ(gitDiff(repo), (GitResult{true, ""}));
    write(repo, "untracked.json", "x");
    // The diff compares the work tree with the index, so a file that was never added does not
    // appear.
    EXPECT_EQ(gitDiff(repo), (GitResult{true, ""}));
    write(repo, "a.json", "2\n");
    GitResult diff = gitDiff(repo);
    EXPECT_TRUE(diff.success);
    EXPECT_NE(diff.text.find("+2"), std::string::npos) << diff.text;
}

TEST_F(GitRunnerTest, RunnersUseGitEnvironmentAndTimeOut) {
    std::string repo = dir("repo");
    std::string log = root_.str() + "/argv.log";
    // The script logs its working folder and then one argument per line, prints the prompt
    // setting, and succeeds unless the first argument is "slow". The exec replaces the shell with
    // sleep, so the process that times out is the one that was started.
    fakeGit("pwd > '" + log + "'\nprintf '%s\\n' \"$@\" >> '" + log +
            "'\necho \"prompt=$GIT_TERMINAL_PROMPT\"\n"
            "[ \"$1\" = slow ] && exec sleep 30\nexit 0");

    process::CmdResult r = runGitCmdWithOutput(repo, {"status", "a b"});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.out, "prompt=0\n");
    // The path is made canonical because pwd may print the folder with links resolved. "a b" stays
    // on one line, which shows that arguments are passed on whole and not split by a shell.
    EXPECT_EQ(test::readFile(log), std::filesystem::canonical(repo).string() + "\nstatus\na b\n");

    EXPECT_EQ(runPlainGitCmdWithOutput(repo, {"x"}).out, "prompt=0\n");
    EXPECT_TRUE(runGitCmd(repo, {"ok"}));
    EXPECT_TRUE(runPlainGitCmd(repo, {"ok"}));
    // 200 ms against a sleep of 30 seconds: running out of time is reported as a failure by each
    // runner that is given a limit here.
    EXPECT_FALSE(runGitCmd(repo, {"slow"}, std::chrono::milliseconds(200)));
    EXPECT_FALSE(runPlainGitCmd(repo, {"slow"}, std::chrono::milliseconds(200)));
    EXPECT_FALSE(runGitCmdWithOutput(repo, {"slow"}, std::chrono::milliseconds(200)).success);
    // The script would succeed for "ok", so the failure comes from the missing working folder.
    EXPECT_FALSE(runGitCmd(root_.str() + "/missing", {"ok"}));
}

TEST(GitArgumentTest, OptionLikeValues) {
    // Only a dash in first position counts: "a-b" and " -x" pass as values, and the empty string
    // must be handled without a first character.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-f", true}, {"--upload-pack=x", true}, {"main", false}, {"a-b", false}, {"", false}, {" -x", false}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(isOptionLike(value), expected) << value;
    }
}

}  // namespace
}  // namespace base::util::git
