#include "base/util/git/git_remote.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/util/git/git_call_recorder.h"
#include "base/util/util_error.h"

namespace base::util::git {
namespace {

using namespace std::chrono_literals;
using Calls = test::GitCalls;

// Runs `fn` and checks that it throws a UtilError failure with exactly `message`.
void expectInternalError(const std::function<void()>& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const base::util::UtilError& e) {
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
    }
}

class GitRemoteTest : public test::GitRecordingTestBase {
  protected:
    // A bare repository whose main holds a.txt, with the extra branches pushed from main.
    std::string makeRemote(const std::string& name, const std::vector<std::string>& extraBranches = {}) {
        std::string bare = dir(name);
        git(bare, {"init", "-q", "--bare"});
        std::string seed = makeRepo(name + "-seed", {{"a.txt", "one\n"}});
        git(seed, {"push", "-q", url(bare), "main"});
        for (const std::string& branch : extraBranches) {
            git(seed, {"push", "-q", url(bare), "main:refs/heads/" + branch});
        }
        return bare;
    }

    static std::string url(const std::string& bare) { return "file://" + bare; }

    static std::string head(const std::string& repo, const std::string& rev = "HEAD") {
        std::string out = git(repo, {"rev-parse", rev});
        return out.substr(0, out.find('\n'));
    }
};

TEST_F(GitRemoteTest, CommandLines) {
    std::string repo = fakeRepo();
    std::string ws = dir("ws");
    recordGit();
    const std::string u = "file:///srv/t.git";
    struct Case {
        const char* name;
        std::function<void()> call;
        Calls expected;
    };
    const std::vector<Case> cases = {
        {"list remotes",
         [&] { gitListRemotes(repo); },
         {{"remote"}, {"config", "--null", "--get-regexp", R"(^remote\..*\.(url|pushurl)$)"}}},
        {"remote branches", [&] { gitListRemoteBranches(repo, {}); }, {{"branch", "-a"}}},
        {"set url",
         [&] { gitRemoteSetUrl(repo, "Trunk", u); },
         {{"remote", "add", "Trunk", u}, {"remote", "set-url", "Trunk", u}}},
        {"delete remote",
         [&] { EXPECT_TRUE(gitDelRemotes(repo, "Person").success); },
         {{"remote", "remove", "Person"}}},
        {"branches at url", [&] { gitRemoteBranchByUrl(u, repo); }, {{"ls-remote", "--heads", u}}},
        {"check url", [&] { EXPECT_TRUE(checkRemoteUrl(repo, u).success); }, {{"ls-remote", u}}},
        {"clone branch",
         [&] { EXPECT_TRUE(gitClone(ws, GitRemote("work", u, "dev")).success); },
         {{"clone", "-b", "dev", "--", u, "work"}}},
        {"clone url", [&] { EXPECT_TRUE(gitClone(ws, u).success); }, {{"clone", "--", u}}},
        {"fetch", [&] { EXPECT_TRUE(gitFetch(repo, "Trunk").success); }, {{"fetch", "Trunk"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearCalls();
        c.call();
        EXPECT_EQ(recordedCalls(), c.expected);
    }
}

TEST_F(GitRemoteTest, OptionLikeValuesNeverReachGit) {
    std::string repo = fakeRepo();
    std::string ws = dir("ws");
    recordGit();
    const std::string u = "file:///srv/t.git";
    const GitResult refused{false, ""};
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"set-url name",
         [&] { expectInternalError([&] { gitRemoteSetUrl(repo, "-x", u); }, "Git remote set-url failed"); }},
        {"set-url url",
         [&] {
             expectInternalError([&] { gitRemoteSetUrl(repo, "Trunk", "--upload-pack=touch x"); },
                                 "Git remote set-url failed");
         }},
        {"delete name", [&] { EXPECT_EQ(gitDelRemotes(repo, "--all"), refused); }},
        {"branches at url",
         [&] {
             expectInternalError([&] { gitRemoteBranchByUrl("--upload-pack=x", repo); }, "Git show remote failed: ");
         }},
        {"check url", [&] { EXPECT_FALSE(checkRemoteUrl(repo, "-u").success); }},
        {"clone name option", [&] { EXPECT_EQ(gitClone(ws, GitRemote("-n", u, "main")), refused); }},
        {"clone name parent", [&] { EXPECT_EQ(gitClone(ws, GitRemote("..", u, "main")), refused); }},
        {"clone name dot", [&] { EXPECT_EQ(gitClone(ws, GitRemote(".", u, "main")), refused); }},
        {"clone name nested", [&] { EXPECT_EQ(gitClone(ws, GitRemote("a/b", u, "main")), refused); }},
        {"clone name empty", [&] { EXPECT_EQ(gitClone(ws, GitRemote("", u, "main")), refused); }},
        {"clone url", [&] { EXPECT_EQ(gitClone(ws, GitRemote("work", "--upload-pack=x", "main")), refused); }},
        {"clone branch", [&] { EXPECT_EQ(gitClone(ws, GitRemote("work", u, "-q")), refused); }},
        {"clone plain url", [&] { EXPECT_EQ(gitClone(ws, std::string("-u")), refused); }},
        {"fetch name", [&] { EXPECT_EQ(gitFetch(repo, "--all"), refused); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
    }
    EXPECT_EQ(recordedCalls(), Calls{});
}

TEST_F(GitRemoteTest, RemoteRunsEndAtTheirTimeOut) {
    std::string repo = fakeRepo();
    fakeGit("exec sleep 30");
    const GitResult timedOut{false, "git命令执行超时"};
    EXPECT_EQ(gitFetch(repo, "origin", 200ms), timedOut);
    EXPECT_EQ(gitClone(dir("ws"), GitRemote("work", "file:///srv/t.git", "main"), 200ms), timedOut);
    expectInternalError([&] { gitRemoteBranchByUrl("file:///srv/t.git", repo, 200ms); },
                        "Git show remote failed: git命令执行超时");
}

TEST_F(GitRemoteTest, ListRemotesSplitsFetchAndPush) {
    std::string repo = makeRepo("repo", {});
    const std::string withToken = "https://user:secret@example.invalid/p.git";
    git(repo, {"remote", "add", "origin", "file:///srv/o.git"});
    git(repo, {"remote", "add", "Trunk", "file:///srv/t.git"});
    git(repo, {"remote", "set-url", "--push", "Trunk", "file:///srv/t-push.git"});
    git(repo, {"remote", "add", "Person", withToken});
    // An address is read whole by its remote's name: blanks and a line feed are part of it.
    git(repo, {"remote", "add", "spaced", "file:///srv/a b.git"});
    git(repo, {"remote", "add", "--", "-dash", "/x y/z (fetch)"});
    git(repo, {"config", "remote.lines.url", "/a\nb"});

    GitRemoteUrls urls = gitListRemotes(repo);
    EXPECT_EQ(urls.fetch, (GitRemoteUrlMap{{"origin", "file:///srv/o.git"},
                                           {"Trunk", "file:///srv/t.git"},
                                           {"Person", withToken},
                                           {"spaced", "file:///srv/a b.git"},
                                           {"-dash", "/x y/z (fetch)"},
                                           {"lines", "/a\nb"}}));
    EXPECT_EQ(urls.push, (GitRemoteUrlMap{{"origin", "file:///srv/o.git"},
                                          {"Trunk", "file:///srv/t-push.git"},
                                          {"Person", withToken},
                                          {"spaced", "file:///srv/a b.git"},
                                          {"-dash", "/x y/z (fetch)"},
                                          {"lines", "/a\nb"}}));

    expectInternalError([&] { gitListRemotes(dir("not-a-repo")); }, "Git show remote failed");
}

TEST_F(GitRemoteTest, FindUrlPrefersOrigin) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> remotes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"origin wins", {{"Trunk", "file:///srv/t.git"}, {"origin", "file:///srv/o.git"}}, "file:///srv/o.git"},
        {"only other", {{"Trunk", "file:///srv/t.git"}}, "file:///srv/t.git"},
        {"several others", {{"Trunk", "file:///srv/t.git"}, {"Person", "file:///srv/p.git"}}, "file:///srv/p.git"},
        {"no remote", {}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string repo = makeRepo("repo" + std::to_string(n++), {});
        for (const auto& [name, u] : c.remotes) {
            git(repo, {"remote", "add", name, u});
        }
        EXPECT_EQ(gitFindUrl(repo), c.expected);
    }
    expectInternalError([&] { gitFindUrl(dir("not-a-repo")); }, "Git show remote failed");
}

TEST_F(GitRemoteTest, SetUrlAddsOrChangesAndDeleteRemoves) {
    std::string repo = makeRepo("repo", {});
    git(repo, {"remote", "add", "Trunk", "file:///srv/old.git"});

    gitRemoteSetUrl(repo, "Trunk", "file:///srv/new.git");
    gitRemoteSetUrl(repo, "Person", "file:///srv/p.git");
    EXPECT_EQ(gitListRemotes(repo).fetch,
              (GitRemoteUrlMap{{"Trunk", "file:///srv/new.git"}, {"Person", "file:///srv/p.git"}}));

    EXPECT_TRUE(gitDelRemotes(repo, "Trunk").success);
    EXPECT_FALSE(gitDelRemotes(repo, "Trunk").success);
    EXPECT_EQ(gitListRemotes(repo).fetch, (GitRemoteUrlMap{{"Person", "file:///srv/p.git"}}));

    expectInternalError([&] { gitRemoteSetUrl(dir("not-a-repo"), "Trunk", "file:///srv/t.git"); },
                        "Git remote set-url failed");
}

TEST_F(GitRemoteTest, CloneChecksOutTheBranch) {
    std::string bare = makeRemote("remote.git", {"release/1.0"});
    std::string ws = dir("ws");

    GitResult ok = gitClone(ws, GitRemote("work", url(bare), "release/1.0"));
    ASSERT_TRUE(ok.success) << ok.text;
    EXPECT_TRUE(exists(ws, "work/a.txt"));
    EXPECT_EQ(git(ws + "/work", {"branch", "--show-current"}), "release/1.0\n");

    GitResult missing = gitClone(ws, GitRemote("other", url(bare), "nope"));
    EXPECT_FALSE(missing.success);
    EXPECT_NE(missing.text.find("Remote branch nope not found"), std::string::npos) << missing.text;
    EXPECT_FALSE(exists(ws, "other"));
}

TEST_F(GitRemoteTest, UnreachableUrlTextsHideCredentials) {
    test::ScopedEnv noProxy("http_proxy", nullptr);
    test::ScopedEnv noProxyUpper("HTTP_PROXY", nullptr);
    const std::string secretUrl = "http://user:secret@127.0.0.1:1/x.git";

    GitResult clone = gitClone(dir("ws"), GitRemote("work", secretUrl, "main"));
    EXPECT_FALSE(clone.success);
    EXPECT_NE(clone.text.find("unable to access"), std::string::npos) << clone.text;
    EXPECT_EQ(clone.text.find("secret"), std::string::npos) << clone.text;

    process::CmdResult check = checkRemoteUrl(dir("repo"), secretUrl);
    EXPECT_FALSE(check.success);
    EXPECT_NE(check.err.find("unable to access"), std::string::npos) << check.err;
    EXPECT_EQ(check.err.find("secret"), std::string::npos) << check.err;

    try {
        gitRemoteBranchByUrl(secretUrl);
        ADD_FAILURE() << "no exception";
    } catch (const base::util::UtilError& e) {
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
        std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Git show remote failed: ", 0), 0u) << msg;
        EXPECT_NE(msg.find("unable to access"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("secret"), std::string::npos) << msg;
    }
}

TEST_F(GitRemoteTest, ErrorTextsMaskCredentialsThatGitEchoes) {
    std::string repo = fakeRepo();
    // A git that repeats its arguments in its error text, as older versions did with URLs.
    fakeGit("echo \"fatal: unable to access $*\" >&2\nexit 128");
    const std::string secretUrl = "https://user:secret@example.invalid/x.git";
    const std::string masked = "https://user:***@example.invalid/x.git";

    EXPECT_EQ(gitClone(dir("ws"), GitRemote("work", secretUrl, "main")),
              (GitResult{false, "fatal: unable to access clone -b main -- " + masked + " work\n"}));
    EXPECT_EQ(gitFetch(repo, secretUrl), (GitResult{false, "fatal: unable to access fetch " + masked + "\n"}));
    EXPECT_EQ(checkRemoteUrl(repo, secretUrl).err, "fatal: unable to access ls-remote " + masked + "\n");
    expectInternalError([&] { gitRemoteBranchByUrl(secretUrl, repo); },
                        "Git show remote failed: fatal: unable to access ls-remote --heads " + masked + "\n");
}

TEST_F(GitRemoteTest, BranchesOfRemotesAndUrls) {
    std::string bare = makeRemote("remote.git", {"feature/x", "release/1.0"});
    std::string ws = dir("ws");
    ASSERT_TRUE(gitClone(ws, GitRemote("work", url(bare), "main")).success);
    std::string work = ws + "/work";
    git(work, {"branch", "local-only"});
    git(work, {"remote", "add", "other", url(bare)});
    git(work, {"fetch", "-q", "other"});

    // Only remotes of the given fetch map count; HEAD and local branches give nothing.
    EXPECT_EQ(gitListRemoteBranches(work, {{"origin", url(bare)}}),
              (GitRemoteBranches{{"origin", {"feature/x", "main", "release/1.0"}}}));
    EXPECT_EQ(gitListRemoteBranches(work, {}), GitRemoteBranches{});
    expectInternalError(
        [&] {
            gitListRemoteBranches(dir("not-a-repo"), {{"origin", url(bare)}});
        },
        "Git show branch failed");

    // Heads at a URL are listed by their last segment; an empty path runs in the current folder.
    const std::vector<std::string> heads = {"x", "main", "1.0"};
    EXPECT_EQ(gitRemoteBranchByUrl(url(bare)), heads);
    EXPECT_EQ(gitRemoteBranchByUrl(url(bare), work), heads);

    process::CmdResult check = checkRemoteUrl(work, url(bare));
    EXPECT_TRUE(check.success);
    EXPECT_NE(check.out.find("\trefs/heads/release/1.0\n"), std::string::npos) << check.out;

    try {
        gitRemoteBranchByUrl(url(root_.str() + "/missing.git"));
        ADD_FAILURE() << "no exception";
    } catch (const base::util::UtilError& e) {
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
        std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Git show remote failed: ", 0), 0u) << msg;
        EXPECT_GT(msg.size(), std::string("Git show remote failed: ").size());
    }
}

TEST_F(GitRemoteTest, FetchUpdatesRemoteTrackingBranches) {
    std::string bare = makeRemote("remote.git");
    std::string ws = dir("ws");
    ASSERT_TRUE(gitClone(ws, GitRemote("work", url(bare), "main")).success);
    std::string work = ws + "/work";

    std::string seed = root_.str() + "/remote.git-seed";
    write(seed, "b.txt", "two\n");
    git(seed, {"add", "b.txt"});
    git(seed, {"commit", "-q", "-m", "second"});
    git(seed, {"push", "-q", url(bare), "main"});

    GitResult fetched = gitFetch(work, "origin");
    EXPECT_TRUE(fetched.success) << fetched.text;
    EXPECT_EQ(head(work, "origin/main"), head(seed));

    GitResult unknown = gitFetch(work, "nowhere");
    EXPECT_FALSE(unknown.success);
    EXPECT_NE(unknown.text.find("nowhere"), std::string::npos) << unknown.text;
}

}  // namespace
}  // namespace base::util::git
