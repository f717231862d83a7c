// The engine end to end: the real parsers over the fixture product and its broken twins, the rules the
// table holds, and the rule definitions of data/cons_check.json as rule loading registers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_paths.h"
#include "support/test_workspace.h"

namespace {

using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;
using base::task::grammar::CheckRuleCollection;
using base::util::json::FastJsonObject;
using namespace std::chrono_literals;

// Runs the configured rules through ConsistencyTask. Both the rule registry and the task state are
// static and outlive a test, so they are cleared before and after each one.
class ConsistencyRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CheckRuleCollection::clear();
        // Rules come from the configuration file in the source tree, so a rule added or changed
        // there takes part in these tests without an edit here.
        const FastJsonObject file(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
        for (const auto& [ruleId, definition] : file) {
            CheckRuleCollection::putConsistencyRule(ruleId, definition);
        }
        ConsistencyTask::resetForTest();
        // Short periods keep the waits of the test brief. They are set before initTask starts the
        // status loop.
        ConsistencyTask::setPeriods(5ms, 2ms, 60s);
        ConsistencyTask::initTask();
    }
    void TearDown() override {
        // The loop is stopped before the state it reads is reset and the rules are cleared.
        ConsistencyTask::stopTask();
        ConsistencyTask::resetForTest();
        CheckRuleCollection::clear();
    }

    // Registers every configured rule, runs to the end and answers the rule ids of the stored findings.
    std::set<std::string> run() {
        FastJsonObject checkRule;
        for (const auto& [ruleId, definition] : CheckRuleCollection::getConsistencyRules(false)) {
            checkRule.put(ruleId, definition);
        }
        // An empty rule list would make the run meaningless, so it is reported here under its own
        // cause.
        EXPECT_FALSE(checkRule.isEmpty());
        auto answer = ConsistencyTask::registerAndStart(checkRule);
        // Despite its name, errorCode is true on success. EXPECT is used throughout because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(answer.errorCode);
        EXPECT_TRUE(test::waitFor([] { return ConsistencyTask::status().isFinal(); }));
        EXPECT_EQ(ConsistencyTask::status(), TaskStatus::DONE);
        // Each message left by the run becomes a failure of its own, so its text shows up in the
        // test output.
        for (const std::string& m : ConsistencyTask::msg()) {
            ADD_FAILURE() << m;
        }
        std::set<std::string> ids;
        for (const auto& row : ws_.query("SELECT DISTINCT RuleId FROM consistency_check_result_v4")) {
            ids.insert(row[0]);
        }
        return ids;
    }

    // Constructed before SetUp and destroyed after TearDown, so the workspace is there for as long
    // as the task may use it.
    test::TestWorkspace ws_{test::WorkspaceFor::engineUser};
};

TEST_F(ConsistencyRunTest, CleanProductHasNoFinding) {
    ws_.useFixture();
    EXPECT_EQ(run(), std::set<std::string>{});
    // The registry's definitions are not annotated by the registration.
    for (const auto& [ruleId, definition] : CheckRuleCollection::consistencyRules()) {
        EXPECT_FALSE(definition.hasKey("ruleId")) << ruleId;
    }
}

TEST_F(ConsistencyRunTest, BrokenTwinsAreFoundByTheirRule) {
    struct Case {
        const char* twin;
        const char* ruleId;
    };
    const Case cases[] = {
        {"dds_schema_version_invalid", "rule_dds_01"},
        {"resource_tree_defs_cycle", "rule_resource_tree_01"},
        {"device_tree_intf_unused_in_dds", "rule_device_tree_03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twin);
        // The fixture's own ws_ stays unused in this test; run() queries ws_, which is why its
        // steps are repeated here against fresh.
        test::TestWorkspace fresh{test::WorkspaceFor::engineUser};  // a new workspace folder for each twin
        fresh.useFixture();
        // The complete product goes in first and the twin after it, so what the twin brings is the
        // only difference from the clean run.
        fresh.useFixture(std::string("broken/") + c.twin);
        // Each pass starts without the tasks and the final status of the one before.
        ConsistencyTask::resetForTest();
        FastJsonObject checkRule;
        for (const auto& [ruleId, definition] : CheckRuleCollection::getConsistencyRules(false)) {
            checkRule.put(ruleId, definition);
        }
        ASSERT_TRUE(ConsistencyTask::registerAndStart(checkRule).errorCode);
        // Stops the test if the run does not end: findings read earlier could be incomplete.
        ASSERT_TRUE(test::waitFor([] { return ConsistencyTask::status().isFinal(); }));
        EXPECT_EQ(ConsistencyTask::status(), TaskStatus::DONE);
        std::set<std::string> ids;
        for (const auto& row : fresh.query("SELECT DISTINCT RuleId FROM consistency_check_result_v4")) {
            ids.insert(row[0]);
        }
        // Equality asks for two things: the expected rule reports the defect, and no other
        // configured rule reports anything.
        EXPECT_EQ(ids, std::set<std::string>{c.ruleId});
    }
}

}  // namespace
