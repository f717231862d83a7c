// The CSR property, reference and expression rules in a full grammar run with the shipped schemas and
// rule texts: the fixture product gives no finding of theirs on either branch, with and without the
// manifest, and each broken twin gives exactly the findings of the rule that guards its fault. Failing
// rules end the model's run as failed and keep the issues reported before the failure.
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
using base::util::domain::MessageBuilder;
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;
using Args = std::vector<std::string>;

// Used twice: the files are copied from here into the workspace, and the expected texts are built
// from the same templates, so a reworded template needs no change in this test.
const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";
constexpr char SR_FILE[] = "SensorBoard.sr";
// The path as stored in the result rows, which starts with the repository folder; the messages
// themselves name only the file.
constexpr char FILE_PATH[] = "vpd/SensorBoard.sr";

// Gives each test its own workspace with the shipped rules and schemas. The loaded rules live in a
// static collection outside the workspace, so the fixture has to load and clear them itself.
class CsrPropRulesRunTest : public ::testing::Test {
  protected:
    // The order matters: loadRules comes last because the data files and the plugin file have to
    // be in place when it runs.
    void SetUp() override {
        for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
            // Files that the source tree does not have are skipped, so the list may name optional
            // ones.
            if (fs::exists(SOURCE_DATA / file)) {
                ws_.writeData(std::string("data/") + file, test::readFile(SOURCE_DATA / file));
            }
        }
        for (const auto& entry : fs::directory_iterator(SOURCE_DATA / "model_schema")) {
            ws_.writeData("data/model_schema/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
        // An output stream creates a file but not its folders, so the folder has to exist before
        // the next line.
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
        GrammarCheck::loadRules();
    }
    // Without this the rules of one test would still be loaded when the next one in the same
    // process starts.
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    // Lays the files of a broken twin over the fixture product at the same relative paths. A twin
    // therefore holds just the files that differ, and the rest of the product stays as it is.
    void applyTwin(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        // A fatal assertion leaves only this function, not the calling test, which goes on with
        // the unchanged product and then fails on its findings.
        ASSERT_TRUE(fs::is_directory(twin)) << twin;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    // A web-mode run of the CSR model (through the manifest unless mainRepo names a repository); the
    // rows (RuleId, FilePath, ErrorMsg, RepairSugString) it stored for the model.
    Rows runCsr(bool southRebuild, const std::string& mainRepo = "manifest") {
        // The branch is set on the user here and passed again in the option below; both must say
        // the same.
        ws_.user().setSouthRebuildBranch(southRebuild);
        GrammarCheck check(mainRepo);
        GrammarCheckOption option(southRebuild, true, std::vector<ModelName>{ModelName::csr});
        check.run(option);
        // EXPECT is needed because GoogleTest's fatal assertions cannot be used in a function that
        // returns a value. After a failure the rows are still returned, so the caller can show
        // them too.
        EXPECT_EQ(GrammarCheck::getModelStatus("csr"), UserTaskStatus::success)
            << GrammarCheck::getModelStatusMessage("csr");
        // No rule id is filtered, so findings of other CSR rules appear as well and a twin has to
        // list them. The ordering makes the result comparable: all rows of one file come by rule
        // id and then by error text.
        return ws_.query(
            "SELECT RuleId, FilePath, ErrorMsg, RepairSugString FROM consistency_check_result_v4 "
            "WHERE ModelName = 'csr' ORDER BY FilePath, RuleId, ErrorMsg");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

// Guards against false alarms: all four combinations of branch and run mode must store no row at
// all for the model.
TEST_F(CsrPropRulesRunTest, FixtureProductHasNoFindingOnEitherBranch) {
    for (bool southRebuild : {false, true}) {
        EXPECT_EQ(runCsr(southRebuild), Rows{}) << "manifest, south rebuild: " << southRebuild;
        EXPECT_EQ(runCsr(southRebuild, "vpd"), Rows{}) << "repository, south rebuild: " << southRebuild;
    }
}

// A rule that finds a fault but has no suggestion text must end the model's run as an error that
// names the rule, and not be passed over in silence.
TEST_F(CsrPropRulesRunTest, RuleWithoutItsSuggestionLineFailsTheModel) {
    FastJsonObject rules(SOURCE_DATA / "complex_rules.json", true);
    rules.getChild("rule_csr_011").remove("repairSugTemplate");
    ws_.writeData("data/complex_rules.json", rules.toJsonString());
    // SetUp has already loaded the complete rules, so they are cleared before the cut version is
    // read.
    base::task::grammar::CheckRuleCollection::clear();
    GrammarCheck::loadRules();
    // The twin makes rule_csr_011 find something; on the intact product it would have no
    // suggestion to fill in and so no reason to fail.
    applyTwin("csr_property_undefined");
    ws_.user().setSouthRebuildBranch(false);
    // Runs the check directly because runCsr expects the model to succeed.
    GrammarCheck check;
    check.run(GrammarCheckOption(false, true, std::vector<ModelName>{ModelName::csr}));
    EXPECT_EQ(GrammarCheck::getModelStatus("csr"), UserTaskStatus::error);
    EXPECT_EQ(GrammarCheck::getModelStatusMessage("csr"), "失败规则列表：[rule_csr_011]");
}

// One line of an issue: template index and values, for the error and the suggestion text.
struct Line {
    int errIndex;  // -1: the entry's "mainErrorTemplate"
    Args errArgs;
    // Index into "repairSugTemplate". It is ignored, along with sugArgs, on the later lines of a
    // finding without a subject.
    int sugIndex;
    Args sugArgs;
};

struct Finding {
    const char* ruleId;
    // Empty: the first line is the whole issue; else the CSR headings name this subject.
    std::string subject;
    // With a subject each line is numbered from 1. Without one the first line is the unnumbered
    // text, and any further lines are numbered below it.
    std::vector<Line> lines;
};

struct Twin {
    // Names the twin's folder under "broken" and also becomes part of the test's name, so it may
    // hold only letters, digits and underscores.
    const char* fault;
    bool southRebuild;
    std::vector<Finding> findings;
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault << (twin.southRebuild ? " (south-rebuild)" : "");
}

// Adds a line break, the number, "、" and the text, so a first line reads "1、" followed by its
// text.
void appendLine(std::string& text, std::size_t number, const std::string& line) {
    text.append("\n").append(std::to_string(number)).append("、").append(line);
}

std::string fill(const std::string& tpl, const Args& args) {
    return MessageBuilder::formatMessage(tpl, args);
}

// Builds the database row a finding should produce, from the shipped templates and the listed
// values. The rule's own code is not used for this, so an error there cannot hide in the expected
// value.
std::vector<std::string> rowOf(const Finding& finding) {
    const FastJsonObject entry = FastJsonObject(SOURCE_DATA / "complex_rules.json", true).getChild(finding.ruleId);
    // The second argument marks the list as optional: rules with only a main text, such as
    // rule_csr_011, have no error list.
    const std::vector<std::string> errors = entry.getStringArray("errorListTemplate", false);
    const std::vector<std::string> suggestions = entry.getStringArray("repairSugTemplate");
    auto error = [&](const Line& l) {
        // A wrong index makes at() throw and fails the test, where plain indexing would be
        // undefined behaviour.
        return fill(l.errIndex < 0 ? entry.getString("mainErrorTemplate") : errors.at(l.errIndex), l.errArgs);
    };
    std::string err;
    std::string sug;
    if (finding.subject.empty()) {
        err = error(finding.lines.front());
        sug = fill(suggestions.at(finding.lines.front().sugIndex), finding.lines.front().sugArgs);
        for (std::size_t i = 1; i < finding.lines.size(); ++i) {
            appendLine(err, i, error(finding.lines[i]));
        }
    } else {
        // Both texts open with the general heading of the CSR rules, filled with the file and the
        // subject, before the numbered lines follow.
        err = fill(base::task::grammar::strategy::BASE_ERROR_TEMPLATE, {SR_FILE, finding.subject});
        sug = fill(base::task::grammar::strategy::BASE_SUGGESTION_TEMPLATE, {SR_FILE, finding.subject});
        for (std::size_t i = 0; i < finding.lines.size(); ++i) {
            appendLine(err, i + 1, error(finding.lines[i]));
            appendLine(sug, i + 1, fill(suggestions.at(finding.lines[i].sugIndex), finding.lines[i].sugArgs));
        }
    }
    // The order of the four values must be that of the columns selected in runCsr.
    return {finding.ruleId, FILE_PATH, err, sug};
}

const char SENSOR[] = "Sensor_CpuTemp";

// Findings are compared as a list, so within a twin they must stand in the order of the query, by
// rule id. One fault can rightly trigger several rules: 256 in a U8 property breaks both the type
// (rule_csr_012) and the range 0-255 (rule_csr_013). A twin meant for both branches needs one
// entry for each.
const Twin TWINS[] = {
    {"csr_object_name_invalid",
     false,
     {{"rule_csr_010",
       "Objects对象名称",
       {{0, {"SensorBoard"}, 0, {"SensorBoard"}}, {1, {"SensorBoard", "SensorBoard"}, 1, {"SensorBoard"}}}}}},
    {"csr_property_undefined",
     false,
     {{"rule_csr_011", "", {{-1, {SR_FILE, SENSOR, "Mode"}, 0, {SR_FILE, SENSOR, "Mode"}}}}}},
    {"csr_property_type_mismatch",
     false,
     {{"rule_csr_012",
       "",
       {{1,
         {SR_FILE, SENSOR, "SensorNumber", "256", "sensor_app", "U8"},
         1,
         {SR_FILE, SENSOR, "SensorNumber", "sensor_app", "SensorNumber"}}}},
      {"rule_csr_013",
       "",
       {{0,
         {SR_FILE, SENSOR, "SensorNumber", "256", "sensor_app", "0-255"},
         0,
         {SR_FILE, SENSOR, "SensorNumber", "0-255", "sensor_app", "SensorNumber"}}}}}},
    {"csr_default_not_synced",
     false,
     {{"rule_csr_014", "（Sensor_CpuTemp）对象的@Default配置", {{0, {"Name"}, 0, {"Name"}}}}}},
    {"csr_parent_missing",
     false,
     {{"rule_csr_015",
       "（Sensor_CpuTemp）对象的@Parent配置",
       {{0, {"Board_9"}, 0, {"Board_9"}},
        {1, {SENSOR, "Board_9"}, 1, {"sensor_app", "Sensor、Board", "Sensor_CpuTemp、Board_9"}}}}}},
    {"csr_static_ref_unknown",
     false,
     {{"rule_csr_016", "对象（Sensor_CpuTemp）属性（Name）配置的静态引用", {{0, {"slot"}, 0, {}}}}}},
    {"csr_ref_prefix_doubled",
     false,
     {{"rule_csr_017",
       "对象（Sensor_CpuTemp）属性（Name）配置的动态引用",
       {{1, {"##/Scanner_CpuTemp.Value"}, 1, {"#/Scanner_CpuTemp.Value"}}}}}},
    {"csr_ref_prefix_doubled",
     true,
     {{"rule_csr_017",
       "对象（Sensor_CpuTemp）属性（Name）配置的动态引用",
       {{1, {"##/Scanner_CpuTemp.Value"}, 1, {"#/Scanner_CpuTemp.Value"}}}}}},
    {"csr_ref_property_not_interface",
     false,
     {{"rule_csr_018",
       "对象（Sensor_CpuTemp）属性配置的动态引用有效性",
       {{1, {"Name", "Lm75_Cpu", "Address", "Lm75"}, 1, {"sensor_app", "Lm75", "", "", "Address"}}}}}},
    {"csr_scanner_whole_object_ref",
     false,
     {{"rule_csr_019",
       "对象（Scanner_CpuTemp）属性配置一致性",
       {{1, {"Value", "Lm75_Cpu", "Scanner"}, 1, {"Value"}}}}}},
    {"csr_sync_prefix_doubled",
     false,
     {{"rule_csr_020",
       "对象（Sensor_CpuTemp）属性（Reading）配置的数据同步",
       {{1, {"<==/Scanner_CpuTemp.Value"}, 1, {"<=/Scanner_CpuTemp.Value"}}}},
      // The misspelt sync no longer feeds the scanner.
      {"rule_csr_033", "", {{-1, {SR_FILE, "Scanner_CpuTemp"}, 0, {}}}}}},
    {"csr_sync_from_own_property",
     false,
     {{"rule_csr_021",
       "对象（Sensor_CpuTemp）属性（Reading）配置的动态引用有效性",
       {{3, {"Scanner_CpuTemp", "Scanner", "Offset"}, 3, {}},
        {2, {"Scanner_CpuTemp", "Offset", "Scanner"}, 2, {"Scanner", "Offset"}}}}}},
    {"csr_pipeline_param_missing",
     false,
     {{"rule_csr_023", "（Sensor_CpuTemp）对象的（Reading）属性配置的自定义语法", {{1, {"1", "2", "1"}, 1, {"1"}}}}}},
    {"csr_pipeline_input_unused",
     false,
     {{"rule_csr_024",
       "（Sensor_CpuTemp）对象的（Reading）属性配置的自定义语法一致性",
       {{1, {"Scanner_CpuTemp.Value"}, 1, {}}}}}},
    {"csr_pipeline_expr_unbalanced",
     false,
     {{"rule_csr_025",
       "（Sensor_CpuTemp）对象的（Reading）属性配置的自定义语法expr",
       {{0, {"<=/Scanner_CpuTemp.Value |> expr(($1 * 2)"}, 0, {}}}}}},
    {"csr_pipeline_ternary_inverted",
     false,
     {{"rule_csr_026", "", {{-1, {SR_FILE, SENSOR, "Reading"}, 0, {SR_FILE, SENSOR, "Reading"}}}}}},
    {"csr_pipeline_string_function_unknown",
     false,
     {{"rule_csr_027", "", {{-1, {SR_FILE, SENSOR, "Reading", "title"}, 0, {SR_FILE, SENSOR, "Reading", "title"}}}}}},
    {"csr_sync_from_accessor",
     false,
     {{"rule_csr_028",
       "",
       {{-1, {SR_FILE, SENSOR, "Reading", "Accessor_CpuTemp"}, 0, {SR_FILE, SENSOR, "Reading", "Accessor_CpuTemp"}}}},
      // Read through a sync instead of a reference: the scanner is left unsynced, the accessor unreferenced.
      {"rule_csr_033", "", {{-1, {SR_FILE, "Scanner_CpuTemp"}, 0, {}}}},
      {"rule_csr_035", "", {{-1, {SR_FILE, "Accessor_CpuTemp"}, 0, {}}}}}},
    {"csr_synced_property_writable",
     false,
     {{"rule_csr_029",
       "",
       {{0, {SR_FILE, SENSOR, "Reading", "sensor_app", "Sensor"}, 0, {SR_FILE, SENSOR, "Reading"}}}}}},
    {"csr_ref_to_scanner",
     false,
     {{"rule_csr_030",
       "",
       {{-1, {SR_FILE, SENSOR, "Name", "Scanner_CpuTemp"}, 0, {SR_FILE, SENSOR, "Name", "Scanner_CpuTemp"}}}}}},
    {"csr_cyclic_dependency",
     false,
     {{"rule_csr_031",
       "",
       {{-1, {SR_FILE, "Lm75_Cpu, Sensor_CpuTemp"}, 0, {SR_FILE, "Lm75_Cpu, Sensor_CpuTemp"}},
        {0, {"Lm75_Cpu", "OffsetWidth", "Sensor_CpuTemp"}, 0, {}},
        {0, {"Sensor_CpuTemp", "Name", "Lm75_Cpu"}, 0, {}}}}}},
};

// Takes the workspace setup from the fixture above and adds the twin as parameter, so each twin
// runs on a fresh copy of the product.
class CsrPropTwinTest : public CsrPropRulesRunTest, public ::testing::WithParamInterface<Twin> {};

// The twin is applied before the run, and then the complete result is compared: a missing finding
// fails the test as much as an additional one.
TEST_P(CsrPropTwinTest, GivesExactlyItsRuleFindings) {
    const Twin& twin = GetParam();
    applyTwin(twin.fault);
    Rows expected;
    for (const Finding& finding : twin.findings) {
        expected.push_back(rowOf(finding));
    }
    EXPECT_EQ(runCsr(twin.southRebuild), expected);
}

INSTANTIATE_TEST_SUITE_P(Twins, CsrPropTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) {
                             // Test names must be unique within the suite, and
                             // csr_ref_prefix_doubled occurs once per branch; the suffix turns the
                             // second into csr_ref_prefix_doubled_south.
                             return std::string(info.param.fault) + (info.param.southRebuild ? "_south" : "");
                         });

}  // namespace
