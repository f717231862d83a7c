// Package build, its status poll, the package information and the downloads against the built
// server. The build tool is a fake first on PATH; the packaging script and git are real.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/model/manifest_status.h"
#include "support/own_processes.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/manifest";

// Records argv and working folder in $FAKE_DIR/calls.jsonl. A fetch waits while $FAKE_DIR/fetch_hold
// exists. "build -b P -t app" writes the lock file of the component build; "build -b P <options>" prints
// $FAKE_DIR/build_print as it is (bytes of any kind), writes the half package "half" as output/x_P.zpk
// when $FAKE_DIR/build_half exists, leaves a child running (its process id in $FAKE_DIR/child_pid) that
// holds the tool's output open while $FAKE_DIR/child_hold exists, notes its own process id in
// $FAKE_DIR/build_pid, waits while $FAKE_DIR/build_hold exists, then writes output/x_P.zpk (none with
// $FAKE_DIR/build_nothing) and the lock file, or prints $FAKE_DIR/build_fail lines and fails (the package's
// text is $FAKE_DIR/build_content, else "zpk"). Every wait ends after two minutes, and with its test's
// $FAKE_DIR.
const char* const FAKE_TOOL = R"SH(#!/bin/bash
python3 - "$@" <<'PY'
import json, os, sys
with open(os.path.join(os.environ["FAKE_DIR"], "calls.jsonl"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd()}) + "\n")
PY
case "$1" in
  -v) exit 0 ;;
  fetch)
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/fetch_hold" ] || break; sleep 0.05; done
    exit 0 ;;
  build)
    mkdir -p output
    echo '{"graph_lock": {"nodes": {"0": {"ref": "quarn/1.0"}, "1": {"ref": "compA/1.0@x/stable#r1"}}}}' > output/package.lock
    if [ "$4" = "-t" ]; then exit 0; fi
    [ -f "$FAKE_DIR/build_print" ] && cat "$FAKE_DIR/build_print"
    [ -f "$FAKE_DIR/build_half" ] && echo half > "output/x_$3.zpk"
    if [ -f "$FAKE_DIR/child_hold" ]; then
      (for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/child_hold" ] || break; sleep 0.05; done) &
      echo $! > "$FAKE_DIR/child_pid"
    fi
    echo $$ > "$FAKE_DIR/build_pid"
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/build_hold" ] || break; sleep 0.05; done
    if [ -f "$FAKE_DIR/build_fail" ]; then
      for i in $(seq 1 "$(cat "$FAKE_DIR/build_fail")"); do echo "build line $i"; done
      exit 2
    fi
    [ -f "$FAKE_DIR/build_nothing" ] && exit 0
    if [ -f "$FAKE_DIR/build_content" ]; then cp "$FAKE_DIR/build_content" "output/x_$3.zpk"; else echo zpk > "output/x_$3.zpk"; fi
    exit 0 ;;
esac
exit 0
)SH";

const char* const P1_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
manufacture:
  m1:
    build_type: release
  m2:
    build_type: debug
fernlea:
  f1: {}
dependencies:
  - conan: "compA/1.0@x/stable"
)";

class ManifestBuildRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path fakeBin = fake_.path() / "bin";
        fs::create_directories(fakeBin);
        std::ofstream(fakeBin / "gantry") << FAKE_TOOL;
        fs::permissions(fakeBin / "gantry", fs::perms::owner_all);
        options_.pathPrefix = {fakeBin};
        // The status is recomputed when something changed it, never on the clock alone.
        options_.env = {{"FAKE_DIR", fake_.str()},
                        {server::model::MANIFEST_STATUS_INTERVAL_ENV, test::server::STATUS_NEVER_STALE}};
        server_ = std::make_unique<ServerProcess>(options_);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        fs::create_directories(server_->home() / ".conan" / "data");
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(workspace());
        remotes_.write("m/.plinth/config", "[manifest]\n");
        remotes_.write("m/build/product/g1/p1/manifest.yml", P1_MANIFEST);
        test::server::gitInitCommitAll(remotes_.path() / "m");
        test::server::gitBareClone(remotes_.path() / "m", remotes_.path() / "m.git");
        ASSERT_EQ(
            call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes_.path() / "m.git").string()}}.dump())
                .status,
            200);
        ASSERT_EQ(call("GET", BASE + "/status").status, 200);
        ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    }
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    void deploy() const {
        ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
        ASSERT_TRUE(
            test::waitFor([this] { return call("GET", BASE + "/deploy-status").data()["deploy_status"] != "running"; },
                          std::chrono::seconds(60), std::chrono::milliseconds(50)));
        // The ended fetch marks the status for recomputation: the next poll sees the deploy.
        ASSERT_EQ(call("GET", BASE + "/status").data()["allowBuild"], true);
    }
    // Deploys p1 and builds it once: `offered` gets the package-infos of the package the build offers.
    void offerFirstPackage(nlohmann::json& offered) const {
        deploy();
        ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
        ASSERT_EQ(waitBuild().data()["status"], "success");
        offered = call("GET", BASE + "/package-infos").data();
        ASSERT_EQ(offered["fileName"], "x_p1.zpk") << offered;
    }
    // The next build waits until releaseBuilds(); buildToolPid() gives its tool.
    void holdBuilds() const {
        fs::remove(fake_.path() / "build_pid");
        std::ofstream(fake_.path() / "build_hold") << "";
    }
    void releaseBuilds() const { fs::remove(fake_.path() / "build_hold"); }
    // Polls until the build has ended; the answer of the collecting poll.
    Answer waitBuild() const {
        Answer a;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            a = call("GET", BASE + "/zpk/task");
            const std::string status = a.data()["status"];
            if (status == "success" || status == "error") {
                return a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return a;
    }
    std::vector<nlohmann::json> builds() const {
        std::vector<nlohmann::json> found;
        std::istringstream lines(test::readFile(fake_.path() / "calls.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            const nlohmann::json rec = nlohmann::json::parse(line);
            if (rec["argv"].size() > 3 && rec["argv"][0] == "build" && rec["argv"][3] != "-t") {
                found.push_back(rec);
            }
        }
        return found;
    }
    std::vector<nlohmann::json> fetches() const {
        std::vector<nlohmann::json> found;
        std::istringstream lines(test::readFile(fake_.path() / "calls.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            const nlohmann::json rec = nlohmann::json::parse(line);
            if (!rec["argv"].empty() && rec["argv"][0] == "fetch") {
                found.push_back(rec);
            }
        }
        return found;
    }
    static std::string zpk(const std::string& options) {
        return R"({"options": )" + options + R"(, "fileChanges": {}})";
    }
    // The process id of the held build's tool, once it has noted it.
    pid_t buildToolPid() const {
        std::string pid;
        test::waitFor(
            [&] {
                pid = fs::exists(fake_.path() / "build_pid") ? test::readFile(fake_.path() / "build_pid") : "";
                return !pid.empty() && pid.back() == '\n';
            },
            std::chrono::seconds(60), std::chrono::milliseconds(10));
        return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
    }
    // The offered package: status and body of GET /zpk/output.
    std::pair<int, std::string> download() const {
        auto client = server_->client();
        const auto res = client->Get((BASE + "/zpk/output").c_str());
        return res ? std::make_pair(res->status, res->body) : std::make_pair(-1, std::string());
    }

    // Waits until `count` builds have logged their success: their packages are staged, not yet collected.
    void waitBuildsSucceeded(std::size_t count) const {
        const auto succeeded = [this] {
            const std::string log = test::readFile(server_->operationLog());
            std::size_t found = 0;
            for (std::size_t at = log.find("build zpk pack success"); at != std::string::npos;
                 at = log.find("build zpk pack success", at + 1)) {
                ++found;
            }
            return found;
        };
        ASSERT_TRUE(test::waitFor([&] { return succeeded() >= count; }, std::chrono::seconds(60),
                                  std::chrono::milliseconds(20)))
            << succeeded();
    }
    // The folder the offered package x_p1.zpk lies in, below the data folder's packages; empty when none.
    fs::path packagePlace() const {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(server_->dataRoot() / "var" / "data" / "packages", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename() == "x_p1.zpk" && it->path().parent_path().filename() != ".staging") {
                return it->path().parent_path();
            }
        }
        return {};
    }

    TempDir fake_;
    TempDir remotes_;
    // A HOME a test may move the data folder into; it outlives the server.
    TempDir moved_;
    ServerOptions options_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ManifestBuildRoutes, BuildRunsTheScriptAndIsCollectedOnce) {
    EXPECT_EQ(call("GET", BASE + "/zpk/task").data()["status"], "idle");
    EXPECT_EQ(call("GET", BASE + "/zpk/log").msg(), "一键出包日志不存在");
    EXPECT_EQ(call("GET", BASE + "/zpk/output").msg(), "No package history record about the current product is found.");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), nlohmann::json::object());
    EXPECT_EQ(call("POST", BASE + "/zpk", zpk(R"({"manufacture": "m1"})")).msg(), "当前状态不支持一键出包");
    deploy();

    struct Case {
        std::string body;
        int status;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {zpk("{}"), 400, "出包类型必须选择manufacture/fernlea/qemu其中一个"},
        {zpk(R"({"qemu": true, "manufacture": "m1"})"), 400, "出包类型必须选择manufacture/fernlea/qemu其中一个"},
        {zpk(R"({"manufacture": "m1", "fernlea": "f1"})"), 400, "出包类型必须选择manufacture/fernlea/qemu其中一个"},
        {zpk(R"({"qemu": "true"})"), 400, "出包类型必须选择manufacture/fernlea/qemu其中一个"},
        {zpk(R"({"manufacture": 3})"), 400, "出包类型必须选择manufacture/fernlea/qemu其中一个"},
        {zpk(R"({"manufacture": "X"})"), 400, "当前产品不支持出包类型X"},
        {zpk(R"({"fernlea": "m1"})"), 400, "当前产品不支持出包类型m1"},
        {R"({"options": {"qemu": true}, "fileChanges": {"nope": ["a"]}})", 400, "仓库'nope'不存在"},
        {R"({"options": "qemu", "fileChanges": {}})", 400,
         "Invalid 'options' in request body: type must be object, but is string"},
        {R"({"options": {"qemu": true}})", 400, "Missing 'fileChanges' in request body"},
        {"not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
    };
    for (const Case& c : cases) {
        const Answer a = call("POST", BASE + "/zpk", c.body);
        EXPECT_EQ(a.status, c.status) << c.body << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.body;
    }
    EXPECT_EQ(call("GET", BASE + "/zpk/task").data()["status"], "idle");
    EXPECT_TRUE(builds().empty());

    holdBuilds();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"manufacture": "m1"})")).status, 200);
    // Idle until the spawned body has started, then running (the tool is held).
    Answer running;
    test::waitFor(
        [&] {
            running = call("GET", BASE + "/zpk/task");
            return running.data()["status"] != "idle";
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
    EXPECT_EQ(running.data()["status"], "running") << running.body;
    EXPECT_GE(running.data()["progress"].get<int>(), 0);
    EXPECT_LE(running.data()["progress"].get<int>(), 99);
    EXPECT_EQ(running.data()["startTime"].get<std::string>().size(), 19u);
    EXPECT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).msg(), "另一个一键出包任务正在进行中，请稍后重试");
    // Ended (the script has logged its success) but not yet collected: still refused.
    releaseBuilds();
    ASSERT_TRUE(test::waitFor(
        [this] { return test::readFile(server_->operationLog()).find("build zpk pack success") != std::string::npos; },
        std::chrono::seconds(60), std::chrono::milliseconds(20)));
    EXPECT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).msg(), "另一个一键出包任务正在进行中，请稍后重试");
    const Answer done = waitBuild();
    EXPECT_EQ(done.data()["status"], "success") << done.body;
    EXPECT_EQ(done.data()["progress"], 100);
    EXPECT_EQ(call("GET", BASE + "/zpk/task").data()["status"], "idle");
    const auto calls = builds();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"], (nlohmann::json{"build", "-b", "p1", "-z", "m1", "-bt", "release"}));
    EXPECT_EQ(calls[0]["cwd"], (workspace() / "manifest").string());

    const Answer status = call("GET", BASE + "/status");
    EXPECT_EQ(status.data()["lastBuildResult"], "success");
    EXPECT_EQ(status.data()["lastBuildPackageCode"], (nlohmann::json{"manufacture", "m1"}));
    const Answer info = call("GET", BASE + "/package-infos");
    EXPECT_EQ(info.data()["fileName"], "x_p1.zpk") << info.body;
    EXPECT_EQ(info.data()["componentList"], (nlohmann::json{{{"name", "compA/1.0@x/stable"}, {"change", false}}}));
    EXPECT_EQ(info.data()["time"].get<std::string>().size(), 19u);

    auto client = server_->client();
    const auto package = client->Get((BASE + "/zpk/output").c_str());
    ASSERT_TRUE(package);
    EXPECT_EQ(package->status, 200);
    EXPECT_EQ(package->body, "zpk\n");
    const std::string disposition = package->get_header_value("Content-Disposition");
    EXPECT_EQ(disposition.rfind("attachment; filename=", 0), 0u) << disposition;
    EXPECT_NE(disposition.find("x_p1.zpk"), std::string::npos) << disposition;
    EXPECT_EQ(package->get_header_value("Content-Length"), "4");
    // One Content-Type (RFC 9110 section 8.3), the one of the file's kind.
    EXPECT_EQ(package->get_header_value_count("Content-Type"), 1u);
    EXPECT_EQ(package->get_header_value("Content-Type"), "application/octet-stream");
    const auto log = client->Get((BASE + "/zpk/log").c_str());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->status, 200);
    EXPECT_EQ(log->get_header_value("Content-Disposition"), "attachment");
    EXPECT_EQ(log->get_header_value("file-name"), "build.log");
    EXPECT_EQ(log->get_header_value_count("Content-Type"), 1u);
    EXPECT_NE(log->body.find("build -b p1 -z m1 -bt release"), std::string::npos) << log->body;
}

// Sets columns of every stored build-history row through python's sqlite3.
// In process, so the time written is at most milliseconds old when the server reads it.
void setHistory(const fs::path& home, const std::string& buildTime, const std::string& fileName) {
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".db") {
            continue;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "UPDATE manifest_build_history SET BuildTime = ?, FileName = ?", -1, &stmt,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, buildTime.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 2, fileName.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(stmt);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
}

// Runs `sql` on every database below `home` (one without the tables it names is left as it is).
void execEveryDb(const fs::path& home, const std::string& sql) {
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".db") {
            continue;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }
}

// Keeps the server (run by the same user as the test) from writing in a folder while it lives: the folder's
// mode, and for root, whom no mode stops, its immutable attribute. held() is false when neither did.
class Unwritable {
  public:
    explicit Unwritable(fs::path dir) : dir_(std::move(dir)) {
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        if (canWrite()) {
            immutable_ = test::server::run({"chattr", "+i", dir_.string()}).first;
        }
        held_ = !canWrite();
    }
    ~Unwritable() {
        if (immutable_) {
            test::server::run({"chattr", "-i", dir_.string()});
        }
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool held() const { return held_; }

  private:
    bool canWrite() const {
        const fs::path probe = dir_ / "probe";
        const bool written = static_cast<bool>(std::ofstream(probe));
        std::error_code ec;
        fs::remove(probe, ec);
        return written;
    }

    fs::path dir_;
    bool immutable_ = false;
    bool held_ = false;
};

std::string agoText1(std::chrono::seconds age) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

TEST_F(ManifestBuildRoutes, PackageInformationExpiresAfterThreeDays) {
    deploy();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    const fs::path output = workspace() / "manifest" / "output";
    const fs::path package = output / "x_p1.zpk";
    ASSERT_TRUE(fs::exists(package));
    const auto threeDays = std::chrono::hours(72);

    // Three days less an hour, far more than a request may take on a loaded machine: still shown.
    setHistory(server_->home(), agoText1(threeDays - std::chrono::hours(1)), "x_p1.zpk");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data()["fileName"], "x_p1.zpk");
    // Three days and a second, but a young file: the record goes, the file stays.
    setHistory(server_->home(), agoText1(threeDays + std::chrono::seconds(1)), "x_p1.zpk");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), nlohmann::json::object());
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(call("GET", BASE + "/zpk/output").msg(), "No package history record about the current product is found.");

    // An old record and an old file: both go.
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    fs::last_write_time(package, fs::file_time_type::clock::now() - threeDays - std::chrono::hours(1));
    setHistory(server_->home(), agoText1(threeDays + std::chrono::seconds(1)), "x_p1.zpk");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), nlohmann::json::object());
    EXPECT_FALSE(fs::exists(package));

    // An expired record without a file name never touches output/ itself.
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    fs::last_write_time(output, fs::file_time_type::clock::now() - threeDays - std::chrono::hours(1));
    setHistory(server_->home(), agoText1(threeDays + std::chrono::seconds(1)), "");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), nlohmann::json::object());
    EXPECT_TRUE(fs::is_directory(output));
    EXPECT_TRUE(fs::exists(output / "package.lock"));
}

TEST_F(ManifestBuildRoutes, AFailingToolEndsInErrorWithTheLogTail) {
    deploy();
    std::ofstream(fake_.path() / "build_fail") << 40;
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"fernlea": "f1"})")).status, 200);
    const Answer done = waitBuild();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string tail = done.data()["errorLog"];
    EXPECT_NE(tail.find("build line 40"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("build line 5\n"), std::string::npos) << tail;
    EXPECT_NE(tail.find("构建工具执行失败"), std::string::npos) << tail;
    EXPECT_EQ(builds()[0]["argv"], (nlohmann::json{"build", "-b", "p1", "-sc", "f1"}));
    const Answer status = call("GET", BASE + "/status");
    EXPECT_EQ(status.data()["lastBuildResult"], "error");
    EXPECT_EQ(status.data()["lastBuildErrorLog"], tail);
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), nlohmann::json::object());
}

TEST_F(ManifestBuildRoutes, ConcurrentStartsRegisterOneBuildAndOnePollCollectsIt) {
    deploy();
    holdBuilds();
    std::vector<std::future<int>> starts;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(std::async(std::launch::async,
                                    [this]() { return call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status; }));
    }
    int accepted = 0;
    for (auto& s : starts) {
        accepted += s.get() == 200 ? 1 : 0;
    }
    EXPECT_EQ(accepted, 1);
    // Idle until the spawned body has started; running from then on while the tool is held.
    ASSERT_TRUE(test::waitFor([this] { return call("GET", BASE + "/zpk/task").data()["status"] == "running"; },
                              std::chrono::seconds(60), std::chrono::milliseconds(10)));
    releaseBuilds();
    // Pairs of polls at once until the build has ended: across all of them exactly one collects the
    // success.
    int successes = 0;
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        auto first = std::async(std::launch::async, [this]() { return call("GET", BASE + "/zpk/task"); });
        auto second = std::async(std::launch::async, [this]() { return call("GET", BASE + "/zpk/task"); });
        const std::string a = first.get().data()["status"];
        const std::string b = second.get().data()["status"];
        seen += a + "/" + b + " ";
        successes += (a == "success") + (b == "success");
        if (a != "running" || b != "running") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(successes, 1) << seen;
    EXPECT_NE(call("GET", BASE + "/zpk/task").data()["status"], "success");
    EXPECT_EQ(builds().size(), 1u);
}

// The tool's output is bytes of any kind: a byte that is no UTF-8 fails nothing and loses no line, and the
// outcome is the tool's exit status.
TEST_F(ManifestBuildRoutes, OutputThatIsNoUtf8KeepsItsLinesAndTheOutcome) {
    deploy();
    std::ofstream(fake_.path() / "build_print", std::ios::binary) << "progress \xff done\n";
    const std::string shown = "progress \xEF\xBF\xBD done";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        if (fails) {
            std::ofstream(fake_.path() / "build_fail") << 1;
        }
        ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
        const Answer done = waitBuild();
        EXPECT_EQ(done.data()["status"], fails ? "error" : "success") << done.body;
        auto client = server_->client();
        const auto log = client->Get((BASE + "/zpk/log").c_str());
        ASSERT_TRUE(log);
        EXPECT_NE(log->body.find(shown), std::string::npos) << log->body;
        if (fails) {
            EXPECT_NE(done.data()["errorLog"].get<std::string>().find(shown), std::string::npos) << done.body;
        } else {
            EXPECT_EQ(call("GET", BASE + "/package-infos").data()["fileName"], "x_p1.zpk");
        }
    }
}

// The offered package is the one its record describes: a build that fails leaves the last success's package
// offered, while it runs and after it wrote half a package where the tool writes; a build that succeeds
// replaces it.
TEST_F(ManifestBuildRoutes, AFailedBuildLeavesTheEarlierPackageOffered) {
    nlohmann::json offered;
    ASSERT_NO_FATAL_FAILURE(offerFirstPackage(offered));
    const fs::path written = workspace() / "manifest" / "output" / "x_p1.zpk";

    std::ofstream(fake_.path() / "build_half") << "";
    std::ofstream(fake_.path() / "build_fail") << 1;
    holdBuilds();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_NE(buildToolPid(), 0);
    ASSERT_EQ(test::readFile(written), "half\n");
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    releaseBuilds();
    ASSERT_EQ(waitBuild().data()["status"], "error");
    EXPECT_EQ(test::readFile(written), "half\n");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));

    fs::remove(fake_.path() / "build_half");
    fs::remove(fake_.path() / "build_fail");
    std::ofstream(fake_.path() / "build_content") << "second";
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    EXPECT_EQ(download(), std::make_pair(200, std::string("second")));
    EXPECT_EQ(call("GET", BASE + "/package-infos").data()["fileName"], "x_p1.zpk");
}

// A package that cannot be put where packages are offered ends its build in error, naming why: the earlier
// package stays offered with its record, never a success that offers nothing.
TEST_F(ManifestBuildRoutes, APackageThatCannotBeOfferedEndsTheBuildInError) {
    nlohmann::json offered;
    ASSERT_NO_FATAL_FAILURE(offerFirstPackage(offered));
    const fs::path place = packagePlace();
    ASSERT_FALSE(place.empty());

    std::ofstream(fake_.path() / "build_content") << "second";
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    waitBuildsSucceeded(2);
    Answer done;
    {
        const Unwritable locked(place);
        if (!locked.held()) {
            GTEST_SKIP() << "nothing keeps the server from writing in " << place;
        }
        done = waitBuild();
    }
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    EXPECT_NE(done.data()["errorLog"].get<std::string>().find("Failed to offer the built package"), std::string::npos)
        << done.body;
    EXPECT_EQ(call("GET", BASE + "/status").data()["lastBuildResult"], "error");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));

    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    EXPECT_EQ(download(), std::make_pair(200, std::string("second")));
}

// The offered package and its record change together: when the record cannot be written, the package it
// would describe is not offered either, and the build ends in error.
TEST_F(ManifestBuildRoutes, ARecordThatCannotBeWrittenLeavesTheEarlierPackageOffered) {
    nlohmann::json offered;
    ASSERT_NO_FATAL_FAILURE(offerFirstPackage(offered));

    std::ofstream(fake_.path() / "build_content") << "second";
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    waitBuildsSucceeded(2);
    execEveryDb(server_->home(),
                "CREATE TRIGGER refuse_history BEFORE INSERT ON manifest_build_history "
                "BEGIN SELECT RAISE(ABORT, 'history refused'); END");
    const Answer done = waitBuild();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));
}

// Packages are kept by where their records lie within the data folder: a data folder moved to another HOME
// still offers what its records describe.
TEST_F(ManifestBuildRoutes, AMovedDataFolderStillOffersItsPackage) {
    deploy();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "success");
    ASSERT_EQ(download(), std::make_pair(200, std::string("zpk\n")));

    server_->stop();
    fs::rename(server_->dataRoot(), moved_.path() / "bmc_kestrel");
    fs::create_directories(moved_.path() / ".conan" / "data");
    ServerOptions options = options_;
    options.home = moved_.path();
    server_ = std::make_unique<ServerProcess>(options);
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    ASSERT_EQ(call("GET", BASE + "/status").status, 200);
    EXPECT_EQ(call("GET", BASE + "/package-infos").data()["fileName"], "x_p1.zpk");
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));
}

// Of a workspace's fetch, pull and package build one runs at a time: the others are refused with the busy
// message of the one that runs, and the tool is not started for them.
TEST_F(ManifestBuildRoutes, FetchPullAndBuildOfAWorkspaceRunOneAtATime) {
    const std::string building = "另一个一键出包任务正在进行中，请稍后重试";
    const std::string deploying = "main本地空间正在部署代码";
    deploy();
    const std::size_t fetched = fetches().size();
    holdBuilds();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_NE(buildToolPid(), 0);
    const Answer deployed = call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})");
    EXPECT_EQ(deployed.status, 400);
    EXPECT_EQ(deployed.msg(), building);
    EXPECT_EQ(call("GET", BASE + "/deploy-status").data()["deploy_status"], "ok");
    const Answer pulled = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(pulled.status, 400);
    EXPECT_EQ(pulled.msg(), building);
    EXPECT_EQ(fetches().size(), fetched);
    releaseBuilds();
    ASSERT_EQ(waitBuild().data()["status"], "success");

    // A fetch holds the workspace in turn, and so does a pull: no build starts beside them.
    std::ofstream(fake_.path() / "fetch_hold") << "";
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    ASSERT_TRUE(test::waitFor([&] { return fetches().size() == fetched + 1; }, std::chrono::seconds(60),
                              std::chrono::milliseconds(10)));
    EXPECT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).msg(), deploying);
    fs::remove(fake_.path() / "fetch_hold");
    ASSERT_TRUE(
        test::waitFor([this] { return call("GET", BASE + "/deploy-status").data()["deploy_status"] != "running"; },
                      std::chrono::seconds(60), std::chrono::milliseconds(20)));
    std::ofstream(fake_.path() / "fetch_hold") << "";
    auto pull = std::async(std::launch::async, [this] { return call("POST", BASE + "/pull-repo-code"); });
    ASSERT_TRUE(test::waitFor([&] { return fetches().size() == fetched + 2; }, std::chrono::seconds(60),
                              std::chrono::milliseconds(10)));
    EXPECT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).msg(), deploying);
    fs::remove(fake_.path() / "fetch_hold");
    EXPECT_EQ(pull.get().status, 200);
    EXPECT_EQ(builds().size(), 1u);
    EXPECT_EQ(call("GET", BASE + "/zpk/task").data()["status"], "idle");
}

// A packaging script killed while the tool runs takes the tool with it: the build ends in error, naming the
// signal, only once nothing of the script's process group runs, so no new build can start beside the old
// tool.
TEST_F(ManifestBuildRoutes, AKilledPackagingScriptTakesTheToolWithIt) {
    const test::OwnProcessesReaper reaper(server_->home());
    deploy();
    holdBuilds();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    const pid_t tool = buildToolPid();
    ASSERT_NE(tool, 0);
    // "pid (comm) state ppid ...": the tool's parent is the packaging script.
    const std::string stat = test::readFile("/proc/" + std::to_string(tool) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    pid_t script = 0;
    fields >> state >> script;
    ASSERT_NE(test::readFile("/proc/" + std::to_string(script) + "/cmdline").find("build_manifest.py"),
              std::string::npos);
    ASSERT_EQ(::kill(script, SIGKILL), 0);
    const Answer done = waitBuild();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    EXPECT_NE(done.data()["errorLog"].get<std::string>().find("Process ended by signal 9"), std::string::npos)
        << done.body;
    const char toolState = test::processState(tool);
    EXPECT_TRUE(toolState == '\0' || toolState == 'Z') << "the tool runs on: " << toolState;
    releaseBuilds();
}

// A build offers only a package its own run wrote: after a build whose tool wrote half a package and failed,
// one whose tool succeeds without writing any ends in error saying so, and the good package before both stays
// offered. It used to succeed and offer the failed build's half package.
TEST_F(ManifestBuildRoutes, ABuildWhoseToolWroteNoPackageEndsInError) {
    nlohmann::json offered;
    ASSERT_NO_FATAL_FAILURE(offerFirstPackage(offered));
    std::ofstream(fake_.path() / "build_half") << "";
    std::ofstream(fake_.path() / "build_fail") << 1;
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    ASSERT_EQ(waitBuild().data()["status"], "error");
    fs::remove(fake_.path() / "build_half");
    fs::remove(fake_.path() / "build_fail");

    std::ofstream(fake_.path() / "build_nothing") << "";
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    const Answer done = waitBuild();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    EXPECT_NE(done.data()["errorLog"].get<std::string>().find("未生成出包文件 output/*p1.zpk"), std::string::npos)
        << done.body;
    EXPECT_EQ(call("GET", BASE + "/status").data()["lastBuildResult"], "error");
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));
    EXPECT_FALSE(fs::exists(workspace() / "manifest" / "output" / "x_p1.zpk"));
}

// A build ends when its tool ends, whatever the tool left running (a child holding its output open), and what
// it left ends with it. The build used to stay running until the child ended, and every fetch, pull and build
// of the workspace was refused meanwhile.
TEST_F(ManifestBuildRoutes, ABuildEndsWithItsToolWhateverTheToolLeftRunning) {
    const test::OwnProcessesReaper reaper(server_->home());
    deploy();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the tool is killed" : "the tool exits");
        std::ofstream(fake_.path() / "child_hold") << "";
        holdBuilds();
        ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
        const pid_t tool = buildToolPid();
        ASSERT_NE(tool, 0);
        // Noted before the tool's own id.
        const pid_t child = static_cast<pid_t>(std::stol(test::readFile(fake_.path() / "child_pid")));
        if (killed) {
            ASSERT_EQ(::kill(tool, SIGKILL), 0);
        } else {
            releaseBuilds();
        }
        const Answer done = waitBuild();
        releaseBuilds();
        EXPECT_EQ(done.data()["status"], killed ? "error" : "success") << done.body;
        EXPECT_TRUE(test::waitFor([child] {
            const char state = test::processState(child);
            return state == '\0' || state == 'Z';
        })) << "the tool's child runs on";
        fs::remove(fake_.path() / "child_hold");
        fs::remove(fake_.path() / "child_pid");
        if (HasFailure()) {
            break;
        }
    }
    // Nothing of the builds holds the workspace.
    deploy();
}

// A tool ended by a signal is named by the signal, as the other flows name it, not as an exit code: its build
// used to end with "构建工具执行失败, 退出码-9".
TEST_F(ManifestBuildRoutes, AToolEndedBySignalIsNamedBySignal) {
    deploy();
    holdBuilds();
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    const pid_t tool = buildToolPid();
    ASSERT_NE(tool, 0);
    ASSERT_EQ(::kill(tool, SIGKILL), 0);
    const Answer done = waitBuild();
    releaseBuilds();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string log = done.data()["errorLog"];
    EXPECT_NE(log.find("构建工具执行失败, 被signal 9结束"), std::string::npos) << log;
    EXPECT_EQ(log.find("退出码"), std::string::npos) << log;
}

// Nothing changes the manifest checkout while a fetch, pull or build of the workspace works in it: a branch
// switch, a pull or hard reset of the checkout, and its remote and branch set or dropped as a repository's
// ("/update-repo" of "manifest") are refused with the busy message of the job, and the checkout stays on its
// branch with its remotes. They used to be accepted (the build then ran on one branch and was recorded for
// another). A switch to the branch checked out without a pull changes nothing and is answered as ever.
TEST_F(ManifestBuildRoutes, TheCheckoutDoesNotChangeUnderARunningJob) {
    deploy();
    const fs::path checkout = workspace() / "manifest";
    ASSERT_TRUE(test::server::git(checkout, {"branch", "b2"}).first);
    const fs::path remote = remotes_.path() / "m.git";
    ASSERT_TRUE(test::server::git(remote, {"branch", "b2", "master"}).first);
    const auto branch = [&checkout] {
        std::string name = test::server::git(checkout, {"rev-parse", "--abbrev-ref", "HEAD"}).second;
        return name.substr(0, name.find('\n'));
    };
    const auto remotes = [&checkout] { return test::server::git(checkout, {"remote"}).second; };
    const nlohmann::json manifestRepo = {{"repoName", "manifest"}, {"serviceName", "manifest"}};
    nlohmann::json personal = manifestRepo;
    personal["remoteUrl"] = remote.string();
    personal["remoteBranch"] = "master";
    // A personal remote of the checkout on its own branch, so that dropping it is a change too.
    ASSERT_EQ(call("POST", BASE + "/update-repo", personal.dump()).status, 200);
    const std::string remotesBefore = remotes();
    ASSERT_EQ(remotesBefore, "Person\norigin\n");
    personal["remoteBranch"] = "b2";
    const std::string building = "另一个一键出包任务正在进行中，请稍后重试";
    const std::string deploying = "main本地空间正在部署代码";
    std::future<Answer> pull;
    struct Job {
        std::string name;
        std::function<void()> start;
        std::function<void()> end;
        std::string busy;
    };
    const std::vector<Job> jobs{
        {"build",
         [this] {
             holdBuilds();
             ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
             ASSERT_NE(buildToolPid(), 0);
         },
         [this] {
             releaseBuilds();
             EXPECT_EQ(waitBuild().data()["status"], "success");
         },
         building},
        {"fetch",
         [this] {
             const std::size_t before = fetches().size();
             std::ofstream(fake_.path() / "fetch_hold") << "";
             ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
             ASSERT_TRUE(test::waitFor([&] { return fetches().size() == before + 1; }));
         },
         [this] {
             fs::remove(fake_.path() / "fetch_hold");
             EXPECT_TRUE(test::waitFor(
                 [this] { return call("GET", BASE + "/deploy-status").data()["deploy_status"] != "running"; }));
         },
         deploying},
        {"pull",
         [this, &pull] {
             const std::size_t before = fetches().size();
             std::ofstream(fake_.path() / "fetch_hold") << "";
             pull = std::async(std::launch::async, [this] { return call("POST", BASE + "/pull-repo-code"); });
             ASSERT_TRUE(test::waitFor([&] { return fetches().size() == before + 1; }));
         },
         [this, &pull] {
             fs::remove(fake_.path() / "fetch_hold");
             EXPECT_EQ(pull.get().status, 200);
         },
         deploying},
    };
    const std::vector<std::pair<std::string, std::string>> changes{
        {"/change-branch", R"({"branch": "b2"})"},
        {"/change-branch", R"({"branch": "b2", "force": true, "update": true})"},
        {"/push-data", R"({"branch": "master", "reset": true})"},
        {"/push-data", R"({"branch": "master"})"},
        {"/update-repo", personal.dump()},
        {"/update-repo", manifestRepo.dump()},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        job.start();
        if (HasFatalFailure()) {
            return;
        }
        for (const auto& [route, body] : changes) {
            const Answer a = call("POST", BASE + route, body);
            EXPECT_EQ(a.status, 400) << route << " " << body << " " << a.body;
            EXPECT_EQ(a.msg(), job.busy) << route << " " << body;
            EXPECT_EQ(branch(), "master") << route << " " << body;
            EXPECT_EQ(remotes(), remotesBefore) << route << " " << body;
        }
        // A switch to the branch checked out, without a pull, changes nothing: it is not refused.
        const Answer same = call("POST", BASE + "/change-branch", R"({"branch": "master"})");
        EXPECT_EQ(same.status, 200) << same.body;
        job.end();
    }
    // With no job running the same changes go through.
    EXPECT_EQ(call("POST", BASE + "/update-repo", personal.dump()).status, 200);
    EXPECT_EQ(branch(), "b2");
    EXPECT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "master"})").status, 200);
    EXPECT_EQ(branch(), "master");
    EXPECT_EQ(call("POST", BASE + "/update-repo", manifestRepo.dump()).status, 200);
    EXPECT_EQ(remotes(), "origin\n");
}

// A pull claims the checkout before it reads what it pulls (the branch, the product selected there and its
// stage), as a build does, and lets it go on every refusal: a pull refused for want of a product holds
// nothing, so the next one is refused for that reason again and the checkout can change.
TEST_F(ManifestBuildRoutes, ARefusedPullHoldsNothing) {
    ASSERT_EQ(call("POST", BASE + "/clone",
                   nlohmann::json{{"remoteUrl", (remotes_.path() / "m.git").string()}, {"workName", "w2"}}.dump())
                  .status,
              200);
    ASSERT_TRUE(test::server::git(server_->workspacesDir() / "w2" / "manifest", {"branch", "b2"}).first);
    ASSERT_EQ(call("PATCH", "/toolyard/workspace", R"({"currentWorkspace": "w2"})").status, 200);
    ASSERT_EQ(call("GET", BASE + "/status").status, 200);
    for (int pull = 0; pull < 2; ++pull) {
        const Answer a = call("POST", BASE + "/pull-repo-code");
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "No product selected.") << pull;
    }
    EXPECT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "b2"})").status, 200);
    EXPECT_TRUE(fetches().empty());
}

// Nor does a job start while the checkout changes: while a pull of the checkout (held by its post-merge hook)
// or the setting of its remote and branch as a repository's ("/update-repo" of "manifest", held by its
// post-checkout hook) runs, a package build, a fetch and a code pull of the workspace are refused, saying why.
// They used to start beside it.
TEST_F(ManifestBuildRoutes, NoJobStartsWhileTheCheckoutChanges) {
    deploy();
    // A commit on the remote for the pull to merge, and a branch there and in the checkout to be set to.
    const fs::path source = remotes_.path() / "m";
    const fs::path remote = remotes_.path() / "m.git";
    const fs::path checkout = workspace() / "manifest";
    ASSERT_TRUE(test::server::git(source, {"commit", "-q", "--allow-empty", "-m", "next"}).first);
    ASSERT_TRUE(test::server::git(source, {"push", "-q", remote.string(), "master"}).first);
    ASSERT_TRUE(test::server::git(remote, {"branch", "b2", "master"}).first);
    ASSERT_TRUE(test::server::git(checkout, {"branch", "b2"}).first);
    struct Change {
        std::string hook;
        std::string route;
        std::string body;
    };
    const std::vector<Change> changes{
        {"post-merge", "/push-data", R"({"branch": "master"})"},
        {"post-checkout", "/update-repo",
         nlohmann::json{
             {"repoName", "manifest"}, {"serviceName", "manifest"}, {"remoteUrl", remote}, {"remoteBranch", "b2"}}
             .dump()},
    };
    const std::string busy = "main本地空间的manifest仓正在切换分支或拉取代码，请稍后重试";
    for (const Change& change : changes) {
        SCOPED_TRACE(change.route);
        const fs::path hook = checkout / ".git" / "hooks" / change.hook;
        std::ofstream(hook)
            << "#!/bin/sh\ntouch \"$FAKE_DIR/changing\"\n"
               "for _ in $(seq 1 2400); do [ -f \"$FAKE_DIR/change_hold\" ] || break; sleep 0.05; done\n";
        fs::permissions(hook, fs::perms::owner_all);
        std::ofstream(fake_.path() / "change_hold") << "";
        auto changed =
            std::async(std::launch::async, [this, &change] { return call("POST", BASE + change.route, change.body); });
        ASSERT_TRUE(test::waitFor([this] { return fs::exists(fake_.path() / "changing"); }));
        const std::size_t fetched = fetches().size();
        for (const auto& [route, body] : std::vector<std::pair<std::string, std::string>>{
                 {"/zpk", zpk(R"({"qemu": true})")},
                 {"/deploy-repos", R"({"productName": "p1", "stage": "dev"})"},
                 {"/pull-repo-code", ""},
             }) {
            const Answer a = call("POST", BASE + route, body);
            EXPECT_EQ(a.status, 400) << route << " " << a.body;
            EXPECT_EQ(a.msg(), busy) << route;
        }
        fs::remove(fake_.path() / "change_hold");
        EXPECT_EQ(changed.get().status, 200);
        fs::remove(hook);
        fs::remove(fake_.path() / "changing");
        EXPECT_EQ(fetches().size(), fetched);
        EXPECT_TRUE(builds().empty());
        EXPECT_EQ(call("GET", BASE + "/zpk/task").data()["status"], "idle");
    }
    // Back on the branch p1 was fetched on, a build starts: nothing of the changes holds the workspace.
    ASSERT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "master"})").status, 200);
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    EXPECT_EQ(waitBuild().data()["status"], "success");
}

// Holds a write lock on a database while it lives, as another program may: readers go on, writers wait for
// it and give up.
class DbWriteLock {
  public:
    explicit DbWriteLock(const fs::path& db) {
        sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 10000);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~DbWriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    DbWriteLock(const DbWriteLock&) = delete;
    DbWriteLock& operator=(const DbWriteLock&) = delete;
    bool held() const { return held_; }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// A build's outcome as last shown is the one its record keeps: a successful build that cannot be offered while
// its workspace's database is locked past its wait ends in error, and once the lock has gone a recomputed
// status still shows that error, not the success recorded before it (which it used to read back).
TEST_F(ManifestBuildRoutes, AnOutcomeThatCouldNotBeRecordedIsNotReadBackAsAnother) {
    nlohmann::json offered;
    ASSERT_NO_FATAL_FAILURE(offerFirstPackage(offered));
    ASSERT_EQ(call("POST", "/toolyard/workspace", R"({"workName": "w2"})").status, 200);
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    waitBuildsSucceeded(2);
    Answer done;
    {
        const DbWriteLock locked(server_->dataRoot() / "var" / "data" / "user_data" / "0.db");
        ASSERT_TRUE(locked.held());
        done = waitBuild();
    }
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string errorLog = done.data()["errorLog"];
    EXPECT_NE(errorLog.find("Failed to offer the built package"), std::string::npos) << done.body;
    EXPECT_EQ(call("GET", BASE + "/status").data()["lastBuildResult"], "error");
    // Away and back: the status of main is computed anew from what is recorded.
    ASSERT_EQ(call("PATCH", "/toolyard/workspace", R"({"currentWorkspace": "w2"})").status, 200);
    ASSERT_EQ(call("GET", BASE + "/status").status, 200);
    ASSERT_EQ(call("PATCH", "/toolyard/workspace", R"({"currentWorkspace": "main"})").status, 200);
    const Answer status = call("GET", BASE + "/status");
    EXPECT_EQ(status.data()["lastBuildResult"], "error") << status.body;
    EXPECT_EQ(status.data()["lastBuildErrorLog"], errorLog) << status.body;
    EXPECT_EQ(call("GET", BASE + "/package-infos").data(), offered);
    EXPECT_EQ(download(), std::make_pair(200, std::string("zpk\n")));
}

// An error its workspace's database could not take is that workspace's: deleted without its data while that
// error is being collected, the workspace takes the error with it, and a workspace made again under its name
// shows no build and records none. The kept error used to be shown there as its last build, and written into
// its database.
TEST_F(ManifestBuildRoutes, AnUnrecordedErrorGoesWithItsWorkspace) {
    const std::string clone =
        nlohmann::json{{"workName", "w2"}, {"remoteUrl", (remotes_.path() / "m.git").string()}}.dump();
    const auto openW2 = [&] {
        ASSERT_EQ(call("POST", BASE + "/clone", clone).status, 200);
        ASSERT_EQ(call("PATCH", "/toolyard/workspace", R"({"currentWorkspace": "w2"})").status, 200);
        ASSERT_EQ(call("GET", BASE + "/status").status, 200);
        ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    };
    ASSERT_NO_FATAL_FAILURE(openW2());
    ASSERT_NO_FATAL_FAILURE(deploy());
    ASSERT_EQ(call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")).status, 200);
    waitBuildsSucceeded(1);
    ASSERT_EQ(call("PATCH", "/toolyard/workspace", R"({"currentWorkspace": "main"})").status, 200);
    const fs::path w2Db = server_->dataRoot() / "var" / "data" / "user_data" / "user_0" / "w2.db";
    Answer done;
    {
        const DbWriteLock locked(w2Db);
        ASSERT_TRUE(locked.held());
        auto collected = std::async(std::launch::async, [this] { return call("GET", BASE + "/zpk/task"); });
        // The package could not be offered; the error is being written, and waits for the lock.
        ASSERT_TRUE(test::waitFor([this] {
            return test::readFile(server_->debugLog()).find("Failed to offer the built package") != std::string::npos;
        }));
        const Answer deleted = call("DELETE", "/toolyard/workspace?name=w2");
        ASSERT_EQ(deleted.status, 200) << deleted.body;
        done = collected.get();
    }
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const Answer inactive = call("DELETE", "/toolyard/workspace/inactive?name=w2");
    ASSERT_EQ(inactive.status, 200) << inactive.body;

    ASSERT_NO_FATAL_FAILURE(openW2());
    const Answer status = call("GET", BASE + "/status");
    EXPECT_EQ(status.data()["lastBuildResult"], "") << status.body;
    EXPECT_EQ(status.data()["lastBuildErrorLog"], "") << status.body;
    EXPECT_EQ(test::server::scalar(w2Db, "SELECT count(*) FROM manifest_build_error_log"), "0");
}

// A build start and a branch switch of the checkout at once: the one goes through and the other is refused,
// or the build, reading the checkout once it is switched, finds nothing fetched on the new branch. The build
// used to read the checkout before it claimed it, so that a switch between the two went through as well, and
// the build then ran on the new branch and was recorded for the old one.
TEST_F(ManifestBuildRoutes, ABuildStartAndABranchSwitchAtOnceDoNotBothGoThrough) {
    deploy();
    const fs::path checkout = workspace() / "manifest";
    ASSERT_TRUE(test::server::git(checkout, {"branch", "b2"}).first);
    for (int trial = 0; trial < 15 && !HasFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto build =
            std::async(std::launch::async, [this] { return call("POST", BASE + "/zpk", zpk(R"({"qemu": true})")); });
        auto change = std::async(std::launch::async,
                                 [this] { return call("POST", BASE + "/change-branch", R"({"branch": "b2"})"); });
        const Answer built = build.get();
        const Answer changed = change.get();
        EXPECT_NE(built.status == 200, changed.status == 200) << built.body << " " << changed.body;
        if (built.status == 200) {
            EXPECT_EQ(waitBuild().data()["status"], "success");
        }
        if (changed.status == 200) {
            ASSERT_EQ(call("POST", BASE + "/change-branch", R"({"branch": "master"})").status, 200);
        }
        // The product goes back to master with its fetch.
        ASSERT_EQ(call("GET", BASE + "/status").data()["allowBuild"], true);
    }
}

}  // namespace
