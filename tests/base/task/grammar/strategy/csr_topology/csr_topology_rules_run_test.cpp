// The CSR topology, device-access, SMC DFX, event, sensor and entity rules in a full grammar run with the
// shipped schemas and rule texts: the fixture product gives none of their rows on either branch, each
// broken twin gives exactly the row of the rule that guards its fault, and a rule whose configuration
// cannot fill its line fails the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::strategy::BASE_ERROR_TEMPLATE;
using base::task::grammar::strategy::BASE_SUGGESTION_TEMPLATE;
using base::util::domain::MessageBuilder;
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;

// Both the workspace copies and the expected texts are taken from this directory, so a reworded
// template changes the two sides together.
const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";
const char BOARD[] = "vpd/SensorBoard.sr";

// Gives each test a workspace with the shipped configuration. The order is fixed: SetUp writes the
// shipped files, a test may then overwrite some of them or apply a twin, and runCsr loads the
// rules and checks. A change made after runCsr has no effect on the rows it returned.
class CsrTopologyRulesRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
            // A file the source tree does not have is skipped, so the list may name configuration
            // that is not there; reading it unconditionally would make the set-up depend on all
            // three.
            if (fs::exists(SOURCE_DATA / file)) {
                ws_.writeData(std::string("data/") + file, test::readFile(SOURCE_DATA / file));
            }
        }
        for (const auto& entry : fs::directory_iterator(SOURCE_DATA / "model_schema")) {
            ws_.writeData("data/model_schema/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
        // An output stream does not create directories, and a failed open would pass silently, so
        // the directory has to exist before the next line writes the file.
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a run can read it. Its content is an empty JSON object.
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
    }
    // The rule collection is cleared through a static call, so it is state of the process and not
    // of this fixture; rules loaded by one test would otherwise still be there for the next.
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    void applyTwin(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        // Turns a misspelt twin name into a failure that shows the path. The assertion leaves only
        // this method, not the test that called it.
        ASSERT_TRUE(fs::is_directory(twin)) << twin;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                // The path relative to the twin is kept, so broken/<fault>/vpd/SensorBoard.sr
                // lands on vpd/SensorBoard.sr of the workspace. Files the twin does not contain
                // are left alone.
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    // A web-mode run of the CSR model as a check of the repository "vpd" (twins add objects of classes
    // the fixture model lacks, which only a manifest check reports); the rows (RuleId, FilePath, ErrorMsg,
    // RepairSugString) of this family's rules.
    Rows runCsr(bool southRebuild, UserTaskStatus status = UserTaskStatus::success) {
        // Set ahead of loading so that the rules are loaded and run under the same branch setting.
        ws_.user().setSouthRebuildBranch(southRebuild);
        GrammarCheck::loadRules();
        GrammarCheck check("vpd");
        GrammarCheckOption option(false, true, std::vector<ModelName>{ModelName::csr});
        check.run(option);
        // A mismatch prints the model's own message, which can name the failed rules. The check is
        // not fatal, so the rows are still returned and compared by the caller.
        EXPECT_EQ(GrammarCheck::getModelStatus("csr"), status) << GrammarCheck::getModelStatusMessage("csr");
        // The filter is on the model, not on rule ids, so a row from another CSR rule also breaks
        // an exact comparison. The column order must match the expected row built in the twin
        // test, and the sort makes a result with several rows stable.
        return ws_.query(
            "SELECT RuleId, FilePath, ErrorMsg, RepairSugString FROM consistency_check_result_v4 "
            "WHERE ModelName = 'csr' ORDER BY FilePath, RuleId");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(CsrTopologyRulesRunTest, FixtureProductHasNoRowOnEitherBranch) {
    EXPECT_EQ(runCsr(false), Rows{});
    // The second run loads the rules again, this time for the other branch, so those of the first
    // run are dropped beforehand.
    base::task::grammar::CheckRuleCollection::clear();
    EXPECT_EQ(runCsr(true), Rows{});
}

// The twin's fault needs the third line of rule_csr_003, index 2, and the edited configuration has
// only indexes 0 and 1. The fault is applied so that the rule has to reach for that line. The
// outcome must be a failed model that names the rule and leaves no row, not a row with a wrong or
// empty text.
TEST_F(CsrTopologyRulesRunTest, AConfigurationThatCannotFillItsLineFailsTheModel) {
    FastJsonObject rules(SOURCE_DATA / "complex_rules.json", true);
    FastJsonObject entry = rules.getChild("rule_csr_003");
    entry.put("errorListTemplate", std::vector<std::string>{"缺少Anchor", "缺少Buses"});
    // Only this entry changes; the rest of the file is written back as shipped, so no other rule
    // can be the cause of the failure. This must come before runCsr, which loads the rules.
    rules.put("rule_csr_003", entry);
    ws_.writeData("data/complex_rules.json", rules.toJsonString());
    applyTwin("csr_topology_member_class_invalid");
    EXPECT_EQ(runCsr(false, UserTaskStatus::error), Rows{});
    EXPECT_EQ(GrammarCheck::getModelStatusMessage("csr"), "失败规则列表：[rule_csr_003]");
}

// How the expected texts are put together. Header puts a common heading before a numbered line,
// Main fills the main error template and the first suggestion, and Own uses a line of each list as
// the whole text, with no heading and no number.
enum class Style { Header, Main, Own };

// A broken copy of the fixture and the one row it must give. The texts are described by template
// index and values, so the shipped wording can change without touching the table, but inserting or
// reordering template lines shifts the indexes.
struct Twin {
    const char* fault;
    const char* ruleId;
    Style style;
    std::string phrase;  // of a header
    // Zero-based position in errorListTemplate. Style Main does not read it, nor sugIndex below,
    // because it takes the main template and suggestion 0; such rows carry 0 in both.
    std::size_t errIndex;
    // The values in placeholder order. The suggestion has its own list because it may take fewer
    // values or another order: the period mismatch fills its error with 2000, 1000,
    // Scanner_CpuTemp and its suggestion with Scanner_CpuTemp, 1000.
    std::vector<std::string> errArgs;
    std::size_t sugIndex;
    std::vector<std::string> sugArgs;
    bool southRebuild = false;
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault << (twin.southRebuild ? " (south-rebuild)" : "");
}

// Has to stay above TWINS: both are built at start-up in the order of their definitions, and the
// rows copy this vector.
const std::vector<std::string> NONE;

// A fault must add exactly one line to exactly one rule, or its row cannot match. A rule may have
// several twins, as rule_csr_032 does, but a fault name may occur only once because it becomes the
// test's name.
const Twin TWINS[] = {
    {"csr_topology_member_class_invalid", "rule_csr_003", Style::Header, "整体拓扑配置", 2, {"Foo_1"}, 2, {"Foo_1"}},
    {"csr_anchor_bus_class_invalid",
     "rule_csr_004",
     Style::Main,
     "",
     0,
     {"SensorBoard.sr", "Bus_1"},
     0,
     {"SensorBoard.sr", "Bus_1"}},
    {"csr_anchor_bus_unused",
     "rule_csr_005",
     Style::Main,
     "",
     0,
     {"SensorBoard.sr", "I2c_2"},
     0,
     {"SensorBoard.sr", "I2c_2"}},
    {"csr_topology_bus_unfed", "rule_csr_006", Style::Header, "拓扑总线配置", 0, {"I2c_3"}, 0, {"I2c_3"}},
    {"csr_topology_chip_missing", "rule_csr_007", Style::Header, "拓扑Chip配置", 1, {"Lm75_Gone"}, 1, {"Lm75_Gone"}},
    {"csr_topology_connector_missing",
     "rule_csr_008",
     Style::Header,
     "拓扑Connector配置",
     0,
     {"Connector_Gone"},
     0,
     {"Connector_Gone"}},
    {"csr_scanner_offset_missing",
     "rule_csr_032",
     Style::Header,
     "（Scanner_Aux）配置",
     0,
     {"Offset或AggregateOffset（至少一个）"},
     0,
     {"Offset或AggregateOffset（至少一个）"}},
    {"csr_scanner_smc_dfx_offset_invalid",
     "rule_csr_032",
     Style::Own,
     "",
     8,
     {"Lm75Scanner_Aux", "SmcDfxOffset", "不小于1的整数"},
     7,
     {"Lm75Scanner_Aux", "SmcDfxOffset", "不小于1的整数"},
     true},
    {"csr_scanner_unused", "rule_csr_033", Style::Main, "", 0, {"SensorBoard.sr", "Scanner_Spare"}, 0, NONE},
    {"csr_accessor_offset_missing",
     "rule_csr_034",
     Style::Header,
     "（Accessor_Temp）配置",
     0,
     {"Offset"},
     0,
     {"Offset"}},
    {"csr_accessor_unused", "rule_csr_035", Style::Main, "", 0, {"SensorBoard.sr", "Accessor_Spare"}, 0, NONE},
    {"csr_connector_presence_invalid",
     "rule_csr_036",
     Style::Header,
     "（Connector_Riser）配置",
     2,
     {"\"yes\""},
     2,
     NONE},
    {"csr_connector_unlisted", "rule_csr_037", Style::Header, "（Connector_Riser）连接器", 0, NONE, 0, NONE},
    {"csr_chip_unused", "rule_csr_038", Style::Header, "Chip对象有效性", 1, {"Lm75_Spare"}, 1, NONE},
    {"csr_bus_unmounted",
     "rule_csr_039",
     Style::Main,
     "",
     0,
     {"SensorBoard.sr", "I2c_5"},
     0,
     {"SensorBoard.sr", "I2c_5"}},
    {"csr_debounce_unused",
     "rule_csr_040",
     Style::Main,
     "",
     0,
     {"SensorBoard.sr", "MidAvg_Temp"},
     0,
     {"SensorBoard.sr", "MidAvg_Temp"}},
    {"csr_smc_dfx_param_undefined",
     "rule_csr_041",
     Style::Header,
     "（SmcDfxInfo_1）对象",
     7,
     {"Scanner_CpuTemp", "Volt"},
     7,
     {"Volt"}},
    {"csr_smc_dfx_period_mismatch",
     "rule_csr_042",
     Style::Header,
     "（SmcDfxInfo_1）对象",
     0,
     {"2000", "1000", "Scanner_CpuTemp"},
     0,
     {"Scanner_CpuTemp", "1000"}},
    {"csr_smc_dfx_period_too_short",
     "rule_csr_043",
     Style::Main,
     "",
     0,
     {"SensorBoard.sr", "SmcDfxInfo_1", "100"},
     0,
     {"SensorBoard.sr", "SmcDfxInfo_1"}},
    {"csr_event_reading_not_synced",
     "rule_csr_044",
     Style::Header,
     "精细化事件对象（Event_Temp）配置有效性",
     0,
     {"5"},
     0,
     NONE},
    {"csr_discrete_event_listen_type_invalid",
     "rule_csr_045",
     Style::Header,
     "离散事件对象（DiscreteEvent_Temp）配置",
     0,
     {"2"},
     0,
     NONE},
    {"csr_threshold_sensor_entity_invalid",
     "rule_csr_046",
     Style::Header,
     "连续传感器对象（ThresholdSensor_Temp）配置",
     0,
     {"EntityId", "#/Entity_Cpu.Instance", "Id"},
     0,
     {"EntityId"}},
    {"csr_discrete_sensor_entity_invalid",
     "rule_csr_047",
     Style::Header,
     "离散传感器对象（DiscreteSensor_Temp）配置",
     0,
     {"EntityInstance", "1", "Instance"},
     0,
     {"EntityInstance"}},
    {"csr_entity_repeated",
     "rule_csr_048",
     Style::Header,
     "Entity对象配置",
     1,
     {"Entity_Cpu0、Entity_Cpu1"},
     1,
     {"Entity_Cpu0、Entity_Cpu1"}},
    {"csr_scanner_nominal_value_mismatch",
     "rule_csr_088",
     Style::Header,
     "Scanner_Nominal",
     1,
     {"Scanner_Nominal", "MidAvg_Temp"},
     1,
     NONE},
    {"csr_scanner_duplicate",
     "rule_csr_089",
     Style::Header,
     "Objects",
     0,
     {"Scanner_CpuTemp, Scanner_Copy\n"},
     0,
     NONE},
    {"csr_dft_pca9545_ref_chip_not_a_reference", "rule_csr_090", Style::Header, "DftPca9545_1", 1, NONE, 1, NONE},
    {"csr_dft_pca9555_ref_chip_class_invalid", "rule_csr_091", Style::Header, "DftPca9555_1", 1, NONE, 1, NONE},
    {"csr_dft_lm75_ref_chip_absent", "rule_csr_092", Style::Header, "DftLm75_1", 0, NONE, 0, NONE},
    {"csr_nand_flash_write_protected", "rule_csr_133", Style::Header, "NandFlashCtrl_1", 0, NONE, 0, NONE},
};

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CsrTopologyTwinTest : public CsrTopologyRulesRunTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(CsrTopologyTwinTest, GivesExactlyItsRuleRow) {
    const Twin& twin = GetParam();
    applyTwin(twin.fault);
    // Read from the source tree, which is also where SetUp took the workspace's copy, so the
    // expectation is built from the same templates that the run uses.
    const FastJsonObject entry = FastJsonObject(SOURCE_DATA / "complex_rules.json", true).getChild(twin.ruleId);
    const std::vector<std::string> errors = entry.getStringArray("errorListTemplate", false);
    const std::vector<std::string> suggestions = entry.getStringArray("repairSugTemplate");
    std::string error;
    std::string suggestion;
    switch (twin.style) {
        case Style::Header: {
            const std::vector<std::string> head{"SensorBoard.sr", twin.phrase};
            // For the twin with the member Foo_1 the heading is filled with SensorBoard.sr and
            // 整体拓扑配置, then come a line break, the number 1 and template 2 filled with Foo_1. The
            // number is fixed because a twin yields a single line. An index past the list makes
            // at() throw, which fails the test.
            error = MessageBuilder::formatMessage(BASE_ERROR_TEMPLATE, head) + "\n1、" +
                    MessageBuilder::formatMessage(errors.at(twin.errIndex), twin.errArgs);
            suggestion = MessageBuilder::formatMessage(BASE_SUGGESTION_TEMPLATE, head) + "\n1、" +
                         MessageBuilder::formatMessage(suggestions.at(twin.sugIndex), twin.sugArgs);
            break;
        }
        case Style::Main:
            error = MessageBuilder::formatMessage(entry.getString("mainErrorTemplate"), twin.errArgs);
            // Rules with a main template give one suggestion, so the index is fixed at 0.
            suggestion = MessageBuilder::formatMessage(suggestions.at(0), twin.sugArgs);
            break;
        case Style::Own:
            error = MessageBuilder::formatMessage(errors.at(twin.errIndex), twin.errArgs);
            suggestion = MessageBuilder::formatMessage(suggestions.at(twin.sugIndex), twin.sugArgs);
            break;
    }
    // The outer parentheses keep the commas inside the braces from being read as further macro
    // arguments. Comparing the whole result set also catches additional rows, not just a missing
    // one.
    EXPECT_EQ(runCsr(twin.southRebuild), (Rows{{twin.ruleId, BOARD, error, suggestion}}));
}

// The fault serves as the test name, so it must be unique in the table and hold only letters,
// digits and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Twins, CsrTopologyTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) { return std::string(info.param.fault); });

}  // namespace
