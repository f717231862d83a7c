// A whole check by a server that runs as an ordinary user, as it runs on a desktop: a folder it may not read
// where no check reads (root's build output in an application) stays out of the run, also when the workspace
// is scanned for its CSR folders while the run is on, as the periodic scan and a request that may change the
// repositories do. The duplicate-key script is a stand-in that holds the run until the test lets it go and
// then runs the real script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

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

constexpr char USER[] = "4321";
constexpr uid_t USER_ID = 4321;

// Notes in `notes` that it runs, waits while "hold" is there, then runs the real script with its arguments.
std::string holdingScript(const fs::path& notes, const fs::path& real) {
    return "import os, sys, time\nnotes = '" + notes.string() +
           "'\nopen(os.path.join(notes, 'held'), 'w').close()\n"
           "while os.path.exists(os.path.join(notes, 'hold')):\n    time.sleep(0.05)\n"
           "os.execv(sys.executable, [sys.executable, '" +
           real.string() + "'] + sys.argv[1:])\n";
}

// Holds the run while it lives.
class Hold {
  public:
    explicit Hold(fs::path notes) : notes_(std::move(notes)) { std::ofstream(notes_ / "hold") << ""; }
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return fs::exists(notes_ / "held"); }
    void release() const {
        std::error_code ec;
        fs::remove(notes_ / "hold", ec);
    }

  private:
    fs::path notes_;
};

void ownTree(const fs::path& tree) {
    ASSERT_EQ(::chown(tree.c_str(), USER_ID, USER_ID), 0) << tree;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), USER_ID, USER_ID), 0) << entry.path();
    }
}

// The landed tree named the folder in the run's "ERROR" once a scan came while the run was on: the scan's
// thread noted what it could not list as the run's unread input.
TEST(UnprivilegedCheckRun, AFolderNoCheckReadsStaysOutOfTheRunWhenTheWorkspaceIsScannedMeanwhile) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to run the server as another user";
    }
    const test::TempDir root;
    const test::TempDir notes;
    const test::TempDir home;
    // Declared before the server: what still runs with its HOME goes after it, the held script too.
    const test::OwnProcessesReaper reaper(home.path());
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(notes.path(), fs::perms::all);
    ServerOptions options;
    options.program = test::server::makeProgramRoot(
        root.path(), test::readFile(fs::path(KESTREL_BIN_DIR) / "data" / "repos_info.json"));
    const fs::path tools = root.path() / "tools";
    fs::rename(tools / "duplicate_key_check.py", tools / "duplicate_key_check_real.py");
    std::ofstream(tools / "duplicate_key_check.py")
        << holdingScript(notes.path(), tools / "duplicate_key_check_real.py");
    options.wrapper = {"setpriv", std::string("--reuid=") + USER, std::string("--regid=") + USER, "--clear-groups"};
    options.openPermissions = true;
    options.home = home.path();
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    ASSERT_EQ(request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})").status, 200);
    const fs::path workspace = server.workspacesDir() / "main";
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace, fs::copy_options::recursive);
    ownTree(workspace);
    ASSERT_EQ(request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})").status, 200);
    // Root's, as a build in a container leaves it: the server's user cannot list it.
    fs::create_directories(workspace / "sensor_app" / "build" / "out");
    fs::permissions(workspace / "sensor_app" / "build", fs::perms::owner_all);

    Hold hold(notes.path());
    ASSERT_EQ(request(*client, "POST", CHECK + "checkStart", "").status, 200);
    ASSERT_TRUE(test::waitFor([&hold] { return hold.held(); })) << test::readFile(server.debugLog());
    // Deletes no app, and scans the workspace anew.
    request(*client, "POST", "/toolyard-tool/mds/delete", R"({"ids":["no_such_app"]})");
    hold.release();
    const Answer ended = test::server::waitCheckEnded(*client);
    EXPECT_EQ(ended.data()["status"], "DONE") << ended.body;
    EXPECT_EQ(ended.data()["msg"], nlohmann::json::array()) << ended.body;
}

}  // namespace
