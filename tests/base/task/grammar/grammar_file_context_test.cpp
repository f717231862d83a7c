// File contexts: issue numbering, the level filter, message parameters, row writing, the kind-specific
// skips and per-file data, and the coded rules of non-JSON mapping files.
#include "base/task/grammar/grammar_file_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "support/test_workspace.h"

namespace {

using base::common::repos::RepoFileItem;
using base::constant::AlarmLevel;
using base::constant::ModelName;
using base::task::grammar::CheckRule;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::CsrFileContext;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarIssue;
using base::task::grammar::GrammarModelContext;
using base::task::grammar::MappingFileContext;
using base::task::grammar::ResourceTreeFileContext;
using base::util::json::FastJsonObject;

// The level text is pasted into the JSON as is, so it has to be an alarm level name such as low.
// The id is used both as the rule id and as the tail of the rule's name.
std::unique_ptr<CheckRule> makeRule(const std::string& id, const std::string& level) {
    return std::make_unique<CheckRule>(
        id, FastJsonObject(R"({"name": "规则)" + id + R"(", "category": "mds", "alarmLevel": ")" + level + "\"}"));
}

// Returns a copy of the model's first item. An empty list throws, because front() on an empty
// vector is undefined and the tests need a real item to work on.
RepoFileItem firstItem(base::common::users::User& user, ModelName model) {
    std::vector<RepoFileItem> items = base::common::repo_manager::getFileItemsByModel(user, model, false);
    if (items.empty()) {
        throw std::runtime_error("fixture has no " + model.toString() + " item");
    }
    return items.front();
}

TEST(GrammarIssueTest, NumbersErrorAndSuggestionLines) {
    using Step = std::function<void(GrammarIssue&)>;
    // The text is captured by value because the steps are stored in the case table and run after
    // the lambda's parameter is gone.
    auto err = [](std::string t) { return Step([t](GrammarIssue& i) { i.err(t); }); };
    auto sug = [](std::string t) { return Step([t](GrammarIssue& i) { i.suggest(t); }); };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::string error;
        std::string suggestion;
        std::int64_t itemId;
        bool needAppend;
    };
    // The first error is the heading and gets no number. Each later one raises itemId and is
    // written under it, so A, B, C end at itemId 2 with needAppend set. Suggestions read itemId
    // without raising it: with no errors the second is numbered 0, and after A and B it is
    // numbered 1. An empty first error leaves the message empty, so B still becomes the heading.
    const Case cases[] = {
        {"three errors", {err("A"), err("B"), err("C")}, "A\n1、B\n2、C", "", 2, true},
        {"heading only", {err("A")}, "A", "", 0, false},
        {"suggestions without errors", {sug("X"), sug("Y")}, "", "X\n0、Y", 0, false},
        {"empty first error", {err(""), err("B")}, "B", "", 0, false},
        {"usual order", {err("A"), sug("H"), err("B"), sug("S")}, "A\n1、B", "H\n1、S", 1, true},
    };
    for (const Case& c : cases) {
        // The numbering state lives in the issue, so each case starts from a new one.
        GrammarIssue issue;
        for (const Step& step : c.steps) {
            step(issue);
        }
        EXPECT_EQ(issue.errorMsg, c.error) << c.label;
        EXPECT_EQ(issue.repairSuggestion, c.suggestion) << c.label;
        EXPECT_EQ(issue.itemId, c.itemId) << c.label;
        EXPECT_EQ(issue.needAppend, c.needAppend) << c.label;
    }

    GrammarIssue issue;
    // A placeholder is a position followed by a percent sign: 1% takes "a" and 2% takes "b". err
    // returns the issue, so calls can be chained, and the second text counts its own arguments
    // from 1% again.
    issue.err("值1%与2%", {"a", "b"}).err("缺少1%", {"x"});
    EXPECT_EQ(issue.errorMsg, "值a与b\n1、缺少x");
    // One argument for a text without a placeholder is an error. A try block is used so that the
    // message can be compared as well as the throw.
    try {
        issue.err("没有占位符", {"x"});
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to format message, incorrect number of arguments");
    }
    // The failed call must leave the issue as it was: the message and itemId are still those of
    // the two good calls.
    EXPECT_EQ(issue.errorMsg, "值a与b\n1、缺少x");
    EXPECT_EQ(issue.itemId, 1);
}

class GrammarFileContextTest : public ::testing::Test {
  protected:
    GrammarFileContextTest()
        : option_(false, true, std::vector<ModelName>{ModelName::mds}),
          model_(option_, ModelName::mds, ws_.user()),
          item_(firstItem(ws_.user(), ModelName::mds)) {}

    // Members are built in this order. model_ takes option_ and the user of ws_, and item_ is read
    // through the same user, so ws_ and option_ must stay ahead of them. Destruction runs in
    // reverse, so the workspace goes last.
    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
    GrammarCheckOption option_;
    GrammarModelContext model_;
    RepoFileItem item_;
};

// The path argument supplies the app name (first segment) and the file name (last segment), while
// type, content and absolute path come from the item. So fileName is x.json here, and
// relPathInSubDir still gives the item's own file name.
TEST_F(GrammarFileContextTest, TakesIdentityAndContentFromTheItem) {
    GrammarFileContext context("sensor_app/mds/x.json", item_, model_);
    EXPECT_EQ(context.appName, "sensor_app");
    EXPECT_EQ(context.fileName, "x.json");
    EXPECT_EQ(context.fileType, item_.json.getString("type"));
    EXPECT_EQ(context.absPath, item_.filePath.string());
    EXPECT_EQ(context.fileContent.toString(), item_.json.getChild("json").toString());
    EXPECT_EQ(context.relPathInSubDir(), item_.filePath.filename().string());
    for (const char* name : {"AppName", "FilePath", "FileType", "FileName"}) {
        EXPECT_TRUE(context.params.get(name).has_value()) << name;
    }

    // Both fields have the wrong kind, a number for type and a string for json. They read as an
    // empty string and an empty object instead of throwing, and an empty path gives an empty file
    // name.
    RepoFileItem bare = item_;
    bare.json = FastJsonObject(R"({"type": 3, "json": "not an object"})");
    GrammarFileContext plain("", bare, model_);
    EXPECT_EQ(plain.fileType, "");
    EXPECT_TRUE(plain.fileContent.isEmpty());
    EXPECT_EQ(plain.fileName, "");
}

TEST_F(GrammarFileContextTest, FillsPlaceholdersOfParametersInForce) {
    GrammarFileContext context("sensor_app/mds/service.json", item_, model_);
    EXPECT_EQ(context.fillMessageParams("${FileName}与${FileName}"), "service.json与service.json");
    // No object key is set yet, so the reference stays in the text unchanged instead of turning
    // into an empty string.
    EXPECT_EQ(context.fillMessageParams("键${ObjectKey}"), "键${ObjectKey}");
    EXPECT_EQ(context.fillMessageParams(""), "");
    EXPECT_FALSE(context.objectKey().has_value());
    EXPECT_EQ(context.objectKeyRef(), nullptr);
    // Keys nest like a stack: the second set hides "outer" and the first unset brings it back.
    // Each set needs its own unset; after the second one objectKey() has no value and
    // objectKeyRef() is null again.
    context.setObjectKey("outer");
    context.setObjectKey("inner");
    EXPECT_EQ(context.fillMessageParams("键${ObjectKey}"), "键inner");
    // ASSERT ends the test on null, since the next line dereferences the pointer.
    ASSERT_NE(context.objectKeyRef(), nullptr);
    EXPECT_EQ(*context.objectKeyRef(), "inner");
    context.unsetObjectKey();
    EXPECT_EQ(context.objectKey(), "outer");
    EXPECT_EQ(*context.objectKeyRef(), "outer");
    context.unsetObjectKey();
    EXPECT_FALSE(context.objectKey().has_value());
    EXPECT_EQ(context.objectKeyRef(), nullptr);
}

// Values and template shapes that need care: unknown, unclosed and adjacent references, values that
// look like references or hold braces, and empty values.
TEST_F(GrammarFileContextTest, FillsEdgeShapesOfTemplatesAndValues) {
    GrammarFileContext context("sensor_app/mds/service.json", item_, model_);
    context.params.push("Empty", "");
    context.params.push("Json", R"({"a": 1})");
    context.params.push("Ref", "${Uri/Id}");
    // Known names are replaced; unknown, empty and unclosed ones stay as written. In
    // ${${FileName}} the inner reference is filled and the outer characters remain, giving
    // ${service.json}. Values go in verbatim, so the braces of Json and the reference-like text of
    // Ref survive. A known name with an empty value leaves nothing between the brackets, unlike an
    // unknown name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"${FileName}${AppName}", "service.jsonsensor_app"},
        {"${Unknown}/${FileName}", "${Unknown}/service.json"},
        {"${FileName", "${FileName"},
        {"a${FileName}b${FileName", "aservice.jsonb${FileName"},
        {"${}${FileName}", "${}service.json"},
        {"$${FileName}$", "$service.json$"},
        {"值${Json}", R"(值{"a": 1})"},
        {"引用${Ref}", "引用${Uri/Id}"},
        {"[${Empty}]", "[]"},
        {"${${FileName}}", "${service.json}"},
    };
    for (const auto& [tpl, expected] : cases) {
        EXPECT_EQ(context.fillMessageParams(tpl), expected) << tpl;
    }
}

TEST_F(GrammarFileContextTest, KeepsIssuesAtOrAboveTheFilterLevel) {
    // The level changes after model_ was built on option_, so the new value has to reach the
    // context through the model and not be lost to an earlier copy.
    option_.filterLevel = AlarmLevel::medium;
    const auto low = makeRule("r_low", "low");
    const auto medium = makeRule("r_medium", "medium");
    const auto high = makeRule("r_high", "high");
    GrammarFileContext context("sensor_app/mds/service.json", item_, model_);
    // Plain pointers into the unique_ptrs above, which must live as long as the stored issues are
    // compared. The null entry gives an issue without a rule, which is dropped just like the low
    // one.
    const std::vector<const CheckRule*> rules = {low.get(), medium.get(), high.get(), nullptr};
    for (const CheckRule* rule : rules) {
        GrammarIssue issue;
        issue.rule = rule;
        context.addIssue(issue);
    }
    // Medium equals the filter level and is kept, so the limit is inclusive, and issues keep the
    // order in which they were added. ASSERT guards the two index accesses below.
    ASSERT_EQ(context.issuesCount(), 2);
    EXPECT_EQ(context.issues()[0].rule, medium.get());
    EXPECT_EQ(context.issues()[1].rule, high.get());
}

TEST_F(GrammarFileContextTest, FailedInsertIsNotCountedAsStored) {
    const auto rule = makeRule("r_store", "high");
    GrammarFileContext context("sensor_app/mds/service.json", item_, model_);
    rule->appendIssue(context, "错误", "建议");
    rule->appendIssue(context, "错误二", "建议");

    // With the table renamed, the insert has no target and fails. dumpResult must not throw in
    // that case, and the model's count must stay at 0.
    ws_.exec("ALTER TABLE consistency_check_result_v4 RENAME TO hidden_result");
    context.dumpResult();
    ws_.exec("ALTER TABLE hidden_result RENAME TO consistency_check_result_v4");
    EXPECT_EQ(model_.issuesCount, 0);

    // The failed dump has to keep both issues in the context so that this second call can store
    // them.
    context.dumpResult();
    EXPECT_EQ(model_.issuesCount, 2);
    // Exactly two rows show that the first attempt left nothing behind. Cells come back as text,
    // hence "2".
    EXPECT_EQ(ws_.query("SELECT count(*) FROM consistency_check_result_v4 WHERE RuleId = 'r_store'"),
              (base::sqlite::SqlRows{{"2"}}));
}

TEST_F(GrammarFileContextTest, CsrAndResourceTreeSkipTheirExemptFiles) {
    struct Case {
        bool csr;
        const char* path;
        bool skipped;
    };
    // CSR names are compared with case and to the very end, so platform.sr is skipped while
    // Platform.sr and platform.sr.bak are checked; _soft is exempt but _cust is not. In the
    // resource tree, Examples.json is skipped and Sensor.json in the same folder is checked, so
    // the folder alone does not decide.
    const Case cases[] = {
        {true, "vpd/SensorBoard_soft.sr", true},
        {true, "vpd/platform.sr", true},
        {true, "vpd/Platform.sr", false},
        {true, "vpd/platform.sr.bak", false},
        {true, "vpd/SensorBoard_cust.sr", false},
        {true, "vpd/SensorBoard.sr", false},
        {false, "json/path/mdb/bmc/vireo/Chip/SMC.json", true},
        {false, "json/intf/mdb/bmc/vireo/FileTransferService.json", true},
        {false, "json/path/mdb/bmc/vireo/UpdateService/TaskService/Tasks.json", true},
        {false, "json/path/mdb/bmc/vireo/Examples.json", true},
        {false, "json/path/mdb/bmc/vireo/Sensor.json", false},
    };
    for (const Case& c : cases) {
        // Both kinds are called through the base pointer. They share one mds item, so a different
        // outcome can come only from the class and the path.
        std::unique_ptr<GrammarFileContext> context;
        if (c.csr) {
            context = std::make_unique<CsrFileContext>(c.path, item_, model_);
        } else {
            context = std::make_unique<ResourceTreeFileContext>(c.path, item_, model_);
        }
        EXPECT_EQ(context->skipCheck(), c.skipped) << c.path;
    }
}

TEST_F(GrammarFileContextTest, CsrDataHoldsTheParsedDdsComponentRows) {
    // Empties the table so that the three rows inserted next are the only candidates.
    ws_.exec("DELETE FROM dds_file_parser");
    // Just a.dds qualifies: b.dds has another ComponentId and c.dds another FileType. The id
    // wanted is the file name without .sr, here SensorBoard.
    ws_.exec(
        "INSERT INTO dds_file_parser (FilePath, FileType, ComponentId, Interfaces, Objects) VALUES "
        "('vendor/a.dds', 'Component', 'SensorBoard', 'not json', '{\"Lm75_1\": {}}'), "
        "('vendor/b.dds', 'Component', 'Other', '[]', '{}'), "
        "('vendor/c.dds', 'Chip', 'SensorBoard', '[]', '{}')");
    CsrFileContext context("vpd/SensorBoard.sr", item_, model_);
    context.prepareData();
    const base::util::json::FastJsonArray rows = context.dataMap.getFastJsonArray("ddsComponentData");
    ASSERT_EQ(rows.size(), 1);
    const FastJsonObject row(*rows.get(0));
    EXPECT_EQ(row.getString("FilePath"), "vendor/a.dds");
    // The column held "not json" and reads as an empty array; a bad column does not cost the whole
    // row. Objects was parsed from its text, so its keys can be looked up.
    EXPECT_EQ(row.getFastJsonArray("Interfaces").size(), 0);
    EXPECT_TRUE(row.getChild("Objects").hasKey("Lm75_1"));

    // No row has the id Nothing, and the result is an empty array, not a failure.
    CsrFileContext none("vpd/Nothing.sr", item_, model_);
    none.prepareData();
    EXPECT_EQ(none.dataMap.getFastJsonArray("ddsComponentData").size(), 0);
}

// Counts its file-level calls per rule id.
class CountingRule : public ComplexCheckRule {
  public:
    // Keeps a reference to the caller's map, so the map has to outlive the rule, including the
    // shared pointer held by CheckRuleCollection.
    CountingRule(const std::string& id, std::map<std::string, std::vector<std::string>>& calls)
        : ComplexCheckRule(id, FastJsonObject(R"({"name": "n", "category": "interface_mapping"})")), calls_(calls) {}
    using ComplexCheckRule::validate;
    // Appends the rule id under the file name, so a rule run twice on one file shows up as a
    // repeated id. The method is const but may write, because calls_ refers to a map outside the
    // object. The using line keeps the base class's other validate overloads visible, which this
    // override would hide.
    void validate(GrammarFileContext& context) const override { calls_[context.fileName].push_back(ruleId); }

  private:
    std::map<std::string, std::vector<std::string>>& calls_;
};

TEST(MappingFileContextTest, RunsTheNonJsonRulesOfScriptAndPluginFolders) {
    test::TestWorkspace ws{test::WorkspaceFor::grammarRun};
    std::map<std::string, std::vector<std::string>> calls;
    for (const char* id : {"rule_intf_mapping_058", "rule_intf_mapping_060"}) {
        CheckRuleCollection::putComplexRule(id, std::make_shared<CountingRule>(id, calls));
    }
    // rule_intf_mapping_061 is not configured: skipped.
    struct Case {
        std::optional<std::vector<std::string>> selection;
        std::map<std::string, std::vector<std::string>> expected;
    };
    // Without a selection both registered rules run, each on its own folder's file: 058 on
    // reading.lua and 060 on unit.lua. Selecting only 060 leaves reading.lua with no entry at all.
    const Case cases[] = {
        {std::nullopt, {{"reading.lua", {"rule_intf_mapping_058"}}, {"unit.lua", {"rule_intf_mapping_060"}}}},
        {std::vector<std::string>{"rule_intf_mapping_060"}, {{"unit.lua", {"rule_intf_mapping_060"}}}},
    };
    for (const Case& c : cases) {
        // Cleared in place, since the registered rules hold a reference to this very map.
        calls.clear();
        GrammarCheckOption option(false, true, std::vector<ModelName>{ModelName::interface_mapping}, c.selection);
        GrammarModelContext model(option, ModelName::interface_mapping, ws.user());
        for (const RepoFileItem& item :
             base::common::repo_manager::getFileItemsByModel(ws.user(), ModelName::interface_mapping, false)) {
            // JSON mapping files are left out, as the coded rules under test are for the Lua
            // files.
            if (item.subDir.isJson) {
                continue;
            }
            MappingFileContext context(item.json.getString("id", false), item, model);
            context.check();
        }
        // Comparing whole maps also catches a call on a file that is not listed.
        EXPECT_EQ(calls, c.expected);
    }
    // The collection is shared beyond this test and its rules refer to the local calls map, so
    // they must be removed before that map is destroyed.
    CheckRuleCollection::clear();
}

}  // namespace
