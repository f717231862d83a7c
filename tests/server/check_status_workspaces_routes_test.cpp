// The check statuses are those of the workspace they are read on: a workspace no run has checked is
// UN_CHECK, another workspace's failed run lends no workspace its reasons, and the file status of a model a
// whole run checked (DDS, which the grammar part of a standard workspace leaves out) follows that run.
// A user extension rule of the MDS files holds the grammar part while the workspace holds the file
// "hold_check", until the test removes it, so that a test reads the statuses while a run is on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::CHECK;

const std::string WORKSPACES = "/toolyard/workspace";
constexpr char HOLD_MARK[] = "hold_check";
constexpr char HELD_MARK[] = "check_held";

// Notes that it runs in "check_held", then waits while "hold_check" is there. It sets the script's limit for
// one plug-in, 5 s, to HOLD_LIMIT (a guard against a hang, never reached by a test that passes): the hold ends
// when the test releases it, however long the server takes to answer the reads meanwhile.
constexpr char HOLDING_PLUGIN[] = R"(import os
import signal
import time

HOLD_LIMIT = 120


def check(context):
    mark = os.path.join(context["root"], "hold_check")
    if not os.path.exists(mark):
        return []
    signal.setitimer(signal.ITIMER_REAL, HOLD_LIMIT)
    open(os.path.join(context["root"], "check_held"), "w").close()
    while os.path.exists(mark):
        time.sleep(0.05)
    return []
)";
// The script is given 6 s per extension rule of the model: further MDS rules that find nothing make that the
// plug-in's limit too.
constexpr int IDLE_RULES = 19;
constexpr char IDLE_PLUGIN[] = R"(def check(context):
    return []
)";

// Made, the workspace holds the run's grammar part; released (also when the test ends first), it lets it go.
class Hold {
  public:
    explicit Hold(fs::path workspace) : workspace_(std::move(workspace)) {
        std::ofstream(workspace_ / HOLD_MARK) << "";
    }
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // True once the plug-in holds the run.
    bool held() const { return fs::exists(workspace_ / HELD_MARK); }
    void release() const {
        std::error_code ec;
        fs::remove(workspace_ / HOLD_MARK, ec);
    }

  private:
    fs::path workspace_;
};

class CheckStatusPerWorkspace : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        const fs::path plugins = home_.path() / "bmc_kestrel" / "var" / "plugins";
        fs::create_directories(plugins / "src");
        fs::create_directories(plugins / "rule_definition");
        nlohmann::json definitions;
        for (int n = 1; n <= 1 + IDLE_RULES; ++n) {
            const std::string id = "oem_rule_mds_" + std::string(n < 10 ? "00" : "0") + std::to_string(n);
            const std::string name = n == 1 ? "停住" : "无事";
            definitions[id] = {{"category", "MDS"},
                               {"alarmLevel", "一般"},
                               {"name", name},
                               {"mainErrorTemplate", name},
                               {"repairSugTemplate", nlohmann::json::array({name})}};
            std::ofstream(plugins / "src" / (id + ".py")) << (n == 1 ? HOLDING_PLUGIN : IDLE_PLUGIN);
        }
        std::ofstream(plugins / "rule_definition" / "grammar_check.json") << definitions.dump();
        test::server::ServerOptions options;
        options.home = home_.path();
        server_ = std::make_unique<test::server::ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    Answer status() const { return call("GET", CHECK + "checkStatus"); }
    Answer fileStatus(const std::string& model, const std::string& path) const {
        return call("GET", CHECK + "checkStatusSync?modelName=" + model + "&dataPath=" + path);
    }
    // Starts a whole check of the current workspace and waits for its end.
    Answer runCheck() const {
        const Answer start = call("POST", CHECK + "checkStart", "");
        EXPECT_EQ(start.status, 200) << start.body;
        auto client = server_->client();
        return test::server::waitCheckEnded(*client);
    }
    void switchTo(const std::string& name) const {
        const Answer a = call("PATCH", WORKSPACES, R"({"currentWorkspace":")" + name + R"("})");
        ASSERT_EQ(a.status, 200) << a.body;
    }

    test::TempDir home_;
};

TEST_F(CheckStatusPerWorkspace, AWorkspaceNoRunHasCheckedIsUnchecked) {
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const Answer done = runCheck();
    ASSERT_EQ(done.data()["status"], "DONE") << done.body;
    ASSERT_EQ(done.data()["count"], 1) << done.body;

    ASSERT_EQ(call("POST", WORKSPACES, R"({"workName":"w2"})").status, 200);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server_->workspacesDir() / "w2", fs::copy_options::recursive);
    switchTo("w2");
    const Answer unchecked = status();
    EXPECT_EQ(unchecked.data(),
              (nlohmann::json{{"count", 0}, {"status", "UN_CHECK"}, {"msg", nlohmann::json::array()}}))
        << unchecked.body;
    const Answer file = fileStatus("dds", "vpd/vendor/Norvane/Component/SensorBoard.dds");
    EXPECT_EQ(file.data()["status"], "UN_CHECK") << file.body;

    // Back on main: its own run.
    switchTo("main");
    EXPECT_EQ(status().data(), done.data());
}

TEST_F(CheckStatusPerWorkspace, AnotherWorkspacesFailedRunLendsNoReasons) {
    const Answer done = runCheck();
    ASSERT_EQ(done.data()["status"], "DONE") << done.body;
    ASSERT_EQ(call("POST", WORKSPACES, R"({"workName":"e1"})").status, 200);
    switchTo("e1");
    const Answer failed = runCheck();
    ASSERT_EQ(failed.data()["status"], "ERROR") << failed.body;
    ASSERT_FALSE(failed.data()["msg"].empty()) << failed.body;

    switchTo("main");
    EXPECT_EQ(status().data(), done.data());
    const std::string mdsFile = "sensor_app/mds/model.json";
    const Answer file = fileStatus("mds", mdsFile);
    EXPECT_EQ(file.data()["status"], "DONE") << file.body;
    EXPECT_EQ(file.data()["msg"], nlohmann::json::array()) << file.body;
    for (const char* model : {"dds", "csr", "device_tree"}) {
        const Answer other = fileStatus(model, "x");
        EXPECT_EQ(other.data()["msg"], nlohmann::json::array()) << model << " " << other.body;
    }
    // A later run of main leaves none of e1's reasons either.
    EXPECT_EQ(runCheck().data(), done.data());
    for (const char* model : {"mds", "dds", "csr", "device_tree"}) {
        const Answer other = fileStatus(model, "x");
        EXPECT_EQ(other.data()["msg"], nlohmann::json::array()) << model << " " << other.body;
    }
    // And e1 keeps its own.
    switchTo("e1");
    EXPECT_EQ(status().data(), failed.data());
}

// A standard workspace's grammar part checks no DDS file, its consistency part does: the file reads CHECKING
// while the run is on and DONE with its findings once it has ended, as a one-file run's does.
TEST_F(CheckStatusPerWorkspace, ADdsFileFollowsTheWholeRunThatChecksIt) {
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string dds = "vpd/vendor/Norvane/General/Chip/Lm75.dds";
    EXPECT_EQ(fileStatus("dds", dds).data()["status"], "UN_CHECK");

    const Hold hold(workspace());
    ASSERT_EQ(call("POST", CHECK + "checkStart", "").status, 200);
    ASSERT_TRUE(test::waitFor([&hold] { return hold.held(); }));
    const Answer during = fileStatus("dds", dds);
    hold.release();
    EXPECT_EQ(during.data()["status"], "CHECKING") << during.body;
    auto client = server_->client();
    const Answer ended = test::server::waitCheckEnded(*client);
    ASSERT_EQ(ended.data()["status"], "DONE") << ended.body;
    const Answer after = fileStatus("dds", dds);
    EXPECT_EQ(after.data(), (nlohmann::json{{"count", 1}, {"status", "DONE"}, {"msg", nlohmann::json::array()}}))
        << after.body;
}

// The grammar part of a whole run on a standard workspace checks the device tree too when a grammar rule of it
// is selected, and no consistency rule of it need be: a device-tree file reads CHECKING from the run's start
// and, once the run has ended, that run's status with its findings (DONE, or ERROR for a run that failed), not
// UN_CHECK.
TEST_F(CheckStatusPerWorkspace, ADeviceTreeFileOfAStandardWorkspaceFollowsTheWholeRun) {
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "device_tree_defs_enum_value_repeated", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(
        call("POST", CHECK + "ruleListSelect", R"({"list":["grammar_rule_device_tree_03","oem_rule_mds_001"]})").status,
        200);
    const std::string chip = "mdb_interface/json/intf/mdb/bmc/dev/Chip.json";
    EXPECT_EQ(fileStatus("device_tree", chip).data()["status"], "UN_CHECK");

    // Held in the MDS files, before the grammar part has reached the device tree.
    const Hold hold(workspace());
    ASSERT_EQ(call("POST", CHECK + "checkStart", "").status, 200);
    ASSERT_TRUE(test::waitFor([&hold] { return hold.held(); }));
    const Answer during = fileStatus("device_tree", chip);
    hold.release();
    EXPECT_EQ(during.data()["status"], "CHECKING") << during.body;
    auto client = server_->client();
    const Answer done = test::server::waitCheckEnded(*client);
    ASSERT_EQ(done.data()["status"], "DONE") << done.body;
    const Answer after = fileStatus("device_tree", chip);
    EXPECT_EQ(after.data()["status"], "DONE") << after.body;
    EXPECT_GE(after.data()["count"], 1) << after.body;

    // A run that failed (a FIFO where it reads a file) put none of its findings in place: not DONE either.
    const fs::path fifo = workspace() / "mdb_interface/json/intf/mdb/bmc/dev/Fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(runCheck().data()["status"], "ERROR");
    const Answer failed = fileStatus("device_tree", chip);
    EXPECT_EQ(failed.data()["status"], "ERROR") << failed.body;
}

// A one-file start looks its file up in the workspace the run is bound to: the landed tree looked it up first,
// without the workspaces' lock, so a switch that came between made it answer 200 and check, in the new
// workspace, a file that workspace does not have (DONE with count 0). Many DDS files make the look-up long.
TEST_F(CheckStatusPerWorkspace, AOneFileStartLooksItsFileUpInTheWorkspaceItChecks) {
    const fs::path chipDir = workspace() / "vpd" / "vendor" / "Norvane" / "General" / "Chip";
    const std::string chip = test::readFile(chipDir / "Lm75.dds");
    fs::create_directories(workspace() / "vpd" / "vendor" / "Bulk");
    for (int i = 0; i < 3000; ++i) {
        std::ofstream(workspace() / "vpd" / "vendor" / "Bulk" / ("Chip" + std::to_string(i) + ".dds")) << chip;
    }
    // wb holds the product less the file checked.
    ASSERT_EQ(call("POST", WORKSPACES, R"({"workName":"wb"})").status, 200);
    const std::string dds = "vendor/Norvane/General/Chip/Lm75.dds";
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server_->workspacesDir() / "wb", fs::copy_options::recursive);
    fs::remove(server_->workspacesDir() / "wb" / "vpd" / dds);
    const auto settled = [this] {
        return test::waitFor([this] {
            const std::string now = status().data()["status"];
            return now != "CHECK_INIT" && now != "CHECKING";
        });
    };
    const nlohmann::json start = {{"modelName", "dds"}, {"dataPath", dds}};
    const auto handlerStarts = [this] {
        const std::string log = test::readFile(server_->debugLog());
        std::size_t n = 0;
        for (std::size_t at = log.find("checkStartSimple start"); at != std::string::npos;
             at = log.find("checkStartSimple start", at + 1)) {
            ++n;
        }
        return n;
    };
    for (int trial = 0; trial < 20 && !HasFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        switchTo("main");
        const std::size_t starts = handlerStarts();
        auto starting =
            std::async(std::launch::async, [&] { return call("POST", CHECK + "checkStartSync", start.dump()); });
        // Sent once the start's handler runs: its look-up is under way then.
        ASSERT_TRUE(test::waitFor([&] { return handlerStarts() > starts; }, std::chrono::seconds(60),
                                  std::chrono::milliseconds(0)));
        const Answer switched = call("PATCH", WORKSPACES, R"({"currentWorkspace":"wb"})");
        const Answer started = starting.get();
        ASSERT_TRUE(settled());
        if (switched.status != 200) {
            // Refused while main's run was on: the start came first, in main.
            EXPECT_EQ(started.status, 200) << started.body;
            continue;
        }
        // wb lacks the file: it is never checked, and a start that looked in it is refused.
        EXPECT_EQ(status().data()["status"], "UN_CHECK") << status().body;
        EXPECT_EQ(fileStatus("dds", dds).data()["status"], "UN_CHECK");
        if (started.status != 200) {
            EXPECT_EQ(started.status, 400) << started.body;
            EXPECT_EQ(started.msg(), "文件 " + dds + " 不存在");
        }
    }
}

}  // namespace
