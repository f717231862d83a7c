/*
 * Checks the helpers that pull, rebase, reset, push and submit, both by the commands they issue
 * and by their effect on repositories. For the commands, a recorder takes git's place and the
 * recorded argument lists are compared. For the effects, a bare repository acts as the remote, one
 * clone is the user's copy, and further clones push to put the remote ahead. The translation of
 * git errors is tested by table and then again on the texts of real failed submits. The outcome of
 * a submit is also looked up in the operation log.
 */
#include "base/util/git/git_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/constant/messages_ch.h"
#include "base/util/git/git_call_recorder.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/util_error.h"

namespace base::util::git {
namespace {

using base::constant::MessagesCh;
using Calls = test::GitCalls;

// Held as std::string so that the tables can join the hints with git's text by +.
const std::string CONFLICT(MessagesCh::REPO_PUSH_HINT_CONFLICT);
const std::string NO_CHANGE(MessagesCh::REPO_PUSH_HINT_NO_CHANGE);
const std::string ACCESS(MessagesCh::REPO_PUSH_HINT_REMOTE_ACCESS_ERROR);
const std::string USER(MessagesCh::REPO_PUSH_HINT_USER_ERROR);

TEST(TranslateGitErrorTest, HintTable) {
    const std::string behind =
        "! [rejected] HEAD -> main (non-fast-forward)\nhint: Updates were rejected because the tip of your current "
        "branch is behind\n";
    const std::string remoteWork = "hint: Updates were rejected because the remote contains work that you do\n";
    const std::string clean = "On branch main\nnothing to commit, working tree clean\n";
    const std::string noRepo = "fatal: Could not read from remote repository.\n";
    const std::string access = "fatal: unable to access 'http://127.0.0.1:1/x.git/': Couldn't connect to server\n";
    const std::string username = "fatal: could not read Username for 'https://h': terminal prompts disabled\n";
    struct Case {
        const char* name;
        std::string error;
        std::string expected;
    };
    // A match gives the hint, ". " and git's whole text; only the missing user name gives the hint
    // alone. The combined rows fix the order of precedence: conflict, no change, access, user
    // name. Unmatched text comes back unchanged, with no separator in front. In the last row the
    // password is masked while the user name stays, so u:pw@h becomes u:***@h.
    const std::vector<Case> cases = {
        {"behind", behind, CONFLICT + ". " + behind},
        {"remote has work", remoteWork, CONFLICT + ". " + remoteWork},
        {"nothing to commit", clean, NO_CHANGE + ". " + clean},
        {"cannot read remote", noRepo, ACCESS + ". " + noRepo},
        {"unable to access", access, ACCESS + ". " + access},
        {"user name alone", username, USER},
        {"access wins over user name", access + username, ACCESS + ". " + access + username},
        {"no change wins over access", clean + access, NO_CHANGE + ". " + clean + access},
        {"conflict wins over all", username + clean + behind, CONFLICT + ". " + username + clean + behind},
        {"fragments are case-sensitive", "Nothing To Commit", "Nothing To Commit"},
        {"other text unchanged", "error: something else\n", "error: something else\n"},
        {"empty", "", ""},
        {"credentials masked", "fatal: unable to access 'https://u:pw@h/x.git/'",
         ACCESS + ". fatal: unable to access 'https://u:***@h/x.git/'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translateGitError(c.error), c.expected) << c.name;
    }
}

TEST(GitPullEnvTest, ProxiesBlankPromptsOff) {
    // One name is set in lower case and one in upper case, yet all four spellings must come out
    // blank, whether or not they were set before.
    test::ScopedEnv proxy("http_proxy", "http://proxy.invalid:3128");
    test::ScopedEnv proxyUpper("HTTPS_PROXY", "http://proxy.invalid:3128");
    test::ScopedEnv marker("KESTREL_PULL_ENV_MARKER", "kept");
    process::CmdEnv env = getGitPullEnv();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        // The variables must be present with an empty value, not left out. Asserting the count
        // first also keeps at() from throwing on a missing name.
        ASSERT_EQ(env.count(name), 1u) << name;
        EXPECT_EQ(env.at(name), "") << name;
    }
    EXPECT_EQ(env.at("GIT_TERMINAL_PROMPT"), "0");
    // The rest of the process environment is passed on; only selected variables are replaced.
    EXPECT_EQ(env.at("KESTREL_PULL_ENV_MARKER"), "kept");
}

// Adds a remote and its clones to the recording fixture. makeWorkingCopy has to run before cloneOf
// or pushFromElsewhere, because it creates the bare repository that both of them clone.
class GitSyncTest : public test::GitRecordingTestBase {
  protected:
    // The log file is fixed when the logger starts; start it before HOME is replaced.
    static void SetUpTestSuite() { logging::operationLogger(); }

    // With the file scheme git uses its normal transport instead of the shortcut it takes for a
    // plain local path.
    static std::string url(const std::string& bare) { return "file://" + bare; }

    static std::string head(const std::string& repo, const std::string& rev = "HEAD") {
        std::string out = git(repo, {"rev-parse", rev});
        // Drops the line break that rev-parse prints, so the result is the bare commit id.
        return out.substr(0, out.find('\n'));
    }

    static std::string read(const std::string& repo, const std::string& rel) {
        return test::readFile(std::filesystem::path(repo) / rel);
    }

    // A bare repository whose main holds a.txt, and a clone of it; returns the clone.
    std::string makeWorkingCopy(const std::string& name = "work") {
        bare_ = dir("remote.git");
        git(bare_, {"init", "-q", "--bare"});
        // A bare repository has no work tree to commit from, so the first commit is made in a seed
        // repository and pushed by URL.
        std::string seed = makeRepo("seed", {{"a.txt", "one\n"}});
        git(seed, {"push", "-q", url(bare_), "main"});
        return cloneOf(name);
    }

    std::string cloneOf(const std::string& name) {
        // Run in the root folder because the clone's target is given as a relative name.
        git(root_.str(), {"clone", "-q", url(bare_), name});
        return root_.str() + "/" + name;
    }

    // Commits a change of `rel` in a second clone and pushes it, so the remote is ahead.
    void pushFromElsewhere(const std::string& rel, const std::string& content) {
        // The counter gives each clone a folder of its own, other-0, other-1 and so on, so one
        // test can push several times. Each clone is fresh, so its push is a fast-forward.
        std::string other = cloneOf("other-" + std::to_string(otherCount_++));
        write(other, rel, content);
        git(other, {"add", "-A"});
        git(other, {"commit", "-q", "-m", "elsewhere"});
        git(other, {"push", "-q", "origin", "HEAD:main"});
    }

    // Gives the staged paths one per line, or an empty string if nothing is staged.
    static std::string staged(const std::string& repo) { return git(repo, {"diff", "--cached", "--name-only"}); }

    static std::string operationLog() { return test::readFile(logging::operationLogger().getLogPath()); }

    // The operation-log line that holds `text`, or "".
    static std::string logLineWith(const std::string& text) {
        std::string log = operationLog();
        std::size_t at = log.find(text);
        if (at == std::string::npos) {
            return "";
        }
        // Searches backwards from the match for the end of the previous line. In "x\nab c\n" the
        // text "c" is found at 5 and the line break at 1, so the line starts at 2 and "ab c" is
        // returned.
        std::size_t start = log.rfind('\n', at);
        // No earlier line break means that the match is in the first line.
        start = start == std::string::npos ? 0 : start + 1;
        // If the last line has no line break, find returns npos; the length is then larger than
        // what is left, and substr stops at the end of the log.
        return log.substr(start, log.find('\n', at) - start);
    }

    // Path of the bare remote, empty until makeWorkingCopy has run.
    std::string bare_;

  private:
    int otherCount_ = 0;
};

TEST_F(GitSyncTest, CommandLines) {
    std::string repo = fakeRepo();
    recordGit();
    const GitRemote trunk("Trunk", "file:///srv/t.git", "main");
    const GitRemote person("Person", "file:///srv/p.git", "dev");
    struct Case {
        const char* name;
        std::function<void()> call;
        Calls expected;
    };
    // Rebase and reset use the tracking branch, such as Trunk/main, and do not fetch it first.
    // Push names the full target ref, so the local branch may have another name and the remote
    // branch need not exist. Submitting files still stages everything, which makes new files known
    // to git; the paths after "--" then limit what goes into the commit.
    const std::vector<Case> cases = {
        {"pull", [&] { EXPECT_TRUE(gitPull(repo, "main").success); }, {{"pull", "origin", "main"}}},
        {"rebase", [&] { EXPECT_TRUE(gitRebase(repo, trunk).success); }, {{"rebase", "Trunk/main"}}},
        {"reset hard", [&] { EXPECT_TRUE(gitResetHard(repo, trunk).success); }, {{"reset", "--hard", "Trunk/main"}}},
        {"merge abort", [&] { EXPECT_TRUE(gitMergeAbort(repo).success); }, {{"merge", "--abort"}}},
        {"push", [&] { EXPECT_TRUE(gitPush(repo, person).success); }, {{"push", "Person", "HEAD:refs/heads/dev"}}},
        {"add remote branch",
         [&] { EXPECT_TRUE(gitAddRemoteBranch(repo, "dev").success); },
         {{"push", "-u", "origin", "dev"}}},
        {"submit all",
         [&] { EXPECT_TRUE(gitSubmitAll(repo, person, "update").success); },
         {{"add", "."}, {"commit", "-m", "update"}, {"push", "Person", "HEAD:refs/heads/dev"}}},
        {"submit files",
         [&] {
             EXPECT_TRUE(gitSubmitFiles(repo, {"a.json", "b c.json"}, person, "update").success);
         },
         {{"add", "."},
          {"commit", "-m", "update", "--", "a.json", "b c.json"},
          {"push", "Person", "HEAD:refs/heads/dev"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls add up in the recorder, so each case starts from an empty list.
        clearCalls();
        c.call();
        EXPECT_EQ(recordedCalls(), c.expected);
    }

    // A failed rebase is aborted in the same folder.
    test::ScopedEnv failing("FAKE_GIT_RC", "1");
    clearCalls();
    // The recorder now fails every call, so the abort fails as well; the result must still be a
    // failure, with no further commands.
    EXPECT_FALSE(gitRebase(repo, trunk).success);
    EXPECT_EQ(recordedCalls(), (Calls{{"rebase", "Trunk/main"}, {"rebase", "--abort"}}));
}

TEST_F(GitSyncTest, RefusedValuesNeverReachGit) {
    std::string repo = fakeRepo();
    recordGit();
    // Compared as a whole: the text must be empty too, so a failure that carries a message from
    // git would not match.
    const GitResult refused{false, ""};
    const std::string u = "file:///srv/p.git";
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // There are two kinds of refusal. A value that starts with a dash could be read by git as an
    // option and gives the failed result. A pull or new remote branch name with a special
    // character throws instead.
    const std::vector<Case> cases = {
        {"pull branch option", [&] { EXPECT_EQ(gitPull(repo, "--upload-pack=x"), refused); }},
        {"pull branch special", [&] { EXPECT_THROW(gitPull(repo, "main|rm"), base::util::UtilError); }},
        {"rebase remote", [&] { EXPECT_EQ(gitRebase(repo, GitRemote("-x", u, "main")), refused); }},
        {"rebase branch", [&] { EXPECT_EQ(gitRebase(repo, GitRemote("Trunk", u, "-x")), refused); }},
        {"reset remote", [&] { EXPECT_EQ(gitResetHard(repo, GitRemote("--exec=x", u, "main")), refused); }},
        {"push remote", [&] { EXPECT_EQ(gitPush(repo, GitRemote("--all", u, "main")), refused); }},
        {"push branch", [&] { EXPECT_EQ(gitPush(repo, GitRemote("Person", u, "-f")), refused); }},
        // Refused before anything is staged or committed.
        {"submit remote", [&] { EXPECT_EQ(gitSubmitAll(repo, GitRemote("--mirror", u, "main"), "m"), refused); }},
        {"submit branch", [&] { EXPECT_EQ(gitSubmitFiles(repo, {"a"}, GitRemote("Person", u, "-d"), "m"), refused); }},
        {"add remote branch option", [&] { EXPECT_EQ(gitAddRemoteBranch(repo, "--delete"), refused); }},
        {"add remote branch special", [&] { EXPECT_THROW(gitAddRemoteBranch(repo, "a;b"), base::util::UtilError); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
    }
    // Checked once after the loop, without clearing in between, so a single git call from any case
    // fails the test.
    EXPECT_EQ(recordedCalls(), Calls{});

    // Written out instead of using EXPECT_THROW because the kind and the message of the exception
    // are checked as well.
    try {
        gitPull(repo, "a|b");
        ADD_FAILURE() << "no exception";
    } catch (const base::util::UtilError& e) {
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
        EXPECT_EQ(std::string(e.what()), "String contains special character '|'");
    }
}

TEST_F(GitSyncTest, PullMergesAndAbortRestores) {
    std::string work = makeWorkingCopy();
    // Set in the clone so that the diverged pull below merges, whatever the git version or the
    // user's settings would do by default.
    git(work, {"config", "pull.rebase", "false"});
    pushFromElsewhere("b.txt", "two\n");

    GitResult pulled = gitPull(work, "main", true);
    ASSERT_TRUE(pulled.success) << pulled.text;
    EXPECT_EQ(read(work, "b.txt"), "two\n");
    // withTime: "yyyyMMddHHmmss", a tab, then git's output.
    ASSERT_GT(pulled.text.size(), 15u);
    // Four digits for the year and two for each of the five other parts fill positions 0 to 13, so
    // the first other character must be at 14.
    EXPECT_EQ(pulled.text.find_first_not_of("0123456789"), 14u) << pulled.text;
    EXPECT_EQ(pulled.text[14], '\t');

    pushFromElsewhere("a.txt", "theirs\n");
    write(work, "a.txt", "mine\n");
    // Both sides have now changed the only line of a.txt, so the merge cannot be resolved
    // automatically.
    git(work, {"commit", "-q", "-am", "mine"});
    std::string mine = head(work);

    GitResult conflict = gitPull(work, "main");
    EXPECT_FALSE(conflict.success);
    // Git prints this notice on standard output, so the result's text must not be limited to
    // standard error.
    EXPECT_NE(conflict.text.find("CONFLICT"), std::string::npos) << conflict.text;

    EXPECT_TRUE(gitMergeAbort(work).success);
    EXPECT_FALSE(exists(work, ".git/MERGE_HEAD"));
    EXPECT_EQ(head(work), mine);
    EXPECT_EQ(read(work, "a.txt"), "mine\n");
    // No merge is in progress any more, so git refuses the abort and the helper passes that on as
    // a failure.
    EXPECT_FALSE(gitMergeAbort(work).success);
}

TEST_F(GitSyncTest, RebaseAbortsOnConflictAndFastForwardsOtherwise) {
    std::string work = makeWorkingCopy();
    // Trunk is a second name for the repository that origin already points to, with tracking
    // branches of its own.
    git(work, {"remote", "add", "Trunk", url(bare_)});
    const GitRemote trunk("Trunk", url(bare_), "main");

    pushFromElsewhere("b.txt", "two\n");
    // gitRebase does not fetch. Without this step Trunk/main would be unknown to the clone and
    // there would be nothing to rebase onto.
    git(work, {"fetch", "-q", "Trunk"});
    GitResult ff = gitRebase(work, trunk);
    EXPECT_TRUE(ff.success) << ff.text;
    // The clone has no commit of its own yet, so the rebase only moves it forward to the remote's
    // commit.
    EXPECT_EQ(head(work), head(work, "Trunk/main"));

    pushFromElsewhere("a.txt", "theirs\n");
    git(work, {"fetch", "-q", "Trunk"});
    write(work, "a.txt", "mine\n");
    git(work, {"commit", "-q", "-am", "mine"});
    std::string mine = head(work);

    EXPECT_FALSE(gitRebase(work, trunk).success);
    // Git keeps the state of a running rebase in one of two folders, depending on the backend in
    // use, so both must be gone after the abort.
    EXPECT_FALSE(exists(work, ".git/rebase-merge"));
    EXPECT_FALSE(exists(work, ".git/rebase-apply"));
    EXPECT_EQ(head(work), mine);
    EXPECT_EQ(read(work, "a.txt"), "mine\n");
}

TEST_F(GitSyncTest, ResetHardDropsLocalWork) {
    std::string work = makeWorkingCopy();
    pushFromElsewhere("b.txt", "two\n");
    git(work, {"fetch", "-q", "origin"});
    write(work, "a.txt", "local commit\n");
    git(work, {"commit", "-q", "-am", "local"});
    // Local work now exists in two forms, a commit and an edit that is not committed; the reset
    // has to drop both.
    write(work, "a.txt", "dirty\n");

    // The URL can stay empty because the reset needs only the remote's name and branch to form
    // origin/main.
    EXPECT_TRUE(gitResetHard(work, GitRemote("origin", "", "main")).success);
    EXPECT_EQ(head(work), head(work, "origin/main"));
    EXPECT_EQ(read(work, "a.txt"), "one\n");
    EXPECT_EQ(read(work, "b.txt"), "two\n");

    EXPECT_FALSE(gitResetHard(work, GitRemote("origin", "", "nope")).success);
}

TEST_F(GitSyncTest, SubmitAllPublishesEveryChange) {
    std::string work = makeWorkingCopy();
    git(work, {"remote", "add", "Person", url(bare_)});
    write(work, "a.txt", "changed\n");
    write(work, "dir/new.txt", "new\n");

    // The remote has no dev branch yet; the push creates it from the clone's HEAD.
    GitResult r = gitSubmitAll(work, GitRemote("Person", url(bare_), "dev"), "update model files");
    ASSERT_TRUE(r.success) << r.text;
    EXPECT_EQ(git(bare_, {"rev-parse", "refs/heads/dev"}), head(work) + "\n");
    EXPECT_EQ(git(work, {"log", "-1", "--format=%s"}), "update model files\n");
    EXPECT_EQ(git(work, {"status", "--porcelain"}), "");
    // The search starts at the path, so this also checks the level and tag in front of it. A
    // missing entry gives an empty line and fails as well.
    EXPECT_NE(logLineWith("git submit change of " + work + " to Person:dev success").find("] [INFO] [git] ["),
              std::string::npos);
}

TEST_F(GitSyncTest, SubmitFilesCommitsOnlyThose) {
    std::string work = makeWorkingCopy();
    write(work, "a.txt", "changed\n");
    write(work, "b.txt", "b\n");
    write(work, "c.txt", "c\n");

    GitResult r = gitSubmitFiles(work, {"a.txt", "b.txt"}, GitRemote("origin", url(bare_), "main"), "two files");
    ASSERT_TRUE(r.success) << r.text;
    EXPECT_EQ(git(bare_, {"show", "--name-only", "--format=", "main"}), "a.txt\nb.txt\n");
    // c.txt was staged together with the others but left out of the commit, so it is still waiting
    // in the index.
    EXPECT_EQ(staged(work), "c.txt\n");
}

TEST_F(GitSyncTest, FailedPushTakesTheCommitBack) {
    std::string work = makeWorkingCopy();
    git(work, {"remote", "add", "Closed", "http://127.0.0.1:1/x.git"});
    // With a proxy set, git would contact the proxy instead of the closed port and could fail with
    // another text.
    test::ScopedEnv noProxy("http_proxy", nullptr);
    test::ScopedEnv noProxyUpper("HTTP_PROXY", nullptr);
    struct Case {
        const char* name;
        GitRemote remote;
        std::function<void()> prepare;
        std::string fragment;
        std::string hint;
    };
    // The first remote refuses the push because it has a commit that the clone lacks; the second
    // cannot be reached at all. The remote stays ahead during the second case, which does not
    // matter there.
    const std::vector<Case> cases = {
        {"remote is ahead", GitRemote("origin", url(bare_), "main"), [&] { pushFromElsewhere("z.txt", "z\n"); },
         "Updates were rejected", CONFLICT},
        {"closed port", GitRemote("Closed", "http://127.0.0.1:1/x.git", "main"), [] {}, "unable to access", ACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to run before the snapshots: it may push to the remote, and remoteBefore must
        // already include that commit.
        c.prepare();
        std::string before = head(work);
        std::string remoteBefore = git(bare_, {"rev-parse", "main"});
        // The first case leaves its changes staged. The case name in the text makes a.txt differ
        // again, so every case has something new to commit.
        write(work, "a.txt", std::string("edit for ") + c.name + "\n");
        write(work, "new.txt", "n\n");

        GitResult r = gitSubmitAll(work, c.remote, "will fail");
        EXPECT_FALSE(r.success);
        EXPECT_NE(r.text.find(c.fragment), std::string::npos) << r.text;
        // Uses the text of a real failure, so the fragments that translateGitError looks for are
        // checked against the installed git.
        EXPECT_EQ(translateGitError(r.text), c.hint + ". " + r.text);

        // The commit is gone, its changes stay staged, the remote is untouched.
        EXPECT_EQ(head(work), before);
        EXPECT_EQ(staged(work), "a.txt\nnew.txt\n");
        EXPECT_EQ(read(work, "a.txt"), std::string("edit for ") + c.name + "\n");
        EXPECT_EQ(git(bare_, {"rev-parse", "main"}), remoteBefore);
        EXPECT_NE(logLineWith("git submit change of " + work + " to " + c.remote.name + ":main failed")
                      .find("] [ERROR] [git] ["),
                  std::string::npos);
    }
}

TEST_F(GitSyncTest, FailedCommitStopsBeforePush) {
    std::string work = makeWorkingCopy();
    std::string remoteBefore = git(bare_, {"rev-parse", "main"});

    // The fresh clone has no changes, so git add succeeds but the commit fails, and the submit
    // must end there.
    GitResult r = gitSubmitAll(work, GitRemote("origin", url(bare_), "main"), "nothing here");
    EXPECT_FALSE(r.success);
    EXPECT_NE(r.text.find("nothing to commit"), std::string::npos) << r.text;
    EXPECT_EQ(translateGitError(r.text), NO_CHANGE + ". " + r.text);
    EXPECT_EQ(git(bare_, {"rev-parse", "main"}), remoteBefore);
    // A failed push is logged, but a failed commit leaves no entry. The log is shared by the tests
    // of the suite, so the search names this test's own folder.
    EXPECT_EQ(logLineWith("git submit change of " + work + " "), "");
}

}  // namespace
}  // namespace base::util::git
