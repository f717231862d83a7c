// MDS file routes against the built server: app deletion, changed items, revoke, compare, deploy
// configuration, push and pull, and the CSR list of the MDS editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::scalar;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/mds";
const std::string M405 = "net/http: The request method does not match.";

// Every test starts its own server process and opens a product in it, so a test may delete,
// overwrite or commit files without the next one seeing it. server_, call, workspace and userDb
// are not declared here; they come with the RoutesTest base.
class MdsRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        // A fatal failure here leaves SetUp before openProduct, and gtest then skips the test
        // body. The server's output is added to the message because a server that never listened
        // has no answer to show.
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    fs::path app() const { return workspace() / "sensor_app"; }
    // Folder below the server's data root that holds the factory copies of one app in the
    // workspace "main". It lies outside the workspace, so removing the app's folder does not
    // remove it; the delete test checks it separately.
    fs::path factoryCopies(const std::string& appName) const {
        return server_->dataRoot() / "var" / "temp" / "workspaces" / "main" / appName;
    }
    // One line per changed, deleted or untracked file, and an empty text for an unchanged
    // repository. Two calls can be compared as plain strings to show that nothing happened in
    // between.
    std::string status(const fs::path& repo) const { return git(repo, {"status", "--porcelain"}).second; }
};

// Each request is answered with a refusal, and the repository's state is compared once after the
// whole table. Several bodies name the real sensor_app next to a bad entry, so a handler that
// acted on the good part before checking the rest would be noticed.
TEST_F(MdsRoutes, RefusalsChangeNothing) {
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;  // "" = any text
    };
    const std::vector<Case> cases = {
        {"GET", BASE + "/delete", "", 405, M405},
        {"GET", BASE + "/revoke", "", 405, M405},
        {"GET", BASE + "/push", "", 405, M405},
        {"GET", BASE + "/pull", "", 405, M405},
        {"POST", BASE + "/changed-files", "{}", 405, M405},
        {"POST", BASE + "/compare", "{}", 405, M405},
        {"POST", BASE + "/deploy-config", "{}", 405, M405},
        {"POST", BASE + "/csr-list", "{}", 405, M405},
        {"POST", BASE + "/delete", "{}", 400, "Missing 'ids' in request body"},
        // A non-string among good names: nothing is deleted.
        {"POST", BASE + "/delete", R"({"ids":["sensor_app", 5]})", 400,
         "Invalid 'ids[1]' in request body: type must be string, but is integer"},
        {"POST", BASE + "/revoke", R"({"sensor_app":["model"],"nosuch":["model"]})", 400,
         "Component 'nosuch' not found"},
        {"POST", BASE + "/revoke", R"({"sensor_app":"model"})", 400,
         "Invalid 'sensor_app' in request body: type must be array, but is string"},
        {"GET", BASE + "/compare?id=sensor_app", "", 400, "Missing 'item' in request parameter"},
        {"GET", BASE + "/compare?item=factory&id=sensor_app", "", 400, "Invalid item"},
        {"GET", BASE + "/compare?item=model", "", 400, "Missing 'id' in request parameter"},
        {"GET", BASE + "/compare?item=model&id=nosuch", "", 400, ""},
        {"GET", BASE + "/deploy-config", "", 400, "Missing 'id' in request parameter"},
        {"POST", BASE + "/push", "{}", 400, "Missing 'message' in request body"},
        {"POST", BASE + "/pull", "not json", 400, ""},
        {"POST", BASE + "/pull", R"({"a":1})", 400, "Invalid JSON body: a JSON array is needed, not object"},
        {"POST", BASE + "/pull", R"([1])", 500, "Internal Error"},
        {"POST", BASE + "/pull", R"(["-x"])", 400, "String contains special character '-'"},
    };
    // The app needs an uncommitted change before the requests. If the refused revoke of model ran
    // for sensor_app before it met nosuch, model.json would go back to its committed text and its
    // line would vanish from the status; with an unchanged file that revoke would leave no trace.
    std::ofstream(app() / "mds" / "model.json", std::ios::app) << "\n";
    const std::string before = status(app());
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << " " << a.body;
        // Rows with an empty msg, such as the body that is not JSON, still have their status code
        // checked; just the text is left open.
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
        }
    }
    EXPECT_EQ(status(app()), before);
    EXPECT_TRUE(fs::exists(app() / "mds" / "model.json"));
}

TEST_F(MdsRoutes, DeleteRemovesFolderAndFactoryData) {
    // A rule is added first because the delete has to clear three places: the app's folder, its
    // mds_factory rows and its factory copies. The add request fills the last two.
    const json rule = {{"create", {{"Path", "/bmc/vireo/Extra"}, {"ObjectName", "Extra_1"}}}};
    const Answer added = call("POST", "/toolyard-tool/mds-factory/add?appName=sensor_app&className=Sensor",
                              json{{"Sensor", {{"rules", json::array({rule})}}}}.dump());
    ASSERT_EQ(added.status, 200) << added.body;
    // These two checks guard the ones after the delete. Without rows and copies at this point, a
    // count of "0" and a missing folder would prove nothing.
    ASSERT_NE(scalar(userDb(), "SELECT COUNT(*) FROM mds_factory WHERE AppName='sensor_app'"), "0");
    ASSERT_TRUE(fs::exists(factoryCopies("sensor_app")));

    // The unknown name nosuch does not spoil the request: the answer is a success and sensor_app
    // is deleted. Revoke differs, as it refuses an unknown component with 400.
    const Answer deleted = call("POST", BASE + "/delete", R"({"ids":["sensor_app","nosuch"]})");
    ASSERT_EQ(deleted.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_FALSE(fs::exists(app()));
    // The neighbouring component must survive, which shows that the delete is limited to the named
    // ids.
    EXPECT_TRUE(fs::exists(workspace() / "vpd"));
    EXPECT_EQ(scalar(userDb(), "SELECT COUNT(*) FROM mds_factory WHERE AppName='sensor_app'"), "0");
    EXPECT_FALSE(fs::exists(factoryCopies("sensor_app")));
    const Answer names = call("GET", BASE + "/app-names");
    for (const auto& name : names.data()["names"]) {
        EXPECT_NE(name, "sensor_app");
    }
}

// Makes one change of each kind, reads them back through changed-files and compare, then revokes
// part of them and checks that the rest is still reported.
TEST_F(MdsRoutes, ChangedRevokeAndCompare) {
    EXPECT_EQ(call("GET", BASE + "/changed-files").body, R"({"code":200,"msg":"success","data":{}})");
    // Overwriting a committed file gives "updated", removing one gives "deleted" and writing a new
    // one gives "created". The README in vpd and the added line in factory.json are real changes
    // too, but neither may appear in the answer.
    std::ofstream(app() / "mds" / "model.json") << "{}";
    fs::remove(app() / "mds" / "types.json");
    std::ofstream(app() / "mds" / "ipmi.json") << "{}";
    std::ofstream(workspace() / "vpd" / "README") << "not an item";
    std::ofstream(app() / "mds" / "factory.json", std::ios::app) << "\n";
    const Answer changed = call("GET", BASE + "/changed-files");
    ASSERT_EQ(changed.status, 200) << changed.body;
    // JSON objects compare by key and value, so the order of the three items here does not matter.
    EXPECT_EQ(changed.data(), (json{{"sensor_app", {{"model", "updated"}, {"ipmi", "created"}, {"types", "deleted"}}}}))
        << changed.body;

    // For a deleted file the new side is an empty text and the old side is the committed one. The
    // fixture file serves as the expected old side, since the product's first commit holds the
    // same text.
    const Answer deletedFile = call("GET", BASE + "/compare?item=types&id=sensor_app");
    ASSERT_EQ(deletedFile.status, 200) << deletedFile.body;
    EXPECT_EQ(deletedFile.data()["new"], "");
    EXPECT_EQ(deletedFile.data()["old"],
              test::readFile(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app" / "mds" / "types.json"));
    const Answer model = call("GET", BASE + "/compare?item=model&id=sensor_app");
    EXPECT_EQ(model.data()["new"], "{}");

    // Revoke also brings back types.json, which no longer exists on disk, and it accepts factory,
    // although compare refuses that item with "Invalid item". ipmi is left out on purpose so that
    // something remains for the last check.
    const Answer revoked = call("POST", BASE + "/revoke", R"({"sensor_app":["model","types","factory"]})");
    ASSERT_EQ(revoked.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_EQ(test::readFile(app() / "mds" / "model.json"),
              test::readFile(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app" / "mds" / "model.json"));
    EXPECT_TRUE(fs::exists(app() / "mds" / "types.json"));
    // model and types are back at their committed text and drop out of the answer. ipmi was not
    // named in the revoke, so its untracked file is still "created".
    EXPECT_EQ(call("GET", BASE + "/changed-files").data(), (json{{"sensor_app", {{"ipmi", "created"}}}}));
}

// A server started from a git hook or a CI step inherits git's repository variables naming that repository:
// its git commands still act on the workspace's repositories, and that one is left as it was.
class MdsRoutesBesideAnotherRepository : public test::server::RoutesTest {
  protected:
    // Prepares the foreign repository before the server starts, because a process gets its
    // environment at launch. The file has the same relative path, mds/model.json, as the one the
    // test changes in the workspace, so a git command that hits the wrong repository finds a file
    // to act on.
    void SetUp() override {
        fs::create_directories(other_.path() / "mds");
        std::ofstream(other_.path() / "mds" / "model.json") << R"({"other": "committed"})";
        test::server::gitInitCommitAll(other_.path());
        // This change stays uncommitted. A revoke that went to this repository would put
        // "committed" back and lose it, which otherState would show.
        std::ofstream(other_.path() / "mds" / "model.json") << R"({"other": "work in progress"})";
        const fs::path otherGit = other_.path() / ".git";
        test::server::ServerOptions options;
        // Git prefers these variables to looking for a repository from its working directory, so
        // changing into the workspace's repository is not enough for a command that inherits them.
        options.env = {{"GIT_DIR", otherGit.string()},
                       {"GIT_WORK_TREE", other_.path().string()},
                       {"GIT_INDEX_FILE", (otherGit / "index").string()},
                       {"GIT_COMMON_DIR", otherGit.string()}};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    // Joins three views because one alone can miss a change: the status line for model.json stays
    // the same if its modified text is replaced by another modified text, the log shows added
    // commits, and the file's content shows the rest.
    std::string otherState() const {
        return git(other_.path(), {"status", "--porcelain"}).second + git(other_.path(), {"log", "--oneline"}).second +
               test::readFile(other_.path() / "mds" / "model.json");
    }

    TempDir other_;
};

TEST_F(MdsRoutesBesideAnotherRepository, GitActsOnTheWorkspacesRepositoriesOnly) {
    const std::string before = otherState();
    const fs::path model = workspace() / "sensor_app" / "mds" / "model.json";
    std::ofstream(model) << "{}";
    const Answer changed = call("GET", BASE + "/changed-files");
    ASSERT_EQ(changed.status, 200) << changed.body;
    // The answer must hold the workspace's change alone. The foreign repository also has a
    // modified mds/model.json, so the check of its state at the end is needed as well as this one.
    EXPECT_EQ(changed.data(), (json{{"sensor_app", {{"model", "updated"}}}})) << changed.body;
    const Answer revoked = call("POST", BASE + "/revoke", R"({"sensor_app":["model"]})");
    ASSERT_EQ(revoked.body, R"({"code":200,"msg":"success","data":""})");
    // The comparison is made inside EXPECT_TRUE, so a failure prints the short message and not the
    // two whole files.
    EXPECT_TRUE(test::readFile(model) ==
                test::readFile(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app" / "mds" / "model.json"))
        << "the workspace's model.json was not revoked";
    EXPECT_EQ(call("GET", BASE + "/changed-files").data(), json::object());
    EXPECT_EQ(otherState(), before);
}

TEST_F(MdsRoutes, DeployConfig) {
    // Without a unit file for the id, the answer is a single name made from it: a gives a.service.
    // The braces with one string build an array of one element, not a string.
    EXPECT_EQ(call("GET", BASE + "/deploy-config?id=a").data(), (json{"a.service"}));
    const fs::path units = workspace() / "lumo" / "user_conf/rootfs/etc/systemd/system";
    // Creating the nested folder also creates the units folder above it, which the two streams
    // below need because ofstream makes no folders. Its own name ends in .service, yet it is a
    // directory and must not be listed.
    fs::create_directories(units / "nested.service");
    std::ofstream(units / "x.service") << "";
    std::ofstream(units / "x.timer") << "";
    test::server::gitInitCommitAll(workspace() / "lumo");
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const Answer a = call("GET", BASE + "/deploy-config?id=x");
    ASSERT_EQ(a.status, 200) << a.body;
    // With the unit file x.service present the name appears twice, where the id without one got a
    // single entry. x.timer adds nothing. Two plain strings in braces make an array; an object
    // would need pairs in inner braces.
    EXPECT_EQ(a.data(), (json{"x.service", "x.service"}));
}

// Uses two bare clones of the app as remotes, so nothing leaves the machine: the push is looked up
// in person, and the pull brings the content of trunk.
TEST_F(MdsRoutes, PushAndPull) {
    const TempDir remotes;
    const fs::path person = remotes.path() / "person.git";
    const fs::path trunk = remotes.path() / "trunk.git";
    test::server::gitBareClone(app(), person);
    test::server::gitBareClone(app(), trunk);
    // The doubled braces make CodeRepositories an array with one object. The remotes must be set
    // before the push and the pull, as both requests name just the component and not an address.
    const json settings = {{"CodeRepositories",
                            {{{"Name", "sensor_app"},
                              {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}},
                              {"Person", {{"Address", person.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);

    std::ofstream(app() / "mds" / "model.json", std::ios::app) << "\n";
    const Answer pushed =
        call("POST", BASE + "/push", json{{"message", "edit model"}, {"items", {{"sensor_app", {"model"}}}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    // Reads the last commit's subject straight from the bare repository, which shows that the
    // change was committed with the given message and also arrived at the remote. Git ends the
    // line with a newline.
    EXPECT_EQ(test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--format=%s"}).second,
              "edit model\n");

    // The trunk changes the same file; "TRUE" is not "true".
    const TempDir work;
    test::server::run({"git", "clone", "-q", trunk.string(), (work.path() / "t").string()});
    std::ofstream(work.path() / "t" / "mds" / "model.json") << "{\"trunk\": 1}\n";
    git(work.path() / "t", {"commit", "-qam", "trunk change"});
    // HEAD:master names the target branch outright, so the push does not depend on what the clone
    // calls its local branch.
    git(work.path() / "t", {"push", "-q", "origin", "HEAD:master"});
    std::ofstream(app() / "mds" / "model.json") << "{\"local\": 1}\n";
    // The local change is committed too, so the app and the trunk now have different commits that
    // rewrite the same file. That is the state in which a pull has to ask before it overwrites.
    git(app(), {"commit", "-qam", "local change"});

    // A pull that needs consent is not an error: it answers 200 with confirmRequired true and
    // leaves the local file as it was. The same request with overwrite=true then replaces the file
    // with the trunk's text.
    const Answer notForced = call("POST", BASE + "/pull?overwrite=TRUE", R"(["sensor_app"])");
    ASSERT_EQ(notForced.status, 200) << notForced.body;
    EXPECT_EQ(notForced.data(), (json{{"confirmRequired", true}}));
    EXPECT_EQ(test::readFile(app() / "mds" / "model.json"), "{\"local\": 1}\n");
    const Answer forced = call("POST", BASE + "/pull?overwrite=true", R"(["sensor_app"])");
    ASSERT_EQ(forced.status, 200) << forced.body;
    EXPECT_EQ(forced.data(), (json{{"confirmRequired", false}}));
    EXPECT_EQ(test::readFile(app() / "mds" / "model.json"), "{\"trunk\": 1}\n");
}

// Without csr-id the answer is an object with defsData and the list in data; with csr-id it is the
// list alone. The made-up id still gets the full list, so the parameter selects the form of the
// answer and does not filter it.
TEST_F(MdsRoutes, CsrList) {
    const Answer full = call("GET", BASE + "/csr-list");
    ASSERT_EQ(full.status, 200) << full.body;
    EXPECT_TRUE(full.data().contains("defsData")) << full.body.substr(0, 300);
    EXPECT_TRUE(full.data()["data"].is_array());
    const Answer items = call("GET", BASE + "/csr-list?csr-id=anything");
    ASSERT_EQ(items.status, 200);
    EXPECT_TRUE(items.data().is_array()) << items.body.substr(0, 300);
    EXPECT_EQ(items.data(), full.data()["data"]);
}

}  // namespace
