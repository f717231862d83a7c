// Manifest routes against the built server: clone, branches, products and their selection, the
// async flag, the recorded remote, the status poll and the reset-and-pull of the checkout, on real
// git repositories with bare remotes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/model/manifest_status.h"
#include "support/program_root.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

// The manifest routes live under this prefix. The workspace routes used for setup lie under
// "/toolyard" instead, so those calls spell out their whole path.
const std::string BASE = "/toolyard-tool/manifest";

// Product p1 carries the uneven entries: "f2" is an empty map and "skipped" a plain number, so the
// status lists f1 and f2 while the out-source list names all three. The dependencies hold a
// repeated component, one marked for deletion and one that the component table in SetUp does not
// contain. The expectations on package codes depend on these exact keys.
const char* const P1_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
manufacture:
  m1:
    build_type: release
fernlea:
  f1:
    build_type: debug
  f2: {}
  skipped: 3
dependencies:
  - conan: "compA/1.0@x/stable"
  - conan: "compA/1.0@x/stable"
  - conan: "compB/2.0"
    action: delete
  - conan: "unlisted/1.0"
)";

// It has no "fernlea" section, which the two readers answer differently: the out-source list drops
// the key, the status gives an empty array. The same text also serves as the manifest of p3 and
// p9, where only the product's presence matters.
const char* const P2_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
manufacture:
  m2:
    build_type: release
dependencies: []
)";

class ManifestRoutes : public ::testing::Test {
  protected:
    // The order counts: startServer reads program_, and cloneIntoMain in the tests reads bare_. No
    // checkout exists when a test begins, so a test that needs one clones it first.
    void SetUp() override {
        // The table mixes entry shapes on purpose: a strategy of "platform", an empty object,
        // another strategy, and "odd", whose value is a number and not an object.
        program_ = test::server::makeProgramRoot(
            programRoot_.path() / "root",
            R"({"compA": {"open_strategy": "platform"}, "compB": {}, "compC": {"open_strategy": "other"}, "odd": 1})");
        // With this interval the status is not recomputed by the passing of time during a test, so
        // a change that shows at the next poll was noticed for another reason, such as a new
        // selection or branch.
        startServer(test::server::STATUS_NEVER_STALE);
        bare_ = makeManifestRemote();
    }
    // A server of its own HOME whose status is recomputed `intervalMs` after the last time, with its
    // default workspace "main".
    void startServer(const std::string& intervalMs) {
        // It can be called again within a test. The new server is constructed before the
        // assignment destroys the old one, and since its HOME is new, earlier checkouts are not in
        // its workspaces and have to be cloned again.
        ServerOptions options;
        options.program = program_;
        options.env = {{server::model::MANIFEST_STATUS_INTERVAL_ENV, intervalMs}};
        server_ = std::make_unique<ServerProcess>(options);
        // ASSERT macros return from the enclosing function, which is why this helper is void. The
        // process output is attached because a server that did not start leaves no answer to look
        // at.
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        // Routes called without a workName act on the current workspace, so "main" has to be set
        // before any manifest route is used.
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        // Tests write straight into this folder, so it must exist; create_directories accepts one
        // that is already there.
        fs::create_directories(workspace());
    }
    // Worked out from server_ at each call, so after a second startServer both this path and
    // checkout() point into the new server's folders.
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    fs::path checkout() const { return workspace() / "manifest"; }
    // Each request gets a client of its own, so no connection state carries over from one call to
    // the next.
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // A manifest repository: branch master with products g1/p1 and g2/p2, branch dev adding g1/p3.
    fs::path makeManifestRemote() const {
        // The sources are an ordinary repository with a work tree; the tests clone from and push
        // to the bare copy made at the end.
        const fs::path src = remotes_.path() / "manifest_src";
        remotes_.write("manifest_src/.plinth/config", "[manifest]\nname = bmc\n");
        remotes_.write("manifest_src/build/product/g1/p1/manifest.yml", P1_MANIFEST);
        remotes_.write("manifest_src/build/product/g2/p2/manifest.yml", P2_MANIFEST);
        // A folder without a manifest.yml beside p2. It must not appear in any product list, so
        // the expected lists hold only p1 and p2 for master.
        remotes_.write("manifest_src/build/product/g2/notaproduct/README", "x");
        remotes_.write("manifest_src/README", "manifest\n");
        test::server::gitInitCommitAll(src);
        // dev starts from master and so keeps p1 and p2; its own commit adds p3 to g1.
        git(src, {"checkout", "-q", "-b", "dev"});
        remotes_.write("manifest_src/build/product/g1/p3/manifest.yml", P2_MANIFEST);
        git(src, {"add", "-A"});
        git(src, {"commit", "-q", "-m", "dev product"});
        // A bare clone takes its HEAD from the branch checked out in the source. Without the
        // return to master here, a clone that names no branch would land on dev, and the
        // expectations of "master" would fail.
        git(src, {"checkout", "-q", "master"});
        const fs::path bare = remotes_.path() / "manifest.git";
        test::server::gitBareClone(src, bare);
        return bare;
    }
    // A new commit on master of the remote, made through a clone of its own; its hash.
    std::string pushRemoteCommit(const std::string& file) const {
        const fs::path other = remotes_.path() / ("other_" + file);
        test::server::run({"git", "clone", "-q", bare_.string(), other.string()});
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before git adds it.
        std::ofstream(other / file) << "new\n";
        git(other, {"add", "-A"});
        git(other, {"commit", "-q", "-m", "remote change"});
        git(other, {"push", "-q", "origin", "master"});
        return head(other);
    }
    // The hash keeps the newline that git prints. Compare it only with other output of git taken
    // the same way, not with a bare hash.
    static std::string head(const fs::path& repo) { return git(repo, {"rev-parse", "HEAD"}).second; }
    // Gives no workName, so the checkout lands in "main". It works once for each server, since a
    // second clone into the same workspace is refused.
    void cloneIntoMain() const {
        const Answer a = call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", bare_.string()}}.dump());
        ASSERT_EQ(a.status, 200) << a.body;
    }

    // Members are destroyed in reverse order, so server_ goes before remotes_ and programRoot_,
    // while the folders it works with still exist. Keep it declared after both.
    TempDir programRoot_;
    fs::path program_;
    TempDir remotes_;
    std::unique_ptr<ServerProcess> server_;
    fs::path bare_;
};

TEST_F(ManifestRoutes, RequestValuesAreCheckedBeforeTheModel) {
    // An empty msg means that only the status is compared, as for the 405 answers.
    struct Case {
        std::string method, path, body;
        int status;
        std::string msg;
    };
    // None of these requests may change anything, so their order is free. The first group runs
    // without a checkout too, yet gets the message about its missing or malformed value: that
    // check comes before the lookup of the repository, which answers the second group.
    const std::vector<Case> cases = {
        {"POST", "/change-branch", "{}", 400, "Missing 'branch' in request body"},
        {"POST", "/change-branch", R"({"branch": 3})", 400,
         "Invalid 'branch' in request body: type must be string, but is integer"},
        {"POST", "/change-branch", "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"GET", "/product-list", "", 400, "Missing 'branch' in request parameter"},
        {"POST", "/push-data", R"({"reset": true})", 400, "Missing 'branch' in request body"},
        {"PUT", "/product", "{}", 400, "Missing 'productName' in request body"},
        {"GET", "/out-source-list", "", 400, "Missing 'productName' in request parameter"},
        {"POST", "/clone", R"({"workName": "w"})", 400, "Missing 'remoteUrl' in request body"},
        {"POST", "/clone", "[", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"PUT", "/async_status", "{}", 405, ""},
        {"GET", "/clone", "", 405, ""},
        // No checkout yet.
        {"POST", "/change-branch", R"({"branch": "dev"})", 400, "空间main不存在manifest仓库"},
        {"GET", "/branch-list", "", 400, "空间main不存在manifest仓库"},
        {"GET", "/product-list?branch=master", "", 400, "空间main不存在manifest仓库"},
        {"POST", "/async_status", R"({"isAsync": true})", 400, "空间main不存在manifest仓库"},
        {"POST", "/push-data", R"({"branch": "master"})", 400, "空间main不存在manifest仓库"},
        {"GET", "/get_remote_info", "", 400, "空间main不存在manifest仓库"},
        {"GET", "/out-source-list?productName=p1", "", 400, "空间main不存在manifest仓库"},
        // Values that git would take for options.
        {"POST", "/clone", R"({"remoteUrl": "--upload-pack=touch x"})", 400, "String contains special character '-'"},
        {"POST", "/clone", R"({"remoteUrl": "u", "branch": "-b"})", 400, "String contains special character '-'"},
        {"GET", "/branch-list?remoteUrl=" + q("--upload-pack=touch x"), "", 400,
         "String contains special character '-'"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, BASE + c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << a.body;
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path;
        }
    }
    // Had git taken the value as its --upload-pack option, the command in it would have created a
    // file "x".
    EXPECT_FALSE(fs::exists(server_->startDir() / "x"));
    // The clone without a remoteUrl did name a workspace "w"; the refusal comes before a folder is
    // made for it.
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "w"));
    // Reading the flag needs no checkout and gives false, whereas setting it was refused above.
    // The false also shows that the refused request stored nothing.
    EXPECT_EQ(call("GET", BASE + "/async_status").data(), (nlohmann::json{{"async_status", false}}));
}

TEST_F(ManifestRoutes, CloneRefusalsLeaveNothingBehind) {
    // A repository that is no manifest, into a new workspace.
    remotes_.write("plain_src/README", "x");
    // git can clone this repository without trouble, so the refusal has to come from what the
    // clone contains, and the folder of the new workspace has to be removed again.
    test::server::gitInitCommitAll(remotes_.path() / "plain_src");
    test::server::gitBareClone(remotes_.path() / "plain_src", remotes_.path() / "plain.git");
    const Answer notManifest =
        call("POST", BASE + "/clone",
             nlohmann::json{{"remoteUrl", (remotes_.path() / "plain.git").string()}, {"workName", "fresh"}}.dump());
    EXPECT_EQ(notManifest.status, 400);
    EXPECT_EQ(notManifest.msg(), "输入的地址不存在manifest仓");
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "fresh"));
    // An address git cannot clone: git's own text, nothing left.
    const Answer missing =
        call("POST", BASE + "/clone",
             nlohmann::json{{"remoteUrl", (remotes_.path() / "none.git").string()}, {"workName", "fresh"}}.dump());
    EXPECT_EQ(missing.status, 400);
    // Only the name of the address is looked for, since the rest is git's wording.
    EXPECT_NE(missing.msg().find("none.git"), std::string::npos) << missing.body;
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "fresh"));
    // Into the current workspace: a failure removes only the checkout, never the workspace.
    std::ofstream(workspace() / "keep.txt") << "mine";
    const Answer intoMain =
        call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes_.path() / "plain.git").string()}}.dump());
    EXPECT_EQ(intoMain.msg(), "输入的地址不存在manifest仓");
    EXPECT_TRUE(fs::exists(workspace() / "keep.txt"));
    EXPECT_FALSE(fs::exists(checkout()));
    // An inactive folder of that name is never cloned over.
    fs::create_directories(server_->workspacesDir() / "ghost");
    const Answer ghost =
        call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", bare_.string()}, {"workName", "ghost"}}.dump());
    EXPECT_EQ(ghost.status, 400);
    EXPECT_EQ(ghost.msg(), "存在名称为ghost的已有空间数据，请先删除该已有空间数据再创建工作空间");
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "ghost" / "manifest"));
    // After all the refusals "main" still has no checkout, so there is no remote to report.
    EXPECT_EQ(call("GET", BASE + "/get_remote_info").status, 400);

    // A new workspace by name, then the current one; a second clone is refused.
    const Answer named =
        call("POST", BASE + "/clone",
             nlohmann::json{{"remoteUrl", bare_.string()}, {"workName", "ws2"}, {"branch", ""}}.dump());
    ASSERT_EQ(named.status, 200) << named.body;
    EXPECT_TRUE(fs::exists(server_->workspacesDir() / "ws2" / "manifest" / ".plinth" / "config"));
    // Cloning into ws2 has not made it the current workspace: this call gives no name and its
    // checkout is then found in "main".
    cloneIntoMain();
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    const Answer repeat = call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", bare_.string()}}.dump());
    EXPECT_EQ(repeat.status, 400);
    EXPECT_EQ(repeat.msg(), "manifest本地仓已经存在");
    // Read after the refused second clone, so it also shows that the first checkout and its
    // recorded remote were left alone.
    EXPECT_EQ(call("GET", BASE + "/get_remote_info").data(),
              (nlohmann::json{{"space_name", "main"}, {"remote_url", bare_.string()}, {"branch", "master"}}));
}

// A relative address names whatever lies beside the workspace folder, which git resolves it against: it is
// refused as such before git runs, and no answer names the data folder.
TEST_F(ManifestRoutes, ARelativeRemoteUrlIsRefusedAsSuch) {
    // What git found there would be cloned, and a file there is named in git's message by its full path.
    std::ofstream(server_->workspacesDir() / "x") << "not a repository";
    // The forms differ in how they look. In "sub/dir:x" a slash stands before the colon, so git
    // reads a path and not host:path. In "~/x" the tilde would be expanded by a shell, and without
    // one it is an ordinary folder name.
    for (const char* url : {"../../../../tmp/x", "../x", "x", "./x", "sub/dir:x", "~/x"}) {
        const Answer a = call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", url}, {"workName", "rel"}}.dump());
        EXPECT_EQ(a.status, 400) << url << " " << a.body;
        EXPECT_EQ(a.msg(), test::cat("Invalid 'remoteUrl' in request body: '", url,
                                     "' is a relative path: give a URL or an absolute path"))
            << url;
        EXPECT_EQ(a.body.find(server_->dataRoot().string()), std::string::npos) << url << " " << a.body;
        EXPECT_FALSE(fs::exists(server_->workspacesDir() / "rel")) << url;
    }
    // No refused clone has registered "rel" as a workspace, and the plain file "x" beside the
    // workspaces is not listed as one.
    EXPECT_EQ(call("GET", "/toolyard/workspace").data()["workspaces"], nlohmann::json::array({"main"}));
    // An absolute path and a file URL are no relative paths: git is asked (and fails).
    for (const std::string& url :
         {(remotes_.path() / "none.git").string(), "file://" + (remotes_.path() / "none.git").string()}) {
        const Answer a = call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", url}, {"workName", "abs"}}.dump());
        EXPECT_EQ(a.status, 400) << url << " " << a.body;
        EXPECT_NE(a.msg().find("none.git"), std::string::npos) << url << " " << a.body;
        EXPECT_EQ(a.msg().find("relative"), std::string::npos) << url << " " << a.body;
    }
}

TEST_F(ManifestRoutes, BranchesProductsAndSelection) {
    cloneIntoMain();
    // Without a remoteUrl the checkout's local branches are listed, and a fresh clone has just the
    // one. With the address given, the next request lists the remote's own branches, so dev
    // appears.
    EXPECT_EQ(call("GET", BASE + "/branch-list").data(), (nlohmann::json{{"list", {"master"}}}));
    EXPECT_EQ(call("GET", BASE + "/branch-list?remoteUrl=" + q(bare_.string())).data(),
              (nlohmann::json{{"list", {"dev", "master"}}}));
    // The groups g1 and g2 are flattened into one list of product names, without "notaproduct".
    EXPECT_EQ(call("GET", BASE + "/product-list?branch=master").data(), (nlohmann::json{{"list", {"p1", "p2"}}}));

    // Another branch with an unstaged change of a tracked file: refused, nothing switched.
    std::ofstream(checkout() / "README") << "local edit\n";
    // Listing the products of another branch switches the checkout to it, although the request is
    // a GET. That is why it is refused for the same local change as change-branch.
    const Answer blocked = call("GET", BASE + "/product-list?branch=dev");
    EXPECT_EQ(blocked.status, 400);
    EXPECT_EQ(blocked.msg(), "manifest当前分支有代码变动,是否强制覆盖?");
    const Answer blockedChange = call("POST", BASE + "/change-branch", R"({"branch": "dev"})");
    EXPECT_EQ(blockedChange.msg(), "manifest当前分支有代码变动,是否强制覆盖?");
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    EXPECT_EQ(test::readFile(checkout() / "README"), "local edit\n");
    // Forced: the change is gone.
    ASSERT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "dev", "force": true})").status, 200);
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "dev\n");
    EXPECT_EQ(test::readFile(checkout() / "README"), "manifest\n");
    // The order goes group by group, p1 and p3 of g1 before p2 of g2; it is not sorted by product
    // name.
    EXPECT_EQ(call("GET", BASE + "/product-list?branch=dev").data(), (nlohmann::json{{"list", {"p1", "p3", "p2"}}}));
    // Back to master through the product listing (clean tree).
    EXPECT_EQ(call("GET", BASE + "/product-list?branch=master").data(), (nlohmann::json{{"list", {"p1", "p2"}}}));
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    // A branch that does not exist: git's refusal, still on master.
    const Answer none = call("POST", BASE + "/change-branch", R"({"branch": "nope"})");
    EXPECT_EQ(none.status, 400);
    // rfind with position 0 can match only at the start, so this tests the prefix; the text after
    // it is git's.
    EXPECT_EQ(none.msg().rfind("代码仓切换分支失败:", 0), 0u) << none.body;
    EXPECT_NE(none.msg().find("nope"), std::string::npos) << none.body;
    const Answer noneList = call("GET", BASE + "/product-list?branch=nope");
    EXPECT_EQ(noneList.status, 400);
    EXPECT_EQ(noneList.msg().rfind("代码仓切换分支失败:", 0), 0u) << noneList.body;
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    // Refused before git sees it: as an option, "-f" would force a checkout instead of naming a
    // branch.
    EXPECT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "-f"})").msg(),
              "String contains special character '-'");

    // Selection and package codes.
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    const Answer status = call("GET", BASE + "/status");
    ASSERT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(status.data()["productName"], "p1");
    // "skipped" is missing here because its value is the number 3 and not a map, while the empty
    // map of f2 is enough to be listed. The out-source list below takes the keys whatever their
    // values are.
    EXPECT_EQ(status.data()["packageCodes"], (nlohmann::json{{"manufacture", {"m1"}}, {"fernlea", {"f1", "f2"}}}));
    // The two lists are found only inside packageCodes, not a second time at the top level of the
    // data.
    EXPECT_FALSE(status.data().contains("manufacture"));
    EXPECT_FALSE(status.data().contains("fernlea"));
    EXPECT_EQ(status.data()["deployed"], false);
    EXPECT_EQ(status.data()["missingComponents"], nlohmann::json::array());
    EXPECT_EQ(status.data()["allowBuild"], false);
    EXPECT_EQ(call("GET", BASE + "/out-source-list?productName=p1").data(),
              (nlohmann::json{{"fernlea", {"f1", "f2", "skipped"}}, {"manufacture", {"m1"}}}));
    EXPECT_EQ(call("GET", BASE + "/out-source-list?productName=zz").msg(), "manifest zz产品文件不可读");
    // A key only for a list that is not empty.
    EXPECT_EQ(call("GET", BASE + "/out-source-list?productName=p2").body,
              R"({"code":200,"msg":"success","data":{"manufacture":["m2"]}})");
    // The folder is neither added nor committed, yet the product is found: the route reads the
    // work tree, not what git tracks. With neither section in its manifest, the data is an empty
    // object.
    fs::create_directories(checkout() / "build" / "product" / "g1" / "p5");
    std::ofstream(checkout() / "build" / "product" / "g1" / "p5" / "manifest.yml") << "dependencies: []\n";
    EXPECT_EQ(call("GET", BASE + "/out-source-list?productName=p5").body, R"({"code":200,"msg":"success","data":{}})");
}

// git reads a name that is no branch or tag as a path to restore: such a name is refused with git's reason,
// forced or not, and nothing in the checkout changes.
TEST_F(ManifestRoutes, ABranchNamedLikeAFileChangesNothing) {
    cloneIntoMain();
    // README is a tracked file, so "git checkout README" would restore it and lose this edit. The
    // edit surviving is the proof that git was not given the name as a path.
    std::ofstream(checkout() / "README") << "local edit\n";
    const std::vector<std::string> fileNames = {R"({"branch": "README", "force": true})",
                                                R"({"branch": "README", "force": true, "update": true})"};
    for (const std::string& body : fileNames) {
        const Answer file = call("POST", BASE + "/change-branch", body);
        EXPECT_EQ(file.status, 400) << body << " " << file.body;
        EXPECT_EQ(file.msg().rfind("代码仓切换分支失败:", 0), 0u) << file.body;
        EXPECT_NE(file.msg().find("README"), std::string::npos) << file.body;
    }
    EXPECT_EQ(test::readFile(checkout() / "README"), "local edit\n");
    // Undoes the edit by hand. With a changed file in the tree, the unforced requests below would
    // stop at the question about local changes and not reach the check of the name.
    git(checkout(), {"checkout", "--", "README"});
    for (const Answer& clean : {call("POST", BASE + "/change-branch", R"({"branch": "README"})"),
                                call("GET", BASE + "/product-list?branch=README")}) {
        EXPECT_EQ(clean.status, 400) << clean.body;
        EXPECT_EQ(clean.msg().rfind("代码仓切换分支失败:", 0), 0u) << clean.body;
    }
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    EXPECT_EQ(git(checkout(), {"status", "--porcelain"}).second, "");
    // The operation log must not record a switch that did not take place.
    EXPECT_EQ(test::readFile(server_->operationLog()).find("change manifest branch to README"), std::string::npos);

    // A tag is still checked out.
    git(checkout(), {"tag", "v1"});
    EXPECT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "v1"})").status, 200);
    EXPECT_EQ(git(checkout(), {"describe", "--exact-match", "--tags"}).second, "v1\n");
}

TEST_F(ManifestRoutes, StatusKeysBranchSwitchAndParseFailure) {
    // Unlike the other reading routes, the status answers 200 without a checkout and leaves its
    // values empty.
    const Answer empty = call("GET", BASE + "/status");
    ASSERT_EQ(empty.status, 200) << empty.body;
    EXPECT_EQ(empty.data()["currentBranch"], "");
    EXPECT_EQ(empty.data()["branchList"], nlohmann::json::array());
    cloneIntoMain();
    // A local dev is created without switching to it, so that branchList has two entries and the
    // later checkout from outside the server has a branch to go to.
    git(checkout(), {"branch", "dev", "origin/dev"});
    const Answer first = call("GET", BASE + "/status");
    ASSERT_EQ(first.status, 200) << first.body;
    std::vector<std::string> keys;
    for (auto it = first.data().begin(); it != first.data().end(); ++it) {
        keys.push_back(it.key());
    }
    // The envelope parser sorts keys; the order is checked on the raw text below.
    const std::vector<std::string> order = {"productName",
                                            "currentBranch",
                                            "remoteBranch",
                                            "url",
                                            "stage",
                                            "branchList",
                                            "productList",
                                            "packageCodes",
                                            "missingComponents",
                                            "allowBuild",
                                            "deployed",
                                            "workspaceDeployed",
                                            "lastBuildResult",
                                            "lastBuildErrorLog",
                                            "lastBuildErrorTime",
                                            "lastBuildPackageCode",
                                            "isRootUser"};
    // Exactly these keys, no other.
    EXPECT_EQ(keys.size(), order.size());
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), std::set<std::string>(order.begin(), order.end()));
    // Each search starts at the previous key's position, so a key that stands earlier in the text
    // than its predecessor in the list is not found, and the test stops there.
    std::size_t at = 0;
    for (const std::string& key : order) {
        const std::size_t found = first.body.find("\"" + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " out of order in " << first.body;
        at = found;
    }
    EXPECT_EQ(first.data()["currentBranch"], "master");
    EXPECT_EQ(first.data()["remoteBranch"], "master");
    EXPECT_EQ(first.data()["url"], bare_.string());
    EXPECT_EQ(first.data()["branchList"], (nlohmann::json{"dev", "master"}));
    // In a braced nlohmann list, an object results only when every element is a pair that starts
    // with a string. So the outer braces give an object here, and {"p1"} an array of one name.
    EXPECT_EQ(first.data()["productList"], (nlohmann::json{{"g1", {"p1"}}, {"g2", {"p2"}}}));
    // Compared with this process's own user, so the test holds whether or not it is run as root.
    EXPECT_EQ(first.data()["isRootUser"], geteuid() == 0);

    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    // The interval has not passed, so the new selection itself must make the next poll show p1.
    EXPECT_EQ(call("GET", BASE + "/status").data()["productName"], "p1");
    // A checkout made outside the server counts as a switch: the selection follows the branch.
    git(checkout(), {"checkout", "-q", "dev"});
    const Answer switched = call("GET", BASE + "/status");
    EXPECT_EQ(switched.data()["currentBranch"], "dev");
    // p1 exists on dev as well, so the selection made on master still names a product there.
    EXPECT_EQ(switched.data()["productName"], "p1");
    EXPECT_EQ(switched.data()["productList"], (nlohmann::json{{"g1", {"p1", "p3"}}, {"g2", {"p2"}}}));

    // A product manifest that does not convert: 500 with the cause, and the next poll retries.
    std::ofstream(checkout() / "build" / "product" / "g2" / "p2" / "manifest.yml") << "a: [unclosed\n";
    // Selecting does not parse the manifest: it succeeds with the broken file in place, and the
    // error comes out at the next status.
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p2"})").status, 200);
    const Answer broken = call("GET", BASE + "/status");
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.msg().rfind("manifest.yml文件解析失败: ", 0), 0u) << broken.body;
    std::ofstream(checkout() / "build" / "product" / "g2" / "p2" / "manifest.yml") << P2_MANIFEST;
    // No selection or branch has changed since the failure and the interval is still long, so this
    // succeeds only if the failed poll was not kept as the current picture.
    const Answer mended = call("GET", BASE + "/status");
    EXPECT_EQ(mended.status, 200) << mended.body;
    EXPECT_EQ(mended.data()["productName"], "p2");
    // The missing section becomes an empty array here, whereas the out-source list leaves its key
    // out.
    EXPECT_EQ(mended.data()["packageCodes"],
              (nlohmann::json{{"manufacture", {"m2"}}, {"fernlea", nlohmann::json::array()}}));
}

TEST_F(ManifestRoutes, StatusBetweenRecomputationsKeepsItsPicture) {
    cloneIntoMain();
    const Answer first = call("GET", BASE + "/status");
    ASSERT_EQ(first.status, 200);
    // A new product folder shows only after the interval (an hour here).
    const auto addProduct = [this] {
        fs::create_directories(checkout() / "build" / "product" / "g3" / "p9");
        std::ofstream(checkout() / "build" / "product" / "g3" / "p9" / "manifest.yml") << P2_MANIFEST;
    };
    addProduct();
    EXPECT_EQ(call("GET", BASE + "/status").data()["productList"], first.data()["productList"]);
    // Asked a second time, since a recomputation set off by the first poll could show only in a
    // later answer.
    EXPECT_EQ(call("GET", BASE + "/status").data()["productList"], first.data()["productList"]);

    // Once the interval has passed, the next poll shows it.
    startServer("50");
    // The new server starts with empty workspaces, while the remote is the same as before, so its
    // product list must equal the first one until the product is added again.
    cloneIntoMain();
    ASSERT_EQ(call("GET", BASE + "/status").data()["productList"], first.data()["productList"]);
    addProduct();
    const nlohmann::json withNew = {{"g1", {"p1"}}, {"g2", {"p2"}}, {"g3", {"p9"}}};
    nlohmann::json seen;
    // Repeats the poll until the new product shows, for up to 60 seconds. The wait ends at the
    // first match, so the long limit costs time only on failure; the last list seen is printed
    // then.
    EXPECT_TRUE(test::waitFor(
        [&] {
            seen = call("GET", BASE + "/status").data()["productList"];
            return seen == withNew;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(20)))
        << seen;
}

TEST_F(ManifestRoutes, AsyncFlagAndResetPull) {
    cloneIntoMain();
    struct Case {
        std::string body;
        bool stored;
    };
    // Each case expecting false follows one that stored true, so the false must have been written
    // by that request and is not left over. A missing value and one of the wrong type both count
    // as false.
    for (const Case& c : std::vector<Case>{{R"({"isAsync": true})", true},
                                           {"{}", false},
                                           {R"({"isAsync": true})", true},
                                           {R"({"isAsync": "yes"})", false}}) {
        ASSERT_EQ(call("POST", BASE + "/async_status", c.body).status, 200) << c.body;
        EXPECT_EQ(call("GET", BASE + "/async_status").data(), (nlohmann::json{{"async_status", c.stored}})) << c.body;
    }

    // A plain pull brings the remote's new commit.
    const std::string newest = pushRemoteCommit("one.txt");
    ASSERT_EQ(call("POST", BASE + "/push-data", R"({"branch": "master"})").status, 200);
    // Equal hashes mean the pull fast-forwarded; a merge commit would have had a new hash.
    EXPECT_EQ(head(checkout()), newest);
    // A local commit that diverges: reset puts the checkout on the remote-tracking branch, fetching
    // nothing, so the remote's newer commit stays out.
    std::ofstream(checkout() / "local.txt") << "local\n";
    git(checkout(), {"add", "-A"});
    git(checkout(), {"commit", "-q", "-m", "local"});
    // The returned hash is not kept: "newest" stays the commit of one.txt, the last one fetched,
    // and it is what the reset must arrive at.
    pushRemoteCommit("two.txt");
    const Answer reset = call("POST", BASE + "/push-data", R"({"branch": "master", "reset": true})");
    EXPECT_EQ(reset.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_EQ(head(checkout()), newest);
    // The remote-tracking branch still stands at the old commit although the remote has moved on,
    // which shows that the reset ran no fetch.
    EXPECT_EQ(git(checkout(), {"rev-parse", "origin/master"}).second, newest);
    EXPECT_FALSE(fs::exists(checkout() / "local.txt"));
    EXPECT_FALSE(fs::exists(checkout() / "two.txt"));
    EXPECT_EQ(git(checkout(), {"status", "--porcelain"}).second, "");
    // A pull that cannot merge is aborted and reported.
    std::ofstream(checkout() / "README") << "conflicting local\n";
    git(checkout(), {"commit", "-q", "-am", "local readme"});
    const fs::path other = remotes_.path() / "other_one.txt";
    // This clone stopped at one.txt while the remote already holds two.txt. It has to catch up
    // first, or its push would be rejected as not a fast-forward.
    git(other, {"pull", "-q", "origin", "master"});
    std::ofstream(other / "README") << "conflicting remote\n";
    git(other, {"commit", "-q", "-am", "remote readme"});
    git(other, {"push", "-q", "origin", "master"});
    const Answer failed = call("POST", BASE + "/push-data", R"({"branch": "master"})");
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.msg().rfind("manifest拉取代码出现错误:", 0), 0u) << failed.body;
    // MERGE_HEAD exists while a merge is unfinished. Its absence and a README without conflict
    // markers show that the checkout can be used on.
    EXPECT_FALSE(fs::exists(checkout() / ".git" / "MERGE_HEAD"));
    EXPECT_EQ(test::readFile(checkout() / "README"), "conflicting local\n");

    // With the remote out of reach, a reset still works (against what was fetched) and a pull fails.
    const std::string tracked = git(checkout(), {"rev-parse", "origin/master"}).second;
    git(checkout(), {"remote", "set-url", "origin", (remotes_.path() / "gone.git").string()});
    const Answer offline = call("POST", BASE + "/push-data", R"({"branch": "master", "reset": true})");
    EXPECT_EQ(offline.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_EQ(head(checkout()), tracked);
    EXPECT_EQ(test::readFile(checkout() / "README"), "conflicting remote\n");
    EXPECT_EQ(git(checkout(), {"status", "--porcelain"}).second, "");
    const Answer offlinePull = call("POST", BASE + "/push-data", R"({"branch": "master"})");
    EXPECT_EQ(offlinePull.status, 400);
    EXPECT_EQ(offlinePull.msg().rfind("manifest拉取代码出现错误:", 0), 0u) << offlinePull.body;
    EXPECT_EQ(head(checkout()), tracked);
    // A branch the checkout has never fetched: the reset fails and nothing moves.
    const Answer unknown = call("POST", BASE + "/push-data", R"({"branch": "nope", "reset": true})");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.msg().rfind("manifest拉取代码出现错误:", 0), 0u) << unknown.body;
    EXPECT_EQ(head(checkout()), tracked);
}

TEST_F(ManifestRoutes, AFailedResetOrPullCarriesGitsOwnMessage) {
    cloneIntoMain();
    const std::string prefix = "manifest拉取代码出现错误:";
    struct Case {
        std::string name;
        std::function<void()> setup;
        std::string body;
        std::string said;  // in git's message, after the prefix
    };
    const fs::path other = remotes_.path() / "other_conflict.txt";
    // The cases share one checkout and run in this order. The first two need it undiverged and the
    // remote in reach; the third leaves diverged branches behind, and the last takes the remote
    // away, so nothing that needs it can follow.
    const std::vector<Case> cases{
        {"a reset onto a branch never fetched", [] {}, R"({"branch": "nope", "reset": true})",
         "fatal: ambiguous argument 'origin/nope'"},
        {"a pull of a branch the remote lacks", [] {}, R"({"branch": "nope"})", "couldn't find remote ref nope"},
        {"a pull that cannot merge",
         [&] {
             // Creates the clone that "other" names, so it has to come before the lines that write
             // there. The remote ends up two commits ahead and the checkout one commit apart from
             // it.
             pushRemoteCommit("conflict.txt");
             std::ofstream(other / "README") << "conflicting remote\n";
             git(other, {"commit", "-q", "-am", "remote readme"});
             git(other, {"push", "-q", "origin", "master"});
             std::ofstream(checkout() / "README") << "conflicting local\n";
             git(checkout(), {"commit", "-q", "-am", "local readme"});
         },
         R"({"branch": "master"})", "fatal: Need to specify how to reconcile divergent branches"},
        {"a pull from a remote out of reach",
         [&] {
             git(checkout(), {"remote", "set-url", "origin", (remotes_.path() / "gone.git").string()});
         },
         R"({"branch": "master"})", "gone.git' does not appear to be a git repository"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        const Answer failed = call("POST", BASE + "/push-data", c.body);
        EXPECT_EQ(failed.status, 400) << failed.body;
        // Fatal, because the search below starts right after the prefix and would mean nothing
        // without it.
        ASSERT_EQ(failed.msg().rfind(prefix, 0), 0u) << failed.body;
        EXPECT_NE(failed.msg().find(c.said, prefix.size()), std::string::npos) << failed.body;
        // The debug log's line of the refusal carries it too, its line breaks written as "\n".
        std::string logged = failed.msg();
        // The line break is one character and its replacement two, so the search goes on at at +
        // 2. For "a", a break and "b", the break at 1 becomes a backslash and an "n", and the next
        // search starts at 3, on the "b".
        for (std::size_t at = logged.find('\n'); at != std::string::npos; at = logged.find('\n', at + 2)) {
            logged.replace(at, 1, "\\n");
        }
        EXPECT_NE(test::readFile(server_->debugLog()).find("] " + logged), std::string::npos) << logged;
    }
    EXPECT_FALSE(fs::exists(checkout() / ".git" / "MERGE_HEAD"));
}

// A query value is everything after the first "=" of its piece: a raw "=" inside a value keeps the whole
// value, so that no second value hides behind the first and runs instead of it.
TEST_F(ManifestRoutes, QueryValuesAreEverythingAfterTheirFirstEquals) {
    cloneIntoMain();
    // If the value were cut at its last "=", the existing repository behind it would be listed
    // with 200. The message has to show the whole value instead.
    const Answer hidden = call("GET", BASE + "/branch-list?remoteUrl=/nonexistent=" + bare_.string());
    EXPECT_NE(hidden.status, 200) << hidden.body;
    EXPECT_NE(hidden.msg().find("/nonexistent=" + bare_.string()), std::string::npos) << hidden.body;
    // Here too the part after the last "=" is valid by itself: reading "master" would give the
    // product list, and the refusal proves that "x=master" was taken as the branch.
    const Answer product = call("GET", BASE + "/product-list?branch=x=master");
    EXPECT_EQ(product.status, 400) << product.body;
    EXPECT_NE(product.msg().find("x=master"), std::string::npos) << product.body;
    EXPECT_EQ(git(checkout(), {"branch", "--show-current"}).second, "master\n");
    // Encoded or not, "=" is part of the value; a piece without one is a name with an empty value.
    EXPECT_EQ(call("GET", BASE + "/product-list?branch=x%3Dmaster").msg(), product.msg());
    // The piece "x" has no "=" and must not disturb the reading of the remoteUrl that follows it.
    EXPECT_EQ(call("GET", BASE + "/branch-list?x&remoteUrl=" + q(bare_.string())).data(),
              (nlohmann::json{{"list", {"dev", "master"}}}));
}

}  // namespace
