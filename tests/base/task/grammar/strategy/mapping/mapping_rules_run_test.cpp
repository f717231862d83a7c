// The mapping rules in a grammar run with the shipped schema: a rule whose template lacks a placeholder
// fails only its own check of the node; the run logs it and goes on with the other rules and nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;

const fs::path SOURCE_DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

class MappingRulesRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file : {"whitelist.json", "base_rules.json"}) {
            ws_.writeData(std::string("data/") + file, test::readFile(SOURCE_DATA / file));
        }
        // Rule 018's error line without the placeholder of the methods it passes.
        FastJsonObject rules(SOURCE_DATA / "complex_rules.json", true);
        FastJsonObject broken = rules.getChild("rule_intf_mapping_018");
        broken.put("errorListTemplate", std::vector<std::string>{"1%2%3%4%"});
        ws_.writeData("data/complex_rules.json", rules.toString());
        for (const auto& entry : fs::directory_iterator(SOURCE_DATA / "model_schema")) {
            ws_.writeData("data/model_schema/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << "{}";
        GrammarCheck::loadRules();
    }
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    void applyTwin(const std::string& fault) const {
        const fs::path twin = test::brokenTwin(fault);
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                ws_.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
            }
        }
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(MappingRulesRunTest, AFailingRuleIsLoggedAndTheWalkGoesOn) {
    applyTwin("mapping_dynamic_uri_without_resource_exist");
    // A second fault, found by another rule at another node of the same file.
    const std::string file = "rackmount/interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json";
    std::string text = test::readFile(ws_.root() / file);
    const std::string from = "\"Id\": \"${Uri/sensorid}\"";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "\"Id\": \"${Uri/sensorid}\", \"Oem\": \"${Foo}\"");
    ws_.write(file, text);

    GrammarCheck check;
    check.run(GrammarCheckOption(false, true, std::vector<ModelName>{ModelName::interface_mapping}));
    const Rows rows = ws_.query("SELECT RuleId FROM consistency_check_result_v4 ORDER BY RuleId");
    EXPECT_EQ(rows, (Rows{{"base_rule_02"}, {"rule_intf_mapping_003"}}));
    const std::string log = test::readFile(base::util::files::KestrelPath::logDir() / "debug.log");
    EXPECT_NE(log.find("rule_intf_mapping_018 check failed. err: "), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to format message, incorrect number of arguments"), std::string::npos) << log;
}

}  // namespace
