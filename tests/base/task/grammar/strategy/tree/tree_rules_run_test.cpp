// The interface-file rules in a full grammar run with the shipped schemas and rule texts: the fixture
// product gives no issue from them, and each broken twin gives exactly the one issue of the rule that
// guards its fault, at the schema node the rule is bound to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "support/test_workspace.h"
#include "base/util/fast_json_object.h"
#include "base/util/kestrel_path.h"
#include "base/util/message_builder.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::common::UserTaskStatus;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::util::FastJsonObject;
using base::util::MessageBuilder;
using Rows = base::sqlite::SqlRows;

const fs::path kSourceData = fs::path(KESTREL_SOURCE_DIR) / "data";

class TreeRulesRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
            if (fs::exists(kSourceData / file)) {
                ws_.writeData(std::string("data/") + file, test::readFile(kSourceData / file));
            }
        }
        for (const auto& entry : fs::directory_iterator(kSourceData / "model_schema")) {
            ws_.writeData("data/model_schema/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
        fs::create_directories(base::util::KestrelPath::pluginsDataDir());
        std::ofstream(base::util::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
        GrammarCheck::loadRules();
    }
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    void applyTwin(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        ASSERT_TRUE(fs::is_directory(twin)) << twin;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    // A web-mode run of one model; the rows (RuleId, FilePath, ErrorMsg, RepairSugString) it stored.
    Rows run(ModelName model) {
        GrammarCheck check;
        GrammarCheckOption option(false, true, std::vector<ModelName>{model});
        check.run(option);
        EXPECT_EQ(GrammarCheck::getModelStatus(model.toString()), UserTaskStatus::success)
            << GrammarCheck::getModelStatusMessage(model.toString());
        return ws_.query(
            "SELECT RuleId, FilePath, ErrorMsg, RepairSugString FROM consistency_check_result_v4 "
            "ORDER BY FilePath, RuleId");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(TreeRulesRunTest, FixtureProductHasNoTreeIssue) {
    EXPECT_EQ(run(ModelName::device_tree), Rows{});
    EXPECT_EQ(run(ModelName::resource_tree), Rows{});
}

struct Twin {
    const char* fault;
    ModelName model;
    const char* ruleId;
    const char* file;  // below mdb_interface/json/
    std::size_t errIndex;
    std::vector<std::string> errArgs;
    std::size_t sugIndex;
    std::vector<std::string> sugArgs;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const Twin& c, std::ostream* os) {
    *os << c.fault;
}

const Twin kTwins[] = {
    {"device_tree_property_ref_missing",
     ModelName::device_tree,
     "grammar_rule_device_tree_01",
     "intf/mdb/bmc/dev/Chip.json",
     0,
     {"", "Mode", "Enum"},
     0,
     {"", "Enum"}},
    {"device_tree_default_out_of_range",
     ModelName::device_tree,
     "grammar_rule_device_tree_02",
     "intf/mdb/bmc/dev/Chip.json",
     1,
     {"Address", "[0, 255]", "256"},
     1,
     {"Address", "256", "[0, 255]"}},
    {"device_tree_defs_enum_value_repeated",
     ModelName::device_tree,
     "grammar_rule_device_tree_03",
     "intf/mdb/bmc/dev/Chip.json",
     1,
     {"ChipKind", "Sensor"},
     1,
     {"ChipKind", "Sensor"}},
    {"resource_tree_property_def_mismatch",
     ModelName::resource_tree,
     "grammar_rule_resource_tree_01",
     "intf/mdb/bmc/vireo/Sensor.json",
     1,
     {"", "Unit", "Struct", "ReadingUnit", "Enum"},
     1,
     {"", "Unit", "Enum"}},
    {"resource_tree_path_intf_undefined",
     ModelName::resource_tree,
     "grammar_rule_resource_tree_02",
     "path/mdb/bmc/vireo/Scanner.json",
     0,
     {"interfaces", "bmc.vireo.Scanner.Statistics"},
     0,
     {"bmc.vireo.Scanner.Statistics"}},
    {"resource_tree_defs_shape_invalid",
     ModelName::resource_tree,
     "grammar_rule_resource_tree_03",
     "intf/mdb/bmc/vireo/ThermalSubsystem.json",
     0,
     {"HealthState"},
     0,
     {"HealthState"}},
};

class TreeTwinTest : public TreeRulesRunTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(TreeTwinTest, GivesExactlyItsRuleIssue) {
    const Twin& twin = GetParam();
    applyTwin(twin.fault);
    const FastJsonObject entry = FastJsonObject(kSourceData / "complex_rules.json", true).getChild(twin.ruleId);
    const std::string error =
        MessageBuilder::formatMessage(entry.getStringArray("errorListTemplate").at(twin.errIndex), twin.errArgs);
    const std::string suggestion =
        MessageBuilder::formatMessage(entry.getStringArray("repairSugTemplate").at(twin.sugIndex), twin.sugArgs);
    EXPECT_EQ(run(twin.model),
              (Rows{{twin.ruleId, std::string("mdb_interface/json/") + twin.file, error, suggestion}}));
}

INSTANTIATE_TEST_SUITE_P(Twins, TreeTwinTest, ::testing::ValuesIn(kTwins),
                         [](const testing::TestParamInfo<Twin>& info) { return std::string(info.param.fault); });

}  // namespace
