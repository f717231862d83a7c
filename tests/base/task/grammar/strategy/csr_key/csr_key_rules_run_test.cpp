// The CSR key rules in a full grammar run with the shipped schemas and rule texts: the fixture product
// gives no CSR issue, and each broken twin gives exactly the issues of the rule that guards its fault.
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

// The shipped data is read from here and copied into the test's workspace, so a run never works on
// the source tree's own files.
const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

// Each test gets a fresh fixture object and with it a fresh workspace, while the loaded rules are
// held statically. That is why SetUp loads them and TearDown clears them.
class CsrKeyRulesRunTest : public ::testing::Test {
  protected:
    // The order matters: the rule files, the schemas and the plugin file must all be in place
    // before loadRules() is called at the end.
    void SetUp() override {
        for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
            // A file that the source tree does not have is left out instead of failing the setup.
            if (fs::exists(SOURCE_DATA / file)) {
                ws_.writeData(std::string("data/") + file, test::readFile(SOURCE_DATA / file));
            }
        }
        for (const auto& entry : fs::directory_iterator(SOURCE_DATA / "model_schema")) {
            ws_.writeData("data/model_schema/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
        // The directory is created first because std::ofstream creates none and would fail without
        // throwing.
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the rules are loaded. The content is an empty JSON object.
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
        GrammarCheck::loadRules();
    }
    // Clears the static collection so that the next test does not start with rules loaded from
    // this workspace.
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    // Lays the twin's files over the fixture product at the same relative paths. A twin therefore
    // holds only the files that differ, and the rest of the product stays as it is.
    void applyTwin(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        ASSERT_TRUE(fs::is_directory(twin)) << twin;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    // A web-mode run of the CSR model; the rows (RuleId, FilePath, ErrorMsg, RepairSugString) it stored.
    Rows runCsr(bool southRebuild) {
        // The branch is set on the user as well as in the option below, and the two must agree for
        // one run.
        ws_.user().setSouthRebuildBranch(southRebuild);
        GrammarCheck check;
        GrammarCheckOption option(southRebuild, true, std::vector<ModelName>{ModelName::csr});
        check.run(option);
        // A run that failed could also leave no rows, which would look like a product without
        // issues, so the status is checked before the rows are read.
        EXPECT_EQ(GrammarCheck::getModelStatus("csr"), UserTaskStatus::success)
            << GrammarCheck::getModelStatusMessage("csr");
        // The rows are compared as an ordered list, so the sorting is needed for a stable result
        // and also fixes the order in which a twin must list its issues.
        return ws_.query(
            "SELECT RuleId, FilePath, ErrorMsg, RepairSugString FROM consistency_check_result_v4 "
            "WHERE ModelName = 'csr' ORDER BY FilePath, RuleId, ErrorMsg");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(CsrKeyRulesRunTest, FixtureProductHasNoCsrIssue) {
    // Both schemas are run, since a rule bound in one of them could give a false issue there
    // alone.
    for (bool southRebuild : {false, true}) {
        EXPECT_EQ(runCsr(southRebuild), Rows{}) << "south rebuild: " << southRebuild;
    }
}

// One issue of a twin: the headers' subject and its numbered lines (template index with arguments).
struct Line {
    // Counts from 0 into the rule's templates. It is not the number shown in the message, which is
    // the line's position in the issue plus one.
    std::size_t index;
    std::vector<std::string> errArgs;
    std::vector<std::string> sugArgs;
};
struct Issue {
    std::string subject;
    std::vector<Line> lines;
};
// The fault is the name of a directory under "broken", and ruleId selects the shipped entry whose
// templates give the expected texts. One fault may appear twice, once per schema.
struct Twin {
    const char* fault;
    bool southRebuild;
    const char* ruleId;
    std::vector<Issue> issues;  // in the order of the result rows
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault << (twin.southRebuild ? " (south-rebuild)" : "");
}

// Issues of one twin follow the query's ORDER BY. In csr_component_name_repeated,
// Component_SensorBoard precedes Component_Sensor: after the common "Component_Sensor" the one
// text goes on with "B", which is a lower byte than the first byte of the full-width bracket in
// the other.
const Twin TWINS[] = {
    {"csr_key_indexed_missing", false, "rule_csr_057", {{"SPIRate_1", {{0, {}, {}}}}}},
    {"csr_key_keyed_missing", false, "rule_csr_065", {{"Memory_1", {{0, {"Health"}, {"Health"}}}}}},
    {"csr_service_key_missing", false, "rule_csr_125", {{"BMC_1", {{0, {"SoftwareType"}, {"SoftwareType"}}}}}},
    {"csr_service_key_missing", true, "rule_csr_125", {{"BMC_1", {{0, {"SoftwareType"}, {"SoftwareType"}}}}}},
    {"csr_component_fruid_invalid",
     false,
     "rule_csr_051",
     {{"对象（Component_SensorBoard）配置", {{1, {"#/Fru_SensorBoard.Id"}, {}}}}}},
    {"csr_component_name_repeated",
     false,
     "rule_csr_051",
     {{"对象（Component_SensorBoard）配置", {{4, {"Component_Sensor", "SensorBoard"}, {"Component_SensorBoard"}}}},
      {"对象（Component_Sensor）配置", {{4, {"Component_SensorBoard", "SensorBoard"}, {"Component_Sensor"}}}}}},
    {"csr_pcie_device_value_invalid", false, "rule_csr_050", {{"对象（PCIeDevice_1）配置", {{2, {}, {}}}}}},
    {"csr_ras_value_invalid", false, "rule_csr_078", {{"MemoryRAS_1", {{4, {}, {}}}}}},
    {"csr_power_point_type_invalid", false, "rule_csr_120", {{"PowerPoint_1", {{1, {}, {}}}}}},
    {"csr_fdm_domain_key_missing", false, "rule_csr_075", {{"FDMDomain_1", {{10, {}, {}}}}}},
    {"csr_fdm_service_policy_invalid", false, "rule_csr_076", {{"FDMService_1", {{3, {}, {}}}}}},
};

// Joins the prepared workspace with the twin as parameter, so each twin runs as a test of its own
// on an unspoiled product.
class CsrKeyTwinTest : public CsrKeyRulesRunTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(CsrKeyTwinTest, GivesExactlyItsRuleIssues) {
    const Twin& twin = GetParam();
    applyTwin(twin.fault);
    // The expected texts come from the shipped templates, so rewording a template does not break
    // this test. What it pins is which template is used, with which arguments, and for which
    // object.
    const FastJsonObject entry = FastJsonObject(SOURCE_DATA / "complex_rules.json", true).getChild(twin.ruleId);
    const std::vector<std::string> errors = entry.getStringArray("errorListTemplate");
    const std::vector<std::string> suggestions = entry.getStringArray("repairSugTemplate");
    Rows expected;
    for (const Issue& issue : twin.issues) {
        std::string error = MessageBuilder::formatMessage(BASE_ERROR_TEMPLATE, {"SensorBoard.sr", issue.subject});
        std::string suggestion =
            MessageBuilder::formatMessage(BASE_SUGGESTION_TEMPLATE, {"SensorBoard.sr", issue.subject});
        // Builds error and suggestion side by side with the same numbering. For a twin line {4,
        // ...} in first place this appends a line break, "1、" and template 4 with its arguments
        // filled in.
        for (std::size_t i = 0; i < issue.lines.size(); ++i) {
            const Line& line = issue.lines[i];
            // Appended part by part: g++ 12 warns falsely on chains of "text" + std::string.
            const std::string number = std::to_string(i + 1);
            error.append("\n").append(number).append("、");
            error.append(MessageBuilder::formatMessage(errors.at(line.index), line.errArgs));
            suggestion.append("\n").append(number).append("、");
            suggestion.append(MessageBuilder::formatMessage(suggestions.at(line.index), line.sugArgs));
        }
        // The header names the bare file, while the stored path includes its directory; each
        // twin's fault is reported against this one file.
        expected.push_back({twin.ruleId, "vpd/SensorBoard.sr", error, suggestion});
    }
    // Compares the complete CSR result, so an additional issue from any other rule fails the test
    // as well.
    EXPECT_EQ(runCsr(twin.southRebuild), expected);
}

INSTANTIATE_TEST_SUITE_P(Twins, CsrKeyTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) {
                             // The suffix keeps the names apart when a fault is run with both
                             // schemas, because GoogleTest requires unique test names within a
                             // suite.
                             return std::string(info.param.fault) + (info.param.southRebuild ? "_south" : "");
                         });

}  // namespace
