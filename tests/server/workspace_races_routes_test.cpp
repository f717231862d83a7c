// Workspaces under use at once, against the built server: a creation and a deletion of one name at the
// same instant, simultaneous creations of one name, a workspace made before the default one, and a deletion
// with its data while background work (a factory refresh, a component fetch) writes into the workspace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_build_tool.h"
#include "support/own_processes.h"
#include "support/program_root.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::CHECK;
using test::server::request;
using test::server::scalar;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string BASE = "/toolyard/workspace";

Answer call(const ServerProcess& server, const std::string& method, const std::string& path,
            const std::string& body = "") {
    auto client = server.client();
    return request(*client, method, path, body);
}

fs::path dbOf(const ServerProcess& server, const std::string& name) {
    return server.dataRoot() / "var" / "data" / "user_data" / "user_0" / (name + ".db");
}

std::set<std::string> listed(const ServerProcess& server) {
    const Answer a = call(server, "GET", BASE);
    return a.data()["workspaces"].get<std::set<std::string>>();
}

// A workspace database the check and selection routes can use: it holds their tables.
bool hasWorkspaceTables(const fs::path& db) {
    return fs::exists(db) && scalar(db,
                                    "SELECT count(*) FROM sqlite_master WHERE name IN "
                                    "('consistency_check_result_v4', 'consistency_rule_select')") == "2";
}

// Whole or absent: listed with its folder and its own database, or neither listed nor left on disk.
void expectWholeOrAbsent(const ServerProcess& server, const std::string& name) {
    if (listed(server).contains(name)) {
        EXPECT_TRUE(fs::is_directory(server.workspacesDir() / name)) << name << " listed without its folder";
        EXPECT_TRUE(hasWorkspaceTables(dbOf(server, name))) << name << " listed without its database";
    } else {
        EXPECT_FALSE(fs::exists(server.workspacesDir() / name)) << name << " unlisted, its folder left";
        EXPECT_FALSE(fs::exists(dbOf(server, name))) << name << " unlisted, its database left";
    }
}

class WorkspaceRaces : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        return ::call(*server_, method, path, body);
    }

    std::unique_ptr<ServerProcess> server_;
};

// The landed tree answered both 200 in about half of the trials and kept the name listed without its database.
TEST_F(WorkspaceRaces, ACreationAndADeletionOfOneNameAtOnceLeaveItWholeOrAbsent) {
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        if (!listed(*server_).contains("ws2")) {
            ASSERT_EQ(call("POST", BASE, R"({"workName":"ws2"})").status, 200);
        }
        auto created = std::async(std::launch::async, [this] { return call("POST", BASE, R"({"workName":"ws2"})"); });
        auto deleted =
            std::async(std::launch::async, [this] { return call("DELETE", BASE + "?name=ws2&delete-data=true"); });
        const Answer c = created.get();
        const Answer d = deleted.get();
        EXPECT_EQ(d.status, 200) << d.body;
        // Before the deletion the name is taken; after it, it is free again.
        if (c.status != 200) {
            EXPECT_EQ(c.status, 400) << c.body;
            EXPECT_EQ(c.msg(), "空间名称ws2与已有工作空间重复") << c.body;
        }
        expectWholeOrAbsent(*server_, "ws2");
        EXPECT_EQ(listed(*server_).contains("ws2"), c.status == 200);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(WorkspaceRaces, OfSimultaneousCreationsOfOneNameOneSucceeds) {
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    for (int trial = 0; trial < 5; ++trial) {
        const std::string name = "same" + std::to_string(trial);
        SCOPED_TRACE(name);
        std::vector<std::future<Answer>> answers;
        for (int i = 0; i < 8; ++i) {
            answers.push_back(std::async(std::launch::async, [this, &name] {
                return call("POST", BASE, nlohmann::json{{"workName", name}}.dump());
            }));
        }
        int created = 0;
        for (auto& answer : answers) {
            const Answer a = answer.get();
            if (a.status == 200) {
                ++created;
            } else {
                EXPECT_EQ(a.status, 400) << a.body;
                EXPECT_EQ(a.msg(), "空间名称" + name + "与已有工作空间重复") << a.body;
            }
        }
        EXPECT_EQ(created, 1);
        expectWholeOrAbsent(*server_, name);
        if (HasFailure()) {
            break;
        }
    }
}

// A fresh user can create workspaces before it sets the default one: each still gets a database of its own,
// so once switched to, the check and selection routes work on it.
TEST_F(WorkspaceRaces, AWorkspaceMadeBeforeTheDefaultOneHasItsOwnDatabase) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"early"})").status, 200);
    EXPECT_TRUE(hasWorkspaceTables(dbOf(*server_, "early")));
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server_->workspacesDir() / "early",
             fs::copy_options::recursive);
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"early"})").status, 200);

    const Answer status = call("GET", CHECK + "checkStatus");
    EXPECT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(call("POST", CHECK + "ruleListSelect", R"({"list":["rule_dds_01"]})").status, 200);
    EXPECT_EQ(scalar(dbOf(*server_, "early"), "SELECT group_concat(SelectValue) FROM consistency_rule_select"),
              "rule_dds_01");
    const Answer start = call("POST", CHECK + "checkStart", "");
    ASSERT_EQ(start.status, 200) << start.body;
    auto client = server_->client();
    const Answer ended = test::server::waitCheckEnded(*client);
    EXPECT_EQ(ended.data()["status"], "DONE") << ended.body;
    const Answer found = call("POST", CHECK + "checkResult", R"({"pageSize":10,"currentPage":1})");
    EXPECT_EQ(found.status, 200) << found.body;
    // The user's own database kept to itself.
    EXPECT_EQ(listed(*server_), (std::set<std::string>{"main", "early"}));
}

// The default workspace cannot take the name of a workspace made before it: it would then use the user
// database, leaving the workspace's own, with its rule selection and findings, unused, and the name would be
// the default and a further workspace at once.
TEST_F(WorkspaceRaces, TheDefaultCannotTakeTheNameOfAnEarlierWorkspace) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"early"})").status, 200);
    ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"early"})").status, 200);
    ASSERT_EQ(call("POST", CHECK + "ruleListSelect", R"({"list":["rule_dds_01"]})").status, 200);
    struct Case {
        std::string name;
        int status;
        std::string msg;
    };
    const std::vector<Case> cases{
        {"early", 400, "空间名称early与已有工作空间重复"},
        {"main", 200, "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer set = call("POST", BASE + "/set-default", nlohmann::json{{"workspace", c.name}}.dump());
        EXPECT_EQ(set.status, c.status) << set.body;
        EXPECT_EQ(set.msg(), c.msg) << set.body;
    }
    const Answer names = call("GET", BASE);
    EXPECT_EQ(names.data()["defaultWorkspace"], "main") << names.body;
    EXPECT_EQ(listed(*server_), (std::set<std::string>{"main", "early"}));
    // early keeps its own database and uses it.
    EXPECT_EQ(scalar(dbOf(*server_, "early"), "SELECT group_concat(SelectValue) FROM consistency_rule_select"),
              "rule_dds_01");
    ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"early"})").status, 200);
    const Answer rules = call("GET", CHECK + "ruleList");
    ASSERT_EQ(rules.status, 200) << rules.body;
    std::set<std::string> selected;
    for (auto it = rules.data().begin(); it != rules.data().end(); ++it) {
        if (it.value()["selected"] == true) {
            selected.insert(it.key());
        }
    }
    EXPECT_EQ(selected, std::set<std::string>{"rule_dds_01"});
}

// Factory work started while a switch is under way (the new workspace current, its repositories still being
// looked for) takes the workspace it is held on whole: it used to pair the new workspace's hold, folder and
// database with the repositories of the workspace before. The switch to wb looks through a tree of folders for
// CSR files a while; a class list of wb's app asked meanwhile read the apps of main and found none of that name.
// The rule selection, which wb has of its own, tells when wb is current.
TEST_F(WorkspaceRaces, FactoryWorkDuringASwitchTakesTheWorkspaceItIsHeldOn) {
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    ASSERT_EQ(call("POST", BASE, R"({"workName":"wb"})").status, 200);
    const fs::path wb = server_->workspacesDir() / "wb";
    fs::create_directories(wb / "only_b" / "mds");
    std::ofstream(wb / "only_b" / "mds" / "service.json") << R"({"name": "only_b"})";
    std::ofstream(wb / "only_b" / "mds" / "model.json") << R"({"OnlyInB": {}})";
    for (int i = 0; i < 400; ++i) {
        for (int j = 0; j < 10; ++j) {
            fs::create_directories(wb / "tree" / std::to_string(i) / std::to_string(j));
        }
    }
    ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"wb"})").status, 200);
    ASSERT_EQ(call("POST", CHECK + "ruleListSelect", R"({"list":["rule_dds_01"]})").status, 200);
    const auto wbIsCurrent = [this] {
        const Answer rules = call("GET", CHECK + "ruleList");
        std::size_t selected = 0;
        for (auto it = rules.data().begin(); it != rules.data().end(); ++it) {
            selected += it.value()["selected"] == true ? 1 : 0;
        }
        return selected == 1;
    };
    const std::string classList = "/toolyard-tool/mds-factory/getClassList?appName=only_b";
    int inside = 0;
    for (int trial = 0; trial < 30 && !HasFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"main"})").status, 200);
        auto switching =
            std::async(std::launch::async, [this] { return call("PATCH", BASE, R"({"currentWorkspace":"wb"})"); });
        const auto switched = [&switching] {
            return switching.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        ASSERT_TRUE(test::waitFor([&] { return switched() || wbIsCurrent(); }, std::chrono::seconds(60),
                                  std::chrono::milliseconds(0)));
        // wb is current and the switch has not answered: it is still under way.
        if (switched()) {
            EXPECT_EQ(switching.get().status, 200);
            continue;
        }
        ++inside;
        const Answer classes = call("GET", classList);
        ASSERT_EQ(classes.status, 200) << classes.body;
        EXPECT_EQ(classes.data()["list"], nlohmann::json::array({"OnlyInB"})) << classes.body;
        EXPECT_EQ(switching.get().status, 200);
    }
    EXPECT_GT(inside, 0) << "no class list was asked for while the switch was under way";
}

// A deletion with its data removes everything, also while a factory refresh of the workspace (started by
// the app list) runs: the refresh wrote on into the deleted workspace (its app folders, an empty database),
// and a new workspace of that name listed the old one's apps.
TEST(WorkspaceDeletion, WithItsDataWhileAFactoryRefreshRunsLeavesNothing) {
    ServerOptions options;
    options.env = {{"DEBUG_LOG_LEVEL", "DEBUG"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    ASSERT_EQ(call(server, "POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    ASSERT_EQ(call(server, "POST", BASE, R"({"workName":"d0"})").status, 200);
    // Enough apps that the refresh still runs when the deletion comes.
    constexpr int APPS = 300;
    const fs::path folder = server.workspacesDir() / "d0";
    for (int i = 0; i < APPS; ++i) {
        const std::string app = "app_" + std::to_string(i);
        fs::create_directories(folder / app / "mds");
        std::ofstream(folder / app / "mds" / "service.json") << R"({"name": ")" << app << R"("})";
        std::ofstream(folder / app / "mds" / "factory.json") << R"({"Board": [{"Name": "b"}]})";
    }
    ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"d0"})").status, 200);
    const Answer names = call(server, "GET", "/toolyard-tool/mds/app-names");
    ASSERT_EQ(names.status, 200) << names.body;
    ASSERT_EQ(names.data()["names"].size(), static_cast<std::size_t>(APPS));
    const Answer deleted = call(server, "DELETE", BASE + "?name=d0&delete-data=true");
    ASSERT_EQ(deleted.status, 200) << deleted.body;

    // The refresh has visited every app (each visit begins with this line, the whole refresh too).
    const auto visits = [&server] {
        const std::string log = test::readFile(server.debugLog());
        std::size_t count = 0;
        for (std::size_t at = log.find("refreshAppFactory start!"); at != std::string::npos;
             at = log.find("refreshAppFactory start!", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(test::waitFor([&] { return visits() >= APPS + 1; })) << visits();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(dbOf(server, "d0")));
    EXPECT_FALSE(fs::exists(server.dataRoot() / "var" / "temp" / "workspaces" / "d0"));

    ASSERT_EQ(call(server, "POST", BASE, R"({"workName":"d0"})").status, 200);
    ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"d0"})").status, 200);
    const Answer fresh = call(server, "GET", "/toolyard-tool/mds/app-names");
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(fresh.data()["names"], nlohmann::json::array()) << fresh.body;
}

// Whether a program the server started runs with a command line that holds `part` and not `unless`.
bool runs(const ServerProcess& server, std::string_view part, std::string_view unless = {}) {
    for (const test::OwnProcess& p : test::processesWithHome(server.home())) {
        if (p.command.find(part) != std::string::npos &&
            (unless.empty() || p.command.find(unless) == std::string::npos)) {
            return true;
        }
    }
    return false;
}

// The options of a server whose build tool is the fake `script`, run with $FAKE_DIR the folder of `fake`, and
// whose program data knows the component compX.
ServerOptions withFakeTool(const TempDir& fake, const char* script) {
    const fs::path bin = fake.path() / "bin";
    test::server::installFake(bin, "gantry", script);
    ServerOptions options;
    options.program = test::server::makeProgramRoot(fake.path() / "root", R"({"compX": {}})");
    options.pathPrefix = {bin};
    options.env = {{"FAKE_DIR", fake.str()}};
    return options;
}

// Opens the workspace `name` (made, current) with a manifest cloned from a bare repository in `remotes`, whose
// product p1 has `manifestYml` as its manifest.yml, and selects p1.
void openManifest(const ServerProcess& server, const TempDir& remotes, const std::string& name,
                  const std::string& manifestYml) {
    ASSERT_EQ(call(server, "POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    ASSERT_EQ(call(server, "POST", BASE, nlohmann::json{{"workName", name}}.dump()).status, 200);
    ASSERT_EQ(call(server, "PATCH", BASE, nlohmann::json{{"currentWorkspace", name}}.dump()).status, 200);
    remotes.write("m/.plinth/config", "[manifest]\n");
    remotes.write("m/build/product/g1/p1/manifest.yml", manifestYml);
    test::server::gitInitCommitAll(remotes.path() / "m");
    test::server::gitBareClone(remotes.path() / "m", remotes.path() / "m.git");
    const std::string manifest = "/toolyard-tool/manifest";
    const Answer cloned = call(server, "POST", manifest + "/clone",
                               nlohmann::json{{"remoteUrl", (remotes.path() / "m.git").string()}}.dump());
    ASSERT_EQ(cloned.status, 200) << cloned.body;
    ASSERT_EQ(call(server, "GET", manifest + "/status").status, 200);
    ASSERT_EQ(call(server, "PUT", manifest + "/product", R"({"productName": "p1"})").status, 200);
}

// Makes the workspace `name` again from the manifest openManifest put in `remotes`, and makes it current.
void cloneAgain(const ServerProcess& server, const TempDir& remotes, const std::string& name) {
    const Answer cloned =
        call(server, "POST", "/toolyard-tool/manifest/clone",
             nlohmann::json{{"workName", name}, {"remoteUrl", (remotes.path() / "m.git").string()}}.dump());
    ASSERT_EQ(cloned.status, 200) << cloned.body;
    ASSERT_EQ(call(server, "PATCH", BASE, nlohmann::json{{"currentWorkspace", name}}.dump()).status, 200);
}

// Opens the workspace `name` as openManifest does, with p1 fetched, so that a package build may start.
void readyToBuild(const ServerProcess& server, const TempDir& remotes, const std::string& name) {
    fs::create_directories(server.home() / ".conan" / "data");
    openManifest(server, remotes, name, "manufacture:\n  m1:\n    build_type: release\n");
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string manifest = "/toolyard-tool/manifest";
    ASSERT_EQ(call(server, "POST", manifest + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    ASSERT_TRUE(test::waitFor(
        [&] { return call(server, "GET", manifest + "/deploy-status").data()["deploy_status"] != "running"; }));
    const Answer ready = call(server, "GET", manifest + "/status");
    ASSERT_EQ(ready.data()["allowBuild"], true) << ready.body;
}

// The fake build tool's fetch, held while $FAKE_DIR/fetch_hold exists, then writing compX/data.txt into the
// folder it fetches into.
constexpr char WRITING_FETCH[] = R"SH(#!/bin/bash
case "$1" in
  -v) exit 0 ;;
  fetch)
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/fetch_hold" ] || break; sleep 0.05; done
    while [ $# -gt 0 ]; do [ "$1" = "-p" ] && target="$2"; shift; done
    mkdir -p "$target/compX" && echo fetched > "$target/compX/data.txt"
    exit 0 ;;
esac
exit 0
)SH";

// A deletion with its data while the workspace's component fetch runs stops the fetch: it writes nothing
// into the deleted workspace, and a new workspace of that name can be made.
TEST(WorkspaceDeletion, WithItsDataWhileAFetchRunsStopsTheFetch) {
    const TempDir fake;
    const TempDir remotes;
    ServerProcess server(withFakeTool(fake, WRITING_FETCH));
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const test::OwnProcessesReaper reaper(server.home());
    ASSERT_NO_FATAL_FAILURE(openManifest(server, remotes, "w3", "dependencies:\n  - conan: \"compX/1.0\"\n"));
    const std::string manifest = "/toolyard-tool/manifest";

    std::ofstream(fake.path() / "fetch_hold") << "";
    const Answer fetch = call(server, "POST", manifest + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})");
    ASSERT_EQ(fetch.status, 200) << fetch.body;
    const auto fetching = [&server] { return runs(server, "gantry fetch"); };
    ASSERT_TRUE(test::waitFor(fetching));

    const Answer deleted = call(server, "DELETE", BASE + "?name=w3&delete-data=true");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    fs::remove(fake.path() / "fetch_hold");
    ASSERT_TRUE(test::waitFor([&] { return !fetching(); })) << test::describe(test::processesWithHome(server.home()));
    EXPECT_FALSE(fs::exists(server.workspacesDir() / "w3"));
    EXPECT_FALSE(fs::exists(dbOf(server, "w3")));
    EXPECT_FALSE(listed(server).contains("w3"));

    const Answer again = call(server, "POST", BASE, R"({"workName":"w3"})");
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_FALSE(fs::exists(server.workspacesDir() / "w3" / "compX"));
}

// The fake build tool's package build, held while $FAKE_DIR/build_hold exists, then writing its package (the
// text of $FAKE_DIR/build_content, else "zpk") into the manifest checkout it builds in; the fetch and the
// component build succeed at once. Every call adds "<working folder> <arguments>" as a line to $FAKE_DIR/calls.
constexpr char HELD_BUILD[] = R"SH(#!/bin/bash
echo "$PWD $*" >> "$FAKE_DIR/calls"
case "$1" in
  -v) exit 0 ;;
  fetch) exit 0 ;;
  build)
    mkdir -p output
    echo '{"graph_lock": {"nodes": {"1": {"ref": "compX/1.0"}}}}' > output/package.lock
    [ "$4" = "-t" ] && exit 0
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/build_hold" ] || break; sleep 0.05; done
    if [ -f "$FAKE_DIR/build_content" ]; then cp "$FAKE_DIR/build_content" "output/x_$3.zpk"; else echo zpk > "output/x_$3.zpk"; fi
    exit 0 ;;
esac
exit 0
)SH";

// The same for a package build of the workspace: stopped, it writes nothing into the deleted workspace, and
// collecting its end makes no database of it anew.
TEST(WorkspaceDeletion, WithItsDataWhileAPackageBuildRunsStopsTheBuild) {
    const TempDir fake;
    const TempDir remotes;
    ServerProcess server(withFakeTool(fake, HELD_BUILD));
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const test::OwnProcessesReaper reaper(server.home());
    readyToBuild(server, remotes, "w4");
    const std::string manifest = "/toolyard-tool/manifest";

    std::ofstream(fake.path() / "build_hold") << "";
    const Answer build =
        call(server, "POST", manifest + "/zpk", R"({"options": {"manufacture": "m1"}, "fileChanges": {}})");
    ASSERT_EQ(build.status, 200) << build.body;
    const auto building = [&server] { return runs(server, "gantry build -b p1", " -t "); };
    ASSERT_TRUE(test::waitFor(building));

    const Answer deleted = call(server, "DELETE", BASE + "?name=w4&delete-data=true");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    fs::remove(fake.path() / "build_hold");
    ASSERT_TRUE(test::waitFor([&] { return !building(); })) << test::describe(test::processesWithHome(server.home()));
    std::string status;
    ASSERT_TRUE(test::waitFor([&] {
        status = call(server, "GET", manifest + "/zpk/task").data()["status"];
        return status == "success" || status == "error";
    }));
    EXPECT_EQ(status, "error");
    EXPECT_FALSE(fs::exists(server.workspacesDir() / "w4"));
    EXPECT_FALSE(fs::exists(dbOf(server, "w4")));
}

// A build of a workspace deleted without its data before the build's end was collected: its package is not
// offered in place of the one offered before, which no record would describe any more.
TEST(WorkspaceDeletion, WithoutItsDataBeforeABuildIsCollectedKeepsTheOfferedPackage) {
    const TempDir fake;
    const TempDir remotes;
    ServerProcess server(withFakeTool(fake, HELD_BUILD));
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const test::OwnProcessesReaper reaper(server.home());
    readyToBuild(server, remotes, "w6");
    const std::string manifest = "/toolyard-tool/manifest";
    const std::string zpk = R"({"options": {"manufacture": "m1"}, "fileChanges": {}})";
    const auto ended = [&server, &manifest] {
        std::string status;
        EXPECT_TRUE(test::waitFor([&] {
            status = call(server, "GET", manifest + "/zpk/task").data()["status"];
            return status == "success" || status == "error";
        }));
        return status;
    };
    ASSERT_EQ(call(server, "POST", manifest + "/zpk", zpk).status, 200);
    ASSERT_EQ(ended(), "success");
    fs::path offered;
    for (const auto& entry : fs::recursive_directory_iterator(server.dataRoot() / "var" / "data" / "packages")) {
        if (entry.path().filename() == "x_p1.zpk" && entry.path().parent_path().filename() != ".staging") {
            offered = entry.path();
        }
    }
    ASSERT_FALSE(offered.empty());
    ASSERT_EQ(test::readFile(offered), "zpk\n");

    std::ofstream(fake.path() / "build_content") << "second";
    ASSERT_EQ(call(server, "POST", manifest + "/zpk", zpk).status, 200);
    // Ended, its package staged, and not yet collected.
    const auto successes = [&server] {
        const std::string log = test::readFile(server.operationLog());
        std::size_t count = 0;
        for (std::size_t at = log.find("build zpk pack success"); at != std::string::npos;
             at = log.find("build zpk pack success", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(test::waitFor([&] { return successes() == 2; })) << successes();
    const Answer deleted = call(server, "DELETE", BASE + "?name=w6");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    ended();
    EXPECT_EQ(test::readFile(offered), "zpk\n");
}

// A built package is offered from a folder of the workspace's own below the data folder: a deletion with the
// workspace's data removes it too.
TEST(WorkspaceDeletion, WithItsDataRemovesTheWorkspacesPackages) {
    const TempDir fake;
    const TempDir remotes;
    ServerProcess server(withFakeTool(fake, HELD_BUILD));
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const test::OwnProcessesReaper reaper(server.home());
    readyToBuild(server, remotes, "w5");
    const std::string manifest = "/toolyard-tool/manifest";
    const Answer build =
        call(server, "POST", manifest + "/zpk", R"({"options": {"manufacture": "m1"}, "fileChanges": {}})");
    ASSERT_EQ(build.status, 200) << build.body;
    std::string status;
    ASSERT_TRUE(test::waitFor([&] {
        status = call(server, "GET", manifest + "/zpk/task").data()["status"];
        return status == "success" || status == "error";
    }));
    ASSERT_EQ(status, "success");
    const fs::path packages = server.dataRoot() / "var" / "data" / "packages";
    const auto packageFiles = [&packages] {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(packages, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file()) {
                found.push_back(it->path().filename().string());
            }
        }
        return found;
    };
    ASSERT_THAT(packageFiles(), ::testing::Contains("x_p1.zpk"));

    const Answer deleted = call(server, "DELETE", BASE + "?name=w5&delete-data=true");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(packageFiles(), std::vector<std::string>{});
}

// The recorded calls of the fake whose arguments begin with `command` and do not hold `unless`.
std::vector<std::string> calls(const TempDir& fake, const std::string& command, const std::string& unless = "") {
    std::vector<std::string> found;
    std::istringstream lines(test::readFile(fake.path() / "calls"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" " + command + " ") != std::string::npos &&
            (unless.empty() || line.find(unless) == std::string::npos)) {
            found.push_back(line);
        }
    }
    return found;
}

// A manifest job reads the manifest of the workspace it starts in, as it is then, not the status last shown,
// which may be another workspace's: a package build right after a switch to a workspace without a manifest,
// or to one whose product is not fetched, is refused (it used to run in the other workspace's checkout and be
// recorded here); a code pull fetches the product selected here; a product selection lands on this checkout's
// branch.
TEST(WorkspaceManifests, AJobReadsTheManifestOfTheWorkspaceItStartsIn) {
    const TempDir fake;
    const TempDir remotes;
    const TempDir otherRemotes;
    ServerProcess server(withFakeTool(fake, HELD_BUILD));
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const test::OwnProcessesReaper reaper(server.home());
    const std::string manifest = "/toolyard-tool/manifest";
    const std::string zpk = R"({"options": {"manufacture": "m1"}, "fileChanges": {}})";
    ASSERT_NO_FATAL_FAILURE(readyToBuild(server, remotes, "w2"));
    // w3: its own manifest on the branch dev, with the products p3 (selected) and p4, none fetched.
    const std::string products = "manufacture:\n  m1:\n    build_type: release\n";
    otherRemotes.write("m/.plinth/config", "[manifest]\n");
    otherRemotes.write("m/build/product/g1/p3/manifest.yml", products);
    otherRemotes.write("m/build/product/g1/p4/manifest.yml", products);
    test::server::gitInitCommitAll(otherRemotes.path() / "m");
    ASSERT_TRUE(test::server::git(otherRemotes.path() / "m", {"branch", "-q", "dev"}).first);
    test::server::gitBareClone(otherRemotes.path() / "m", otherRemotes.path() / "m.git");
    ASSERT_EQ(call(server, "POST", BASE, R"({"workName":"w3"})").status, 200);
    ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"w3"})").status, 200);
    const Answer cloned =
        call(server, "POST", manifest + "/clone",
             nlohmann::json{{"remoteUrl", (otherRemotes.path() / "m.git").string()}, {"branch", "dev"}}.dump());
    ASSERT_EQ(cloned.status, 200) << cloned.body;
    ASSERT_EQ(call(server, "GET", manifest + "/status").status, 200);
    ASSERT_EQ(call(server, "PUT", manifest + "/product", R"({"productName": "p3"})").status, 200);
    // The status last shown is w2's (p1 fetched on master) when the request comes right after the switch.
    const auto fromW2To = [&](const std::string& name) {
        ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"w2"})").status, 200);
        const Answer shown = call(server, "GET", manifest + "/status");
        ASSERT_EQ(shown.data()["allowBuild"], true) << shown.body;
        ASSERT_EQ(call(server, "PATCH", BASE, nlohmann::json{{"currentWorkspace", name}}.dump()).status, 200);
    };

    for (const std::string target : {"main", "w3"}) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(fromW2To(target));
        const Answer build = call(server, "POST", manifest + "/zpk", zpk);
        EXPECT_EQ(build.status, 400) << build.body;
        EXPECT_EQ(build.msg(), "当前状态不支持一键出包") << build.body;
        EXPECT_EQ(call(server, "GET", manifest + "/zpk/task").data()["status"], "idle");
    }
    // No package build (the component build of the fetch has "-t").
    EXPECT_EQ(calls(fake, "build -b", " -t "), std::vector<std::string>{});
    EXPECT_EQ(scalar(server.dataRoot() / "var" / "data" / "user_data" / "0.db",
                     "SELECT count(*) FROM manifest_build_history"),
              "0");

    ASSERT_NO_FATAL_FAILURE(fromW2To("w3"));
    ASSERT_EQ(call(server, "PUT", manifest + "/product", R"({"productName": "p4"})").status, 200);
    EXPECT_EQ(scalar(dbOf(server, "w3"),
                     "SELECT ManifestBranch FROM manifest_deploy_status_v2 WHERE "
                     "ProductName = 'p4' AND IsCurrent = '1'"),
              "dev");

    ASSERT_NO_FATAL_FAILURE(fromW2To("w3"));
    const std::size_t fetched = calls(fake, "fetch").size();
    const Answer pulled = call(server, "POST", manifest + "/pull-repo-code");
    EXPECT_EQ(pulled.status, 200) << pulled.body;
    const std::vector<std::string> fetches = calls(fake, "fetch");
    ASSERT_EQ(fetches.size(), fetched + 1);
    EXPECT_EQ(fetches.back().rfind((server.workspacesDir() / "w3" / "manifest").string() + " fetch -b p4 ", 0), 0u)
        << fetches.back();
}

// A build belongs to the workspace it started in, not to its name: collected after that workspace was deleted
// with its data and a workspace of the same name made again, it records nothing there, whether it had ended
// before the deletion or was stopped by it. It used to write its history row (or its error log) into the new
// workspace, which then read "lastBuildResult" "success" (or "error") without ever building.
TEST(WorkspaceDeletion, ABuildOfADeletedWorkspaceRecordsNothingInItsNamesake) {
    for (const bool endedBefore : {true, false}) {
        SCOPED_TRACE(endedBefore ? "ended before the deletion" : "stopped by the deletion");
        const TempDir fake;
        const TempDir remotes;
        ServerProcess server(withFakeTool(fake, HELD_BUILD));
        ASSERT_TRUE(server.listening()) << server.out() << server.err();
        const test::OwnProcessesReaper reaper(server.home());
        ASSERT_NO_FATAL_FAILURE(readyToBuild(server, remotes, "w2"));
        const std::string manifest = "/toolyard-tool/manifest";
        if (!endedBefore) {
            std::ofstream(fake.path() / "build_hold") << "";
        }
        ASSERT_EQ(
            call(server, "POST", manifest + "/zpk", R"({"options": {"manufacture": "m1"}, "fileChanges": {}})").status,
            200);
        if (endedBefore) {
            ASSERT_TRUE(test::waitFor([&server] {
                return test::readFile(server.operationLog()).find("build zpk pack success") != std::string::npos;
            }));
        } else {
            ASSERT_TRUE(test::waitFor([&server] { return runs(server, "gantry build -b p1", " -t "); }));
        }
        ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"main"})").status, 200);
        const Answer deleted = call(server, "DELETE", BASE + "?name=w2&delete-data=true");
        ASSERT_EQ(deleted.status, 200) << deleted.body;
        fs::remove(fake.path() / "build_hold");

        // w2 made again from the same manifest, with the same product selected: it has never built.
        ASSERT_NO_FATAL_FAILURE(cloneAgain(server, remotes, "w2"));
        ASSERT_EQ(call(server, "GET", manifest + "/status").status, 200);
        ASSERT_EQ(call(server, "PUT", manifest + "/product", R"({"productName": "p1"})").status, 200);
        std::string ended;
        ASSERT_TRUE(test::waitFor([&] {
            ended = call(server, "GET", manifest + "/zpk/task").data()["status"];
            return ended == "success" || ended == "error";
        }));
        const Answer status = call(server, "GET", manifest + "/status");
        EXPECT_EQ(status.data()["lastBuildResult"], "") << status.body;
        EXPECT_EQ(status.data()["lastBuildErrorLog"], "") << status.body;
        EXPECT_EQ(scalar(dbOf(server, "w2"), "SELECT count(*) FROM manifest_build_history"), "0");
        EXPECT_EQ(scalar(dbOf(server, "w2"), "SELECT count(*) FROM manifest_build_error_log"), "0");
        EXPECT_EQ(call(server, "GET", manifest + "/package-infos").data(), nlohmann::json::object());
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// A fetch belongs to the workspace it started in, not to its name: its end (the deploy state and the log) shows
// in no workspace made again under that name, whether the fetch ended before the deletion, was stopped by a
// deletion with the data, or outlived a deletion without it until its data was deleted. A new w2 used to show
// the deleted one's fetch log, and after a deletion without the data its "error" state as well.
TEST(WorkspaceDeletion, AFetchOfADeletedWorkspaceShowsNothingInItsNamesake) {
    struct Case {
        std::string name;
        bool endedBefore;
        bool withData;
    };
    const std::vector<Case> cases{
        {"ended before a deletion with the data", true, true},
        {"stopped by a deletion with the data", false, true},
        {"outlived a deletion without the data", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir fake;
        const TempDir remotes;
        ServerProcess server(withFakeTool(fake, WRITING_FETCH));
        ASSERT_TRUE(server.listening()) << server.out() << server.err();
        const test::OwnProcessesReaper reaper(server.home());
        ASSERT_NO_FATAL_FAILURE(openManifest(server, remotes, "w2", "dependencies:\n  - conan: \"compX/1.0\"\n"));
        const std::string manifest = "/toolyard-tool/manifest";
        const auto deployState = [&] {
            return call(server, "GET", manifest + "/deploy-status").data()["deploy_status"];
        };
        if (!c.endedBefore) {
            std::ofstream(fake.path() / "fetch_hold") << "";
        }
        ASSERT_EQ(call(server, "POST", manifest + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status,
                  200);
        if (c.endedBefore) {
            ASSERT_TRUE(test::waitFor([&] { return deployState() != "running"; }));
        } else {
            ASSERT_TRUE(test::waitFor([&server] { return runs(server, "gantry fetch"); }));
        }
        ASSERT_NE(call(server, "GET", manifest + "/deploy-history").data(), nlohmann::json::object());
        ASSERT_EQ(call(server, "PATCH", BASE, R"({"currentWorkspace":"main"})").status, 200);
        const Answer deleted =
            call(server, "DELETE", BASE + "?name=w2" + (c.withData ? "&delete-data=true" : std::string()));
        ASSERT_EQ(deleted.status, 200) << deleted.body;
        if (!c.withData) {
            // Stops the fetch, which still runs, and waits for its end.
            const Answer inactive = call(server, "DELETE", BASE + "/inactive?name=w2");
            ASSERT_EQ(inactive.status, 200) << inactive.body;
        }
        fs::remove(fake.path() / "fetch_hold");

        ASSERT_NO_FATAL_FAILURE(cloneAgain(server, remotes, "w2"));
        EXPECT_EQ(deployState(), "ok");
        const Answer history = call(server, "GET", manifest + "/deploy-history");
        EXPECT_EQ(history.data(), nlohmann::json::object()) << history.body;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

}  // namespace
