// The interface-file rules in a full grammar run with the shipped schemas and rule texts: the fixture
// product gives no issue from them, and each broken twin gives exactly the one issue of the rule that
// guards its fault, at the schema node the rule is bound to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_object.h"
#include "support/grammar_run.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::constant::ModelName;
using base::util::domain::MessageBuilder;
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;

// Expected texts are read from the rule file in the source tree, so a reworded template needs no
// edit here while its position and arguments stay the same.
const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

class TreeRulesRunTest : public test::GrammarRunTest {
  protected:
    Rows run(ModelName model) { return runModel(model); }
};

// An empty row set means not a single issue from either model. It is the baseline for the twin
// tests, where an issue can then be put down to the applied fault.
TEST_F(TreeRulesRunTest, FixtureProductHasNoTreeIssue) {
    EXPECT_EQ(run(ModelName::device_tree), Rows{});
    EXPECT_EQ(run(ModelName::resource_tree), Rows{});
}

// The fault name is both the argument of applyTwin and the test name, so it must be unique and
// hold only letters, digits and underscores, as gtest demands.
struct Twin {
    const char* fault;
    ModelName model;
    const char* ruleId;
    const char* file;  // below mdb_interface/json/
    // Zero-based place in the rule's errorListTemplate; an index past the end throws in at() and
    // fails the test.
    std::size_t errIndex;
    // An empty string still takes up a place, so dropping it would shift the arguments after it.
    std::vector<std::string> errArgs;
    std::size_t sugIndex;
    std::vector<std::string> sugArgs;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const Twin& c, std::ostream* os) {
    *os << c.fault;
}

// Error and suggestion arguments are ordered separately: the out-of-range twin gives the range
// before 256 for the error, but 256 before the range for the suggestion.
const Twin TWINS[] = {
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

// WithParamInterface adds GetParam to a class that already has a gtest fixture as its base.
class TreeTwinTest : public TreeRulesRunTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(TreeTwinTest, GivesExactlyItsRuleIssue) {
    const Twin& twin = GetParam();
    // The fault must be in place before the grammar run below.
    applyTwin(twin.fault);
    const FastJsonObject entry = FastJsonObject(SOURCE_DATA / "complex_rules.json", true).getChild(twin.ruleId);
    const std::string error =
        MessageBuilder::formatMessage(entry.getStringArray("errorListTemplate").at(twin.errIndex), twin.errArgs);
    const std::string suggestion =
        MessageBuilder::formatMessage(entry.getStringArray("repairSugTemplate").at(twin.sugIndex), twin.sugArgs);
    // The whole result is compared, so a second issue, even from another rule, fails the test just
    // as a missing one does.
    EXPECT_EQ(run(twin.model),
              (Rows{{twin.ruleId, std::string("mdb_interface/json/") + twin.file, error, suggestion}}));
}

INSTANTIATE_TEST_SUITE_P(Twins, TreeTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) { return std::string(info.param.fault); });

}  // namespace
