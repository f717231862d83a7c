// A grammar run over the fixture product with test-only coded rules bound by tiny schemas: result rows
// and issue records, unique codes, ignore marks, targeted runs, per-model status and the log lines.
#include "base/task/grammar/grammar_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/unique_code.h"
#include "base/task/parser/parse_refresh.h"
#include "base/task/parser/parser_context.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/document_store.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarIssue;
using base::task::grammar::issueUniqueCode;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using Rows = base::sqlite::SqlRows;

// The JSON texts below spell these two ids out, so a changed id has to be changed there as well,
// or the rule, its configuration and its schema binding no longer meet.
constexpr char TEXT_RULE[] = "test_rule_grammar_01";
constexpr char THROW_RULE[] = "test_rule_grammar_02";

// Reports every string value not starting with "ok": the value as heading, the member key as line 1.
class TestTextRule : public ComplexCheckRule {
  public:
    // Hands the fixed id and the configuration to the base class, from which validate later takes
    // its templates.
    explicit TestTextRule(const FastJsonObject& config) : ComplexCheckRule(TEXT_RULE, config) {}
    using ComplexCheckRule::validate;
    // Runs on each value the schema binds the rule to. Values that are not strings are passed
    // over, and a value with no member key around it gives an empty key.
    void validate(const JsonValue& value, GrammarFileContext& context) const override {
        if (!value.isString() || value.asString().starts_with("ok")) {
            return;
        }
        const std::string key = context.objectKey().value_or("");
        GrammarIssue issue;
        // The first err fills the heading and the second adds a numbered line below it: the value
        // "dup" under "description" becomes "值dup不合规", then "1、键description". The at() calls throw
        // if the configuration has too few templates, so this rule needs one error line and two
        // suggestion texts.
        issue.err(mainErrorTemplate, {value.asString()}).err(errorListTemplate.at(0), {key});
        issue.suggest(repairSugTemplate.at(0)).suggest(repairSugTemplate.at(1), {key});
        appendIssue(context, issue);
    }
};

// Throws on the value "boom", reports nothing otherwise.
class TestThrowRule : public ComplexCheckRule {
  public:
    explicit TestThrowRule(const FastJsonObject& config) : ComplexCheckRule(THROW_RULE, config) {}
    using ComplexCheckRule::validate;
    // Leaves through an exception instead of an issue, which lets a test see how the run treats a
    // rule that fails in the middle of a file.
    void validate(const JsonValue& value, GrammarFileContext&) const override {
        if (value.isString() && value.asString() == "boom") {
            throw std::runtime_error("boom");
        }
    }
};

// Called from SetUp before each test, but the static initialiser runs its body once per process,
// so the same ids are not registered a second time.
void registerTestRules() {
    static const bool REGISTERED = [] {
        // Static, so the table outlives the call that registers it.
        static const std::array<base::task::grammar::strategy::RuleRegistration, 2> TABLE = {{
            {TEXT_RULE, &base::task::grammar::strategy::makeComplexRule<TestTextRule>},
            {THROW_RULE, &base::task::grammar::strategy::makeComplexRule<TestThrowRule>},
        }};
        base::task::grammar::strategy::registerComplexRules(TABLE);
        return true;
    }();
    (void)REGISTERED;
}

// "1%" marks the place of the first argument. The row tests depend on the values here: the level
// "一般" is stored as AlarmId 1 and a true ciEnabled as "1". The second rule needs no templates
// because it never builds an issue.
constexpr char COMPLEX_RULES[] = R"({
    "test_rule_grammar_01": {
        "name": "测试文本规则", "category": "mds", "alarmLevel": "一般", "ciEnabled": true,
        "errorInfluence": "影响说明",
        "mainErrorTemplate": "值1%不合规", "errorListTemplate": ["键1%"], "repairSugTemplate": ["请修改:", "修改1%"]
    },
    "test_rule_grammar_02": {"name": "测试异常规则", "category": "mds", "alarmLevel": "提示"}
})";

// The unique rule compares "label" across the files of the model and lists the files that share a
// value in ${Params}. The valid-JSON rule is not bound to a member but named by the schema's
// validJsonCheckRule, and its level "严重" is stored as AlarmId 2.
constexpr char BASE_RULES[] = R"({
    "test_base_unique": {
        "name": "测试唯一规则", "category": "mds", "errorPromptTemplate": "标签重复",
        "subRules": [{"uniqueGlobal": {"label": "mdsLabel", "param": "FileName"},
                      "errorTemplate": "标签在${Params}中重复"}]
    },
    "test_base_valid_json": {
        "name": "测试JSON规则", "category": "mds", "alarmLevel": "严重",
        "errorTemplate": "文件${FileName}不是合法的JSON", "suggestionPromptTemplate": "请修正JSON格式"
    }
})";

// "type" has no rule, and "description" has two, the throwing one first, so a test can tell
// whether the second still runs after the first has failed. The entries of "required" are checked
// member by member.
constexpr char SERVICE_SCHEMA[] = R"({
    "type": "object",
    "validJsonCheckRule": "test_base_valid_json",
    "properties": {
        "name": {"type": "string", "complexRules": ["test_rule_grammar_01"]},
        "label": {"type": "string", "baseRules": ["test_base_unique"]},
        "description": {"type": "string", "complexRules": ["test_rule_grammar_02", "test_rule_grammar_01"]},
        "required": {"type": "array", "items": {"type": "object", "properties": {
            "interface": {"type": "string", "complexRules": ["test_rule_grammar_01"]},
            "description": {"type": "string", "complexRules": ["test_rule_grammar_01"]}
        }}}
    }
})";

// Used for model.json and types.json, which thereby take part in the label comparison without
// giving findings of the text rule.
constexpr char PLAIN_SCHEMA[] = R"({"type": "object", "validJsonCheckRule": "test_base_valid_json",
    "properties": {"label": {"type": "string", "baseRules": ["test_base_unique"]}}})";

// Three findings of the text rule, two of them with the same text.
constexpr char SERVICE[] = R"({
    "name": "sensor_app",
    "type": "ok-application",
    "description": "dup",
    "required": [{"path": "*", "interface": "ok.bmc.vireo.Scanner", "description": "dup"}]
})";

constexpr char SERVICE_PATH[] = "sensor_app/mds/service.json";

// Rebuilds the error text from the templates of the text rule, including the "1、" that the issue
// puts before its first list line. It must change together with those templates.
std::string errorOf(const std::string& value, const std::string& key) {
    return "值" + value + "不合规\n1、键" + key;
}

std::string suggestionOf(const std::string& key) {
    return "请修改:\n1、修改" + key;
}

// Returns the whole log, or an empty string when there is none yet. The log grows across tests, so
// callers remember its length before a run and search only what comes after it.
std::string debugLog() {
    const fs::path log = base::util::files::KestrelPath::logDir() / "debug.log";
    return fs::exists(log) ? test::readFile(log) : "";
}

// Gives each test a fresh workspace with its own rules and schemas. Schemas are read when a
// GrammarCheck is built, so a rewritten schema takes effect at the next run; rewritten rules need
// another loadRules call.
class GrammarCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The coded rules have to be registered, and the data files written, before loadRules at
        // the end of SetUp brings the two together.
        registerTestRules();
        ws_.writeData("data/complex_rules.json", COMPLEX_RULES);
        ws_.writeData("data/base_rules.json", BASE_RULES);
        ws_.writeData("data/model_schema/mds_service_schema.json", SERVICE_SCHEMA);
        ws_.writeData("data/model_schema/mds_model_schema.json", PLAIN_SCHEMA);
        ws_.writeData("data/model_schema/mds_types_schema.json", PLAIN_SCHEMA);
        ws_.write(SERVICE_PATH, SERVICE);
        fs::create_directories(base::util::files::KestrelPath::pluginsDataDir());
        writeDefinitions("{}");
        GrammarCheck::loadRules();
    }
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    // Replaces the whole content. The stream is a temporary that closes at the end of the
    // statement, so the text is on disk before the function returns.
    static void writeDefinitions(const std::string& content) {
        std::ofstream(base::util::files::KestrelPath::pluginsDataDir() / "grammar_check.json") << content;
    }

    // In web mode the findings go to the result table and the returned list is empty; otherwise
    // they come back as records and no row is written. Building a new GrammarCheck for each call
    // makes it read the schemas as they are at that moment.
    std::vector<FastJsonObject> runMds(bool webMode, std::optional<std::string> target = std::nullopt,
                                       bool filesSideBySide = true) {
        GrammarCheck check;
        GrammarCheckOption option(false, webMode, std::vector<ModelName>{ModelName::mds}, std::nullopt, target);
        option.filesSideBySide = filesSideBySide;
        return check.run(option);
    }

    // (ErrorMsg, RepairSugString, UniqueCode) of the rows of one file, sorted.
    Rows rowsOf(const std::string& filePath) const {
        return ws_.query(
            "SELECT ErrorMsg, RepairSugString, UniqueCode, DataIgnore FROM consistency_check_result_v4 WHERE "
            "FilePath = ? ORDER BY ErrorMsg, UniqueCode",
            {filePath});
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
};

TEST_F(GrammarCheckTest, WebRunWritesOneRowPerIssueWithAllColumns) {
    const std::string logBefore = debugLog();
    EXPECT_TRUE(runMds(true).empty());

    const Rows rows = ws_.query(
        "SELECT RuleId, Category, ModelName, ModelId, AlarmId, ErrorInfluence, UniqueCode, ErrorMsg, RepairJson, "
        "RepairSugJson, RepairSugString, FilePath, FileType, DataIgnore, CiEnabled FROM consistency_check_result_v4 "
        "ORDER BY ErrorMsg, UniqueCode");
    const std::string dup = errorOf("dup", "description");
    // The last argument numbers findings that are otherwise equal: both "dup" texts have the same
    // rule, file, type and message, so only 0 and 1 keep their codes apart.
    std::vector<std::string> dupCodes = {issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", dup, 0),
                                         issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", dup, 1)};
    // The query orders rows with equal messages by code, and which of the two codes is smaller
    // cannot be told beforehand, so the expected ones are sorted too.
    std::sort(dupCodes.begin(), dupCodes.end());
    // Only the code, the message and the suggestion differ between the rows; the other columns
    // follow from the rule's configuration and the file.
    auto row = [](const std::string& code, const std::string& error, const std::string& key) {
        return std::vector<std::string>{TEXT_RULE,         "mds",        "mds",     "5",  "1",
                                        "影响说明",        code,         error,     "{}", "{}",
                                        suggestionOf(key), SERVICE_PATH, "service", "0",  "1"};
    };
    const std::string name = errorOf("sensor_app", "name");
    EXPECT_EQ(rows, (Rows{row(dupCodes[0], dup, "description"), row(dupCodes[1], dup, "description"),
                          row(issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", name, 0), name, "name")}));

    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::success);
    // A model that is not part of the run stays idle.
    EXPECT_EQ(GrammarCheck::getModelStatus("csr"), UserTaskStatus::idle);
    const std::string log = debugLog().substr(logBefore.size());
    EXPECT_NE(log.find("MDS模型检查开始"), std::string::npos) << log;
    EXPECT_NE(log.find("MDS模型语法正确性检查完毕, 共发现3个问题"), std::string::npos) << log;
}

// The script runs beside the parse refresh from the run's start; its annotations still reach the walk.
TEST_F(GrammarCheckTest, DuplicateKeysFoundByTheEarlyScriptReachTheWalk) {
    std::string rules = BASE_RULES;
    // The last closing brace ends the outer object, so the text goes in just before it and starts
    // with a comma to continue the member list.
    rules.insert(rules.rfind('}'), R"(, "test_base_dup": {"name": "测试重复键规则", "category": "mds",
        "alarmLevel": "一般", "subRules": [{"duplicateKeyCheck": true, "errorTemplate": "重复键${DuplicateKeys}"}]})");
    ws_.writeData("data/base_rules.json", rules);
    ws_.writeData("data/model_schema/mds_model_schema.json",
                  R"({"type": "object", "properties": {"v": {"type": "object", "baseRules": ["test_base_dup"]}}})");
    // "b" stands twice and "a" once, so the message should name "b" alone.
    ws_.write("sensor_app/mds/model.json", R"({"v": {"b": 1, "a": 0, "b": 2}})");
    // SetUp has already loaded the rules without the added one, so they are loaded again.
    GrammarCheck::loadRules();
    const std::string logBefore = debugLog();

    std::vector<std::string> errors;
    for (const FastJsonObject& record : runMds(false)) {
        // The run also returns the findings of service.json, which say nothing about duplicate
        // keys.
        if (record.getString("filepath") == "sensor_app/mds/model.json") {
            errors.push_back(record.getString("errorMessage"));
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{"重复键b"});
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::success);
    const std::string log = debugLog().substr(logBefore.size());
    // The line would show that the early result was not used and the script had to run a second
    // time.
    EXPECT_EQ(log.find("duplicate key check started again"), std::string::npos) << log;
}

// Each run reads its files anew, even a file changed with its size and modification time kept.
TEST_F(GrammarCheckTest, ALaterRunSeesAFileChangedBetweenTheRuns) {
    // Each call is a complete run, and the set of messages is enough to tell which text of the
    // file was read.
    auto names = [this] {
        std::set<std::string> out;
        for (const FastJsonObject& record : runMds(false)) {
            out.insert(record.getString("errorMessage"));
        }
        return out;
    };
    EXPECT_TRUE(names().contains(errorOf("sensor_app", "name")));
    const fs::path file = ws_.root() / SERVICE_PATH;
    const fs::file_time_type time = fs::last_write_time(file);
    std::string text = SERVICE;
    // Both names have ten characters, so the file size stays the same.
    text.replace(text.find("sensor_app"), 10, "sensor_apq");
    ws_.write(SERVICE_PATH, text);
    // Has to come after the write, which sets a new time. With size and time unchanged, only
    // reading the content again can show the difference.
    fs::last_write_time(file, time);

    const std::set<std::string> later = names();
    EXPECT_TRUE(later.contains(errorOf("sensor_apq", "name")));
    EXPECT_FALSE(later.contains(errorOf("sensor_app", "name")));
}

// Within one command-line run the grammar part does not refresh a model whose tables an earlier refresh of
// the run filled from files that are still as it read them; a file changed since is refreshed again.
TEST_F(GrammarCheckTest, ARunRefreshesAgainOnlyTheModelsWhoseFilesChanged) {
    // The batch id tells which refresh filled the table: it stays the fixed one if the run relied
    // on the earlier refresh and changes if the run refreshed by itself.
    auto serviceRows = [this] {
        return ws_.query("SELECT DISTINCT BatchId, IntfName FROM mds_service_required_parser ORDER BY BatchId");
    };
    // Stands in for the earlier refresh of a command-line run, under a batch id that a run of its
    // own would not choose. The ASSERT leaves only the lambda, not the test.
    auto refresh = [this](const std::string& batch) {
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = "mds";
        context.currentBatchId = batch;
        ASSERT_TRUE(base::task::parser::refreshParseData(ws_.user(), context).errorCode);
    };
    // Spans the whole test, while the memo scope below ends earlier, so the last step differs in
    // the memo alone.
    const base::util::json::DocumentStore::RunScope documents;
    {
        const base::task::parser::ParseMemo::RunScope memo;
        refresh("20000101000000");
        runMds(false);
        // The batch id is still that of the explicit refresh, so the grammar run left the table as
        // it was.
        EXPECT_EQ(serviceRows(), (Rows{{"20000101000000", "ok.bmc.vireo.Scanner"}}));

        std::string text = SERVICE;
        text.replace(text.find("Scanner"), 7, "Scannex");
        const fs::file_time_type time = fs::last_write_time(ws_.root() / SERVICE_PATH);
        ws_.write(SERVICE_PATH, text);
        // Moves the modification time on by two seconds, so the change shows even though "Scannex"
        // is as long as "Scanner".
        fs::last_write_time(ws_.root() / SERVICE_PATH, time + std::chrono::seconds(2));
        runMds(false);
        const Rows changed = serviceRows();
        // Guards the index access below and also shows that the rows of the old batch are gone.
        ASSERT_EQ(changed.size(), 1U);
        EXPECT_NE(changed[0][0], "20000101000000");
        EXPECT_EQ(changed[0][1], "ok.bmc.vireo.Scannex");

        // A refresh of some of the model's files leaves nothing to rely on.
        refresh("20000101000000");
        base::task::parser::ParserContext one(ws_.user());
        one.modelName = "mds";
        one.currentBatchId = "20000102000000";
        // Limits the refresh to one file. The complete refresh just before it would have been
        // enough for the run, so it is this partial one that makes the next run refresh again.
        one.filePath = SERVICE_PATH;
        ASSERT_TRUE(base::task::parser::refreshParseData(ws_.user(), one).errorCode);
        runMds(false);
        // If the run had relied on the partial refresh, its batch id would still be in the table.
        EXPECT_NE(serviceRows().at(0)[0], "20000102000000");
    }
    // Outside a command-line run every grammar run refreshes.
    refresh("20000101000000");
    // The memo scope has ended, so the complete refresh just before no longer spares the run its
    // own, although no file has changed.
    runMds(false);
    EXPECT_NE(serviceRows().at(0)[0], "20000101000000");
}

TEST_F(GrammarCheckTest, CommandLineRunReturnsRecordsInKeyOrderAndWritesNoRow) {
    const std::vector<FastJsonObject> records = runMds(false);
    ASSERT_EQ(records.size(), 3U);
    // A multiset, because two findings have the same message and a set would count them once.
    std::multiset<std::string> errors;
    for (const FastJsonObject& record : records) {
        // The order of the keys is part of the output and is compared too; "rule" carries the
        // rule's display name and not its id.
        EXPECT_EQ(record.getKeys(),
                  (std::vector<std::string>{"rule", "filepath", "errorMessage", "repairSuggestion", "ciEnabled"}));
        EXPECT_EQ(record.getString("rule"), "测试文本规则");
        EXPECT_EQ(record.getString("filepath"), SERVICE_PATH);
        EXPECT_TRUE(record.getBool("ciEnabled"));
        errors.insert(record.getString("errorMessage"));
    }
    EXPECT_EQ(errors, (std::multiset<std::string>{errorOf("dup", "description"), errorOf("dup", "description"),
                                                  errorOf("sensor_app", "name")}));
    // Shows the other half of the split: a run that returns records leaves the result table empty.
    EXPECT_EQ(ws_.query("SELECT count(*) FROM consistency_check_result_v4"), (Rows{{"0"}}));
}

TEST_F(GrammarCheckTest, RecordTextsLoseOneTrailingLineFeedOnly) {
    // A value ending in two line feeds makes the heading, and so the error text, end with them.
    ws_.write(SERVICE_PATH, R"({"name": "x\n\n"})");
    ws_.writeData("data/complex_rules.json", COMPLEX_RULES);
    const std::vector<FastJsonObject> records = runMds(false);
    ASSERT_EQ(records.size(), 1U);
    // The template goes on after the value, so both line feeds stand inside the message and both
    // are kept.
    EXPECT_EQ(records[0].getString("errorMessage"), "值x\n\n不合规\n1、键name");
}

TEST_F(GrammarCheckTest, UniqueCodesAreStableAndIgnoreMarksCarryOverAFullRun) {
    runMds(true);
    const Rows first = rowsOf(SERVICE_PATH);
    runMds(true);
    EXPECT_EQ(rowsOf(SERVICE_PATH), first);

    // The user ignores the finding on "name"; then another finding goes away and a new one comes.
    const std::string name = errorOf("sensor_app", "name");
    // Marks the row in the table directly. The next run deletes this row and writes a new one, so
    // the mark survives only if it is carried over by the unique code.
    ws_.exec("UPDATE consistency_check_result_v4 SET DataIgnore = '1' WHERE ErrorMsg = ?", {name});
    // The "dup" at the top becomes "other", and the one inside "required" stays. It is now the
    // only one of its text, so it gets the code with number 0, whichever number it had before.
    ws_.write(SERVICE_PATH, R"({"name": "sensor_app", "description": "other",
        "required": [{"interface": "ok", "description": "dup"}]})");
    runMds(true);

    const std::string dup = errorOf("dup", "description");
    const std::string other = errorOf("other", "description");
    EXPECT_EQ(
        rowsOf(SERVICE_PATH),
        (Rows{{dup, suggestionOf("description"), issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", dup, 0), "0"},
              {other, suggestionOf("description"), issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", other, 0), "0"},
              {name, suggestionOf("name"), issueUniqueCode(TEXT_RULE, SERVICE_PATH, "service", name, 0), "1"}}));
    // Three rows in all: the second and third run replaced the rows of the run before instead of
    // adding to them.
    EXPECT_EQ(ws_.query("SELECT count(*) FROM consistency_check_result_v4"), (Rows{{"3"}}));
}

TEST_F(GrammarCheckTest, TargetedRunReplacesOnlyTheTargetsRows) {
    // The rule id 'r' is not used by the run, so the rows put in here can be told from those the
    // run writes.
    const std::string insert =
        "INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId, ModelName, FilePath, DataIgnore) VALUES (?, "
        "'r', ?, ?, ?)";
    ws_.exec(insert, {"stale", "mds", SERVICE_PATH, "0"});
    ws_.exec(insert, {"other-file", "mds", "sensor_app/mds/model.json", "0"});
    // The path contains the target's text but does not end with it, and the target names a file,
    // so this row has to stay.
    ws_.exec(insert, {"other-repo", "mds", "sensor_app_x/mds/service.json.bak", "0"});
    // A finding of another model on the same file is not the run's to replace.
    ws_.exec(insert, {"other-model", "factory", SERVICE_PATH, "0"});
    // A broken file that is not the target gets no invalid-JSON issue.
    ws_.write("sensor_app/mds/types.json", "{broken");

    runMds(true, "mds/service.json");

    // Of the four rows only "stale" is gone, the one that has both the run's model and the
    // target's path.
    EXPECT_EQ(ws_.query("SELECT UniqueCode FROM consistency_check_result_v4 WHERE RuleId = 'r' ORDER BY UniqueCode"),
              (Rows{{"other-file"}, {"other-model"}, {"other-repo"}}));
    // The run's three and the other model's.
    EXPECT_EQ(rowsOf(SERVICE_PATH).size(), 4U);
    EXPECT_TRUE(rowsOf("sensor_app/mds/types.json").empty());
}

// A run that gives records walks the files side by side; a value repeated across files is still reported
// once, at the file one walk after another meets it in first, with every file's parameter, and the records
// come in the same order.
TEST_F(GrammarCheckTest, FilesSideBySideGiveTheRecordsOfOneFileAfterAnother) {
    struct Case {
        const char* what;
        const char* model;
        const char* service;
        const char* types;
        // Counts the records of the unique rule, not the files involved: one value in all three
        // files still gives 1.
        std::size_t uniqueRecords;
    };
    const Case cases[] = {
        {"one value in all three", R"({"label": "A"})", R"({"name": "sensor_app", "label": "A"})", R"({"label": "A"})",
         1},
        {"first and last file", R"({"label": "B"})", R"({"name": "sensor_app", "label": "A"})", R"({"label": "B"})", 1},
        {"no repeat", R"({"label": "A"})", R"({"name": "sensor_app", "label": "B"})", R"({"label": "C"})", 0},
    };
    // Turns each record into its full text, so the comparison covers all members and, being
    // between vectors, the order of the records.
    auto texts = [](const std::vector<FastJsonObject>& records) {
        std::vector<std::string> out;
        for (const FastJsonObject& r : records) {
            out.push_back(r.toString());
        }
        return out;
    };
    for (const Case& c : cases) {
        ws_.write("sensor_app/mds/model.json", c.model);
        ws_.write(SERVICE_PATH, c.service);
        ws_.write("sensor_app/mds/types.json", c.types);
        // The walk of one file after another gives the reference that the parallel walk is
        // measured against.
        const std::vector<std::string> oneAfterAnother = texts(runMds(false, std::nullopt, false));
        const std::vector<std::string> sideBySide = texts(runMds(false, std::nullopt, true));
        EXPECT_EQ(sideBySide, oneAfterAnother) << c.what;
        std::size_t unique = 0;
        for (const std::string& record : sideBySide) {
            // Picks the records by the rule's name, since the name in service.json also gives a
            // finding of the text rule.
            unique += record.find("测试唯一规则") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(unique, c.uniqueRecords) << c.what;
    }
}

TEST_F(GrammarCheckTest, PreCheckSeesFilesOutsideTheTarget) {
    // "uniqueGlobal" across the model: the types file is not checked, but its value still counts.
    ws_.write(SERVICE_PATH, R"({"name": "sensor_app", "label": "L1"})");
    struct Case {
        const char* types;
        // One when both files have the label "L1", none when types.json has "L2".
        std::size_t uniqueRows;
    };
    const Case cases[] = {{R"({"label": "L1"})", 1}, {R"({"label": "L2"})", 0}};
    for (const Case& c : cases) {
        ws_.write("sensor_app/mds/types.json", c.types);
        // The target is the same in both rounds, so the second run first deletes the row of the
        // first; otherwise the second case would still find it.
        runMds(true, "mds/service.json");
        const Rows rows =
            ws_.query("SELECT FilePath, ErrorMsg FROM consistency_check_result_v4 WHERE RuleId = 'test_base_unique'");
        ASSERT_EQ(rows.size(), c.uniqueRows) << c.types;
        if (!rows.empty()) {
            EXPECT_EQ(rows[0][0], SERVICE_PATH);
            // The message names types.json as well, which shows that its value was collected
            // although it lies outside the target.
            EXPECT_NE(rows[0][1].find("service.json, types.json"), std::string::npos) << rows[0][1];
        }
        EXPECT_TRUE(rowsOf("sensor_app/mds/types.json").empty());
    }
}

TEST_F(GrammarCheckTest, InvalidJsonTargetGetsTheSchemasValidJsonIssue) {
    // The text cannot be parsed, so no member rule applies and the rule named by
    // validJsonCheckRule gives the one issue. Its ${FileName} is the bare file name without the
    // folder.
    ws_.write("sensor_app/mds/types.json", "{broken");
    runMds(true);
    EXPECT_EQ(ws_.query("SELECT RuleId, ErrorMsg, RepairSugString, AlarmId FROM consistency_check_result_v4 WHERE "
                        "FilePath = 'sensor_app/mds/types.json'"),
              (Rows{{"test_base_valid_json", "文件types.json不是合法的JSON", "请修正JSON格式", "2"}}));
    // Invalid JSON is a finding like others and does not make the model's run fail.
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::success);
}

TEST_F(GrammarCheckTest, RuleThatThrowsFailsTheModelButKeepsTheOtherIssues) {
    // The schema binds "description" to the throwing rule first and the text rule second, so
    // "boom" makes the first throw and the second report.
    ws_.write(SERVICE_PATH, R"({"name": "sensor_app", "description": "boom"})");
    const std::string logBefore = debugLog();
    runMds(true);
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::error);
    // The message lists the ids of the failed rules, and the log line repeats it after the model's
    // name.
    EXPECT_EQ(GrammarCheck::getModelStatusMessage("mds"), std::string("失败规则列表：[") + THROW_RULE + "]");
    EXPECT_EQ(rowsOf(SERVICE_PATH).size(), 2U);  // "sensor_app" and "boom" of the text rule
    EXPECT_NE(
        debugLog().substr(logBefore.size()).find(std::string("MDS模型检查失败: 失败规则列表：[") + THROW_RULE + "]"),
        std::string::npos);
}

TEST_F(GrammarCheckTest, SchemaFileFollowsModelTypeAndBranch) {
    std::vector<base::common::repos::RepoFileItem> items =
        base::common::repo_manager::getFileItemsByModel(ws_.user(), ModelName::mds, false);
    ASSERT_FALSE(items.empty());
    base::common::repos::RepoFileItem item = items.front();
    // Starts from an empty object so that the type each case puts in is the only content; the next
    // put replaces it.
    item.json = FastJsonObject();
    struct Case {
        ModelName model;
        const char* type;
        bool southRebuild;
        // The type decides the file for mds and resource_tree, where it is compared with its case:
        // "Service" is refused. For factory, dds and csr an empty type is accepted.
        const char* schema;  // "" when the type is refused
    };
    const Case cases[] = {
        {ModelName::factory, "", false, "factory_schema.json"},
        {ModelName::mds, "service", false, "mds_service_schema.json"},
        {ModelName::mds, "model", false, "mds_model_schema.json"},
        {ModelName::mds, "ipmi", false, "mds_ipmi_schema.json"},
        {ModelName::mds, "types", false, "mds_types_schema.json"},
        {ModelName::mds, "Service", false, ""},
        {ModelName::device_tree, "x", false, "device_tree_intf_schema.json"},
        {ModelName::resource_tree, "Path", false, "resource_tree_path_schema.json"},
        {ModelName::resource_tree, "Interface", false, "resource_tree_intf_schema.json"},
        {ModelName::resource_tree, "", false, ""},
        {ModelName::dds, "", false, "dds_schema.json"},
        {ModelName::csr, "", false, "csr_schema.json"},
        {ModelName::csr, "", true, "csr_south_rebuild_schema.json"},
        {ModelName::interface_mapping, "redfish", false, "interface_mapping_schema.json"},
    };
    GrammarCheck check;
    for (const Case& c : cases) {
        // The branch flag is read from the user at each call. Only csr is tried with both values,
        // and it changes from csr_schema.json to csr_south_rebuild_schema.json.
        ws_.user().setSouthRebuildBranch(c.southRebuild);
        item.json.put("type", c.type);
        const std::string label = c.model.toString() + "/" + c.type;
        if (std::string(c.schema).empty()) {
            const std::string expected = "Invalid " + c.model.toString() + " file type '" + c.type + "'";
            try {
                check.getSchemaFileName(c.model, item);
                ADD_FAILURE() << label;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        } else {
            EXPECT_EQ(check.getSchemaFileName(c.model, item), c.schema) << label;
        }
    }
    // Puts the flag back to off after the cases.
    ws_.user().setSouthRebuildBranch(false);
}

TEST_F(GrammarCheckTest, StatusFollowsTheLatestRunAndEmptyRunsLeaveIt) {
    // Status requests read the map while the run writes it.
    std::atomic<bool> done{false};
    // Written by the reader thread alone and read here only after join, so it needs no lock. The
    // flag that ends the loop is atomic because both threads use it.
    std::vector<std::string> read;
    std::thread reader([&] {
        while (!done) {
            read.push_back(GrammarCheck::getModelStatus("mds").toString());
            GrammarCheck::getModelStatusMessage("mds");
        }
    });
    runMds(true);
    done = true;
    reader.join();
    // What was read before the run cleared the map is the status an earlier test left.
    const auto start = std::find(read.begin(), read.end(), "running");
    // Takes what was read from the first "running" on. After the three expected states are removed
    // nothing may be left, such as an error seen halfway. If the reader caught no "running", the
    // range is empty and the check passes.
    std::set<std::string> seen(start, read.end());
    seen.erase("idle");
    seen.erase("running");
    seen.erase("success");
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::success);

    GrammarCheck check;
    // Rules of no known model: nothing to check, statuses stay readable.
    GrammarCheckOption none(false, true, std::nullopt, std::vector<std::string>{"no_such_rule"});
    EXPECT_TRUE(none.targetModels.empty());
    EXPECT_TRUE(check.run(none).empty());
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::success);
    EXPECT_EQ(rowsOf(SERVICE_PATH).size(), 3U);

    // An unknown model name is refused with an exception and not reported as idle.
    EXPECT_THROW(GrammarCheck::getModelStatus("nope"), std::runtime_error);
}

TEST_F(GrammarCheckTest, FailureBeforeTheModelLoopSetsTheModelsToError) {
    // The definitions are read before the first model is checked, so a broken file concerns the
    // run as a whole and not one model.
    writeDefinitions("[not an object");
    GrammarCheck check;
    // Two models, to show that both are set to error although neither was reached.
    GrammarCheckOption option(false, true, std::vector<ModelName>{ModelName::mds, ModelName::csr});
    try {
        check.run(option);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("grammar_check.json"), std::string::npos) << e.what();
        // The stored message is the text of the exception that the caller gets.
        EXPECT_EQ(GrammarCheck::getModelStatusMessage("mds"), e.what());
    }
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::error);
    EXPECT_EQ(GrammarCheck::getModelStatus("csr"), UserTaskStatus::error);
    writeDefinitions("{}");
}

TEST_F(GrammarCheckTest, FailedParseRefreshSetsItsModelsToError) {
    // The MDS parser cannot clean its tables, so the MDS tables are not trusted for the check.
    ws_.exec("ALTER TABLE mds_model_class_parser RENAME TO mds_model_class_parser_hidden");
    runMds(true);
    // Restores the name before the results are looked at, so the schema is whole again whatever
    // the expectations say.
    ws_.exec("ALTER TABLE mds_model_class_parser_hidden RENAME TO mds_model_class_parser");
    EXPECT_EQ(GrammarCheck::getModelStatus("mds"), UserTaskStatus::error);
    EXPECT_NE(GrammarCheck::getModelStatusMessage("mds").find("mds"), std::string::npos);
    // No findings at all, although the file would give three: the check is left out rather than
    // run on doubtful tables.
    EXPECT_TRUE(rowsOf(SERVICE_PATH).empty());
}

// The checker asks for the schema files of the models it runs before anything starts.
TEST_F(GrammarCheckTest, MissingSchemaFilesOfTheRunsModelsAreNamed) {
    const std::string dir = base::constant::MODEL_SCHEMA_DIR();
    // Turns the outcome into text, with an empty string for success, so the cases below can be
    // compared in one line each.
    const auto failure = [](const std::vector<ModelName>& models, bool southRebuild) -> std::string {
        try {
            GrammarCheck::requireSchemaFiles(models, southRebuild);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    EXPECT_EQ(failure({}, false), "");
    // Both files are missing, and the first in the order of the list is named. Once it exists, the
    // next call names the csr file.
    EXPECT_EQ(failure({ModelName::factory, ModelName::csr}, false), dir + "/factory_schema.json file does not exist.");
    ws_.writeData("data/model_schema/factory_schema.json", "{}");
    EXPECT_EQ(failure({ModelName::factory, ModelName::csr}, false), dir + "/csr_schema.json file does not exist.");
    ws_.writeData("data/model_schema/csr_schema.json", "{}");
    EXPECT_EQ(failure({ModelName::factory, ModelName::csr}, false), "");
    // The branch picks the file; a folder of that name is no file.
    std::filesystem::create_directories(std::filesystem::path(dir) / "csr_south_rebuild_schema.json");
    // A path that exists is not enough, it has to be a regular file. The true flag asks for the
    // branch's own csr schema, so the csr_schema.json written above does not help.
    EXPECT_EQ(failure({ModelName::csr}, true), dir + "/csr_south_rebuild_schema.json file does not exist.");
}

TEST_F(GrammarCheckTest, SchemaFileFailuresStopTheDriver) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"{not json", "Failed to parse schema file bad_schema.json: "},
    };
    for (const Case& c : cases) {
        // No model uses a schema of this name, yet the driver reads it, because it loads the
        // schema folder when it is built.
        ws_.writeData("data/model_schema/bad_schema.json", c.content);
        try {
            // The constructor alone has to fail; no run is started.
            GrammarCheck check;
            ADD_FAILURE() << "no failure for " << c.content;
        } catch (const std::exception& e) {
            // Only the start is compared, as the parser's own description of the error follows it.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
}

// A binding of a rule that did not load leaves out that binding only: the driver is built.
TEST_F(GrammarCheckTest, SchemaBindingOfAnUnloadedRuleDoesNotStopTheDriver) {
    // The file is valid JSON and only its rule id is unknown, which sets it apart from the broken
    // file of the test before.
    ws_.writeData("data/model_schema/bad_schema.json", R"({"type": "object", "complexRules": ["no_such_rule"]})");
    EXPECT_NO_THROW(GrammarCheck{});
}

}  // namespace
