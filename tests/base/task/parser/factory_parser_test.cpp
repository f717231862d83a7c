/*
 * Lays out mds/factory.json files in a test workspace, runs FactoryParser over them and compares
 * the rows left in factory_parser_table. Most tests go through parse(), which deletes the filtered
 * rows, writes new ones and keeps a copy of the context, so that reported files and failed files
 * can be looked at afterwards. The derived fixtures prepare the workspace in SetUp: one with
 * enough repositories to fill several insert batches, the other with an already parsed table on
 * which filtered parses are repeated. Row counts trace back to the FACTORY text, which yields four
 * rows per file.
 */
#include "base/task/parser/factory_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_workspace.h"

namespace {

using base::task::parser::FactoryParser;
using base::task::parser::ParserContext;
using test::HiddenTable;
using test::TestWorkspace;
using Strings = std::vector<std::string>;

// Gives four rows: Fan 0 and 1, one for Empty although it has no rules, and Board 0. Note is
// skipped because its value is no object. The counts of 4, 10 and 12 in the tests below depend on
// this.
constexpr char FACTORY[] = R"({
    "Fan": {"rules": [
        {"import": ["DeviceTree"], "declare": {"d": "DeviceTree[Fan]"},
         "select": {"where": {"operator": "and", "parameters": []}},
         "create": {"Path": "/bmc/fan/${d.Id}", "ObjectName": "Fan_${d.Id}"}},
        {"import": ["ResourceTree"], "creates": [{"Path": "/bmc/x"}]}
    ]},
    "Empty": {"rules": []},
    "Board": {"rules": [{}]},
    "Note": "not a class"
})";

class FactoryParserTest : public ::testing::Test {
  protected:
    // Runs the delete before the write, as a repeated parse needs: without it the rows of an
    // earlier call would stay beside the new ones. Only the result of writeData is returned.
    base::util::KestrelResult<std::string> parse(const std::string& filter = "", const char* batch = "20240101120000") {
        ParserContext context(ws_.user());
        context.modelName = "factory";
        context.currentBatchId = batch;
        context.filePath = filter;
        FactoryParser parser(ws_.user());
        parser.cleanData(context);
        auto result = parser.writeData(context);
        // The context is local, so a copy is kept for the checks on fileInsertDao and failedFiles.
        // Each call replaces the copy of the one before.
        last_ = std::make_unique<ParserContext>(context);
        return result;
    }
    // Builds the path in the form the parser stores in FilePath and reports, so it serves both as
    // an expected value and as an absolute filter.
    std::string file(const std::string& repo) const { return (ws_.root() / repo / "mds/factory.json").string(); }
    // Needs an earlier parse(), since last_ is null until then. The list comes out of a std::set,
    // so expected values have to be written in sorted order. No entry for the DAO reads as an
    // empty list.
    Strings reported() const {
        const auto it = last_->fileInsertDao.find("FactoryParserDao");
        return it == last_->fileInsertDao.end() ? Strings{}
                                                : Strings(it->second.fileList.begin(), it->second.fileList.end());
    }

    TestWorkspace ws_;
    std::unique_ptr<ParserContext> last_;
};

TEST_F(FactoryParserTest, OneRowPerRuleNumberedFromZeroPerClass) {
    ws_.write("app/mds/factory.json", FACTORY);
    ws_.setRepos({{"app", "app"}});
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.msg, "success");

    // Ordering by Id shows the insertion order, which follows the classes as they stand in the
    // file: Fan, Empty, Board, not the alphabetical order a sorted JSON object would give.
    EXPECT_EQ(
        ws_.query("SELECT BatchId, FilePath, AppName, ClassName, FacRuleId FROM factory_parser_table ORDER BY Id"),
        (base::sqlite::SqlRows{{"20240101120000", file("app"), "app", "Fan", "0"},
                               {"20240101120000", file("app"), "app", "Fan", "1"},
                               {"20240101120000", file("app"), "app", "Empty", ""},
                               {"20240101120000", file("app"), "app", "Board", "0"}}));
    // Two layouts are stored. ImportList and CreatesJson wrap the value under its own key with an
    // indent of four, while DeclareMap, SelectMap and CreateJson hold the bare object with an
    // indent of two. The comparison is on exact text, so a change of indent or key order fails
    // here.
    const auto rows = ws_.query(
        "SELECT ImportList, DeclareMap, SelectMap, CreatesJson, CreateJson FROM factory_parser_table ORDER BY Id");
    // A rule with create only.
    EXPECT_EQ(rows[0],
              (Strings{"{\n    \"import\": [\n        \"DeviceTree\"\n    ]\n}", "{\n  \"d\": \"DeviceTree[Fan]\"\n}",
                       "{\n  \"where\": {\n    \"operator\": \"and\",\n    \"parameters\": []\n  }\n}", "",
                       "{\n  \"Path\": \"/bmc/fan/${d.Id}\",\n  \"ObjectName\": \"Fan_${d.Id}\"\n}"}));
    // A rule with creates only: the array wrapped, no declare / select.
    EXPECT_EQ(rows[1],
              (Strings{"{\n    \"import\": [\n        \"ResourceTree\"\n    ]\n}", "{}", "{}",
                       "{\n    \"creates\": [\n        {\n            \"Path\": \"/bmc/x\"\n        }\n    ]\n}", ""}));
    // An empty rules array: the rule columns keep the table default.
    EXPECT_EQ(rows[2], (Strings{"", "", "", "", ""}));
    // An empty rule object.
    EXPECT_EQ(rows[3], (Strings{"{\n    \"import\": {}\n}", "{}", "{}", "", ""}));

    EXPECT_EQ(reported(), Strings{file("app")});
    EXPECT_TRUE(last_->failedFiles.empty());
}

// One bad factory file is recorded and skipped whole; the other repository is still parsed.
TEST_F(FactoryParserTest, BadFileIsRecordedAndSkipped) {
    struct Case {
        const char* name;
        const char* text;
        // Has to occur somewhere in the recorded message, so a case does not pin the full wording.
        const char* reason;
    };
    // In two of the cases a valid class A comes before the faulty Fan. A parser that wrote rows as
    // it went would leave A's row behind, which the check on AppName 'bad' would catch.
    const std::vector<Case> cases = {
        {"not json", R"({"Fan": {"rules": [)", "invalid json"},
        {"rule not an object", R"({"A": {"rules": [{}]}, "Fan": {"rules": [{}, "rule"]}})", ""},
        {"class without rules", R"({"A": {"rules": [{}]}, "Fan": {}})", "Missing key 'rules' in json object"},
        {"rules not an array", R"({"Fan": {"rules": {}}})", ""},
    };
    // The good repository is written once and parsed again in every pass, while the bad file is
    // overwritten. Each unfiltered parse() clears the table first, so the count stays at the four
    // rows of the good file.
    ws_.write("good/mds/factory.json", FACTORY);
    ws_.setRepos({{"bad", "bad"}, {"good", "good"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_.write("bad/mds/factory.json", c.text);
        const auto result = parse();
        EXPECT_TRUE(result.errorCode) << result.msg;
        // Fatal on purpose: the next checks dereference begin(), which needs an entry.
        ASSERT_EQ(last_->failedFiles.size(), 1U);
        EXPECT_EQ(last_->failedFiles.begin()->first, file("bad"));
        EXPECT_NE(last_->failedFiles.begin()->second.find(c.reason), std::string::npos)
            << last_->failedFiles.begin()->second;
        EXPECT_EQ(ws_.column("factory_parser_table", "AppName", "AppName = 'bad'"), Strings{});
        EXPECT_EQ(ws_.count("factory_parser_table"), 4);
    }
}

TEST_F(FactoryParserTest, ALinkIsNeverReadThrough) {
    ws_.write("outside/factory.json", FACTORY);
    // create_symlink does not create parent folders, so the mds folder has to exist first.
    std::filesystem::create_directories(ws_.root() / "app/mds");
    std::filesystem::create_symlink(ws_.root() / "outside/factory.json", ws_.root() / "app/mds/factory.json");
    ws_.setRepos({{"app", "app"}});
    // The link counts as an absent file, not as a bad one: the parse succeeds, no row is written
    // and no failure is recorded, although the link's target is a valid factory file.
    const auto result = parse();
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(ws_.count("factory_parser_table"), 0);
    EXPECT_TRUE(last_->failedFiles.empty());
}

TEST_F(FactoryParserTest, MissingFilesWriteNothingButAreReported) {
    // The readme makes repository a exist without a factory file, while b has one that holds no
    // class. Both end the same way: no rows, but the path is reported.
    ws_.write("a/readme.txt", "");
    ws_.write("b/mds/factory.json", "{}");
    ws_.setRepos({{"a", "a"}, {"b", "b"}});
    const auto result = parse();
    EXPECT_TRUE(result.errorCode);
    EXPECT_EQ(result.msg, "success");
    EXPECT_EQ(ws_.count("factory_parser_table"), 0);
    EXPECT_EQ(reported(), (Strings{file("a"), file("b")}));
    EXPECT_TRUE(last_->failedFiles.empty());
}

TEST_F(FactoryParserTest, UserWithoutRepositoryFails) {
    ws_.setRepos({});
    ParserContext context(ws_.user());
    FactoryParser parser(ws_.user());
    // Having no repository is an error of the whole run, unlike a repository without a factory
    // file, which still gives success.
    const auto result = parser.writeData(context);
    EXPECT_FALSE(result.errorCode);
    EXPECT_EQ(result.msg, "work repo path is null");
}

TEST_F(FactoryParserTest, FailedInsertFailsTheParse) {
    ws_.write("app/mds/factory.json", FACTORY);
    ws_.setRepos({{"app", "app"}});
    // The table is hidden only after the workspace is set up, and writeData is called directly, so
    // the failure comes from the insert and not from a delete before it.
    HiddenTable hidden(ws_, "factory_parser_table");
    ParserContext context(ws_.user());
    context.modelName = "factory";
    FactoryParser parser(ws_.user());
    const auto result = parser.writeData(context);
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("factory_parser_table"), std::string::npos) << result.msg;
}

// Many repositories, so that the run writes its rows in several batches of files.
class FactoryManyReposTest : public FactoryParserTest {
  protected:
    // Has to span several insert batches, and repo() pads to three digits, so it must stay at 1000
    // or below.
    static constexpr int REPOS = 120;

    void SetUp() override {
        std::map<std::string, std::string> repos;
        for (int i = 0; i < REPOS; ++i) {
            const std::string name = repo(i);
            ws_.write(name + "/mds/factory.json", R"({"Fan": {"rules": [{}, {}]}})");
            repos[name] = name;
        }
        ws_.setRepos(repos);
    }
    // Pads with zeros, so 7 becomes r007 and 70 becomes r070. Name order then equals number order,
    // which the order checks rely on. A number of four digits would make the unsigned pad length
    // wrap around.
    static std::string repo(int i) {
        std::string digits = std::to_string(i);
        digits.insert(0, 3 - digits.size(), '0');
        return "r" + digits;
    }
};

TEST_F(FactoryManyReposTest, RowsOfEveryBatchAreWrittenInFileOrder) {
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    Strings apps;
    Strings ruleIds;
    // Two rules per file give the sequence r000, r000, r001, r001 and so on, with rule ids 0, 1,
    // 0, 1. A batch written out of turn or lost breaks both lists.
    for (int i = 0; i < REPOS; ++i) {
        apps.insert(apps.end(), 2, repo(i));
        ruleIds.insert(ruleIds.end(), {"0", "1"});
    }
    EXPECT_EQ(ws_.column("factory_parser_table", "AppName"), apps);
    EXPECT_EQ(ws_.column("factory_parser_table", "FacRuleId"), ruleIds);
    EXPECT_EQ(reported().size(), static_cast<std::size_t>(REPOS));
}

TEST_F(FactoryManyReposTest, FailedInsertInABatchFailsTheRunAndWritesNoneOfThatBatchsRows) {
    // The trigger refuses one file's rows in the middle of the run. RAISE(ABORT) passes its text
    // on as the SQLite error, which is why the message is searched for 'refused' below.
    ws_.exec(
        "CREATE TRIGGER refuse_r070 BEFORE INSERT ON factory_parser_table WHEN NEW.AppName = 'r070' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto result = parse();
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("factory_parser_table"), std::string::npos) << result.msg;
    EXPECT_NE(result.msg.find("refused"), std::string::npos) << result.msg;
    EXPECT_TRUE(last_->failedFiles.empty());  // no file is at fault

    // The names chosen depend on the batch size: r069 and r071 must share a batch with r070, while
    // r000 and r119 must lie in other ones. Finding r119 also shows that the run goes on after the
    // failed batch.
    const Strings written = ws_.column("factory_parser_table", "DISTINCT AppName");
    // Neither the refused file nor its batch neighbours are in the table; the batches before and after are.
    for (const char* app : {"r069", "r070", "r071"}) {
        EXPECT_EQ(std::count(written.begin(), written.end(), app), 0) << app;
    }
    for (const char* app : {"r000", "r119"}) {
        EXPECT_EQ(std::count(written.begin(), written.end(), app), 1) << app;
    }
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
}

// Starts from three parsed repositories of four rows each, 12 in all. The name repoA is a prefix
// of repoAB, so a filter compared without regard to folder bounds would hit both. A failed ASSERT
// in SetUp keeps the test body from running.
class FactoryReparseTest : public FactoryParserTest {
  protected:
    void SetUp() override {
        for (const char* repo : {"repoA", "repoAB", "other"}) {
            ws_.write(std::string(repo) + "/mds/factory.json", FACTORY);
        }
        ws_.setRepos({{"repoA", "repoA"}, {"repoAB", "repoAB"}, {"other", "other"}});
        ASSERT_TRUE(parse().errorCode);
        ASSERT_EQ(ws_.count("factory_parser_table"), 12);
    }
};

TEST_F(FactoryReparseTest, FullParseTwiceKeepsTheRowCount) {
    ASSERT_TRUE(parse("", "20240202000000").errorCode);
    EXPECT_EQ(ws_.count("factory_parser_table"), 12);
    // The count alone would also hold if the second parse had written nothing; the batch id shows
    // that all rows are new.
    EXPECT_EQ(ws_.column("factory_parser_table", "Id", "BatchId != '20240202000000'"), Strings{});
}

TEST_F(FactoryReparseTest, FilteredReparseReplacesOnlyTheSelectedFile) {
    struct Case {
        const char* name;
        std::string filter;
        Strings replaced;
    };
    const std::vector<Case> cases = {
        {"factory file, absolute", file("repoA"), {file("repoA")}},
        {"factory file, relative tail", "repoAB/mds/factory.json", {file("repoAB")}},
        {"repository folder is bounded", (ws_.root() / "repoA").string(), {file("repoA")}},
        {"no match", "nothing/mds/factory.json", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edited file's new content replaces its rows.
        ws_.write("repoA/mds/factory.json", R"({"Fan": {"rules": [{}, {}]}})");
        ASSERT_TRUE(parse(c.filter, "20240303000000").errorCode);
        Strings fresh;
        // The batch id is used by this parse alone, so it marks the files whose rows were written
        // anew.
        for (const std::string& path :
             ws_.column("factory_parser_table", "DISTINCT FilePath", "BatchId = '20240303000000'")) {
            fresh.push_back(path);
        }
        EXPECT_EQ(fresh, c.replaced);
        EXPECT_EQ(reported(), c.replaced);
        const bool aReplaced = !c.replaced.empty() && c.replaced[0] == file("repoA");
        // The edited repoA has two rules, so replacing its four rows gives 12 - 4 + 2 = 10.
        // Replacing repoAB swaps four rows for four, and repoA keeps its old rows despite the
        // edited file.
        EXPECT_EQ(ws_.count("factory_parser_table"), aReplaced ? 10 : 12);
        EXPECT_EQ(ws_.column("factory_parser_table", "FacRuleId", "AppName = 'repoA'"),
                  (aReplaced ? Strings{"0", "1"} : Strings{"0", "1", "", "0"}));

        // Back to the common state for the next case.
        ws_.write("repoA/mds/factory.json", FACTORY);
        // A full parse under the default batch id also removes the rows marked with this case's
        // id, which would otherwise show up as fresh in the next case.
        ASSERT_TRUE(parse().errorCode);
    }
}

TEST_F(FactoryReparseTest, RefreshReplacesTheFilteredFile) {
    ParserContext context(ws_.user());
    context.modelName = "factory";
    context.currentBatchId = "20240404000000";
    context.filePath = file("other");
    FactoryParser parser(ws_.user());
    // refreshData has to delete as well as write: without the delete the count would be 16. The
    // other two repositories keep their first batch id.
    ASSERT_TRUE(parser.refreshData(context).errorCode);
    EXPECT_EQ(ws_.count("factory_parser_table"), 12);
    EXPECT_EQ(ws_.column("factory_parser_table", "DISTINCT AppName", "BatchId = '20240404000000'"), Strings{"other"});
}

TEST_F(FactoryParserTest, ParsesTheFixtureProduct) {
    ASSERT_TRUE(ws_.copyFixtureProduct());
    ws_.setRepos(
        {{"mdb_interface", "mdb_interface"}, {"rackmount", "rackmount"}, {"sensor_app", "sensor_app"}, {"vpd", "vpd"}});
    ASSERT_TRUE(parse().errorCode);
    EXPECT_TRUE(last_->failedFiles.empty());
    // SQLite answers the two comparisons with 1 for an empty column and 0 for a filled one, so
    // "1", "0" means a rule with create, and "0", "1" one with creates.
    EXPECT_EQ(ws_.query("SELECT AppName, ClassName, FacRuleId, CreatesJson = '', CreateJson = '' "
                        "FROM factory_parser_table ORDER BY Id"),
              (base::sqlite::SqlRows{{"sensor_app", "ThermalSubsystem", "0", "1", "0"},
                                     {"sensor_app", "Sensor", "0", "1", "0"},
                                     {"sensor_app", "Sensor", "1", "0", "1"},
                                     {"sensor_app", "Scanner", "0", "1", "0"},
                                     {"sensor_app", "Fru", "0", "1", "0"}}));
    // Only sensor_app contributes rows, yet all four repositories are reported.
    EXPECT_EQ(reported(), (Strings{file("mdb_interface"), file("rackmount"), file("sensor_app"), file("vpd")}));
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(ws_.count("factory_parser_table"), 5);
}

}  // namespace
