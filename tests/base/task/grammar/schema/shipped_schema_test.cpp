// The shipped model schemas, with the shipped rule files, in a full grammar run: the fixture product
// passes every schema without an issue, and each broken twin fails with its one base-rule issue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/schema/model_json_schema.h"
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
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;

const std::vector<std::string>& schemaFiles() {
    static const std::vector<std::string> FILES = {
        "factory_schema.json",
        "mds_service_schema.json",
        "mds_model_schema.json",
        "mds_ipmi_schema.json",
        "mds_types_schema.json",
        "device_tree_intf_schema.json",
        "resource_tree_path_schema.json",
        "resource_tree_intf_schema.json",
        "dds_schema.json",
        "csr_south_rebuild_schema.json",
        "csr_schema.json",
        "interface_mapping_schema.json",
    };
    return FILES;
}

const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

class ShippedSchemaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file : {"whitelist.json", "complex_rules.json", "base_rules.json"}) {
            if (fs::exists(SOURCE_DATA / file)) {
                ws_.writeData(std::string("data/") + file, test::readFile(SOURCE_DATA / file));
            }
        }
        for (const std::string& name : schemaFiles()) {
            ws_.writeData("data/model_schema/" + name, test::readFile(SOURCE_DATA / "model_schema" / name));
        }
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
        GrammarCheck::loadRules();
    }
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    // Lays a broken twin over the workspace copy of the product.
    void applyTwin(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        ASSERT_TRUE(fs::is_directory(twin)) << twin;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    // A web-mode run; the rows (RuleId, FilePath, ErrorMsg) it stored.
    Rows run(const std::vector<ModelName>& models, bool southRebuild) {
        ws_.user().setSouthRebuildBranch(southRebuild);
        GrammarCheck check;
        GrammarCheckOption option(southRebuild, true, models);
        check.run(option);
        for (ModelName model : models) {
            EXPECT_EQ(GrammarCheck::getModelStatus(model.toString()), UserTaskStatus::success)
                << model.toString() << ": " << GrammarCheck::getModelStatusMessage(model.toString());
        }
        return ws_.query(
            "SELECT RuleId, FilePath, ErrorMsg FROM consistency_check_result_v4 ORDER BY FilePath, RuleId");
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(ShippedSchemaTest, AllTwelveSchemaFilesLoad) {
    GrammarCheck check;
    std::set<std::string> loaded;
    for (const auto& [name, tree] : check.schemas()) {
        ASSERT_NE(tree, nullptr) << name;
        ASSERT_NE(tree->validJsonCheckRule, nullptr) << name;
        EXPECT_EQ(tree->validJsonCheckRule->ruleId, "base_rule_01") << name;
        loaded.insert(name);
    }
    EXPECT_EQ(loaded, std::set<std::string>(schemaFiles().begin(), schemaFiles().end()));
}

TEST_F(ShippedSchemaTest, FixtureProductPassesEverySchema) {
    for (bool southRebuild : {false, true}) {
        EXPECT_EQ(run(ModelName::all(true), southRebuild), Rows{}) << "south rebuild: " << southRebuild;
    }
}

TEST_F(ShippedSchemaTest, EverySchemaReportsAFileThatIsNotJson) {
    // One file per schema file but the service description's (without it the folder is no component at all);
    // the IPMI file is new, the product has none.
    const std::vector<std::string> files = {
        "sensor_app/mds/factory.json",
        "sensor_app/mds/model.json",
        "sensor_app/mds/ipmi.json",
        "sensor_app/mds/types.json",
        "mdb_interface/json/intf/mdb/bmc/dev/Chip.json",
        "mdb_interface/json/path/mdb/bmc/vireo/Scanner.json",
        "mdb_interface/json/intf/mdb/bmc/vireo/Scanner.json",
        "vpd/vendor/Norvane/General/Bus/I2c.dds",
        "vpd/SensorBoard.sr",
        "rackmount/interface_config/cli/tarvget/sensor.json",
    };
    Rows expected;
    for (const std::string& file : files) {
        ws_.write(file, "{\"Objects\": ");
        expected.push_back({"base_rule_01", file});
    }
    // With the component model unreadable, no model declares the mapping file's flow paths (one issue per
    // interface with flows).
    const std::string mapping = "rackmount/interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json";
    expected.push_back({"rule_intf_mapping_070", mapping});
    expected.push_back({"rule_intf_mapping_070", mapping});
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    auto ruleAndFile = [](const Rows& rows) {
        Rows out;
        for (const auto& row : rows) {
            out.push_back({row[0], row[1]});
        }
        return out;
    };
    EXPECT_EQ(ruleAndFile(run(ModelName::all(true), false)), expected);
    // The south-rebuild branch has a CSR schema of its own.
    EXPECT_EQ(ruleAndFile(run({ModelName::csr}, true)), (Rows{{"base_rule_01", "vpd/SensorBoard.sr"}}));
}

struct Twin {
    const char* fault;
    ModelName model;
    bool southRebuild;
    const char* ruleId;
    const char* filePath;  // item path of the file that carries the issue
    const char* fragment;  // text the filled error message names
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault << (twin.southRebuild ? " (south-rebuild)" : "");
}

// One fault per twin, each caught by the base rule that guards it.
const Twin TWINS[] = {
    {"csr_uid_too_long", ModelName::csr, false, "base_rule_11", "vpd/SensorBoard.sr", "\"SensorBoard-0123456789ABC\""},
    {"csr_uid_too_long", ModelName::csr, true, "base_rule_11", "vpd/SensorBoard.sr", "\"SensorBoard-0123456789ABC\""},
    {"dds_interface_name_invalid", ModelName::dds, false, "base_rule_11", "vpd/vendor/Norvane/General/Chip/Lm75.dds",
     "\"bmc.dev..Temperature\""},
    // Chip paths are unique across the files of every vendor's library; reported at the first file checked.
    {"dds_chip_path_duplicate", ModelName::dds, false, "base_rule_09", "vpd/vendor/Norvane/General/Chip/Lm75.dds",
     "vendor/Solvane/General/Chip/Lm75.dds"},
    {"device_tree_interface_name_invalid", ModelName::device_tree, false, "base_rule_12",
     "mdb_interface/json/intf/mdb/bmc/dev/Chip.json", "\"bmc.dev.Chip-1\""},
    {"resource_tree_intf_ref_invalid", ModelName::resource_tree, false, "base_rule_11",
     "mdb_interface/json/intf/mdb/bmc/vireo/Sensor.json", "\"defs/ReadingUnit\""},
    // Reported once, at the first file checked, naming both files.
    {"resource_tree_path_duplicate", ModelName::resource_tree, false, "base_rule_09",
     "mdb_interface/json/path/mdb/bmc/vireo/Sensor.json", "json/path/mdb/bmc/vireo/SensorCopy.json"},
    {"mds_service_duplicate_key", ModelName::mds, false, "base_rule_04", "sensor_app/mds/service.json", "description"},
    {"mds_model_path_invalid", ModelName::mds, false, "base_rule_11", "sensor_app/mds/model.json",
     "\"bmc/vireo/Scanners/${ScannerId}\""},
    {"mds_types_extra_member", ModelName::mds, false, "base_rule_12", "sensor_app/mds/types.json", "\"version\""},
    {"mds_ipmi_param_without_base_type", ModelName::mds, false, "base_rule_02", "sensor_app/mds/ipmi.json", ""},
    {"factory_declare_tree_invalid", ModelName::factory, false, "base_rule_11", "sensor_app/mds/factory.json",
     "\"DevTree['bmc.dev.Chip']\""},
    {"mapping_dynamic_uri_without_resource_exist", ModelName::interface_mapping, false, "base_rule_02",
     "rackmount/interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json", ""},
    {"mapping_patch_without_lockdown_allow", ModelName::interface_mapping, false, "base_rule_02",
     "rackmount/interface_config/cli/tarvget/sensor.json", ""},
};

class BrokenTwinTest : public ShippedSchemaTest, public ::testing::WithParamInterface<Twin> {};

TEST_P(BrokenTwinTest, FailsWithItsBaseRuleIssue) {
    const Twin& twin = GetParam();
    applyTwin(twin.fault);

    // Coded rules bound to the same schemas may add findings of their own; the base rules report the one fault.
    std::set<std::string> baseRuleIds;
    for (const auto& [id, entry] : FastJsonObject(SOURCE_DATA / "base_rules.json", true)) {
        baseRuleIds.insert(id);
    }
    Rows baseRows;
    for (const auto& row : run({twin.model}, twin.southRebuild)) {
        if (baseRuleIds.count(row[0]) != 0) {
            baseRows.push_back(row);
        }
    }
    ASSERT_EQ(baseRows.size(), 1U) << testing::PrintToString(baseRows);
    EXPECT_EQ(baseRows[0][0], twin.ruleId);
    EXPECT_EQ(baseRows[0][1], twin.filePath);
    EXPECT_NE(baseRows[0][2].find(twin.fragment), std::string::npos) << baseRows[0][2];
}

INSTANTIATE_TEST_SUITE_P(Twins, BrokenTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) {
                             return std::string(info.param.fault) + (info.param.southRebuild ? "_south" : "");
                         });

}  // namespace
