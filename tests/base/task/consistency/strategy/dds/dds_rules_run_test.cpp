// The shipped DDS rule definitions through the consistency engine: registered, run on the DDS task and
// stored in the result table, for the clean product and a broken twin.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_paths.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;
using base::util::json::FastJsonObject;

class DdsRulesRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConsistencyTask::resetForTest();
        ConsistencyTask::setPeriods(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
        loop_ = ConsistencyTask::initTask();
    }
    void TearDown() override {
        ConsistencyTask::stopTask();
        ConsistencyTask::resetForTest();
    }

    // The shipped definitions of the DDS rules.
    static FastJsonObject ddsDefinitions() {
        const FastJsonObject all(fs::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
        FastJsonObject dds;
        for (const std::string& id : all.getKeys()) {
            if (id.starts_with("rule_dds_")) {
                dds.put(id, FastJsonObject(all.getChild(id).toString()));  // register writes into its copy
            }
        }
        return dds;
    }
    // One run of the DDS rules to its end.
    void runDds() {
        const auto started = ConsistencyTask::registerAndStart(ddsDefinitions());
        ASSERT_TRUE(started.errorCode) << started.msg;
        ASSERT_TRUE(test::waitFor([] { return ConsistencyTask::status().isFinal(); }));
        ASSERT_EQ(ConsistencyTask::status(), TaskStatus::DONE) << ConsistencyTask::getModelMsg("dds");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::engineUser};
    std::shared_future<void> loop_;
};

TEST_F(DdsRulesRunTest, CleanProductStoresNoDdsFinding) {
    ws_.useFixture();
    runDds();
    EXPECT_EQ(ws_.count("consistency_check_result_v4"), 0);
}

TEST_F(DdsRulesRunTest, TwinFindingIsStoredAndKeepsItsIgnoreMarkAcrossRuns) {
    ws_.useFixture();
    ws_.useFixture("broken/dds_component_object_unused");
    runDds();
    const std::string file = "vendor/Norvane/Component/SensorBoard.dds";
    const std::string columns =
        "SELECT RuleId, ModelName, ModelId, FilePath, FileType, Category, UniqueCode, DataIgnore, RepairSugString, "
        "RepairJson FROM consistency_check_result_v4";
    auto rows = ws_.query(columns);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "rule_dds_05");
    EXPECT_EQ(rows[0][1], "dds");
    EXPECT_EQ(rows[0][2], "1");
    EXPECT_EQ(rows[0][3], file);
    EXPECT_EQ(rows[0][4], "Component");
    EXPECT_EQ(rows[0][5], "");
    EXPECT_EQ(rows[0][6], base::task::grammar::formatUniqueCode("dds-rule_dds_05-Some(" + file + ")"));
    EXPECT_EQ(rows[0][7], "0");
    EXPECT_NE(rows[0][8].find("SensorBoard.sr CSR模型"), std::string::npos) << rows[0][8];
    EXPECT_NE(rows[0][8].find("SensorBoard.dds DDS模型"), std::string::npos) << rows[0][8];
    EXPECT_EQ(FastJsonObject(rows[0][9]).getStringArray("unusedObjectNames"), std::vector<std::string>{"Eeprom"});

    // The user ignores the finding; the next run finds it again under the same code and keeps the mark.
    ws_.exec("UPDATE consistency_check_result_v4 SET DataIgnore = '1'");
    runDds();
    rows = ws_.query(columns);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][6], base::task::grammar::formatUniqueCode("dds-rule_dds_05-Some(" + file + ")"));
    EXPECT_EQ(rows[0][7], "1");
}

}  // namespace
