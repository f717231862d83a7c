// Names that reach git, against the built server: branch names from requests follow git's branch-name
// rules on every route that takes one (refused with 400 naming the branch, nothing stored, nothing
// pushed), branches stored before are never used, and repository and workspace names with control
// characters are refused with their names' own message, no folder made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::scalar;
using test::server::ServerProcess;

const std::string MANIFEST = "/toolyard-tool/manifest";
const std::string REMOTES = "/toolyard-tool/git-remotes";

// Names git's branch-name rules refuse: a refspec, revision syntax, globs, blanks and control
// characters, HEAD and its synonym, and the component rules.
const std::vector<std::string>& badBranches() {
    // Built on the first call and returned by reference, so every later loop walks the same list.
    // The DEL entry is two adjacent literals because a hex escape takes all the hex digits after
    // it: written as one, "\x7fb" would be read as a single escape too large for a char.
    static const std::vector<std::string> NAMES = {
        "x:refs/heads/evil",
        "a..b",
        "a~1",
        "a^",
        "a?",
        "a*",
        "a[b",
        "a\\b",
        "a b",
        "a\nb",
        "a\tb",
        "a\x7f"
        "b",
        "a@{1}",
        "@{-1}",
        "@",
        "HEAD",
        ".a",
        "a/.b",
        "a.lock",
        "a//b",
        "/a",
        "a/",
        "a.",
    };
    return NAMES;
}

// Names in use that git accepts, unicode among them.
const std::vector<std::string> GOOD_BRANCHES = {"feature/x", "release-1.0", "分支/开发"};

// How a message shows a name: each control character as \u00XX.
std::string escaped(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // The cast matters where char is signed: the UTF-8 bytes of a name such as "分支/开发" are
        // then negative, would count as below 0x20 and be escaped. As unsigned they are 0x80 or
        // more and pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            // Room for the six characters of one escape and the closing NUL.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// The whole message expected for a refused branch, compared for equality where a route takes the
// branch from the request. The stored-branch test puts a prefix naming the repository before it.
std::string refusal(const std::string& branch) {
    return "分支名称'" + escaped(branch) + "'不符合git分支命名规则";
}

// Uses the same ranges as escaped(): below 0x20, and 0x7f. The two have to change together, or a
// folder could be reported whose name escaped() would show as plain.
bool hasControlCharacter(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// Folders directly below `dir` whose names hold a control character.
std::vector<std::string> controlNamedFolders(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    // Opening and stepping both report through `ec` instead of throwing, so a folder that does not
    // exist gives an empty list and an error on the way ends the walk with what was found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (hasControlCharacter(it->path().filename().string())) {
            found.push_back(it->path().filename().string());
        }
    }
    return found;
}

// Each test gets its own server process and its own folder of remotes. The tests drive the server
// through its routes, then look past the answers at the database, the folders and the git
// repositories, since a refusal with the right message could still have left something behind.
class GitNamesRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that never came up; the server's own output is printed as the reason.
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(workspace());
    }
    // Where a manifest clone lands when the request gives no workName.
    fs::path checkout() const { return workspace() / "manifest"; }
    // git() gives a pair of success and output, and the output keeps git's final newline, hence
    // the "\n" in the expected values. A detached HEAD prints nothing and so matches no branch
    // name.
    std::string currentBranch(const fs::path& repo) const { return git(repo, {"branch", "--show-current"}).second; }
    static std::string head(const fs::path& repo) { return git(repo, {"rev-parse", "HEAD"}).second; }

    // A manifest repository with a product on master and on each of GOOD_BRANCHES; its bare twin.
    fs::path makeManifestRemote() const {
        // The order counts: the files are committed first, since a branch needs a commit to point
        // at, and the branches are made before the bare clone, which copies those there at that
        // moment.
        const fs::path src = remotes_.path() / "manifest_src";
        remotes_.write("manifest_src/.plinth/config", "[manifest]\n");
        // The p1 folder in this path is the product that "/product-list" is later expected to
        // return.
        remotes_.write("manifest_src/build/product/g1/p1/manifest.yml", "dependencies: []\n");
        test::server::gitInitCommitAll(src);
        // `git branch` creates without switching, so each branch points at the same commit as
        // master. An unchanged HEAD commit therefore does not prove that the branch stayed the
        // same; the tests compare the branch name as well.
        for (const std::string& branch : GOOD_BRANCHES) {
            git(src, {"branch", branch});
        }
        const fs::path bare = remotes_.path() / "manifest.git";
        test::server::gitBareClone(src, bare);
        return bare;
    }
    // Folders made below the workspaces folder.
    std::vector<std::string> workspaceFolders() const {
        std::vector<std::string> names;
        // Unlike controlNamedFolders(), this throws when the folder cannot be read, which fails
        // the test instead of passing for an empty folder.
        for (const auto& entry : fs::directory_iterator(server_->workspacesDir())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    Answer waitClone() const {
        Answer a;
        // At most 300 polls 100 ms apart, about 30 seconds plus the requests' own time. When that
        // runs out the last answer is returned with its unfinished status, so the caller's check
        // fails and can show it.
        for (int i = 0; i < 300; ++i) {
            a = call("GET", REMOTES + "/clone-status");
            const std::string status = a.data()["status"];
            if (status == "success" || status == "error") {
                return a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return a;
    }

    // Has to last as long as the test does: the server is given paths inside it to clone from and
    // push to.
    TempDir remotes_;
};

// Bad names are tried twice: first with no manifest cloned, where a slip would create a workspace
// or a row, then with a checkout in place, where it would move the branch or change files. The
// remote is a working one, as the later clone shows, so the branch is what gets refused.
TEST_F(GitNamesRoutes, ManifestRoutesRefuseBranchesGitRefuses) {
    const fs::path bare = makeManifestRemote();
    const std::vector<std::string> foldersBefore = workspaceFolders();
    for (const std::string& branch : badBranches()) {
        SCOPED_TRACE(branch);
        // dump() writes control characters as JSON escapes, so a name such as "a\nb" arrives as
        // valid JSON and is refused for its branch rather than as a malformed body.
        const Answer cloned =
            call("POST", MANIFEST + "/clone",
                 nlohmann::json{{"remoteUrl", bare.string()}, {"workName", "w"}, {"branch", branch}}.dump());
        EXPECT_EQ(cloned.status, 400) << cloned.body;
        EXPECT_EQ(cloned.msg(), refusal(branch));
        const Answer created =
            call("POST", "/toolyard/workspace",
                 nlohmann::json{{"workName", "ws"}, {"remoteUrl", bare.string()}, {"branch", branch}}.dump());
        EXPECT_EQ(created.status, 400) << created.body;
        EXPECT_EQ(created.msg(), refusal(branch));
    }
    // Neither "w" nor "ws", the names asked for above, may have left a folder.
    EXPECT_EQ(workspaceFolders(), foldersBefore);
    EXPECT_EQ(call("GET", "/toolyard/workspace").data()["workspaces"], (nlohmann::json{"main"}));
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM workspace_remote_info"), "0");
    EXPECT_EQ(call("GET", MANIFEST + "/get_remote_info").status, 400);

    // An accepted name clones; the checkout then refuses every bad name and stays where it is.
    const Answer cloned = call("POST", MANIFEST + "/clone",
                               nlohmann::json{{"remoteUrl", bare.string()}, {"branch", "release-1.0"}}.dump());
    ASSERT_EQ(cloned.status, 200) << cloned.body;
    // Starting from release-1.0 rather than master makes a silent fall back to the default branch
    // visible in the checks after the loop.
    ASSERT_EQ(currentBranch(checkout()), "release-1.0\n");
    const std::string before = head(checkout());
    for (const std::string& branch : badBranches()) {
        SCOPED_TRACE(branch);
        // Braced initialisers run left to right, so the five requests go out one after another.
        // The options force, update and reset are sent as well as the plain forms, so that none of
        // them leads past the check.
        const std::vector<Answer> answers = {
            call("POST", MANIFEST + "/change-branch", nlohmann::json{{"branch", branch}}.dump()),
            call("POST", MANIFEST + "/change-branch",
                 nlohmann::json{{"branch", branch}, {"force", true}, {"update", true}}.dump()),
            call("GET", MANIFEST + "/product-list?branch=" + q(branch)),
            call("POST", MANIFEST + "/push-data", nlohmann::json{{"branch", branch}}.dump()),
            call("POST", MANIFEST + "/push-data", nlohmann::json{{"branch", branch}, {"reset", true}}.dump()),
        };
        for (const Answer& a : answers) {
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), refusal(branch));
        }
    }
    EXPECT_EQ(currentBranch(checkout()), "release-1.0\n");
    EXPECT_EQ(head(checkout()), before);
    // Empty output means no changed, staged or untracked file: a refused request has not touched
    // the working tree.
    EXPECT_EQ(git(checkout(), {"status", "--porcelain"}).second, "");

    // Accepted names still work on every route.
    ASSERT_EQ(call("POST", MANIFEST + "/change-branch", R"({"branch": "feature/x"})").status, 200);
    EXPECT_EQ(currentBranch(checkout()), "feature/x\n");
    const Answer products = call("GET", MANIFEST + "/product-list?branch=" + q("分支/开发"));
    ASSERT_EQ(products.status, 200) << products.body;
    // The braces build {"list": ["p1"]}. The outer parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(products.data(), (nlohmann::json{{"list", {"p1"}}}));
    // Asking for the products of a branch also switches the checkout to it, although the request
    // is a GET; that is why "/product-list" is among the routes tried with bad names above.
    EXPECT_EQ(currentBranch(checkout()), "分支/开发\n");
    const Answer pulled = call("POST", MANIFEST + "/push-data", nlohmann::json{{"branch", "分支/开发"}}.dump());
    EXPECT_EQ(pulled.status, 200) << pulled.body;
    const Answer created =
        call("POST", "/toolyard/workspace",
             nlohmann::json{{"workName", "ws"}, {"remoteUrl", bare.string()}, {"branch", "feature/x"}}.dump());
    ASSERT_EQ(created.status, 200) << created.body;
    // scalar() gives the bare value, with no final newline as in the git output.
    EXPECT_EQ(scalar(userDb(), "SELECT Branch FROM workspace_remote_info WHERE Name = 'ws'"), "feature/x");
}

TEST_F(GitNamesRoutes, RemoteSettingsAndRepositoryInfoRefuseBranchesGitRefuses) {
    // The body for one repository, "newrepo", in an array of one. The two branches are separate
    // parameters so that either can be bad while the other stays "master".
    const auto entry = [](const std::string& trunkBranch, const std::string& personBranch) {
        return nlohmann::json{{"CodeRepositories",
                               {{{"Name", "newrepo"},
                                 {"Trunk", {{"Address", "https://example.com/t.git"}, {"Branch", trunkBranch}}},
                                 {"Person", {{"Address", "https://example.com/p.git"}, {"Branch", personBranch}}}}}}}
            .dump();
    };
    // A component with a personal remote to choose, for "/update-repo".
    const fs::path comp = workspace() / "compA";
    fs::create_directories(comp / "mds");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the commit below takes it.
    std::ofstream(comp / "mds" / "service.json") << R"({"name": "compA", "type": "service"})";
    test::server::gitInitCommitAll(comp);
    const fs::path compBare = remotes_.path() / "compA.git";
    test::server::gitBareClone(comp, compBare);
    // Made only in the bare repository, after the clone: compA itself has no feature/x, so being
    // on it at the end shows that the branch was taken from the remote.
    git(compBare, {"branch", "feature/x"});
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");

    for (const std::string& branch : badBranches()) {
        SCOPED_TRACE(branch);
        // One bad side is enough for a refusal: with "a..b", first as the trunk branch, then as
        // the personal one.
        for (const std::string& body : {entry(branch, "master"), entry("master", branch)}) {
            const Answer a = call("POST", REMOTES, body);
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), refusal(branch));
        }
        const Answer a = call("POST", MANIFEST + "/update-repo",
                              nlohmann::json{{"repoName", "compA"},
                                             {"serviceName", "compA"},
                                             {"remoteUrl", compBare.string()},
                                             {"remoteBranch", branch}}
                                  .dump());
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), refusal(branch));
    }
    // Nothing stored, no remote set.
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM repo_remotes_data"), "0");
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM manifest_repo_data"), "0");
    // `git config` fails for a key that is not set, so false here means that no remote named
    // Person was added.
    EXPECT_FALSE(git(comp, {"config", "remote.Person.url"}).first);
    EXPECT_EQ(currentBranch(comp), "master\n");

    // Accepted names are stored as given.
    for (const std::string& branch : GOOD_BRANCHES) {
        SCOPED_TRACE(branch);
        const Answer saved = call("POST", REMOTES, entry(branch, branch));
        ASSERT_EQ(saved.status, 200) << saved.body;
        // There is no WHERE, so this relies on each save of "newrepo" replacing its row. The last
        // round expects "分支/开发|分支/开发".
        EXPECT_EQ(scalar(userDb(), "SELECT TrunkBranch || '|' || PersonBranch FROM repo_remotes_data"),
                  branch + "|" + branch);
    }
    const Answer chosen = call("POST", MANIFEST + "/update-repo",
                               nlohmann::json{{"repoName", "compA"},
                                              {"serviceName", "compA"},
                                              {"remoteUrl", compBare.string()},
                                              {"remoteBranch", "feature/x"}}
                                   .dump());
    ASSERT_EQ(chosen.status, 200) << chosen.body;
    EXPECT_EQ(currentBranch(comp), "feature/x\n");
    EXPECT_EQ(scalar(userDb(), "SELECT Branch FROM manifest_repo_data WHERE ReportName = 'compA'"), "feature/x");
}

// The routes refuse to store a bad branch, so the test saves good settings, proves that a push
// works with them, then overwrites the row in the database. The refusals that follow can then only
// come from a check made when the stored branch is used.
TEST_F(GitNamesRoutes, PushAndPullNeverUseAStoredBranchGitRefuses) {
    openProduct({"vpd"});
    const fs::path vpd = workspace() / "vpd";
    const fs::path person = remotes_.path() / "person.git";
    const fs::path trunk = remotes_.path() / "trunk.git";
    test::server::gitBareClone(vpd, person);
    test::server::gitBareClone(vpd, trunk);
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "vpd"},
                                        {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}},
                                        {"Person", {{"Address", person.string()}, {"Branch", "feature/x"}}}}}}};
    ASSERT_EQ(call("POST", REMOTES, settings.dump()).status, 200);

    // An accepted personal branch is pushed to as given.
    const std::string id = "vendor/Norvane/Component/SensorBoard.dds";
    // The appended newline gives the push a change to commit.
    std::ofstream(vpd / id, std::ios::app) << "\n";
    const Answer pushed =
        call("POST", "/toolyard-tool/dds/push", nlohmann::json{{"message", "edit board"}, {"ids", {id}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--format=%s", "feature/x"}).second,
              "edit board\n");

    // Branches stored before names were checked.
    scalar(userDb(), "UPDATE repo_remotes_data SET PersonBranch = 'x:refs/heads/evil', TrunkBranch = 'a..b'");
    // Name and commit of every ref in the personal repository. Git reads "x:refs/heads/evil" as
    // "push x to the branch evil", so a new ref or a moved one would show in the comparison.
    const std::string refsBefore =
        test::server::run({"git", "--git-dir", person.string(), "for-each-ref", "--format=%(refname) %(objectname)"})
            .second;
    // Taken after the accepted push, so that the commit it made is part of the starting point.
    const std::string headBefore = head(vpd);
    std::ofstream(vpd / id, std::ios::app) << "\n";
    const Answer refused =
        call("POST", "/toolyard-tool/dds/push", nlohmann::json{{"message", "evil"}, {"ids", {id}}}.dump());
    EXPECT_EQ(refused.status, 400) << refused.body;
    // Push names the bad personal branch and pull, further down, the bad trunk branch: the two
    // stored values differ so that each message shows which one was read.
    EXPECT_EQ(refused.msg(), "仓库'vpd'提交到个人仓失败: " + refusal("x:refs/heads/evil"));
    EXPECT_EQ(
        test::server::run({"git", "--git-dir", person.string(), "for-each-ref", "--format=%(refname) %(objectname)"})
            .second,
        refsBefore);
    // The refusal comes before the commit, not just before the push; otherwise a commit would be
    // left behind locally.
    EXPECT_EQ(head(vpd), headBefore);
    EXPECT_NE(git(vpd, {"status", "--porcelain"}).second, "");  // the change is still there, uncommitted

    // Even with overwrite=true the edit left by the refused push has to survive, which the last
    // check confirms.
    const Answer notPulled = call("POST", "/toolyard-tool/dds/pull?overwrite=true");
    EXPECT_EQ(notPulled.status, 400) << notPulled.body;
    EXPECT_EQ(notPulled.msg(), "仓库'vpd'从主干仓同步失败: " + refusal("a..b"));
    EXPECT_EQ(head(vpd), headBefore);
    EXPECT_NE(git(vpd, {"status", "--porcelain"}).second, "");
}

TEST_F(GitNamesRoutes, RepositoryAndWorkspaceNamesWithControlCharactersAreRefused) {
    // Each name, and how a refusal shows it: control characters escaped, so that none cuts it short.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"n\nx", "n\\u000ax"},       {"cr\rx", "cr\\u000dx"},     {"tab\tx", "tab\\u0009x"},
        {"esc\x1bx", "esc\\u001bx"}, {"del\x7fx", "del\\u007fx"}, {std::string("nul\0x", 5), "nul\\u0000x"}};
    // The NUL name is built with its length, 5, because a string made from the literal alone would
    // end at the NUL and be just "nul".
    for (const auto& [name, shown] : names) {
        SCOPED_TRACE(name);
        // A NUL, which would cut the name short wherever it is taken, is refused by the body's reader, naming
        // the key.
        const bool nul = name.find('\0') != std::string::npos;
        // Hides the branch refusal() of the same name within this loop. `key` matters only for the
        // NUL name, whose message gives the place in the body, such as CodeRepositories[0].Name;
        // for the others `message` is returned as it is.
        const auto refusal = [&](const std::string& key, const std::string& message) {
            return nul ? "Invalid '" + key + "' in request body: '" + shown + "' holds a NUL character" : message;
        };
        const Answer repo =
            call("POST", REMOTES,
                 nlohmann::json{
                     {"CodeRepositories", {{{"Name", name}, {"Trunk", {{"Address", "u"}, {"Branch", "master"}}}}}}}
                     .dump());
        EXPECT_EQ(repo.status, 400) << repo.body;
        EXPECT_EQ(repo.msg(), refusal("CodeRepositories[0].Name", "仓库名称'" + shown + "'格式错误"));
        // A new MDS application is a repository folder of that name.
        const Answer app =
            call("POST", "/toolyard-tool/mds", nlohmann::json{{"config", {{"service", {{"name", name}}}}}}.dump());
        EXPECT_EQ(app.status, 400) << app.body;
        if (name.find('\n') == std::string::npos) {  // a newline meets the shell-character check first
            EXPECT_EQ(app.msg(), refusal("config.service.name", "仓库名称'" + shown + "'格式错误"));
        }
        const std::string invalidWorkspace = "工作空间名称'" + shown + "'不符合规范";
        // The list is built before the loop starts, so all four requests have been sent by the
        // time the first answer is checked.
        for (const auto& [key, a] :
             {std::pair{"workName", call("POST", "/toolyard/workspace", nlohmann::json{{"workName", name}}.dump())},
              std::pair{"workspace", call("POST", "/toolyard/workspace/set-branch",
                                          nlohmann::json{{"workspace", name}, {"setDeviceBranch", true}}.dump())},
              std::pair{"workspace",
                        call("POST", "/toolyard/workspace/set-default", nlohmann::json{{"workspace", name}}.dump())},
              std::pair{"workName", call("POST", MANIFEST + "/clone",
                                         nlohmann::json{{"remoteUrl", "u"}, {"workName", name}}.dump())}}) {
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), refusal(key, invalidWorkspace));
        }
    }
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM repo_remotes_data"), "0");
    EXPECT_EQ(call("GET", "/toolyard/workspace").data()["workspaces"], (nlohmann::json{"main"}));
    // Looks for the part of "n\nx" before its newline, so a log line would be found whether the
    // newline was written raw or escaped.
    EXPECT_EQ(test::readFile(server_->operationLog()).find("set workspace branch to n"), std::string::npos);

    // A row stored before names were checked, and a component that calls itself so: never a folder.
    const fs::path src = remotes_.path() / "src" / "comp";
    fs::create_directories(src / "mds");
    // In a raw string \n stays two characters, which the JSON reader turns into a newline: the
    // component's own name holds the control character, not the file.
    std::ofstream(src / "mds" / "service.json") << R"({"name": "bad\nname"})";
    test::server::gitInitCommitAll(src);
    const fs::path bare = remotes_.path() / "comp.git";
    test::server::gitBareClone(src, bare);
    // Registered under the plain name "comp", so the settings are accepted and the bad name comes
    // to light only from the cloned service.json.
    ASSERT_EQ(call("POST", REMOTES,
                   nlohmann::json{{"CodeRepositories",
                                   {{{"Name", "comp"}, {"Trunk", {{"Address", bare.string()}, {"Branch", "master"}}}}}}}
                       .dump())
                  .status,
              200);
    // Written straight to the database because the route would refuse the name; char(10) is SQL
    // for the newline, giving "old", a line break, "row".
    scalar(userDb(),
           "INSERT INTO repo_remotes_data (RepoName, TrunkAddress, TrunkBranch, PersonAddress, PersonBranch) "
           "VALUES ('old' || char(10) || 'row', '" +
               bare.string() + "', 'master', '', '')");
    // The 200 only says that the clone was started; its outcome comes from polling the status.
    ASSERT_EQ(call("POST", REMOTES + "/clone", "").status, 200);
    const Answer done = waitClone();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string message = done.data()["message"];
    // Searched for rather than compared, as the message may hold more than this one refusal.
    EXPECT_NE(message.find("仓库名称'bad\\u000aname'格式错误"), std::string::npos) << message;
    EXPECT_EQ(controlNamedFolders(workspace()), std::vector<std::string>{});
    EXPECT_EQ(controlNamedFolders(server_->workspacesDir()), std::vector<std::string>{});
    // The refused component is not left under its registered name either.
    EXPECT_FALSE(fs::exists(workspace() / "comp"));
}

}  // namespace
