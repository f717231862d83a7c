// Run options: the models and rules a selection of rule ids gives, the file filter, and the deletion of
// the earlier results a run replaces.
#include "base/task/grammar/grammar_check_option.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "support/test_workspace.h"

namespace {

using base::constant::ModelName;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarCheckOption;
using base::util::json::FastJsonObject;
using Models = std::vector<ModelName>;
using Ids = std::vector<std::string>;

// The target is read in one of two ways. One that ends in the model's file suffix must equal the
// path or be its tail from a slash on, so "repo/xhw/board.sr" does not match "hw/board.sr". Any
// other target names a folder, which must be a whole segment of the path: "interface_config_old"
// does not count as "interface_config". A slash at the start of a file target or at the end of a
// folder target changes nothing, and an empty target matches.
TEST(GrammarCheckOptionTest, TargetPathNamesAFileByTheModelsSuffixElseAFolder) {
    struct Case {
        const char* path;
        const char* model;
        const char* target;
        bool match;
    };
    const Case cases[] = {
        {"repo/hw/board.sr", "csr", "hw/board.sr", true},
        {"/home/u/ws/repo/hw/board.sr", "csr", "hw/board.sr", true},
        {"repo/xhw/board.sr", "csr", "hw/board.sr", false},
        {"hw/board.sr", "csr", "hw/board.sr", true},
        {"/ws/repo/hw/board.sr", "csr", "/hw/board.sr", true},
        {"app/mds/service.json", "mds", "mds/service.json", true},
        {"app/mds/xservice.json", "mds", "mds/service.json", false},
        {"rackmount/interface_config/redfish/a.json", "interface_mapping", "interface_config", true},
        {"rackmount/interface_config_old/redfish/a.json", "interface_mapping", "interface_config", false},
        {"a/b/hw/c/d.sr", "csr", "hw/", true},
        {"a/hw.sr/d.json", "mds", "hw.sr", true},  // not the mds suffix: a folder
        {"anything/at/all.json", "mds", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrammarCheckOption::matchTargetFilePath(c.path, c.model, c.target), c.match)
            << c.path << " ~ " << c.target;
    }
    // The path equals the target here, yet an unknown model name still throws, because without a
    // model there is no suffix to judge the target by.
    EXPECT_THROW(GrammarCheckOption::matchTargetFilePath("a.json", "nope", "a.json"), std::runtime_error);
}

TEST(GrammarCheckOptionTest, MatchFileAppliesTypeThenPath) {
    test::TestWorkspace ws{test::WorkspaceFor::grammarRun};
    // The arguments go by position: south branch flag, web mode, models, rule ids, target path,
    // file type. An absent optional means no restriction of that kind.
    GrammarCheckOption byType(false, true, Models{ModelName::mds}, std::nullopt, std::nullopt, "service");
    EXPECT_TRUE(byType.matchFile("/ws/app/mds/service.json", "service", "mds"));
    EXPECT_FALSE(byType.matchFile("/ws/app/mds/service.json", "Service", "mds"));
    // With both filters set a file has to pass both: model.json has the wanted type here and is
    // still refused for its path.
    GrammarCheckOption both(false, true, Models{ModelName::mds}, std::nullopt, "mds/service.json", "service");
    EXPECT_TRUE(both.matchFile("/ws/app/mds/service.json", "service", "mds"));
    EXPECT_FALSE(both.matchFile("/ws/app/mds/model.json", "service", "mds"));
    // With no models and no rule ids given, the option falls back to four models in a fixed order
    // and leaves targetRules unset, which lets any rule id match.
    GrammarCheckOption all(false, false);
    EXPECT_TRUE(all.matchFile("x", "", "csr"));
    EXPECT_EQ(all.targetModels,
              (Models{ModelName::mds, ModelName::resource_tree, ModelName::csr, ModelName::interface_mapping}));
    EXPECT_FALSE(all.targetRules.has_value());
    EXPECT_TRUE(all.matchRuleId("whatever"));
}

// The rule collection is static state shared by the whole test program, so each test clears it
// before filling it and clears it again afterwards. The rules stay few enough to follow each
// selection by hand.
class RuleSelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CheckRuleCollection::clear();
        putCoded("sel_csr_rule", R"({"name": "n", "category": "csr"})");
        putCoded("sel_south_rule", R"({"name": "n", "category": "device_tree", "southRebuildBranch": true})");
        putCoded("sel_mds_rule", R"({"name": "n", "category": "MDS"})");
        CheckRuleCollection::putExtendRule("oem_rule_custom_type_1", FastJsonObject(R"({"category": "custom_type"})"));
        // These two extension rules are malformed on purpose, one without a category and one with
        // an unknown category. They are registered for each test of the fixture, which also shows
        // that they do no harm as long as no one selects them.
        CheckRuleCollection::putExtendRule("oem_rule_mds_2", FastJsonObject(R"({"alarmLevel": "严重"})"));
        CheckRuleCollection::putExtendRule("oem_rule_mds_3", FastJsonObject(R"({"category": "nope"})"));
    }
    void TearDown() override { CheckRuleCollection::clear(); }

    static void putCoded(const std::string& id, const char* config) {
        CheckRuleCollection::putComplexRule(id, std::make_shared<ComplexCheckRule>(id, FastJsonObject(config)));
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(RuleSelectionTest, SelectedIdsChooseRulesAndModels) {
    struct Case {
        const char* label;
        bool south;
        std::optional<Models> models;
        // Passed on as a set optional even when empty, so an empty list selects nothing, while an
        // absent list would select without restriction.
        Ids ids;
        std::set<std::string> rules;
        // Compared with its order. The models follow the option's own candidate order and not that
        // of the ids: the csr rule is named first in the third case, yet csr comes last.
        Models expected;
    };
    const Case cases[] = {
        {"empty selection", true, std::nullopt, {}, {}, {}},
        {"unknown ids dropped", true, std::nullopt, {"nope", "other"}, {}, {}},
        {"coded and extension, candidate order",
         true,
         std::nullopt,
         {"sel_csr_rule", "oem_rule_custom_type_1"},
         {"sel_csr_rule", "oem_rule_custom_type_1"},
         {ModelName::mds, ModelName::resource_tree, ModelName::csr}},
        {"south rule off the branch", false, std::nullopt, {"sel_south_rule"}, {}, {}},
        {"south rule on the branch",
         true,
         std::nullopt,
         {"sel_south_rule"},
         {"sel_south_rule"},
         {ModelName::device_tree}},
        {"explicit models are kept",
         false,
         Models{ModelName::dds, ModelName::mds},
         {"sel_mds_rule"},
         {"sel_mds_rule"},
         {ModelName::mds}},
    };
    for (const Case& c : cases) {
        GrammarCheckOption option(c.south, true, c.models, c.ids);
        // Has to be an ASSERT, since the next statement dereferences the optional.
        ASSERT_TRUE(option.targetRules.has_value()) << c.label;
        EXPECT_EQ(std::set<std::string>(option.targetRules->begin(), option.targetRules->end()), c.rules) << c.label;
        // An explicit model list is narrowed to the models that the selected rules belong to: dds
        // and mds with one mds rule leave mds.
        EXPECT_EQ(option.targetModels, c.expected) << c.label;
    }
    // Without rule ids nothing narrows the list, so dds stays, although it is not among the
    // default models.
    GrammarCheckOption explicitDds(false, true, Models{ModelName::dds});
    EXPECT_EQ(explicitDds.targetModels, (Models{ModelName::dds}));
}

TEST_F(RuleSelectionTest, BadExtensionCategoryStopsTheOption) {
    struct Case {
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {"oem_rule_mds_2", "Missing key 'category' in json object"},
        {"oem_rule_mds_3", "Invalid category 'nope'"},
    };
    for (const Case& c : cases) {
        try {
            // The constructor itself must throw, as it resolves the category of each selected
            // extension rule; reaching the next statement is the failure.
            GrammarCheckOption option(true, true, std::nullopt, Ids{c.id});
            ADD_FAILURE() << c.id;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(GrammarCheckOptionTest, ClearResultDataDeletesExactlyTheRowsOfTheTargetsFilesOfItsModels) {
    test::TestWorkspace ws{test::WorkspaceFor::grammarRun};
    const std::vector<std::string> stored = {
        "vpd/hw/board.sr", "vpd/xhw/board.sr", "hw/a.sr",        "vpd/hw/sub/c.sr",
        "vpd/a_b/c.sr",    "vpd/axb/c.sr",     "vpd/hwboard.sr", "app/mds/service.json",
    };
    // Every path holds a finding of the checked model and one of another model, which a run with a target
    // never replaces.
    const std::vector<std::string> rowModels = {"csr", "mds"};
    struct Case {
        std::optional<std::string> target;
        // With the target "hw" the folder may stand at the start of the path or inside it, so
        // "hw/a.sr" and "vpd/hw/sub/c.sr" go and "vpd/hwboard.sr" stays. The target "%" is no
        // wildcard and deletes nothing.
        std::set<std::string> left;  // of the checked model's rows
    };
    const std::set<std::string> all(stored.begin(), stored.end());
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"hw/board.sr",
         {"vpd/xhw/board.sr", "hw/a.sr", "vpd/hw/sub/c.sr", "vpd/a_b/c.sr", "vpd/axb/c.sr", "vpd/hwboard.sr",
          "app/mds/service.json"}},
        {"hw", {"vpd/xhw/board.sr", "vpd/a_b/c.sr", "vpd/axb/c.sr", "vpd/hwboard.sr", "app/mds/service.json"}},
        // "_" is literal: the folder a_b only.
        {"a_b",
         {"vpd/hw/board.sr", "vpd/xhw/board.sr", "hw/a.sr", "vpd/hw/sub/c.sr", "vpd/axb/c.sr", "vpd/hwboard.sr",
          "app/mds/service.json"}},
        {"%", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.value_or("(none)"));
        ws.exec("DELETE FROM consistency_check_result_v4");
        // Writes 16 rows with the codes csr0 to csr7 and mds0 to mds7. Rows with an even index
        // carry the ignore mark, which the checks at the end of the loop rely on.
        for (std::size_t m = 0; m < rowModels.size(); ++m) {
            for (std::size_t i = 0; i < stored.size(); ++i) {
                ws.exec(
                    "INSERT INTO consistency_check_result_v4 (UniqueCode, ModelName, FilePath, DataIgnore) VALUES (?, "
                    "?, ?, ?)",
                    {rowModels[m] + std::to_string(i), rowModels[m], stored[i], i % 2 == 0 ? "1" : "0"});
            }
        }
        GrammarCheckOption option(false, true, Models{ModelName::csr}, std::nullopt, c.target);
        // A true errorCode stands for success here.
        ASSERT_TRUE(option.clearResultData().errorCode);
        std::map<std::string, std::set<std::string>> left;
        for (const auto& row : ws.query("SELECT ModelName, FilePath FROM consistency_check_result_v4")) {
            left[row[0]].insert(row[1]);
        }
        EXPECT_EQ(left["csr"], c.left);
        // An empty target still counts as a target: it clears all csr rows but leaves those of
        // mds. Only an absent target empties the table for the other model too.
        EXPECT_EQ(left["mds"], c.target ? all : std::set<std::string>{});
        // Ignore marks of the deleted rows are remembered for the rows that replace them.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // For the target "hw/board.sr" the row csr0 is deleted and was marked, so it is
            // remembered; csr1 is neither, and mds0 was marked but not deleted.
            const bool deleted = !c.left.contains(stored[i]);
            EXPECT_EQ(option.wasIgnored("csr" + std::to_string(i)), deleted && i % 2 == 0) << stored[i];
            EXPECT_EQ(option.wasIgnored("mds" + std::to_string(i)), !c.target && i % 2 == 0) << stored[i];
        }
    }
}

}  // namespace
