// A workspace deletion or creation cut short by kill -9, and data an earlier workspace left: through the built
// server on one HOME, the next start finishes what the cut work named and nothing else, and a new workspace of
// the name never takes over data it did not make.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/own_processes.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::server::Answer;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

constexpr char BASE[] = "/toolyard/workspace";
constexpr int REPOS = 28;
constexpr int FILES_PER_REPO = 200;
constexpr int TRIALS = 10;
constexpr auto GENEROUS = std::chrono::seconds(120);

// Folders named repo_<i>, each with many small files: removing or copying them takes a while.
void fillRepos(const fs::path& folder) {
    for (int r = 0; r < REPOS; ++r) {
        const fs::path repo = folder / ("repo_" + std::to_string(r));
        fs::create_directories(repo);
        for (int f = 0; f < FILES_PER_REPO; ++f) {
            std::ofstream(repo / ("file_" + std::to_string(f) + ".txt")) << "content " << f;
        }
    }
}

std::size_t entries(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    return count;
}

// Runs one statement on a database of the data folder, as another program would.
void exec(const fs::path& db, const std::string& statement) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    sqlite3_busy_timeout(handle, 10000);
    EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

bool holdsMarker(const fs::path& db) {
    return test::server::scalar(db, "SELECT count(*) FROM sqlite_master WHERE name = 'deleted_workspace_marker'") ==
           "1";
}

class WorkspaceCut : public ::testing::Test {
  protected:
    void SetUp() override {
        start();
        ASSERT_EQ(call("POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})").status, 200);
        // A folder of the user's below the workspaces folder that no workspace and no deletion names.
        fs::create_directories(workspaces() / "keep");
        std::ofstream(workspaces() / "keep" / "mine.txt") << "mine";
    }
    void start() {
        ServerOptions options;
        options.home = home_.path();
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    // kill -9, and every program the server started gone too.
    void killServer() {
        ASSERT_EQ(::kill(server_->pid(), SIGKILL), 0);
        ASSERT_TRUE(server_->waitExit(GENEROUS).has_value());
        ASSERT_TRUE(test::waitFor([this] { return test::processesWithHome(home_.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home_.path()));
    }
    void restart() {
        server_.reset();
        start();
    }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    json listed() const { return call("GET", BASE).data()["workspaces"]; }
    fs::path workspaces() const { return home_.path() / "bmc_kestrel" / "workspaces"; }
    fs::path tempOf(const std::string& name) const {
        return home_.path() / "bmc_kestrel" / "var" / "temp" / "workspaces" / name;
    }
    // The files below the workspace's temporary folder, relative to it.
    std::set<std::string> tempFiles(const std::string& name) const {
        std::set<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(tempOf(name), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file()) {
                found.insert(fs::relative(it->path(), tempOf(name)).generic_string());
            }
        }
        return found;
    }
    // Makes the workspace current with the fixture's sensor_app in it, adds a factory rule of the class to the
    // app (which writes the class's working copy) and switches back to main.
    void addFactoryRule(const std::string& name, const std::string& cls) const {
        if (!fs::exists(workspaces() / name / "sensor_app")) {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app", workspaces() / name / "sensor_app",
                     fs::copy_options::recursive);
        }
        ASSERT_EQ(call("PATCH", BASE, json{{"currentWorkspace", name}}.dump()).status, 200);
        const json rules = {{cls, {{"rules", json::array({{{"create", {{"Path", "/bmc/vireo/" + cls}}}}})}}}};
        const Answer added =
            call("POST", "/toolyard-tool/mds-factory/add?appName=sensor_app&className=" + cls, rules.dump());
        ASSERT_EQ(added.status, 200) << added.body;
        ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace": "main"})").status, 200);
    }
    fs::path dbOf(const std::string& name) const {
        return home_.path() / "bmc_kestrel" / "var" / "data" / "user_data" / "user_0" / (name + ".db");
    }
    // The folder of the user's is still there, untouched, and is the only inactive data.
    void expectOnlyTheUsersFolderLeft() const {
        EXPECT_EQ(test::readFile(workspaces() / "keep" / "mine.txt"), "mine");
        EXPECT_EQ(call("GET", std::string(BASE) + "/inactive").data(), json::array({"keep"}));
    }
    // A new workspace of the name starts empty: an empty folder, a database without the old one's tables.
    void expectAFreshWorkspace(const std::string& name) const {
        const Answer created = call("POST", BASE, json{{"workName", name}}.dump());
        ASSERT_EQ(created.status, 200) << created.body;
        EXPECT_EQ(entries(workspaces() / name), 0u);
        EXPECT_FALSE(holdsMarker(dbOf(name)));
    }

    TempDir home_;
    std::unique_ptr<ServerProcess> server_;
};

// A workspace with repositories and a database of its own is deleted with its data, and the
// server is killed while the data goes. The deletion is finished at the next start.
TEST_F(WorkspaceCut, ADeletionKilledWhileItsDataGoesIsFinishedAtTheNextStart) {
    bool cut = false;
    for (int trial = 0; trial < TRIALS && !cut; ++trial) {
        ASSERT_EQ(call("POST", BASE, R"({"workName":"w2"})").status, 200);
        fillRepos(workspaces() / "w2");
        exec(dbOf("w2"), "CREATE TABLE deleted_workspace_marker (x TEXT)");
        auto client = server_->client();
        auto deletion = std::async(std::launch::async, [&client] {
            return request(*client, "DELETE", std::string(BASE) + "?name=w2&delete-data=true");
        });
        // The kill comes once the first repository has gone: the list no longer names w2.
        while (entries(workspaces() / "w2") == static_cast<std::size_t>(REPOS) &&
               deletion.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            std::this_thread::yield();
        }
        killServer();
        deletion.wait();
        cut = fs::exists(workspaces() / "w2") || fs::exists(dbOf("w2"));
        restart();
    }
    ASSERT_TRUE(cut) << "no kill landed while the deletion removed the data";

    EXPECT_EQ(listed(), json::array({"main"}));
    EXPECT_FALSE(fs::exists(workspaces() / "w2"));
    EXPECT_FALSE(fs::exists(dbOf("w2")));
    expectOnlyTheUsersFolderLeft();
    expectAFreshWorkspace("w2");
}

// An import killed while cp copies its folder: the next start removes the half copy, and the name is free.
TEST_F(WorkspaceCut, ACreationKilledWhileItsFolderIsCopiedLeavesNothing) {
    const TempDir source;
    const fs::path product = source.path() / "imp";
    fs::create_directories(product / "manifest" / ".plinth");
    std::ofstream(product / "manifest" / ".plinth" / "config") << "[manifest]\nname = demo\n";
    fillRepos(product);
    const std::string body = json{{"workPath", product.string()}, {"isImport", true}, {"workName", "imp"}}.dump();
    bool cut = false;
    for (int trial = 0; trial < TRIALS && !cut; ++trial) {
        auto client = server_->client();
        auto creation =
            std::async(std::launch::async, [&client, &body] { return request(*client, "POST", BASE, body); });
        while (!fs::exists(workspaces() / "imp") &&
               creation.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            std::this_thread::yield();
        }
        killServer();
        creation.wait();
        restart();
        // A creation that went through before the kill is no cut: taken away for the next trial.
        const json names = listed();
        cut = std::find(names.begin(), names.end(), "imp") == names.end();
        if (!cut) {
            ASSERT_EQ(call("DELETE", std::string(BASE) + "?name=imp&delete-data=true").status, 200);
        }
    }
    ASSERT_TRUE(cut) << "no kill landed inside the creation";

    EXPECT_EQ(listed(), json::array({"main"}));
    EXPECT_FALSE(fs::exists(workspaces() / "imp"));
    EXPECT_FALSE(fs::exists(dbOf("imp")));
    expectOnlyTheUsersFolderLeft();
    expectAFreshWorkspace("imp");
}

// Data an earlier workspace of the name left (deleted without it) is refused as a name that exists, untouched;
// a database whose folder went by other means is inactive data that can be deleted, after which the name is free.
TEST_F(WorkspaceCut, ANewWorkspaceNeverTakesOverDataItDidNotMake) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"w3"})").status, 200);
    std::ofstream(workspaces() / "w3" / "work.txt") << "old";
    exec(dbOf("w3"), "CREATE TABLE deleted_workspace_marker (x TEXT)");
    ASSERT_EQ(call("DELETE", std::string(BASE) + "?name=w3").status, 200);

    const Answer overFolder = call("POST", BASE, R"({"workName":"w3"})");
    EXPECT_EQ(overFolder.status, 400) << overFolder.body;
    EXPECT_EQ(overFolder.msg(), "存在名称为w3的已有空间数据，请先删除该已有空间数据再创建工作空间");
    EXPECT_EQ(test::readFile(workspaces() / "w3" / "work.txt"), "old");
    EXPECT_TRUE(holdsMarker(dbOf("w3")));
    EXPECT_EQ(listed(), json::array({"main"}));

    fs::remove_all(workspaces() / "w3");
    EXPECT_EQ(call("GET", std::string(BASE) + "/inactive").data(), json::array({"keep", "w3"}));
    const Answer overDatabase = call("POST", BASE, R"({"workName":"w3"})");
    EXPECT_EQ(overDatabase.status, 400) << overDatabase.body;
    EXPECT_EQ(overDatabase.msg(), "存在名称为w3的已有空间数据，请先删除该已有空间数据再创建工作空间");
    EXPECT_TRUE(holdsMarker(dbOf("w3")));

    ASSERT_EQ(call("DELETE", std::string(BASE) + "/inactive?name=w3").status, 200);
    EXPECT_FALSE(fs::exists(dbOf("w3")));
    expectOnlyTheUsersFolderLeft();
    expectAFreshWorkspace("w3");
    // Restarts remove nothing that no deletion named.
    restart();
    EXPECT_EQ(listed(), json::array({"main", "w3"}));
    EXPECT_TRUE(fs::is_directory(workspaces() / "w3"));
    expectOnlyTheUsersFolderLeft();
}

// A workspace's temporary folder (the MDS factory's working copies) is the server's own data: the deletion of
// a workspace's inactive data removes it with the rest, and a creation removes one that came with no other data
// of its name (an older version left it), so that a new workspace never starts with another's working copies.
// Both used to stay, and the new workspace took them over.
TEST_F(WorkspaceCut, ANewWorkspaceNeverTakesOverAnotherOnesWorkingCopies) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"w2"})").status, 200);
    ASSERT_NO_FATAL_FAILURE(addFactoryRule("w2", "Fan"));
    ASSERT_EQ(tempFiles("w2").count("sensor_app/mds/factory/Fan.json"), 1u);
    ASSERT_EQ(call("DELETE", std::string(BASE) + "?name=w2").status, 200);
    ASSERT_EQ(call("DELETE", std::string(BASE) + "/inactive?name=w2").status, 200);
    EXPECT_FALSE(fs::exists(tempOf("w2")));

    fs::create_directories(tempOf("w3") / "sensor_app" / "mds" / "factory");
    std::ofstream(tempOf("w3") / "sensor_app" / "mds" / "factory" / "Fan.json") << R"({"Fan": {"rules": []}})";
    EXPECT_EQ(call("GET", std::string(BASE) + "/inactive").data(), json::array({"keep"}));

    for (const std::string name : {"w2", "w3"}) {
        SCOPED_TRACE(name);
        const Answer created = call("POST", BASE, json{{"workName", name}}.dump());
        ASSERT_EQ(created.status, 200) << created.body;
        EXPECT_FALSE(fs::exists(tempOf(name)));
        ASSERT_NO_FATAL_FAILURE(addFactoryRule(name, "Pump"));
        EXPECT_EQ(tempFiles(name), std::set<std::string>{"sensor_app/mds/factory/Pump.json"});
    }
    expectOnlyTheUsersFolderLeft();
}

// The temporary folder goes as recorded as the rest of the inactive data: a deletion of it that a kill cuts
// short is finished at the next start.
TEST_F(WorkspaceCut, AnInactiveDeletionKilledWhileTheTemporaryFolderGoesIsFinishedAtTheNextStart) {
    bool cut = false;
    for (int trial = 0; trial < TRIALS && !cut; ++trial) {
        ASSERT_EQ(call("POST", BASE, R"({"workName":"w2"})").status, 200);
        ASSERT_EQ(call("DELETE", std::string(BASE) + "?name=w2").status, 200);
        fillRepos(tempOf("w2"));
        auto client = server_->client();
        auto deletion = std::async(std::launch::async, [&client] {
            return request(*client, "DELETE", std::string(BASE) + "/inactive?name=w2");
        });
        // The kill comes once the first of the temporary folder has gone.
        while (entries(tempOf("w2")) == static_cast<std::size_t>(REPOS) &&
               deletion.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            std::this_thread::yield();
        }
        killServer();
        deletion.wait();
        cut = fs::exists(tempOf("w2"));
        restart();
    }
    ASSERT_TRUE(cut) << "no kill landed while the deletion removed the temporary folder";

    EXPECT_FALSE(fs::exists(tempOf("w2")));
    EXPECT_FALSE(fs::exists(workspaces() / "w2"));
    EXPECT_FALSE(fs::exists(dbOf("w2")));
    expectOnlyTheUsersFolderLeft();
}

// A record of work under way that names what no creation or deletion of its workspace would (damaged, or
// written by another program) removes none of it at the next start; what a cut deletion of the name does name
// still goes, and the start goes on.
TEST_F(WorkspaceCut, ADamagedRecordRemovesNothingButTheWorkspacesOwnData) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"w5"})").status, 200);
    std::ofstream(workspaces() / "w5" / "work.txt") << "listed";
    killServer();
    // The data of a deletion of "gone" that a crash cut short.
    fs::create_directories(workspaces() / "gone" / "repo");
    std::ofstream(dbOf("gone")) << "";
    struct Row {
        std::string name;
        std::string path;
        std::string database;
    };
    const std::vector<Row> rows = {
        {"zz", "workspaces", "0"},         {"zz", "var/data/user_data/user_0/w5.db", "1"},
        {"keep2", "workspaces/keep", "0"}, {"w5x", "var/data/user_data/0.db", "0"},
        {"", "workspaces/w5", "0"},        {"..", "workspaces", "0"},
        {"gone", "workspaces/gone", "0"},  {"gone", "var/data/user_data/user_0/gone.db", "1"},
    };
    const fs::path userDb = home_.path() / "bmc_kestrel" / "var" / "data" / "user_data" / "0.db";
    for (const Row& row : rows) {
        exec(userDb, "INSERT INTO workspace_pending_removal (Name, Kind, Path, IsDatabase) VALUES ('" + row.name +
                         "', 'delete', '" + row.path + "', '" + row.database + "')");
    }
    restart();

    EXPECT_EQ(listed(), json::array({"main", "w5"}));
    EXPECT_EQ(test::readFile(workspaces() / "w5" / "work.txt"), "listed");
    EXPECT_TRUE(fs::exists(dbOf("w5")));
    EXPECT_TRUE(fs::is_directory(workspaces() / "main"));
    EXPECT_FALSE(fs::exists(workspaces() / "gone"));
    EXPECT_FALSE(fs::exists(dbOf("gone")));
    expectOnlyTheUsersFolderLeft();
    EXPECT_EQ(test::server::scalar(userDb, "SELECT count(*) FROM workspace_pending_removal"), "0");
}

}  // namespace
