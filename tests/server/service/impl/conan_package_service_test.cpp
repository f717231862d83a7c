// The conan package refresh in-process against a fake conan first on PATH that logs its arguments and
// answers each command from files (exit code, output, error text, delay).
#include "server/service/impl/conan_package_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_query.h"
#include "base/task/grammar/init_process.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using server::service::impl::ConanPackageMap;
using server::service::impl::ConanPackageService;

// Runs the package refresh against a shell script named conan and checks the commands it was
// called with and the rows left in the conan_packages table. The fixture puts the script's folder
// first on PATH; a test sets its replies with answer(), starts a refresh or the repeating scan,
// then reads log() and rows(). PATH, the build tool settings and the table outlast a single test,
// so SetUp and TearDown reset them. The script names its reply files after the command: v, remote,
// search_remote for a search with further arguments, search_local for a bare one.
const char* FAKE_CONAN = R"SH(#!/bin/sh
d="$(dirname "$0")"
echo "$*" >> "$d/log"
case "$1" in
  -v) k=v;;
  remote) k=remote;;
  search) if [ "$#" -gt 1 ]; then k=search_remote; else k=search_local; fi;;
  *) k=other;;
esac
[ -f "$d/$k.delay" ] && sleep "$(cat "$d/$k.delay")"
[ -f "$d/$k.out" ] && cat "$d/$k.out"
[ -f "$d/$k.err" ] && cat "$d/$k.err" >&2
[ -f "$d/$k.code" ] && exit "$(cat "$d/$k.code")"
exit 0
)SH";

class ConanScan : public ::testing::Test {
  protected:
    void SetUp() override {
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        base::task::grammar::initProcess();
        const fs::path conan = fakes_.write("conan", FAKE_CONAN);
        // Without the execute permission the PATH lookup would pass over the fake.
        fs::permissions(conan, fs::perms::owner_all);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (fakes_.str() + ":" + oldPath_).c_str(), 1);
        base::util::process::BuildToolSettings settings;
        // A path in the fresh temp folder where no file exists, so no such configuration of the
        // machine comes into play.
        settings.partnerConfPath = fakes_.path() / "no-plinth.conf";
        base::util::process::setBuildToolSettings(settings);
        base::util::process::ToolConfig::resetToolName();
        // The table is in a database the tests share, so rows of an earlier test would show up in
        // rows().
        exec("DELETE FROM conan_packages");
    }
    void TearDown() override {
        // Has to come before PATH is restored: a scan still running could otherwise start a conan
        // that is really installed.
        ConanPackageService::stopScan();
        setenv("PATH", oldPath_.c_str(), 1);
        base::util::process::resetBuildToolSettings();
        base::util::process::ToolConfig::resetToolName();
    }
    // Writes all three files each time, so a later answer replaces an earlier one completely, its
    // exit code and error text included. A delay is a separate file and stays. A command without
    // files prints nothing and exits with 0.
    void answer(const std::string& key, const std::string& out, int code = 0, const std::string& err = "") const {
        fakes_.write(key + ".out", out);
        fakes_.write(key + ".code", std::to_string(code));
        fakes_.write(key + ".err", err);
    }
    // One line of arguments per call, in call order; "" when conan was never started.
    std::string log() const { return fs::exists(fakes_.path() / "log") ? test::readFile(fakes_.path() / "log") : ""; }
    static void exec(const std::string& sql) {
        const base::sqlite::ConnectionLease lease(base::util::files::KestrelPath::commonDb().string());
        sqlite3_exec(lease.db(), sql.c_str(), nullptr, nullptr, nullptr);
    }
    // JsonContent comes back as the stored text, so comparisons depend on its exact form, such as
    // ["2","1"] without spaces.
    static std::vector<std::vector<std::string>> rows() {
        const base::sqlite::ConnectionLease lease(base::util::files::KestrelPath::commonDb().string());
        return base::sqlite::sqlSelect(lease.db(), "conan_packages", {"Component", "JsonContent"});
    }

    test::TempDir fakes_;
    std::string oldPath_;
};

using Rows = std::vector<std::vector<std::string>>;

TEST(ConanLine, Parse) {
    struct Case {
        std::string line;
        std::string name;  // "" = skipped
        std::string version;
    };
    // The first slash divides name from version, so "a/b/c" gives "a" and "b/c". Both parts are
    // trimmed and neither may be empty, which is why "  /  " is skipped.
    const std::vector<Case> cases = {
        {"zlib/1.2.13", "zlib", "1.2.13"},
        {" a / b ", "a", "b"},
        {"a/", "", ""},
        {"/b", "", ""},
        {"a/b/c", "a", "b/c"},
        {"no slash", "", ""},
        {"  /  ", "", ""},
        {"x/1.0@user/stable", "x", "1.0@user/stable"},
    };
    for (const Case& c : cases) {
        const auto parsed = ConanPackageService::parseConanLine(c.line);
        if (c.name.empty()) {
            EXPECT_FALSE(parsed) << c.line;
        } else {
            ASSERT_TRUE(parsed) << c.line;
            EXPECT_EQ(parsed->first, c.name) << c.line;
            EXPECT_EQ(parsed->second, c.version) << c.line;
        }
    }
}

TEST_F(ConanScan, RemoteThenLocalVersionsStoredNewestFirst) {
    // The heading and the blank line contain no slash and are skipped like "bad line" below.
    answer("search_remote", "Existing package recipes:\n\nzlib/1.0\nzlib/1.1\nfmt/9.0\n");
    answer("search_local", "zlib/0.9\nzlib/1.0\nbad line\n");
    exec("INSERT INTO conan_packages (Component, JsonContent) VALUES ('gone', '[\"1\"]')");
    ConanPackageService::updateConanPackageList();
    EXPECT_EQ(log(), "-v\nsearch * -r quarn_dev\nsearch\n");
    // Each new version goes to the front: 1.0 and 1.1 from the remote give 1.1, 1.0, then the
    // local 0.9 goes before them and the repeated 1.0 changes nothing. The order is thus that of
    // insertion, not of version numbers. The row 'gone' was in neither search and is removed.
    EXPECT_EQ(rows(), (Rows{{"zlib", R"(["0.9","1.1","1.0"])"}, {"fmt", R"(["9.0"])"}}));
}

// A package with many versions keeps each once, in the order of first insertion, with repeats on both sides
// of the number of versions from which they are hashed.
TEST_F(ConanScan, ManyVersionsOfOnePackageAreKeptOnceInOrder) {
    std::string remote;
    std::vector<std::string> stored;
    for (int i = 0; i < 20; ++i) {
        remote += "many/" + std::to_string(i) + "\n";
        // Builds the expected list as the refresh should, newest at the front; the repeats added
        // below are left out of it.
        stored.insert(stored.begin(), std::to_string(i));
        if (i == 3 || i == 15) {
            remote += "many/0\nmany/" + std::to_string(i) + "\n";
        }
    }
    answer("search_remote", remote + "few/1\nfew/1\n");
    // 19 is already known from the remote and keeps its place; only "new" and few's 2 are added.
    answer("search_local", "many/19\nmany/new\nfew/2\n");
    stored.insert(stored.begin(), "new");
    ConanPackageService::updateConanPackageList();
    EXPECT_EQ(rows(), (Rows{{"many", nlohmann::json(stored).dump()}, {"few", R"(["2","1"])"}}));
}

TEST_F(ConanScan, CommunityModeTakesTheLastRemote) {
    // An executable gantry on PATH is all that differs from the other tests; with it the remotes
    // are listed first, and the last one, mine, is searched instead of quarn_dev.
    const fs::path gantry = fakes_.write("gantry", "#!/bin/sh\nexit 0\n");
    fs::permissions(gantry, fs::perms::owner_all);
    answer("remote", "conancenter: https://center.example [Verify SSL: True]\nmine: https://mine.example\n");
    answer("search_remote", "zlib/1.0\n");
    ConanPackageService::updateConanPackageList();
    EXPECT_EQ(log(), "-v\nremote list\nsearch * -r mine\nsearch\n");
    EXPECT_EQ(rows(), (Rows{{"zlib", R"(["1.0"])"}}));
}

TEST_F(ConanScan, FailuresKeepTheRows) {
    exec("INSERT INTO conan_packages (Component, JsonContent) VALUES ('kept', '[\"1\"]')");
    const Rows kept = {{"kept", R"(["1"])"}};

    // No working conan: nothing searched, nothing raised.
    answer("v", "", 1);
    ConanPackageService::updateConanPackageList();
    EXPECT_EQ(log(), "-v\n");
    EXPECT_EQ(rows(), kept);

    // A failing remote search: its error text, no local search.
    fs::remove(fakes_.path() / "log");
    answer("v", "1.0");
    answer("search_remote", "", 2, "ERROR: remote unreachable");
    try {
        ConanPackageService::updateConanPackageList();
        // Reached only if the refresh returns normally; the failure must come as an exception.
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("ERROR: remote unreachable"), std::string::npos) << e.what();
    }
    // No bare "search" at the end: the local search is not tried after the remote one failed.
    EXPECT_EQ(log(), "-v\nsearch * -r quarn_dev\n");
    EXPECT_EQ(rows(), kept);

    // A hanging search is ended by the build time-out.
    answer("search_remote", "zlib/1.0\n");
    fakes_.write("search_remote.delay", "30");
    // Changes a copy of the current settings, which keeps the configuration path from SetUp;
    // TearDown undoes the time-out.
    base::util::process::BuildToolSettings settings = base::util::process::getBuildToolSettings();
    settings.buildTimeout = std::chrono::milliseconds(300);
    base::util::process::setBuildToolSettings(settings);
    try {
        ConanPackageService::updateConanPackageList();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        // Ended by the time-out, not by the search running its 30 s.
        EXPECT_EQ(std::string(e.what()), "conan命令执行超时");
    }
    EXPECT_EQ(rows(), kept);
}

TEST_F(ConanScan, ScanLogsAFailureAndKeepsRunning) {
    answer("search_remote", "", 2, "remote is down");
    ASSERT_TRUE(ConanPackageService::scanConanPackages(std::chrono::milliseconds(50)));
    // A second start is refused while the first scan runs.
    EXPECT_FALSE(ConanPackageService::scanConanPackages(std::chrono::milliseconds(50)));
    const fs::path debugLog = base::util::files::KestrelPath::logDir() / "debug.log";
    // The scan works in the background, so the log is polled until the text appears; the limit of
    // 20 s only matters when it never does. The check after the loop then prints what was logged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = fs::exists(debugLog) ? test::readFile(debugLog) : "";
        if (text.find("remote is down") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(text.find("Failed to update conan package list: std::runtime_error: remote is down"), std::string::npos)
        << text;
    ConanPackageService::stopScan();
    // After a stop nothing runs any more.
    const std::string stopped = log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(log(), stopped);
}

}  // namespace
