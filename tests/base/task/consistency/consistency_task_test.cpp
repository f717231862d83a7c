#include "base/task/consistency/consistency_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/grammar/unique_code.h"
#include "base/task/parser/parser_base.h"
#include "support/test_workspace.h"

namespace {

using base::task::consistency::CheckContext;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::IgnoreMap;
using base::task::consistency::StringResult;
using base::task::consistency::TaskStatus;
using base::task::consistency::rule_helpers::ConsistencyUtil;
using base::task::consistency::strategy::CheckRuleRegistration;
using base::task::consistency::strategy::DefaultCheck;
using base::task::consistency::strategy::makeCheckRule;
using base::util::domain::SqlRow;
using base::util::json::FastJsonObject;
using test::waitFor;
using namespace std::chrono_literals;

// ---- Test-only rules ------------------------------------------------------------------------------------

// What the test rules saw: (rule id, file) -> rows.
struct Probe {
    std::mutex mtx;
    std::map<std::pair<std::string, std::string>, int> rows;

    void seen(const CheckContext& context) {
        std::lock_guard<std::mutex> lock(mtx);
        auto file = context.dataMap.find("FilePath");
        ++rows[{context.ruleContext.ruleId, file == context.dataMap.end() ? "" : file->second}];
    }
    int count(const std::string& ruleId, const std::string& file) {
        std::lock_guard<std::mutex> lock(mtx);
        return rows[{ruleId, file}];
    }
    std::map<std::string, int> filesOf(const std::string& ruleId) {
        std::lock_guard<std::mutex> lock(mtx);
        std::map<std::string, int> out;
        for (const auto& [key, n] : rows) {
            if (key.first == ruleId) {
                out[key.second] = n;
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mtx);
        rows.clear();
    }
};

Probe& probe() {
    static Probe instance;
    return instance;
}

// A gate a rule waits at until the test opens it.
struct Gate {
    std::mutex mtx;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;

    void pass() {
        std::unique_lock<std::mutex> lock(mtx);
        ++waiting;
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mtx);
            open = true;
        }
        cv.notify_all();
    }
    bool reached() {
        std::lock_guard<std::mutex> lock(mtx);
        return waiting > 0;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mtx);
        open = false;
        waiting = 0;
    }
};

// Every gate exists before a run starts, so the run threads' look-ups never meet an insert.
std::map<std::string, Gate>& gates() {
    static std::map<std::string, Gate> instance = [] {
        std::map<std::string, Gate> all;
        for (const char* ruleId : {"rule_mds_02", "rule_factory_03"}) {
            all.try_emplace(ruleId);
        }
        return all;
    }();
    return instance;
}

// Flags every row: one finding per row with a link in its suggestion.
class FlagRule : public DefaultCheck {
  public:
    using DefaultCheck::DefaultCheck;

    StringResult preExecute(CheckContext& context) override {
        return ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath"});
    }
    StringResult doExecute(CheckContext& context) override {
        probe().seen(context);
        auto fail = context.dataMap.find("Fail");
        if (fail != context.dataMap.end() && fail->second == "throw") {
            throw std::runtime_error("row refused");
        }
        auto text = context.dataMap.find("ErrorText");
        errorMsg = text != context.dataMap.end() ? text->second : "flag " + context.dataMap["FilePath"];
        FastJsonObject link{{"key", "1%"}, {"label", "DDS模型"}, {"model", "dds"}};
        FastJsonObject suggestion{{"msg", "see 1%"}};
        suggestion.put("data", std::vector<FastJsonObject>{link});
        repairSugJson.put("repairSug", std::vector<FastJsonObject>{suggestion});
        repairSugString = "see DDS模型";
        return {true, "success"};
    }
};

// Waits at the gate of its rule id on every row, then flags it.
class GateRule : public FlagRule {
  public:
    using FlagRule::FlagRule;
    StringResult doExecute(CheckContext& context) override {
        gates().at(context.ruleContext.ruleId).pass();
        return FlagRule::doExecute(context);
    }
};

// Its findings are refused by the trigger the tests install.
class RefusedRule : public FlagRule {
  public:
    using FlagRule::FlagRule;
    StringResult doExecute(CheckContext& context) override {
        StringResult result = FlagRule::doExecute(context);
        errorMsg = "refuse-me";
        return result;
    }
};

// Gives each row's finding a code that ignores the rule, so that two such rules over one file write over
// each other's findings: the one stored last stays. Its message names the rule.
class SharedCodeRule : public FlagRule {
  public:
    using FlagRule::FlagRule;
    StringResult doExecute(CheckContext& context) override {
        StringResult result = FlagRule::doExecute(context);
        errorMsg = context.ruleContext.ruleId;
        return result;
    }
    std::int64_t formatUniqueCode(CheckContext& context) override {
        return base::task::grammar::hashUniqueCode(context.dataMap["FilePath"] + "|" + context.dataMap["ObjectPath"]);
    }
};

// The same, slow: a rule that ends last when rules run side by side.
class SlowSharedCodeRule : public SharedCodeRule {
  public:
    using SharedCodeRule::SharedCodeRule;
    StringResult doExecute(CheckContext& context) override {
        std::this_thread::sleep_for(2ms);
        return SharedCodeRule::doExecute(context);
    }
};

void bindTestRules() {
    static const bool BOUND = [] {
        static constexpr CheckRuleRegistration TABLE[] = {
            {"rule_mds_01", &makeCheckRule<FlagRule>},
            {"rule_mds_10", &makeCheckRule<FlagRule>},
            {"rule_mds_02", &makeCheckRule<GateRule>},
            {"rule_factory_01", &makeCheckRule<FlagRule>},
            {"rule_factory_02", &makeCheckRule<RefusedRule>},
            {"rule_factory_03", &makeCheckRule<GateRule>},
            {"rule_resource_tree_05", &makeCheckRule<FlagRule>},
            {"rule_resource_tree_06", &makeCheckRule<FlagRule>},
            // Both read the path table; a path file queues rule_resource_tree_07 before rule_resource_tree_04.
            {"rule_resource_tree_07", &makeCheckRule<SlowSharedCodeRule>},
            {"rule_resource_tree_04", &makeCheckRule<SharedCodeRule>},
        };
        base::task::consistency::strategy::rebindCheckRules(TABLE);
        return true;
    }();
    (void)BOUND;
}

FastJsonObject definition(const std::string& model, bool disable = false) {
    FastJsonObject def{
        {"modelEn", model}, {"alarmEn", "严重"}, {"errorInfluence", "影响"}, {"mainErrorTemplate", "错误1%"}};
    def.put("disable", disable);
    def.put("ciEnabled", true);
    def.put("repairSugTemplate", std::vector<std::string>{"修复1%"});
    return def;
}

FastJsonObject rules(std::initializer_list<std::pair<std::string, FastJsonObject>> entries) {
    FastJsonObject all;
    for (const auto& [id, def] : entries) {
        all.put(id, def);
    }
    return all;
}

class ConsistencyTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bindTestRules();
        probe().clear();
        for (auto& [id, gate] : gates()) {
            gate.reset();
        }
        ConsistencyTask::resetForTest();
        ConsistencyTask::setPeriods(5ms, 2ms, 60s);
    }
    void TearDown() override {
        for (auto& [id, gate] : gates()) {
            gate.release();
        }
        // No run of this test may outlive it.
        waitFor([] {
            for (const char* model : {"mds", "factory", "resource_tree", "device_tree", "dds", "csr"}) {
                if (ConsistencyTask::getModelStatus(model) == TaskStatus::CHECKING) {
                    return false;
                }
            }
            return true;
        });
        ConsistencyTask::stopTask();
        ConsistencyTask::resetForTest();
    }

    // Starts the status loop, starts the registered tasks and waits for the overall final state.
    TaskStatus runToEnd() {
        ConsistencyTask::initTask();
        ConsistencyTask::start();
        EXPECT_TRUE(waitFor([] { return ConsistencyTask::status().isFinal(); }));
        return ConsistencyTask::status();
    }

    std::vector<std::vector<std::string>> stored(const std::string& cols, const std::string& where = "1=1") {
        return ws_.query("SELECT " + cols + " FROM consistency_check_result_v4 WHERE " + where + " ORDER BY " + cols);
    }

    test::TestWorkspace ws_{test::WorkspaceFor::engineUser};
};

// ---- Registry and overall status ------------------------------------------------------------------------

TEST_F(ConsistencyTaskTest, NothingRegistered) {
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::UN_CHECK);
    EXPECT_TRUE(ConsistencyTask::msg().empty());
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::UN_CHECK);
    EXPECT_EQ(ConsistencyTask::getModelMsg("mds"), "");

    StringResult empty = ConsistencyTask::registerAndStart(FastJsonObject());
    EXPECT_FALSE(empty.errorCode);
    EXPECT_EQ(empty.msg, "consistency check rule list is empty!");
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::UN_CHECK);
}

TEST_F(ConsistencyTaskTest, AllDisabledIsDoneAtOnce) {
    FastJsonObject disabled = rules({{"rule_mds_01", definition("mds", true)}});
    disabled.put("note", "not a definition");  // passed over
    EXPECT_FALSE(ConsistencyTask::registerRules(disabled));
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::DONE);
    StringResult answer = ConsistencyTask::registerAndStart(disabled);
    EXPECT_TRUE(answer.errorCode);
    EXPECT_EQ(answer.msg, "success");
    EXPECT_EQ(ConsistencyTask::findTask("mds"), nullptr);
}

TEST_F(ConsistencyTaskTest, BadDefinitionIsRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::function<void(FastJsonObject&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"no disable", [](FastJsonObject& d) { d.remove("disable"); }, "Missing key 'disable' in json object"},
        {"no modelEn", [](FastJsonObject& d) { d.remove("modelEn"); }, "Missing key 'modelEn' in json object"},
        {"unknown model", [](FastJsonObject& d) { d.put("modelEn", "foo"); }, "Invalid model name 'foo'"},
        {"unknown alarm", [](FastJsonObject& d) { d.put("alarmEn", "urgent"); }, "Invalid AlarmLevel: urgent"},
        {"no templates", [](FastJsonObject& d) { d.remove("repairSugTemplate"); },
         "Missing key 'repairSugTemplate' in json object"},
        {"no influence", [](FastJsonObject& d) { d.remove("errorInfluence"); },
         "Missing key 'errorInfluence' in json object"},
        {"mistyped disable", [](FastJsonObject& d) { d.put("disable", "no"); }, nullptr},
    };
    for (const Case& c : cases) {
        FastJsonObject bad = definition("factory");
        c.spoil(bad);
        const FastJsonObject all = rules({{"rule_mds_01", definition("mds")}, {"rule_factory_01", bad}});
        try {
            ConsistencyTask::registerRules(all);
            ADD_FAILURE() << c.what << ": expected a failure";
        } catch (const std::exception& e) {
            if (c.message != nullptr) {
                EXPECT_EQ(std::string(e.what()), c.message) << c.what;
            }
        }
        EXPECT_EQ(ConsistencyTask::status(), TaskStatus::UN_CHECK) << c.what;
        EXPECT_EQ(ConsistencyTask::findTask("mds"), nullptr) << c.what;
    }
}

TEST_F(ConsistencyTaskTest, RegistrationGroupsRulesByModel) {
    const FastJsonObject all = rules({{"rule_mds_01", definition("mds")},
                                      {"rule_mds_10", definition("mds")},
                                      {"rule_factory_01", definition("factory")},
                                      {"rule_resource_tree_05", definition("resource_tree")},
                                      {"rule_resource_tree_06", definition("resource_tree", true)}});
    ASSERT_TRUE(ConsistencyTask::registerRules(all, "sensor_app"));
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::CHECK_INIT);
    // The caller's definitions stay as they were.
    EXPECT_FALSE(all.getChild("rule_mds_01").hasKey("ruleId"));

    using Set = std::set<std::string>;
    struct Case {
        const char* model;
        Set ruleIds;
        Set filterRequire;
    };
    const Case cases[] = {
        {"mds", {"rule_mds_01", "rule_mds_10"}, {"factory", "resource_tree"}},
        {"factory", {"rule_factory_01"}, {"mds", "resource_tree"}},
        {"resource_tree", {"rule_resource_tree_05"}, {"factory", "mds"}},
    };
    for (const Case& c : cases) {
        auto task = ConsistencyTask::findTask(c.model);
        ASSERT_NE(task, nullptr) << c.model;
        EXPECT_EQ(task->getRuleIds(), c.ruleIds) << c.model;
        EXPECT_EQ(task->getFilterRequire(), c.filterRequire) << c.model;
        EXPECT_EQ(task->getStatus(), TaskStatus::CHECK_INIT) << c.model;
        EXPECT_EQ(task->getPath(), "sensor_app");
    }
    const auto rule = ConsistencyTask::findTask("mds")->getCheckContext("rule_mds_01")->ruleContext;
    EXPECT_EQ(rule.modelId, 5);
    EXPECT_EQ(rule.alarmId, 2);
    EXPECT_TRUE(rule.ciEnabled);
    EXPECT_EQ(rule.mainErrorTemplate, "错误1%");
    EXPECT_TRUE(rule.errorListTemplate.empty());

    // A model left out of the next registration has no task any more.
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    EXPECT_EQ(ConsistencyTask::findTask("factory"), nullptr);
    EXPECT_EQ(ConsistencyTask::getModelStatus("factory"), TaskStatus::UN_CHECK);
    // Only the models of this registration are left to parse their own data.
    EXPECT_EQ(ConsistencyTask::findTask("mds")->getFilterRequire(), Set{});
}

TEST_F(ConsistencyTaskTest, FinishedAndWaitingTasksKeepThePreviousStatus) {
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    ConsistencyTask::updateData("device_tree", "20240101000000");  // a rule-less task, DONE at once
    ASSERT_EQ(ConsistencyTask::getModelStatus("device_tree"), TaskStatus::DONE);
    ConsistencyTask::updateTaskStatus();
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::CHECK_INIT);
}

// ---- Runs ---------------------------------------------------------------------------------------------------

TEST_F(ConsistencyTaskTest, RunStoresFindingsAndEndsDone) {
    ws_.useFixture();
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")},
                                                      {"rule_mds_10", definition("mds")},
                                                      {"rule_factory_01", definition("factory")},
                                                      {"rule_resource_tree_05", definition("resource_tree")},
                                                      {"rule_resource_tree_06", definition("resource_tree")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::DONE);
    EXPECT_TRUE(ConsistencyTask::msg().empty());

    for (const char* model : {"mds", "factory", "resource_tree"}) {
        auto task = ConsistencyTask::findTask(model);
        EXPECT_EQ(task->getStatus(), TaskStatus::DONE) << model;
        EXPECT_EQ(task->getLastBatchId(), task->getBatchId()) << model;
        EXPECT_EQ(task->getPath(), "") << model;
        EXPECT_TRUE(task->getFilterRequire().empty()) << model;
        EXPECT_TRUE(task->getCheckBaseIds().empty()) << model;
        for (const auto& [file, state] : task->getFileStatusMap()) {
            EXPECT_EQ(state, TaskStatus::DONE) << file;
        }
    }
    // Every rule stored one finding per source row, each under a code of its own.
    for (const auto& [rule, table] : std::map<std::string, std::string>{
             {"rule_mds_01", "mds_service_required_parser"},
             {"rule_mds_10", "mds_types_parser"},
             {"rule_factory_01", "factory_parser_table"},
             {"rule_resource_tree_05", "tree_path_parse WHERE TableType='resource_tree'"},
             {"rule_resource_tree_06", "tree_path_parse_detail WHERE TableType='resource_tree'"}}) {
        const auto rows = std::stoll(ws_.query("SELECT count(*) FROM " + table)[0][0]);
        EXPECT_GT(rows, 0) << rule;
        EXPECT_EQ(ws_.count("consistency_check_result_v4", "RuleId='" + rule + "'"), rows) << rule;
    }
    // Each path file sits in two source tables and was queued once, with both rules.
    const auto pathFiles = probe().filesOf("rule_resource_tree_05");
    ASSERT_FALSE(pathFiles.empty());
    for (const auto& [file, rows] : pathFiles) {
        EXPECT_EQ(rows, ws_.count("tree_path_parse", "FilePath='" + file + "'")) << file;
        EXPECT_EQ(probe().count("rule_resource_tree_06", file),
                  ws_.count("tree_path_parse_detail", "FilePath='" + file + "'"))
            << file;
    }
    // The stored columns of a finding.
    const auto mds = stored("ModelId, AlarmId, ErrorInfluence, Category, CiEnabled, DataIgnore, RepairSugString",
                            "RuleId='rule_mds_01'");
    // One finding per required interface of service.json.
    ASSERT_EQ(mds.size(), 2U);
    for (const auto& row : mds) {
        EXPECT_EQ(row, (std::vector<std::string>{"5", "2", "影响", "mds", "1", "0", "see DDS模型"}));
    }
    const auto factory = stored("ModelName, Category, RepairJson", "RuleId='rule_factory_01'");
    ASSERT_FALSE(factory.empty());
    EXPECT_EQ(factory[0], (std::vector<std::string>{"factory", "", "{}"}));
    const auto sug = stored("RepairSugJson", "RuleId='rule_mds_01'");
    auto [parsed, json] = FastJsonObject::tryParse(sug[0][0]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(json.getObjectArray("repairSug")[0].getObjectArray("data")[0].getString("label"), "DDS模型");
}

TEST_F(ConsistencyTaskTest, NeededModelsAreParsedIntoTheRunsBatch) {
    ws_.useFixture();
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::DONE);
    const std::string batch = ConsistencyTask::findTask("mds")->getBatchId();
    for (const char* model : {"device_tree", "resource_tree"}) {
        auto needed = ConsistencyTask::findTask(model);
        ASSERT_NE(needed, nullptr) << model;
        EXPECT_EQ(needed->getStatus(), TaskStatus::DONE);
        EXPECT_EQ(needed->getLastBatchId(), batch);
        EXPECT_GT(ws_.count("tree_intf_name_parser", "TableType='" + std::string(model) + "'"), 0) << model;
    }
    EXPECT_EQ(ws_.count("tree_intf_name_parser", "BatchId!='" + batch + "'"), 0);
}

TEST_F(ConsistencyTaskTest, ModelNeededByTwoTasksIsParsedOncePerRun) {
    ws_.useFixture();
    // Counts the device-tree rows the tree parser writes.
    ws_.exec("CREATE TABLE IF NOT EXISTS parse_count (n INTEGER)");
    ws_.exec("INSERT INTO parse_count VALUES (0)");
    ws_.exec(
        "CREATE TRIGGER count_device_rows AFTER INSERT ON tree_intf_name_parser WHEN NEW.TableType = 'device_tree' "
        "BEGIN UPDATE parse_count SET n = n + 1; END");
    // Both need the device tree, which no task of the run covers.
    ASSERT_TRUE(ConsistencyTask::registerRules(
        rules({{"rule_mds_01", definition("mds")}, {"rule_factory_01", definition("factory")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::DONE);
    const std::int64_t rows = ws_.count("tree_intf_name_parser", "TableType='device_tree'");
    ASSERT_GT(rows, 0);
    EXPECT_EQ(std::stoll(ws_.query("SELECT n FROM parse_count")[0][0]), rows);
}

TEST_F(ConsistencyTaskTest, NeededModelMissingFromTheWorkspaceIsSkipped) {
    ws_.useFixture();
    auto repos = ws_.user().repoPaths();
    repos.erase("mdb_interface");
    ws_.user().setRepoPaths(repos);
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::DONE);
    EXPECT_EQ(ConsistencyTask::findTask("device_tree"), nullptr);
    EXPECT_EQ(ConsistencyTask::findTask("resource_tree"), nullptr);
}

TEST_F(ConsistencyTaskTest, FailedRefreshOfANeededModelEndsTheTaskInError) {
    ws_.useFixture();
    // The tree parsers cannot clean their table: the refresh of both trees fails.
    const test::HiddenTable hidden(ws_, "tree_intf_name_parser");
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::ERROR);
    const std::string message = ConsistencyTask::getModelMsg("mds");
    EXPECT_EQ(message.rfind("Failed to refresh the parse data of device_tree: ", 0), 0U) << message;
    EXPECT_NE(message.find("tree_intf_name_parser"), std::string::npos) << message;
    EXPECT_EQ(ConsistencyTask::msg(), std::set<std::string>{message});
    // Its rules did not run over the half-filled tables.
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 0);
}

// The DDS task of the run prepares the DDS tables the factory rules look up; when that fails, the factory
// task checks nothing (its rules would report every declaration as missing from the DDS files) and both
// name the failed model.
TEST_F(ConsistencyTaskTest, FailedPreparationOfANeededModelOfTheRunLeavesItsReadersSilent) {
    ws_.useFixture();
    const test::HiddenTable hidden(ws_, "dds_intf_parser");
    ASSERT_TRUE(ConsistencyTask::registerRules(
        rules({{"rule_factory_01", definition("factory")}, {"rule_dds_01", definition("dds")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelStatus("dds"), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelStatus("factory"), TaskStatus::ERROR);
    const std::string message = ConsistencyTask::getModelMsg("factory");
    EXPECT_EQ(message.rfind("Failed to refresh the parse data of dds: ", 0), 0U) << message;
    EXPECT_EQ(ConsistencyTask::getModelMsg("dds"), message);
    EXPECT_EQ(ConsistencyTask::msg(), std::set<std::string>{message});
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 0);
}

TEST_F(ConsistencyTaskTest, NeededModelRefreshedCleanAfterAFailureLetsTheNextRunEndDone) {
    ws_.useFixture();
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    {
        const test::HiddenTable hidden(ws_, "tree_intf_name_parser");
        EXPECT_EQ(runToEnd(), TaskStatus::ERROR);
    }
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})));
    EXPECT_EQ(runToEnd(), TaskStatus::DONE);
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::DONE);
}

TEST_F(ConsistencyTaskTest, FailedRefreshOfARunningTaskEndsItInError) {
    ws_.useFixture();
    const FastJsonObject mdsRules = rules({{"rule_mds_02", definition("mds")}, {"rule_mds_10", definition("mds")}});
    ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules));
    ConsistencyTask::initTask();
    ConsistencyTask::start();
    ASSERT_TRUE(waitFor([] { return gates()["rule_mds_02"].reached(); }));
    {
        // A table neither rule reads, but the parser's clean of the refreshed file needs.
        const test::HiddenTable hidden(ws_, "mds_model_intf_parser");
        ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules, "sensor_app/mds/model.json"));
    }
    gates()["rule_mds_02"].release();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status().isFinal(); }));
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::ERROR);
    const std::string message = ConsistencyTask::getModelMsg("mds");
    EXPECT_EQ(message.rfind("Failed to refresh the parse data of mds: ", 0), 0U) << message;
}

TEST_F(ConsistencyTaskTest, FailingTaskAmongRunningOnesEndsTheCheckInError) {
    ws_.useFixture();
    ws_.exec(
        "CREATE TRIGGER refuse_finding BEFORE INSERT ON consistency_check_result_v4 WHEN NEW.ErrorMsg = 'refuse-me' "
        "BEGIN SELECT RAISE(ABORT, 'finding refused'); END;");
    // mds waits at its gate; factory's first rule fails to store its page, its second rule then waits.
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_02", definition("mds")},
                                                      {"rule_factory_02", definition("factory")},
                                                      {"rule_factory_03", definition("factory")}})));
    std::vector<TaskStatus> seen;
    std::mutex seenMtx;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            {
                std::lock_guard<std::mutex> lock(seenMtx);
                seen.push_back(ConsistencyTask::status());
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    ConsistencyTask::initTask();
    ConsistencyTask::start();

    ASSERT_TRUE(waitFor([] { return gates()["rule_factory_03"].reached() && gates()["rule_mds_02"].reached(); }));
    // The refused page is stored with the file's other findings, once the file's rules are done; the task
    // goes on meanwhile.
    EXPECT_EQ(ConsistencyTask::getModelStatus("factory"), TaskStatus::CHECKING);
    gates()["rule_factory_03"].release();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::getModelStatus("factory") == TaskStatus::ERROR; }));
    EXPECT_NE(ConsistencyTask::getModelMsg("factory").find("finding refused"), std::string::npos)
        << ConsistencyTask::getModelMsg("factory");
    // Several status passes while mds still runs: never a final state.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::CHECKING);
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::CHECKING);

    gates()["rule_mds_02"].release();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status().isFinal(); }));
    watching = false;
    watcher.join();
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::DONE);
    const auto messages = ConsistencyTask::msg();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(*messages.begin(), ConsistencyTask::getModelMsg("factory"));
    // Once final, the overall state never went back; before it, it was never final.
    bool final = false;
    for (TaskStatus s : seen) {
        if (final) {
            EXPECT_TRUE(s.isFinal()) << s.toString();
        }
        final = final || s.isFinal();
        if (final) {
            EXPECT_EQ(s, TaskStatus::ERROR);
        }
    }
    // The second factory rule still stored its findings.
    EXPECT_GT(ws_.count("consistency_check_result_v4", "RuleId='rule_factory_03'"), 0);
}

// With the rules side by side, each rule still takes its files in queue order and the findings are stored
// as a run of one rule after another stores them: the same rows stay, also where two rules' findings
// share a code, and every file ends done.
TEST_F(ConsistencyTaskTest, RulesSideBySideStoreWhatOneAfterAnotherStores) {
    ws_.useFixture();
    const FastJsonObject all = rules({{"rule_mds_01", definition("mds")},
                                      {"rule_mds_10", definition("mds")},
                                      {"rule_factory_01", definition("factory")},
                                      {"rule_resource_tree_04", definition("resource_tree")},
                                      {"rule_resource_tree_05", definition("resource_tree")},
                                      {"rule_resource_tree_06", definition("resource_tree")},
                                      {"rule_resource_tree_07", definition("resource_tree")}});
    const std::string columns = "UniqueCode, RuleId, ErrorMsg, FilePath, DataIgnore, RepairSugJson";
    auto runOnce = [&](bool sideBySide) {
        ConsistencyTask::setRulesSideBySide(sideBySide);
        ws_.exec("DELETE FROM consistency_check_result_v4");
        EXPECT_TRUE(ConsistencyTask::registerRules(all));
        EXPECT_EQ(runToEnd(), TaskStatus::DONE);
        ConsistencyTask::stopTask();
        ConsistencyTask::setRulesSideBySide(false);
        for (const char* model : {"mds", "factory", "resource_tree"}) {
            for (const auto& [file, state] : ConsistencyTask::findTask(model)->getFileStatusMap()) {
                EXPECT_EQ(state, TaskStatus::DONE) << file;
            }
        }
        return stored(columns);
    };
    const auto oneAfterAnother = runOnce(false);
    ConsistencyTask::resetForTest();
    const auto sideBySide = runOnce(true);
    EXPECT_EQ(sideBySide, oneAfterAnother);
    // The shared codes kept the finding of the rule queued last for the file.
    EXPECT_EQ(ws_.count("consistency_check_result_v4", "RuleId='rule_resource_tree_07'"), 0);
    EXPECT_GT(ws_.count("consistency_check_result_v4", "RuleId='rule_resource_tree_04'"), 0);
    EXPECT_GT(ws_.count("consistency_check_result_v4", "RuleId='rule_resource_tree_06'"), 0);
}

TEST_F(ConsistencyTaskTest, RefreshOfARunningTaskKeepsItsQueue) {
    ws_.useFixture();
    const FastJsonObject mdsRules = rules({{"rule_mds_02", definition("mds")}, {"rule_mds_10", definition("mds")}});
    ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules));
    ConsistencyTask::initTask();
    ConsistencyTask::start();
    ASSERT_TRUE(waitFor([] { return gates()["rule_mds_02"].reached(); }));
    auto task = ConsistencyTask::findTask("mds");
    // A new registration for a path that names no file: the running task keeps its state and its queue.
    ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules, "no/such/file.json"));
    EXPECT_EQ(ConsistencyTask::findTask("mds"), task);
    EXPECT_EQ(task->getStatus(), TaskStatus::CHECKING);
    ConsistencyTask::start();  // not started a second time
    gates()["rule_mds_02"].release();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status().isFinal(); }));
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::DONE);
    EXPECT_EQ(ws_.count("consistency_check_result_v4", "RuleId='rule_mds_10'"), ws_.count("mds_types_parser"));
    // Once per source row: the second registration queued nothing again.
    EXPECT_EQ(gates()["rule_mds_02"].waiting, ws_.count("mds_service_required_parser"));
}

// ---- Waking on changes ------------------------------------------------------------------------------------
// The periods are set far beyond the waits of these tests: only a wake on the change lets them pass.

TEST_F(ConsistencyTaskTest, TheOverallStatusFollowsTheTasksWithoutWaitingAPeriod) {
    ws_.useFixture();
    ConsistencyTask::setPeriods(1h, 1h, 2h);
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_02", definition("mds")}})));
    ConsistencyTask::initTask();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status() == TaskStatus::CHECK_INIT; }));
    ConsistencyTask::start();
    // The run has begun: CHECKING, not CHECK_INIT until the next period.
    ASSERT_TRUE(waitFor([] { return gates()["rule_mds_02"].reached(); }));
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status() == TaskStatus::CHECKING; }));
    gates()["rule_mds_02"].release();
    // The task that ends is seen when it ends.
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status() == TaskStatus::DONE; }));
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::DONE);
}

TEST_F(ConsistencyTaskTest, AWaitForTheStatusEndsWithItsChange) {
    EXPECT_EQ(ConsistencyTask::waitStatusChange(TaskStatus::UN_CHECK, 1ms), TaskStatus::UN_CHECK);
    std::thread registering([] { ConsistencyTask::registerRules(rules({{"rule_mds_01", definition("mds")}})); });
    EXPECT_EQ(ConsistencyTask::waitStatusChange(TaskStatus::UN_CHECK, 1h), TaskStatus::CHECK_INIT);
    registering.join();
    // Already different: no wait at all.
    EXPECT_EQ(ConsistencyTask::waitStatusChange(TaskStatus::DONE, 1h), TaskStatus::CHECK_INIT);
}

TEST_F(ConsistencyTaskTest, AWaitingTaskGoesOnWhenItsNeededModelIsParsed) {
    ws_.useFixture();
    ConsistencyTask::setPeriods(1h, 1h, 2h);
    // The resource tree is registered in the same run, so the mds task waits for that task's own parse.
    ASSERT_TRUE(ConsistencyTask::registerRules(
        rules({{"rule_mds_01", definition("mds")}, {"rule_resource_tree_05", definition("resource_tree")}})));
    auto mds = ConsistencyTask::findTask("mds");
    auto tree = ConsistencyTask::findTask("resource_tree");
    ASSERT_NE(mds, nullptr);
    ASSERT_NE(tree, nullptr);
    ASSERT_FALSE(tree->isDataReady());
    // Only the mds task runs: its own preparation ends, then it waits for the resource tree.
    std::thread run([mds] { mds->startTask(); });
    ASSERT_TRUE(waitFor([&mds] { return mds->isDataReady(); }));
    EXPECT_EQ(mds->getStatus(), TaskStatus::CHECKING);
    EXPECT_TRUE(mds->getFileStatusMap().empty());
    EXPECT_TRUE(probe().filesOf("rule_mds_01").empty());
    EXPECT_FALSE(tree->isDataReady());
    // The resource tree's run parses its model: the mds task checks its files.
    std::thread treeRun([tree] { tree->startTask(); });
    EXPECT_TRUE(waitFor([&mds] { return mds->getStatus() == TaskStatus::DONE; }));
    run.join();
    treeRun.join();
    EXPECT_FALSE(probe().filesOf("rule_mds_01").empty());
    EXPECT_EQ(tree->getStatus(), TaskStatus::DONE);
}

TEST_F(ConsistencyTaskTest, AWaitForTheRunsRefreshesEndsWhenItsRulesBegin) {
    ws_.useFixture();
    ConsistencyTask::setPeriods(1h, 1h, 2h);
    ASSERT_TRUE(ConsistencyTask::registerRules(rules({{"rule_mds_02", definition("mds")}})));
    // Registered and not started: its refreshes are still to come. A cancelled wait ends at once.
    EXPECT_FALSE(ConsistencyTask::waitRefreshed(1ms));
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(ConsistencyTask::waitRefreshed(1h, &cancelled));
    std::atomic<bool> refreshed{false};
    std::thread waiter([&refreshed] { refreshed = ConsistencyTask::waitRefreshed(60s); });
    ConsistencyTask::initTask();
    ConsistencyTask::start();
    // The task's rule holds its run: the wait has ended all the same, woken by the change, not a period.
    ASSERT_TRUE(waitFor([] { return gates()["rule_mds_02"].reached(); }));
    waiter.join();
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(ConsistencyTask::getModelStatus("mds"), TaskStatus::CHECKING);
    EXPECT_TRUE(ConsistencyTask::findTask("mds")->isDataReady());
    gates()["rule_mds_02"].release();
    ASSERT_TRUE(waitFor([] { return ConsistencyTask::status() == TaskStatus::DONE; }));
    EXPECT_TRUE(ConsistencyTask::waitRefreshed(1ms));
}

TEST_F(ConsistencyTaskTest, IgnoreMarksAreCarriedOver) {
    ws_.useFixture();
    const FastJsonObject mdsRules = rules({{"rule_mds_10", definition("mds")}, {"rule_mds_01", definition("mds")}});
    ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules));
    ASSERT_EQ(runToEnd(), TaskStatus::DONE);
    const auto codes = stored("UniqueCode");
    ASSERT_EQ(codes.size(), 3U);
    // The user ignores the first finding; a row of another model holds the second code, marked too.
    ws_.exec("UPDATE consistency_check_result_v4 SET DataIgnore='1' WHERE UniqueCode=?", {codes[0][0]});
    ws_.exec("UPDATE consistency_check_result_v4 SET DataIgnore='1', ModelName='factory' WHERE UniqueCode=?",
             {codes[1][0]});

    ConsistencyTask::stopTask();
    ASSERT_TRUE(ConsistencyTask::registerRules(mdsRules));
    ASSERT_EQ(runToEnd(), TaskStatus::DONE);
    EXPECT_EQ(stored("UniqueCode, DataIgnore, ModelName"),
              (std::vector<std::vector<std::string>>{
                  {codes[0][0], "1", "mds"}, {codes[1][0], "0", "mds"}, {codes[2][0], "0", "mds"}}));
}

TEST_F(ConsistencyTaskTest, IgnoreDataLookup) {
    ConsistencyTask task("mds", {[] {
                             FastJsonObject d = definition("mds");
                             d.put("ruleId", "rule_mds_01");
                             return d;
                         }()});
    ws_.storeResult({{"UniqueCode", "1"},
                     {"ModelName", "mds"},
                     {"RuleId", "rule_mds_01"},
                     {"FilePath", "/w/a/types.json"},
                     {"DataIgnore", "1"}});
    ws_.storeResult({{"UniqueCode", "2"},
                     {"ModelName", "mds"},
                     {"RuleId", "rule_mds_09"},
                     {"FilePath", "/w/b/types.json"},
                     {"DataIgnore", "1"}});
    ws_.storeResult({{"UniqueCode", "3"},
                     {"ModelName", "mds"},
                     {"RuleId", "rule_mds_01"},
                     {"FilePath", "/w/a/model.json"},
                     {"DataIgnore", "0"}});
    ws_.storeResult({{"UniqueCode", "4"},
                     {"ModelName", "dds"},
                     {"RuleId", "rule_mds_01"},
                     {"FilePath", "/w/a/types.json"},
                     {"DataIgnore", "1"}});
    struct Case {
        const char* path;
        IgnoreMap expected;
    };
    const Case cases[] = {
        {"", {{"1", "1"}}},                        // by the task's rule ids
        {"types.json", {{"1", "1"}, {"2", "1"}}},  // by file path, whatever the rule
        {"model.json", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(task.getIgnoreData(c.path), c.expected) << c.path;
    }
}

// ---- Feeding one rule --------------------------------------------------------------------------------

// Serves rows of one file from memory and records the pages asked for.
class FakeParser : public base::task::parser::ParserBase {
  public:
    explicit FakeParser(std::vector<SqlRow> rows) : rows_(std::move(rows)) {}

    StringResult cleanData(base::task::parser::ParserContext&) override { return {true, "success"}; }
    StringResult writeData(base::task::parser::ParserContext&) override { return {true, "success"}; }
    StringResult refreshData(base::task::parser::ParserContext&) override { return {true, "success"}; }
    base::util::KestrelResult<SqlRow> readData(base::task::parser::ParserContext& context) override {
        reads.emplace_back(context.offSet, context.pageSize);
        if (failRead) {
            return {false, "no such table"};
        }
        std::vector<SqlRow> page;
        for (std::int64_t i = context.offSet; i < context.offSet + context.pageSize && i < std::ssize(rows_); ++i) {
            page.push_back(rows_[static_cast<std::size_t>(i)]);
        }
        return {true, "success", page};
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    bool failRead = false;

  private:
    std::vector<SqlRow> rows_;
};

std::vector<SqlRow> fileRows(int n, const std::string& file = "vpd/a.dds") {
    std::vector<SqlRow> rows;
    for (int i = 0; i < n; ++i) {
        std::string path = "p";
        path.append(std::to_string(i));
        rows.push_back(SqlRow{{"FilePath", file}, {"AppName", "app"}, {"InterfacePath", path}, {"IntfName", "i"}});
    }
    return rows;
}

class FeedTest : public ConsistencyTaskTest {
  protected:
    FeedTest()
        : task_("mds", {[] {
                    FastJsonObject d = definition("mds");
                    d.put("ruleId", "rule_mds_01");
                    return d;
                }()}) {}

    void SetUp() override {
        ConsistencyTaskTest::SetUp();
        task_.initFuncClass({"rule_mds_01"});
    }

    ConsistencyTask task_;
};

TEST_F(FeedTest, RowsArriveInPagesOfFifty) {
    struct Case {
        int rows;
        std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    };
    const Case cases[] = {
        {120, {{0, 50}, {50, 50}, {100, 50}, {150, 50}}},
        {50, {{0, 50}, {50, 50}}},
        {0, {{0, 50}}},
    };
    for (const Case& c : cases) {
        probe().clear();
        FakeParser parser(fileRows(c.rows));
        base::task::parser::ParserContext context(ws_.user());
        task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {});
        EXPECT_EQ(parser.reads, c.reads) << c.rows;
        EXPECT_EQ(probe().count("rule_mds_01", "vpd/a.dds"), c.rows);
        EXPECT_EQ(context.filePath, "vpd/a.dds");
        EXPECT_EQ(context.searchDao->toString(), "MdsServiceRequiredParserDao");
    }
    // Every row's finding has a code of its own (InterfacePath tells them apart); a later run replaces them.
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 120);
    EXPECT_EQ(task_.getTaskMsg(), "");
}

// The rules of one file that read the same table share its pages: the second one is fed the rows the first
// read, until something writes the table; a file's rows past the bound are read by each rule.
TEST_F(FeedTest, RulesOfAFileShareThePagesOfTheirTable) {
    auto feedTwice = [this](int rows, const std::function<void()>& between) {
        probe().clear();
        FakeParser parser(fileRows(rows));
        base::task::parser::ParserContext context(ws_.user());
        base::task::consistency::SourcePages pages;
        task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {}, &pages);
        between();
        task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {}, &pages);
        EXPECT_EQ(probe().count("rule_mds_01", "vpd/a.dds"), 2 * rows);
        return parser.reads;
    };
    using Reads = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(feedTwice(60, [] {}), (Reads{{0, 50}, {50, 50}, {100, 50}}));
    // A write to the table between the two rules.
    EXPECT_EQ(feedTwice(3,
                        [this] {
                            base::dao::parse_table::MdsServiceRequiredParserDao dao(ws_.user());
                            base::util::domain::SqlContext insert;
                            insert.appendInsert({{"FilePath", "vpd/b.dds"}});
                            ASSERT_TRUE(dao.insert(insert).errorCode);
                        }),
              (Reads{{0, 50}, {50, 50}, {0, 50}, {50, 50}}));
    // More rows than the pages keep: the pages within the bound are shared, the one past it read again.
    const int many = static_cast<int>(base::task::consistency::SourcePages::MAX_ROWS) + 20;
    const Reads reads = feedTwice(many, [] {});
    const std::size_t pagesOfOne = static_cast<std::size_t>(many / 50 + 2);
    ASSERT_EQ(reads.size(), pagesOfOne + 1);
    EXPECT_EQ(reads.back(), std::make_pair(std::int64_t{many / 50 * 50}, std::int64_t{50}));
}

TEST_F(FeedTest, AFailingRowLosesOnlyItself) {
    std::vector<SqlRow> rows = fileRows(3);
    rows[1]["Fail"] = "throw";
    FakeParser parser(rows);
    base::task::parser::ParserContext context(ws_.user());
    task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {});
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 2);
    EXPECT_EQ(ws_.count("consistency_check_result_v4", "ErrorMsg='flag vpd/a.dds'"), 2);
    EXPECT_EQ(task_.getTaskMsg(), "");
}

TEST_F(FeedTest, AFailedReadIsAFailedPage) {
    FakeParser parser(fileRows(3));
    parser.failRead = true;
    base::task::parser::ParserContext context(ws_.user());
    task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {});
    EXPECT_EQ(parser.reads.size(), 1U);
    EXPECT_NE(task_.getTaskMsg().find("no such table"), std::string::npos) << task_.getTaskMsg();
    EXPECT_EQ(task_.getStatus(), TaskStatus::UN_CHECK);  // the run decides the state at its end
}

TEST_F(FeedTest, PageFindingsCarryTheIgnoreMarks) {
    std::vector<SqlRow> rows = fileRows(2);
    FakeParser parser(rows);
    base::task::parser::ParserContext context(ws_.user());
    // The code of the first row's finding, ignored by the user.
    CheckContext probeContext(ws_.user());
    probeContext.ruleContext.modelName = "mds";
    probeContext.ruleContext.ruleId = "rule_mds_01";
    probeContext.dataMap = base::task::consistency::RowMap(rows[0].begin(), rows[0].end());
    const std::string code =
        std::to_string(base::task::grammar::hashUniqueCode(DefaultCheck::uniqueCodeText(probeContext)));
    task_.startCheckStrategy("rule_mds_01", parser, context, "vpd/a.dds", {{code, "1"}});
    EXPECT_EQ(ws_.query("SELECT DataIgnore FROM consistency_check_result_v4 WHERE UniqueCode=?", {code})[0][0], "1");
    EXPECT_EQ(ws_.count("consistency_check_result_v4", "DataIgnore='0'"), 1);
}

// A run keeps the findings of checked files and stores them together; a file shows done only once its
// findings are stored, and not at all when a refresh queued it again meanwhile.
TEST_F(FeedTest, PendingFindingsAreStoredTogetherBeforeTheirFilesShowDone) {
    base::task::parser::ParserContext written(ws_.user());
    written.fileInsertDao["MdsServiceRequiredParserDao"].fileList = {"vpd/a.dds", "vpd/b.dds"};
    task_.getCheckRuleByFile(written);
    base::task::consistency::PendingFindings pending;
    for (const std::string file : {"vpd/a.dds", "vpd/b.dds"}) {
        FakeParser parser(fileRows(60, file));
        base::task::parser::ParserContext context(ws_.user());
        base::task::consistency::SourcePages pages;
        task_.startCheckStrategy("rule_mds_01", parser, context, file, {}, &pages, &pending);
        pending.fileChecked(file, task_.queuedAt(file));
    }
    EXPECT_FALSE(pending.due());  // 120 findings, just made
    EXPECT_EQ(pending.pages().size(), 4U);
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 0);
    using States = std::map<std::string, TaskStatus>;
    EXPECT_EQ(task_.getFileStatusMap(),
              (States{{"vpd/a.dds", TaskStatus::CHECKING}, {"vpd/b.dds", TaskStatus::CHECKING}}));
    // A refresh queues a.dds again before the store.
    base::task::parser::ParserContext refreshed(ws_.user());
    refreshed.fileInsertDao["MdsServiceRequiredParserDao"].fileList = {"vpd/a.dds"};
    task_.getCheckRuleByFile(refreshed);

    task_.storeFindings(pending);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 120);
    EXPECT_EQ(task_.getFileStatusMap(), (States{{"vpd/a.dds", TaskStatus::CHECKING}, {"vpd/b.dds", TaskStatus::DONE}}));
    EXPECT_EQ(task_.getTaskMsg(), "");
}

// The pages are stored in one transaction, each under a savepoint: a refused page loses its own findings
// and those of its rule's later pages (which a page-by-page store would not have reached), no others.
TEST_F(FeedTest, ARefusedPendingPageLosesItselfAndItsRulesLaterPages) {
    ws_.exec(
        "CREATE TRIGGER refuse_finding BEFORE INSERT ON consistency_check_result_v4 WHEN NEW.ErrorMsg = 'refuse-me' "
        "BEGIN SELECT RAISE(ABORT, 'finding refused'); END;");
    auto page = [](const std::vector<std::pair<std::string, std::string>>& findings) {
        base::util::domain::SqlContext rows;
        for (const auto& [code, msg] : findings) {
            rows.appendInsert({{"UniqueCode", code}, {"ErrorMsg", msg}});
        }
        return rows;
    };
    base::task::consistency::PendingFindings pending;
    pending.add("rule_a", page({{"a1", "ok"}, {"a2", "ok"}}), 2);
    pending.add("rule_b", page({{"b1", "ok"}, {"b2", "refuse-me"}}), 2);
    pending.add("rule_a", page({{"a3", "ok"}}), 1);
    pending.add("rule_b", page({{"b3", "ok"}}), 1);
    task_.storeFindings(pending);
    std::vector<std::string> stored;
    for (const auto& row : ws_.query("SELECT UniqueCode FROM consistency_check_result_v4 ORDER BY UniqueCode")) {
        stored.push_back(row[0]);
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_NE(task_.getTaskMsg().find("failed to store the findings of rule_b"), std::string::npos)
        << task_.getTaskMsg();
    EXPECT_NE(task_.getTaskMsg().find("finding refused"), std::string::npos) << task_.getTaskMsg();
}

TEST_F(FeedTest, FileQueueAndStates) {
    base::task::parser::ParserContext written(ws_.user());
    written.fileInsertDao["MdsServiceRequiredParserDao"].fileList = {"repo/mdb/a.json", "repo/mdb/a.json.bak",
                                                                     "repo/mdb/b.json"};
    written.fileInsertDao["TreePathParseDao"].fileList = {"repo/mdb/c.json"};  // no registered rule reads it
    task_.getCheckRuleByFile(written);
    using States = std::map<std::string, TaskStatus>;
    EXPECT_EQ(task_.getFileStatusMap(), (States{{"repo/mdb/a.json", TaskStatus::CHECKING},
                                                {"repo/mdb/a.json.bak", TaskStatus::CHECKING},
                                                {"repo/mdb/b.json", TaskStatus::CHECKING}}));
    base::task::parser::ParserContext filter(ws_.user());
    filter.filePath = "mdb/a.json";
    task_.cleanStatus(filter);
    EXPECT_EQ(task_.getFileStatusMap(), (States{{"repo/mdb/b.json", TaskStatus::CHECKING}}));
    task_.changeFilePathStatus("repo/mdb/b.json");
    task_.changeFilePathStatus("repo/none.json");
    EXPECT_EQ(task_.getFileStatusMap(), (States{{"repo/mdb/b.json", TaskStatus::DONE}}));
}

}  // namespace
