// A server stopped mid-check as people stop it (Ctrl-C in its terminal, SIGTERM from a service manager or CI,
// SIGHUP when its terminal goes, kill -9 after a hang) takes the programs it started with it, and the files of
// the check it cut short go at the next start. Through the built server, whose duplicate-key script is here a
// stand-in that starts workers of its own and never ends; every process the test starts has the test's HOME,
// so none may have it once the server has gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/util/files/file_lock.h"
#include "support/own_processes.h"
#include "support/program_root.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::CHECK;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;
using test::server::UNFINISHED;

constexpr std::chrono::seconds GENEROUS{60};

// Entries of the data folder's temp folder, without the MDS factory's working copies.
std::set<std::string> tempEntries(const fs::path& home) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "bmc_kestrel" / "var" / "temp", ec)) {
        if (entry.path().filename() != "workspaces") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

struct Stop {
    const char* name;
    int signal;
    // To the server's whole process group, as a terminal sends Ctrl-C; else to the server alone.
    bool toGroup;
    // What the server is started through.
    std::vector<std::string> wrapper;
};

class StoppedServer : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = test::server::makeProgramRoot(
            root_.path(), test::readFile(fs::path(KESTREL_BIN_DIR) / "data" / "repos_info.json"));
        std::ofstream(root_.path() / "tools" / "duplicate_key_check.py", std::ios::trunc)
            << test::stuckScriptWithWorkers(notes_.path());
    }

    // A server on `home` started through `wrapper`, in the middle of a check: the stand-in script and its
    // workers run.
    std::unique_ptr<ServerProcess> checkingServer(const fs::path& home, std::vector<std::string> wrapper = {}) {
        for (const auto& entry : fs::directory_iterator(notes_.path())) {
            fs::remove(entry.path());
        }
        ServerOptions options;
        options.home = home;
        options.program = program_;
        options.wrapper = std::move(wrapper);
        auto server = std::make_unique<ServerProcess>(options);
        if (!server->listening()) {
            ADD_FAILURE() << server->out() << server->err();
            return server;
        }
        auto client = server->client();
        request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        if (!fs::exists(server->workspacesDir() / "main" / "vpd")) {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server->workspacesDir() / "main",
                     fs::copy_options::recursive);
        }
        request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
        const Answer started = request(*client, "POST", CHECK + "checkStart", "");
        EXPECT_EQ(started.status, 200) << started.body;
        EXPECT_TRUE(test::waitFor([this] { return !fs::is_empty(notes_.path()); }, GENEROUS))
            << "the duplicate-key script never started";
        return server;
    }

    // Stops a checking server as `stop` says; then no process of the test's is left, the server ended by the
    // signal, and the next start has removed the cut run's files and says that the last check did not finish.
    void stopAndRestart(const Stop& stop) {
        SCOPED_TRACE(stop.name);
        const test::TempDir home;
        const test::OwnProcessesReaper reaper(home.path());
        std::unique_ptr<ServerProcess> server = checkingServer(home.path(), stop.wrapper);
        ASSERT_TRUE(server->listening());
        ASSERT_FALSE(tempEntries(home.path()).empty());
        ASSERT_EQ(::kill(stop.toGroup ? -server->pid() : server->pid(), stop.signal), 0);
        const std::optional<int> status = server->waitExit(GENEROUS);
        ASSERT_TRUE(status.has_value()) << "the server did not stop";
        EXPECT_EQ(*status, 128 + stop.signal);
        EXPECT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home.path()));

        ServerOptions options;
        options.home = home.path();
        ServerProcess next(options);
        ASSERT_TRUE(next.listening()) << next.out() << next.err();
        EXPECT_EQ(tempEntries(home.path()), std::set<std::string>{});
        auto client = next.client();
        const Answer answer = request(*client, "GET", CHECK + "checkStatus");
        EXPECT_EQ(answer.data()["status"], "ERROR") << answer.body;
        EXPECT_EQ(answer.data()["msg"], nlohmann::json::array({UNFINISHED})) << answer.body;
    }

    test::TempDir root_;
    test::TempDir notes_;
    fs::path program_;
};

TEST_F(StoppedServer, EveryWayOfStoppingItEndsTheProgramsItStarted) {
    const Stop stops[] = {
        {"Ctrl-C in its terminal", SIGINT, true, {"setsid"}},
        {"SIGTERM from a service manager", SIGTERM, false, {}},
        {"SIGHUP from a closed terminal", SIGHUP, false, {}},
        {"kill -9", SIGKILL, false, {}},
    };
    for (const Stop& stop : stops) {
        stopAndRestart(stop);
    }
}

// A shell started in the background ignores SIGINT and passes that on; a script may ignore SIGTERM too.
TEST_F(StoppedServer, StopSignalsIgnoredByWhatStartedItStillStopIt) {
    const Stop stops[] = {
        {"Ctrl-C, started in the background by a script",
         SIGINT,
         true,
         {"setsid", "sh", "-c", "trap '' INT; exec \"$0\" \"$@\""}},
        {"SIGTERM, started by a script that ignores it",
         SIGTERM,
         false,
         {"sh", "-c", "trap '' TERM; exec \"$0\" \"$@\""}},
    };
    for (const Stop& stop : stops) {
        stopAndRestart(stop);
    }
}

// A nohup'd server survives its terminal's SIGHUP and ends on SIGTERM as ever.
TEST_F(StoppedServer, AnIgnoredHangUpStaysIgnored) {
    const test::TempDir home;
    const test::OwnProcessesReaper reaper(home.path());
    std::unique_ptr<ServerProcess> server =
        checkingServer(home.path(), {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
    ASSERT_TRUE(server->listening());
    ASSERT_EQ(::kill(server->pid(), SIGHUP), 0);
    auto client = server->client();
    EXPECT_EQ(request(*client, "GET", CHECK + "checkStatus").data()["status"], "CHECKING");
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    EXPECT_EQ(server->waitExit(GENEROUS), 128 + SIGTERM);
    EXPECT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
        << test::describe(test::processesWithHome(home.path()));
}

// The files of a killed server's check go at the next start, and those an older server put straight into
// the temp folder with them; a run still alive (its lock held) keeps its own until it has ended; a check
// that ends leaves the temp folder empty.
TEST_F(StoppedServer, AKilledChecksFilesGoAndALiveRunKeepsItsOwn) {
    const test::TempDir home;
    const test::OwnProcessesReaper reaper(home.path());
    const fs::path temp = home.path() / "bmc_kestrel" / "var" / "temp";
    {
        std::unique_ptr<ServerProcess> server = checkingServer(home.path());
        ASSERT_TRUE(server->listening());
        ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
        ASSERT_TRUE(server->waitExit(GENEROUS).has_value());
        ASSERT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home.path()));
    }
    ASSERT_FALSE(tempEntries(home.path()).empty());
    std::ofstream(temp / "dup_key_in_a1B2c3") << R"(["x"])";
    fs::create_directories(temp / "dup_key_out_d4E5f6");
    std::ofstream(temp / "dup_key_out_d4E5f6" / "000000.json") << "{}";
    std::ofstream(temp / "ext_out_g7H8i9") << "[]";
    // Not a script's file: stays.
    std::ofstream(temp / "notes.txt") << "mine";
    // A run of another process, alive while its lock is held.
    fs::create_directories(temp / "check_live00.tmp");
    std::ofstream(temp / "check_live00.tmp" / "dup_key_in_j1K2l3") << "[]";
    auto live = std::make_unique<base::util::files::FileLock>(temp / "check_live00.lock");
    const std::set<std::string> kept{"check_live00.lock", "check_live00.tmp", "notes.txt"};

    ServerOptions options;
    options.home = home.path();
    ServerProcess next(options);
    ASSERT_TRUE(next.listening()) << next.out() << next.err();
    EXPECT_EQ(tempEntries(home.path()), kept);
    auto client = next.client();
    for (const bool liveRun : {true, false}) {
        SCOPED_TRACE(liveRun ? "beside a live run" : "after it ended");
        if (!liveRun) {
            live.reset();
        }
        ASSERT_EQ(request(*client, "POST", CHECK + "checkStart", "").status, 200);
        const Answer end = test::server::waitCheckEnded(*client, 3000);
        EXPECT_EQ(end.data()["status"], "DONE") << end.body;
        EXPECT_EQ(tempEntries(home.path()), liveRun ? kept : std::set<std::string>{"notes.txt"});
    }
}

// At its start the server sweeps its temp folder: the work folders of packs an earlier server left go, and the
// folders of check runs whose lock nobody holds; a live run's own stay, and so does what mkdtemp never names
// (a random part of other characters or another length).
TEST(StartSweep, LeftPacksAndEndedRunsGoAndNothingElse) {
    const test::TempDir home;
    const fs::path temp = home.path() / "bmc_kestrel" / "var" / "temp";
    struct Entry {
        std::string name;
        bool folder;
        bool kept;
    };
    const std::vector<Entry> entries = {
        {"kestrel-pack-a1B2c3", true, false}, {"kestrel-pack-Zz09aa", true, false},
        {"kestrel-pack-a-b_c.", true, true},  {"kestrel-pack-a1B2c3d", true, true},
        {"kestrel-pack-a1B2c", true, true},   {"kestrel-pack-f1l2e3", false, true},
        {"check_dead01.tmp", true, false},    {"check_dead01.lock", false, false},
        {"check_live02.tmp", true, true},     {"check_live02.lock", false, true},
        {"notes.txt", false, true},
    };
    std::set<std::string> kept;
    for (const Entry& e : entries) {
        if (e.folder) {
            fs::create_directories(temp / e.name);
            std::ofstream(temp / e.name / "temp.json") << "{}";
        } else {
            fs::create_directories(temp);
            std::ofstream(temp / e.name) << "x";
        }
        if (e.kept) {
            kept.insert(e.name);
        }
    }
    const base::util::files::FileLock live(temp / "check_live02.lock");
    ServerOptions options;
    options.home = home.path();
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    EXPECT_EQ(tempEntries(home.path()), kept);
}

}  // namespace
