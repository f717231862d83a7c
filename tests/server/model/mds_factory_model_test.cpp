// The whole-workspace refresh throttle of the factory model, on an injected clock, and the rule search.
#include "server/model/mds_factory_model.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/common/repos/repo_path_provider.h"
#include "base/common/users/session_controller.h"
#include "base/sqlite/sql_exec.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/threads/task_thread.h"
#include "support/test_env.h"

namespace {

using base::util::json::FastJsonObject;
using server::model::MdsFactoryModel;

// Gives one repository "app" at a fixed path, whichever workspace is asked for.
class OneRepo : public base::common::repos::RepoPathProvider {
  public:
    explicit OneRepo(std::string path) : path_(std::move(path)) {}
    base::common::repos::RepoPathList findRepos(const std::string&, bool) override { return {{"app", path_}}; }
    void refreshScanner() override {}

  private:
    std::string path_;
};

class NoRepo : public base::common::repos::RepoPathProvider {
  public:
    base::common::repos::RepoPathList findRepos(const std::string&, bool) override { return {}; }
    void refreshScanner() override {}
};

// The model's clock reads this value. It is atomic because the parallel test calls the clock from
// many threads at once.
std::atomic<std::int64_t> now{1000};

// The throttle, the clock and the default user live beyond a single test, so SetUp puts each into
// a known state, and TearDown removes the injected clock and provider again.
class RefreshThrottle : public ::testing::Test {
  protected:
    void SetUp() override {
        // The paths must be initialised before userDataDir is used to open the database below.
        base::util::files::KestrelPath::init(home_.path());
        base::util::files::KestrelPath::createDirs();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((base::util::files::KestrelPath::userDataDir() / "0.db").c_str(), &db), SQLITE_OK);
        // The home folder is shared by the tests of this fixture, so from the second SetUp on the
        // tables already exist; IF NOT EXISTS lets the same statements run again.
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, "
                     "PathType TEXT);"
                     "CREATE TABLE IF NOT EXISTS mds_factory (AppName TEXT, ClassName TEXT, HashCode TEXT, "
                     "UpdateTime TEXT, PRIMARY KEY (AppName, ClassName));",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        user().refreshWorkspaceNames("main", "", {});
        // Sets the last start back to 0. Otherwise a time left by an earlier test, such as 20000,
        // would still be in force for one that begins at 1000.
        MdsFactoryModel::resetRefreshTime();
        MdsFactoryModel::setClock([] { return now.load(); });
        user().setRepoPathProvider(std::make_shared<OneRepo>(dir_.str()));
        // The provider is replaced first, then the paths are read anew, so that the user works
        // with the new provider's repositories.
        user().refreshRepoPaths();
    }
    void TearDown() override {
        // Let the started background refreshes end before the next test or the process's end.
        EXPECT_TRUE(test::waitFor([] { return base::util::threads::activeTasks() == 0; }));
        MdsFactoryModel::setClock({});
        user().setRepoPathProvider(nullptr);
    }
    static base::common::users::User& user() { return base::common::users::SessionController::defaultUser(); }
    // Builds a new model for every call. The throttle still works between calls because its state
    // belongs to the class and not to one object.
    std::string refresh() const { return MdsFactoryModel(req_).refreshAppFactory().msg; }

    static inline test::TempDir home_;
    test::TempDir dir_;
    httplib::Request req_;
};

TEST_F(RefreshThrottle, FiveSecondsBetweenStarts) {
    now = 1000;
    EXPECT_EQ(refresh(), "success");
    EXPECT_EQ(MdsFactoryModel::lastRefreshTime(), 1000);
    struct Case {
        std::int64_t at;
        std::string msg;
        std::int64_t last;
    };
    // The wait is 5 less the seconds since the last accepted start: at 1002 it is 5 - 2 = 3. A
    // refused call does not move that start, so 1005 is accepted although 1004 was refused, and at
    // 1006 the count runs from 1005 and gives 4.
    const std::vector<Case> cases = {
        {1000, "You can refresh factory data after 5 second!", 1000},
        {1002, "You can refresh factory data after 3 second!", 1000},
        {1004, "You can refresh factory data after 1 second!", 1000},
        {1005, "success", 1005},
        {1006, "You can refresh factory data after 4 second!", 1005},
    };
    for (const Case& c : cases) {
        now = c.at;
        if (c.msg == "success") {
            // A refresh still running refuses the next one whatever the clock says.
            ASSERT_TRUE(test::waitFor([] { return base::util::threads::activeTasks() == 0; }));
        }
        EXPECT_EQ(refresh(), c.msg) << c.at;
        EXPECT_EQ(MdsFactoryModel::lastRefreshTime(), c.last) << c.at;
    }
}

TEST_F(RefreshThrottle, ParallelStartsPassOnce) {
    // The clock stands still for all sixteen threads. Checking the last start and recording the
    // new one must therefore be one step; otherwise two threads could both see the old time and
    // pass.
    now = 5000;
    std::vector<std::thread> threads;
    std::atomic<int> passed{0};
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            httplib::Request req;
            // errorCode is true for an accepted start here, so it counts successes despite its
            // name.
            if (MdsFactoryModel(req).refreshAppFactory().errorCode) {
                ++passed;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(passed.load(), 1);
}

// A refresh whose task has not ended refuses the next one, however long ago it started, and leaves the throttle
// alone: refreshes that outlast the interval never run side by side. Held here by a write lock of the workspace
// database that another connection holds, which the refresh waits for.
TEST_F(RefreshThrottle, NoStartWhileTheLastOneRuns) {
    const std::string running =
        "Factory data is being refreshed: you can refresh it again once that refresh has ended!";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((base::util::files::KestrelPath::userDataDir() / "0.db").c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write and hold nothing back.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Read before the refresh starts, so that a higher count later shows that its task has reached
    // the lock and is waiting there.
    const std::uint64_t waitsBefore = base::sqlite::sqlBusyWaitCounts().calls;
    now = 20000;
    EXPECT_EQ(refresh(), "success");
    // The refresh's task waits for the lock.
    ASSERT_TRUE(test::waitFor([&] { return base::sqlite::sqlBusyWaitCounts().calls > waitsBefore; }));
    // Ten seconds later the five-second interval is over, so the refusal can come just from the
    // task that is still running.
    now = 20010;
    EXPECT_EQ(refresh(), running);
    EXPECT_EQ(MdsFactoryModel::lastRefreshTime(), 20000);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // The task can finish once the lock is released. The clock stays at 20010, so the accepted
    // start that follows shows that the refusal left no new waiting time behind.
    ASSERT_TRUE(test::waitFor([] { return base::util::threads::activeTasks() == 0; }));
    EXPECT_EQ(refresh(), "success");
    EXPECT_EQ(MdsFactoryModel::lastRefreshTime(), 20010);
}

TEST_F(RefreshThrottle, NoRepositoryLeavesTheThrottleAlone) {
    user().setRepoPathProvider(std::make_shared<NoRepo>());
    user().refreshRepoPaths();
    now = 9000;
    EXPECT_EQ(refresh(), "can't find app path!");
    // The call fails for want of a repository before it records a start, so the value is still the
    // 0 set in SetUp and a later attempt need not wait.
    EXPECT_EQ(MdsFactoryModel::lastRefreshTime(), 0);
}

// Answers one repository "app" below whatever workspace folder is asked for.
class AppInWorkspace : public base::common::repos::RepoPathProvider {
  public:
    base::common::repos::RepoPathList findRepos(const std::string& workspacePath, bool) override {
        return {{"app", workspacePath + "/app"}};
    }
    void refreshScanner() override {}
};

// Counts the factory rows over a connection of its own. If the query fails the result stays "?",
// which equals no expected number, so the failure shows up in the test.
std::string count(const std::filesystem::path& db) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    // Waits up to ten seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* stmt = nullptr;
    std::string out = "?";
    if (sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM mds_factory", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // The statement has to be finalized before the close, as sqlite3_close refuses a connection
    // that still has open statements.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

TEST_F(RefreshThrottle, RebuildKeepsTheWorkspaceItStartedIn) {
    namespace fs = std::filesystem;
    using base::util::files::KestrelPath;
    // The second workspace gets a database with an empty mds_factory table, so that its count can
    // be read as "0" and not as a failed query.
    const fs::path otherDb = user().getWorkspaceDbPath("other");
    fs::create_directories(otherDb.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(otherDb.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS mds_factory (AppName TEXT, ClassName TEXT, HashCode TEXT, "
                 "UpdateTime TEXT, PRIMARY KEY (AppName, ClassName));",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Both workspaces hold the same two classes, so a rebuild in the wrong one would succeed as
    // well and be seen by its place alone.
    for (const char* ws : {"main", "other"}) {
        fs::create_directories(KestrelPath::workspacesDir() / ws / "app" / "mds");
        std::ofstream(KestrelPath::workspacesDir() / ws / "app" / "mds" / "factory.json")
            << R"({"C":{"rules":[{"create":{}}]},"D":{"rules":[]}})";
    }
    user().refreshWorkspaceNames("main", "main", {"other"});
    user().setRepoPathProvider(std::make_shared<AppInWorkspace>());
    user().refreshRepoPaths();

    // The order is the point of the test: the model is created while main is current, the user
    // then moves to other, and the refresh starts after that. Its copies and rows must still go to
    // main.
    MdsFactoryModel model(req_);
    user().setCurrentWorkspace("other");
    user().refreshRepoPaths();
    ASSERT_EQ(model.refreshAppFactory("app").msg, "success");

    // Once the background rebuild has ended.
    ASSERT_TRUE(test::waitFor([] { return base::util::threads::activeTasks() == 0; }));
    // Each class gets its own file, even D, whose rule list is empty. The two classes also make
    // the two rows counted below.
    const fs::path mainCopy = KestrelPath::tempSpacesDir() / "main" / "app" / "mds" / "factory" / "D.json";
    EXPECT_TRUE(fs::exists(mainCopy));
    EXPECT_TRUE(fs::exists(mainCopy.parent_path() / "C.json"));
    EXPECT_FALSE(fs::exists(KestrelPath::tempSpacesDir() / "other"));
    EXPECT_EQ(count(user().getWorkspaceDbPath("main")), "2");
    EXPECT_EQ(count(otherDb), "0");
    // The default user is shared with other tests, so the workspace is set back.
    user().setCurrentWorkspace("main");
}

TEST(FactorySearch, PositionsOfMatchingRules) {
    const FastJsonObject file(R"({"C":{"rules":[
        {"create":{"Path":"/bmc/A","ObjectName":"x"}},
        {"creates":[{"create":{"ObjectName":"Pump_1"}},{"create":{"ObjectName":"Pump_2"}}]},
        {"create":{"Properties":{"Key":"value"}}},
        {"create":{}},
        {"creates":[{"ObjectName":"Pump_3"}]}
    ]}})");
    struct Case {
        std::string query;
        std::vector<std::int64_t> positions;
    };
    // Positions are indexes in the rules array, and case is ignored. Values are searched, also
    // inside Properties, but not key names, so "key" finds nothing. "PUMP" finds rule 1 through
    // its creates list and not rule 4, whose entry has no inner create object. The empty query
    // matches every rule, even the one with an empty create.
    const std::vector<Case> cases = {
        {"", {0, 1, 2, 3, 4}}, {"/BMC/a", {0}}, {"PUMP", {1}}, {"VALUE", {2}}, {"key", {}}, {"\"x\"", {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MdsFactoryModel::filterFactoryRule(file, "C", c.query), c.positions) << c.query;
    }
    // An unknown class and a class without rules both give an empty list, even for the empty
    // query.
    EXPECT_TRUE(MdsFactoryModel::filterFactoryRule(file, "D", "").empty());
    EXPECT_TRUE(MdsFactoryModel::filterFactoryRule(FastJsonObject(R"({"C":{}})"), "C", "").empty());
}

}  // namespace
