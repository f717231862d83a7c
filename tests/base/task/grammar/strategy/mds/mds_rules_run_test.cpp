// The MDS rules in a full grammar run with the shipped schemas and rule texts: the fixture product gives
// no MDS issue, and each broken twin gives exactly the one issue of the rule that guards its fault, at
// the schema node the rule is bound to.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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

// Runs the grammar check over a fixture product, first as it is and then once per broken variant.
// Each Twin names the fault to apply and the single row it must produce. The expected texts are
// formatted from the shipped complex_rules.json with the twin's arguments, so rewording a template
// needs no change here, while moving a template or changing its placeholders does.
const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

class MdsRulesRunTest : public test::GrammarRunTest {
  protected:
    // The filter keeps rows of other models out of the comparison.
    Rows runMds() { return runModel(ModelName::mds, "WHERE ModelName = 'mds'"); }
};

// This is the baseline for the twins: if the untouched product gave an issue, their exact
// comparisons would fail as well.
TEST_F(MdsRulesRunTest, FixtureProductHasNoMdsIssue) {
    EXPECT_EQ(runMds(), Rows{});
}

// Error and suggestion have separate indexes because they can differ: the
// mds_ipmi_param_len_invalid twin pairs error 1 with suggestion 0.
struct Twin {
    const char* fault;
    const char* ruleId;
    const char* file;  // below sensor_app/mds/
    std::size_t errIndex;
    std::vector<std::string> errArgs;
    std::size_t sugIndex;
    std::vector<std::string> sugArgs;
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault;
}

// The resource tree is a single-repository model: its file ids are the paths inside the repository.
const std::string PATH_FILE = "json/path/mdb/bmc/vireo/Scanner.json";

// Arguments must match the rule's output to the character. For the default out of range, the value
// 10 lies below the limit, which is written "minimum: 100.000000" with six decimals. The array
// copies PATH_FILE while it is initialized, so that constant has to stay above it.
const Twin TWINS[] = {
    {"mds_class_path_in_other_file",
     "grammar_rule_mds_01",
     "model.json",
     0,
     {"sensor_app", "Lm75", "/bmc/vireo/Scanners/${ScannerId}", "Lm75", PATH_FILE},
     0,
     {"sensor_app", "Lm75", "Scanner"}},
    {"mds_class_parent_without_path",
     "grammar_rule_mds_02",
     "model.json",
     0,
     {"sensor_app", "Lm75", "I2c"},
     0,
     {"sensor_app", "Lm75"}},
    {"mds_persisted_class_without_table",
     "grammar_rule_mds_03",
     "model.json",
     0,
     {"sensor_app", "I2c"},
     0,
     {"sensor_app", "I2c"}},
    {"mds_property_alias_clash",
     "grammar_rule_mds_04",
     "model.json",
     0,
     {"sensor_app", "Scanner", "私有", "Offset", "Mask", "私有", "Mask"},
     0,
     {"sensor_app", "Scanner", "Offset"}},
    {"mds_property_usage_invalid",
     "grammar_rule_mds_05",
     "model.json",
     0,
     {"sensor_app", "Lm75", "Address", "Flash"},
     0,
     {"sensor_app", "Lm75", "Address",
      "PermanentPer, PoweroffPer, ResetPer, TemporaryPer, PoweroffPerRetain, ResetPerRetain, TemporaryPerRetain, CSR, "
      "SHM"}},
    {"mds_property_default_out_of_range",
     "grammar_rule_mds_06",
     "model.json",
     1,
     {"sensor_app", "Scanner", "Period", "10", "minimum: 100.000000"},
     1,
     {"sensor_app", "Scanner", "Period"}},
    {"mds_property_constraint_misplaced",
     "grammar_rule_mds_07",
     "model.json",
     0,
     {"sensor_app", "Scanner", "Chip", "minimum"},
     0,
     {"sensor_app", "Scanner", "Chip"}},
    {"mds_property_ref_undefined",
     "grammar_rule_mds_08",
     "model.json",
     1,
     {"sensor_app", "Sensor", "SensorType", "SensorKind"},
     1,
     {"SensorKind"}},
    {"mds_types_enum_value_repeated",
     "grammar_rule_mds_10",
     "types.json",
     1,
     {"sensor_app", "SensorType", "Fan"},
     1,
     {"sensor_app", "SensorType", "Fan"}},
    {"mds_types_struct_member_type_invalid",
     "grammar_rule_mds_11",
     "types.json",
     0,
     {"sensor_app", "ThresholdSet", "UpperCritical", "double"},
     0,
     {"sensor_app", "ThresholdSet", "UpperCritical"}},
    {"mds_ipmi_param_name_repeated",
     "grammar_rule_mds_12",
     "ipmi.json",
     0,
     {"sensor_app", "GetSensorReading", "请求", "SensorNumber"},
     0,
     {"sensor_app", "GetSensorReading", "请求"}},
    {"mds_ipmi_param_len_invalid",
     "grammar_rule_mds_13",
     "ipmi.json",
     1,
     {"sensor_app", "GetSensorReading", "请求", "Data", "*"},
     0,
     {"sensor_app", "GetSensorReading", "请求", "Data"}},
};

// The fixture supplies the run helpers and WithParamInterface adds GetParam, so the baseline test
// is not repeated for each twin.
class MdsTwinTest : public MdsRulesRunTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(MdsTwinTest, GivesExactlyItsRuleIssue) {
    const Twin& twin = GetParam();
    // The fault has to be in place before runMds reads the product.
    applyTwin(twin.fault);
    // The entry is picked by the twin's rule id. A template index past the end of its array makes
    // at() throw below, which fails the test.
    const FastJsonObject entry = FastJsonObject(SOURCE_DATA / "complex_rules.json", true).getChild(twin.ruleId);
    const std::string error =
        MessageBuilder::formatMessage(entry.getStringArray("errorListTemplate").at(twin.errIndex), twin.errArgs);
    const std::string suggestion =
        MessageBuilder::formatMessage(entry.getStringArray("repairSugTemplate").at(twin.sugIndex), twin.sugArgs);
    // Whole row sets are compared, so a second issue caused by the same fault fails the test, as
    // does the right issue in another file. The columns are rule id, file, error and suggestion.
    EXPECT_EQ(runMds(), (Rows{{twin.ruleId, std::string("sensor_app/mds/") + twin.file, error, suggestion}}));
}

// The fault doubles as the test name, so it must be unique and consist of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Twins, MdsTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) { return std::string(info.param.fault); });

}  // namespace
