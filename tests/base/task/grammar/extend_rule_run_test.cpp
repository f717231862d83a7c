// The extension-rule run over the fixture product's CSR files with the real plug-in script and python3:
// what the plug-ins receive, how their issues are stored, and what a failing, slow or missing part leaves.
#include "base/task/grammar/extend_rule_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/extend_rule_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/python_script.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_array.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::common::repos::RepoFileItem;
using base::constant::ModelName;
using base::task::grammar::CsrModelContext;
using base::task::grammar::ExtendRuleCheck;
using base::task::grammar::ExtendRuleCheckResult;
using base::task::grammar::ExtendRuleRun;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::issueUniqueCode;
using base::task::grammar::PythonScript;
using base::util::files::KestrelPath;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using Rows = base::sqlite::SqlRows;

// One valid CSR rule definition.
std::string csrRule(const std::string& name) {
    // The result passes the rule check as it stands. The name is spliced in unescaped, so it must
    // hold no quotes or backslashes. The two templates supply the texts for issues that don't
    // bring their own.
    return R"({"category": "CSR", "alarmLevel": "一般", "name": ")" + name +
           R"(", "mainErrorTemplate": "默认错误", "repairSugTemplate": ["默认建议"]})";
}

// One issue per file, naming the file.
constexpr char GOOD_PLUGIN[] = R"(
def check(context):
    return [{"filepath": f["filepath"], "errorMessage": "found " + f["filepath"]} for f in context["files"]]
)";

// Loads without trouble and fails only when check is called, unlike a plug-in with a syntax error.
constexpr char RAISING_PLUGIN[] = R"(
def check(context):
    raise RuntimeError("plug-in broke")
)";

// Stays inside the plug-in time limit of the script only if it is interrupted.
constexpr char SLEEPING_PLUGIN[] = R"(
import time
def check(context):
    time.sleep(60)
    return []
)";

// Shuts off the script's own time limit, so only the caller's time-out ends it.
constexpr char HANGING_PLUGIN[] = R"(
import signal, time
def check(context):
    signal.signal(signal.SIGALRM, signal.SIG_IGN)
    time.sleep(60)
    return []
)";

// Reports what it was handed, as one issue on the first file.
constexpr char CONTEXT_PLUGIN[] = R"(
import json, os
def check(context):
    files = [{"filepath": f["filepath"], "filetype": f["filetype"], "exists": os.path.isfile(f["path"])}
             for f in context["files"]]
    seen = {"files": files, "data": context["data"], "model": context["model"], "rule": context["rule"]["name"]}
    return [{"filepath": context["files"][0]["filepath"], "errorMessage": json.dumps(seen, sort_keys=True)}]
)";

std::string logText(const std::string& name) {
    const fs::path log = KestrelPath::logDir() / name;
    // A missing log reads as empty text, so a test looking for a message fails on its own
    // expectation and not on the file access.
    return fs::exists(log) ? test::readFile(log) : "";
}

// Files of the script runs still in the data directory's temp folder.
std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    if (fs::is_directory(KestrelPath::tempDir())) {
        for (const auto& entry : fs::directory_iterator(KestrelPath::tempDir())) {
            out.push_back(entry.path().filename().string());
        }
    }
    // The "workspaces" entry shares the temp folder but isn't left by a script run, so it doesn't
    // count.
    std::erase_if(out, [](const std::string& name) { return name == "workspaces"; });
    return out;
}

class ExtendRuleRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PythonScript::resolvePython3();
        ASSERT_TRUE(PythonScript::python3().has_value()) << "the tests need python3 on PATH";
        // Empties the plug-in folder, so that only plug-ins written by the test itself can be
        // found in it.
        fs::remove_all(KestrelPath::pluginsSrcDir());
        fs::create_directories(KestrelPath::pluginsSrcDir());
        fs::create_directories(KestrelPath::pluginsDataDir());
        items_ = base::common::repo_manager::getFileItemsByModel(ws_.user(), ModelName::csr, false);
        // Without CSR files the tests would compare empty lists and counts of zero, and could pass
        // without proving anything.
        ASSERT_FALSE(items_.empty());
    }
    // Some tests call loadRules, which fills a static collection that would otherwise carry over
    // into the next test.
    void TearDown() override { base::task::grammar::CheckRuleCollection::clear(); }

    static void writeDefinitions(const std::string& content) {
        std::ofstream(ExtendRuleCheck::definitionFile(), std::ios::trunc) << content;
    }
    static void writePlugin(const std::string& id, const std::string& code) {
        // The file is named after the rule id, which is what ties a plug-in to its definition. An
        // ofstream creates no folders, so SetUp has to make them first.
        std::ofstream(KestrelPath::pluginsSrcDir() / (id + ".py"), std::ios::trunc) << code;
    }

    // Runs the CSR model's extension rules; returns the warning.
    std::optional<std::string> run(CsrModelContext& ctx) {
        // The definitions are read here, on each call, so a test must write them before it calls
        // run. An empty result means there was nothing to warn about.
        ExtendRuleCheck definitions;
        return ExtendRuleRun(definitions).checkModelFiles(items_, ctx);
    }

    std::vector<std::string> recordErrors(const CsrModelContext& ctx) const {
        std::vector<std::string> out;
        for (const FastJsonObject& record : ctx.jsonResult) {
            out.push_back(record.getString("errorMessage"));
        }
        return out;
    }

    // The item paths the run reports the CSR files under.
    std::vector<std::string> itemPaths() const {
        std::vector<std::string> out;
        for (const RepoFileItem& item : items_) {
            // Only items from a JSON folder that carry an id are reported. The order of items_ is
            // kept, since a test compares this list with the plug-in's view element by element.
            if (item.subDir.isJson && item.json.hasKey("id")) {
                out.push_back(item.json.getString("id"));
            }
        }
        return out;
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
    std::vector<RepoFileItem> items_;
};

TEST_F(ExtendRuleRunTest, PluginsGetTheModelsFilesAndDataAndTheirIssuesBecomeRecords) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("上下文") + "}");
    writePlugin("oem_rule_csr_001", CONTEXT_PLUGIN);
    // With the second flag false, issues are collected in ctx.jsonResult. The web run test passes
    // true and finds them in the database instead.
    GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr});
    CsrModelContext ctx(option, ModelName::csr, ws_.user());
    // Set before the run, because the plug-in gets the data map as context["data"] and echoes it
    // back in its message.
    ctx.dataMap.put("busNames", FastJsonArray({"I2c_1"}));

    EXPECT_EQ(run(ctx), std::nullopt);

    ASSERT_EQ(ctx.jsonResult.size(), 1u);
    ASSERT_EQ(ctx.issuesCount, 1);
    const FastJsonObject& record = ctx.jsonResult[0];
    // Compares the order of the keys as well as their names, so a record holds exactly these five
    // and no rule id or model.
    EXPECT_EQ(record.getKeys(),
              (std::vector<std::string>{"rule", "filepath", "errorMessage", "repairSuggestion", "ciEnabled"}));
    // The plug-in returned only a path and a message. The rule name and the repair text come from
    // the definition, and ciEnabled falls back to false.
    EXPECT_EQ(record.getString("rule"), "上下文");
    EXPECT_EQ(record.getString("repairSuggestion"), "默认建议");
    EXPECT_FALSE(record.getBool("ciEnabled"));

    // The message is the JSON dump of the context the plug-in saw, so parsing it shows the run
    // from the plug-in's side.
    const FastJsonObject seen(record.getString("errorMessage"));
    EXPECT_EQ(seen.getString("model"), "csr");
    EXPECT_EQ(seen.getString("rule"), "上下文");
    EXPECT_EQ(seen.getChild("data").getStringArray("busNames"), std::vector<std::string>{"I2c_1"});
    std::vector<std::string> paths;
    for (const FastJsonObject& f : seen.getObjectArray("files")) {
        paths.push_back(f.getString("filepath"));
        // The plug-in opens a file by its "path" entry but reports it by "filepath". This flag was
        // worked out in the plug-in from "path" and shows that the file was there during the run.
        EXPECT_TRUE(f.getBool("exists")) << f.getString("filepath");
    }
    EXPECT_EQ(paths, itemPaths());
}

TEST_F(ExtendRuleRunTest, FileFilterLeavesOnlyTheTargetWithoutGapsInTheNumbering) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("上下文") + "}");
    writePlugin("oem_rule_csr_001", CONTEXT_PLUGIN);
    const std::vector<std::string> all = itemPaths();
    // With a single file the filter would have nothing to leave out.
    ASSERT_GE(all.size(), 2u);
    // The fifth argument names the target file; the nullopt before it leaves the choice of rules
    // open. The last path is taken so that the files in front of it are skipped, which would show
    // up as a gap if they were still numbered.
    GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr}, std::nullopt, all.back());
    CsrModelContext ctx(option, ModelName::csr, ws_.user());

    EXPECT_EQ(run(ctx), std::nullopt);

    ASSERT_EQ(ctx.jsonResult.size(), 1u);
    const FastJsonObject seen(ctx.jsonResult[0].getString("errorMessage"));
    const std::vector<FastJsonObject> files = seen.getObjectArray("files");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].getString("filepath"), all.back());
}

TEST_F(ExtendRuleRunTest, AFailingPluginCostsOnlyItsOwnIssues) {
    struct Case {
        const char* name;
        const char* badPlugin;  // nullptr: no plug-in file at all
    };
    // The faults strike at different stages: a syntax error on loading, the raise inside check,
    // and [1] only when the returned list is looked at. sys.exit raises SystemExit, which Python
    // doesn't derive from Exception, so a plain "except Exception" would let it through.
    const Case cases[] = {
        {"raises", RAISING_PLUGIN},
        {"missing", nullptr},
        {"syntax error", "def check(context) return []\n"},
        {"returns no list of issues", "def check(context):\n    return [1]\n"},
        {"exits", "import sys\ndef check(context):\n    sys.exit(3)\n"},
    };
    for (const Case& c : cases) {
        // Clears the plug-ins of the case before. Otherwise the "missing" case would still find
        // the raising plug-in under the same id.
        fs::remove_all(KestrelPath::pluginsSrcDir());
        fs::create_directories(KestrelPath::pluginsSrcDir());
        // The failing rule stands between two good ones, so the third shows that the run goes on
        // after the failure.
        writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("一") + R"(, "oem_rule_csr_002": )" + csrRule("二") +
                         R"(, "oem_rule_csr_003": )" + csrRule("三") + "}");
        writePlugin("oem_rule_csr_001", GOOD_PLUGIN);
        if (c.badPlugin != nullptr) {
            writePlugin("oem_rule_csr_002", c.badPlugin);
        }
        writePlugin("oem_rule_csr_003", GOOD_PLUGIN);
        GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr});
        CsrModelContext ctx(option, ModelName::csr, ws_.user());

        std::optional<std::string> warning = run(ctx);

        ASSERT_TRUE(warning.has_value()) << c.name;
        EXPECT_NE(warning->find("Extension rule check failed"), std::string::npos) << *warning;
        EXPECT_NE(warning->find("oem_rule_csr_002"), std::string::npos) << *warning;
        const std::size_t files = itemPaths().size();
        // The two good plug-ins give one issue per file, so with 3 files there would be 6 records.
        EXPECT_EQ(ctx.jsonResult.size(), 2 * files) << c.name;
        EXPECT_EQ(ctx.issuesCount, static_cast<std::int64_t>(2 * files)) << c.name;
        std::vector<std::string> rules;
        for (const FastJsonObject& record : ctx.jsonResult) {
            rules.push_back(record.getString("rule"));
        }
        // Counted per rule name as well, because the total alone would also fit one rule that
        // reported twice.
        EXPECT_EQ(std::count(rules.begin(), rules.end(), "一"), static_cast<std::ptrdiff_t>(files)) << c.name;
        EXPECT_EQ(std::count(rules.begin(), rules.end(), "三"), static_cast<std::ptrdiff_t>(files)) << c.name;
        // The text returned to the caller is also written to the operation log in full.
        EXPECT_NE(logText("operation.log").find(*warning), std::string::npos) << c.name;
        // The temporary files have to go after a failed run too.
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(ExtendRuleRunTest, APluginThatRunsTooLongIsStoppedAndTheOthersKeepTheirIssues) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("一") + R"(, "oem_rule_csr_002": )" + csrRule("慢") +
                     R"(, "oem_rule_csr_003": )" + csrRule("三") + "}");
    writePlugin("oem_rule_csr_001", GOOD_PLUGIN);
    // This sleeps for 60 s, far beyond the 18 s that three CSR rules get for the whole run. The
    // script must therefore stop this one plug-in early enough for the third to run.
    writePlugin("oem_rule_csr_002", SLEEPING_PLUGIN);
    writePlugin("oem_rule_csr_003", GOOD_PLUGIN);
    GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr});
    CsrModelContext ctx(option, ModelName::csr, ws_.user());

    std::optional<std::string> warning = run(ctx);

    ASSERT_TRUE(warning.has_value());
    EXPECT_NE(warning->find("oem_rule_csr_002"), std::string::npos) << *warning;
    // Again one issue per file from each of the two good rules, and none from the stopped one.
    EXPECT_EQ(ctx.jsonResult.size(), 2 * itemPaths().size());
}

TEST_F(ExtendRuleRunTest, AScriptPastItsTimeOutIsEndedWithAWarning) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("挂起") + "}");
    writePlugin("oem_rule_csr_001", HANGING_PLUGIN);
    GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr});
    CsrModelContext ctx(option, ModelName::csr, ws_.user());

    std::optional<std::string> warning = run(ctx);

    // One CSR rule gives the run 6 s, which is the number in the text. More definitions in this
    // test would change it.
    EXPECT_EQ(warning, std::optional<std::string>("Extension rule check: timed out after 6 s"));
    EXPECT_TRUE(ctx.jsonResult.empty());
    EXPECT_EQ(ctx.issuesCount, 0);
    // The debug log gets a line about the script besides the warning returned to the caller.
    EXPECT_NE(logText("debug.log").find("extend rules check script: "), std::string::npos);
    // The script was ended from outside, so removing its temporary files can't depend on it
    // reaching its own end.
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ExtendRuleRunTest, WithoutPython3TheRunWarnsInsteadOfSucceedingSilently) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("一") + "}");
    writePlugin("oem_rule_csr_001", GOOD_PLUGIN);
    GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr});
    CsrModelContext ctx(option, ModelName::csr, ws_.user());
    // Declared outside the block, because the expectations run only after PATH has been restored.
    std::optional<std::string> warning;
    {
        test::TempDir emptyPath;
        test::ScopedEnv path("PATH", emptyPath.str().c_str());
        // The interpreter found earlier is kept, so changing PATH has no effect until it is looked
        // up again. PATH now points to an empty folder, where nothing can be found.
        PythonScript::resolvePython3();
        warning = run(ctx);
    }
    // Must follow the block: by then the guard has put PATH back, and this look-up replaces the
    // failed one for whatever runs next.
    PythonScript::resolvePython3();

    EXPECT_EQ(warning, std::optional<std::string>("Extension rule check: python3 not found"));
    EXPECT_TRUE(ctx.jsonResult.empty());
    EXPECT_NE(logText("operation.log").find("Extension rule check: python3 not found"), std::string::npos);
}

TEST_F(ExtendRuleRunTest, NothingStartsWithoutAnEnabledValidRule) {
    // Were the script started, the missing python3 would leave a warning.
    struct Case {
        const char* name;
        std::string definitions;
        std::optional<std::vector<std::string>> selected;
    };
    // The last case has a valid rule that isn't selected and a selected one that is invalid.
    // Neither half is enough to enable a rule.
    const Case cases[] = {
        {"no rule", "{}", std::nullopt},
        {"only an invalid rule", R"({"oem_rule_csr_001": {"category": "CSR", "alarmLevel": "一般"}})", std::nullopt},
        {"the valid rule not selected",
         R"({"oem_rule_csr_001": )" + csrRule("一") + R"(, "oem_rule_csr_002": {"category": "CSR"}})",
         std::vector<std::string>{"oem_rule_csr_002"}},
    };
    for (const Case& c : cases) {
        writeDefinitions(c.definitions);
        ExtendRuleCheck::loadRules();
        GrammarCheckOption option(false, false, std::vector<ModelName>{ModelName::csr}, c.selected);
        CsrModelContext ctx(option, ModelName::csr, ws_.user());
        std::optional<std::string> warning;
        {
            test::TempDir emptyPath;
            test::ScopedEnv path("PATH", emptyPath.str().c_str());
            PythonScript::resolvePython3();
            warning = run(ctx);
        }
        PythonScript::resolvePython3();
        EXPECT_EQ(warning, std::nullopt) << c.name;
        EXPECT_TRUE(ctx.jsonResult.empty()) << c.name;
        // TearDown runs once after the whole loop, so the rules of this case are dropped here
        // before the next one loads its own.
        base::task::grammar::CheckRuleCollection::clear();
    }
}

TEST_F(ExtendRuleRunTest, EnabledRulesAreTheSelectedValidOnesOfEveryModelAndTheTimeOutFollowsTheCount) {
    // "oem_rule_csr_002" has neither a prompt nor a repair suggestion and is therefore the one
    // invalid rule here.
    writeDefinitions(R"({
        "oem_rule_csr_001": )" +
                     csrRule("一") + R"(,
        "oem_rule_csr_002": {"category": "CSR", "alarmLevel": "一般"},
        "oem_rule_mds_001": {"category": "MDS", "alarmLevel": "一般", "mainErrorTemplate": "e", "repairSugTemplate": ["r"]},
        "oem_rule_custom_type_001": {"category": "自定义类型", "alarmLevel": "一般", "mainErrorTemplate": "e", "repairSugTemplate": ["r"]},
        "oem_rule_csr_003": )" +
                     csrRule("三") + "}");
    ExtendRuleCheck::loadRules();
    ExtendRuleCheck definitions;
    ExtendRuleRun run(definitions);

    GrammarCheckOption all(false, false, std::vector<ModelName>{ModelName::csr});
    // The option names only the CSR model, yet rules of other categories are listed too, so models
    // don't narrow this list. The order is that of the file, and the invalid rule is left out.
    EXPECT_EQ(run.getEnabledRuleList(all).toStringArray(),
              (std::vector<std::string>{"oem_rule_csr_001", "oem_rule_mds_001", "oem_rule_custom_type_001",
                                        "oem_rule_csr_003"}));
    GrammarCheckOption some(false, false, std::nullopt,
                            std::vector<std::string>{"oem_rule_csr_002", "oem_rule_mds_001"});
    // Selecting an invalid rule doesn't enable it, so only the MDS rule remains of the two.
    EXPECT_EQ(run.getEnabledRuleList(some).toStringArray(), std::vector<std::string>{"oem_rule_mds_001"});

    // The time-out is 6 s per rule counted for the model. CSR has three, hence 18 s; MDS has its
    // own rule and the 自定义类型 one, hence 12 s. DDS has none and gets 60 s instead of zero.
    EXPECT_EQ(run.getTimeout(ModelName::csr), std::chrono::seconds(18));  // invalid rules count too
    EXPECT_EQ(run.getTimeout(ModelName::mds), std::chrono::seconds(12));
    EXPECT_EQ(run.getTimeout(ModelName::dds), std::chrono::seconds(60));
}

// An issue exactly as written by a plug-in; the script fills nothing it already has.
constexpr char EXPLICIT_PLUGIN[] = R"(
def check(context):
    f = context["files"][0]["filepath"]
    def issue(**changes):
        base = {"ruleId": "oem_rule_csr_001", "rule": "显式", "model": "interface_mapping",
                "category": "interface_mapping", "filepath": f, "filetype": "t", "alarmLevel": "high",
                "errorMessage": "A", "repairSuggestion": "R", "ciEnabled": True}
        base.update(changes)
        return base
    return [
        issue(),
        issue(),
        issue(category="接口映射", alarmLevel="严重", errorMessage="B", ciEnabled="yes"),
        issue(model="MDS", errorMessage="C"),
        issue(category="bogus", errorMessage="D"),
        issue(alarmLevel="提示", errorMessage=7, repairSuggestion=None),
    ]
)";

TEST_F(ExtendRuleRunTest, WebRunStoresOneRowPerUsableIssueWithStableCodesAndKeptIgnoreMarks) {
    writeDefinitions(R"({"oem_rule_csr_001": )" + csrRule("显式") + "}");
    writePlugin("oem_rule_csr_001", EXPLICIT_PLUGIN);
    const std::string file = itemPaths().front();
    // The last argument numbers equal issues: the plug-in returns A twice, and the codes differ
    // only by 0 and 1. The empty message belongs to the issue whose errorMessage is the number 7,
    // which isn't taken over as text.
    const std::string codeA0 = issueUniqueCode("oem_rule_csr_001", file, "t", "A", 0);
    const std::string codeA1 = issueUniqueCode("oem_rule_csr_001", file, "t", "A", 1);
    const std::string codeB = issueUniqueCode("oem_rule_csr_001", file, "t", "B", 0);
    const std::string codeEmpty = issueUniqueCode("oem_rule_csr_001", file, "t", "", 0);
    // The user ignored issue A of an earlier run.
    ws_.exec("INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId, DataIgnore) VALUES (?, ?, '1')",
             {codeA0, "oem_rule_csr_001"});
    GrammarCheckOption option(false, true, std::vector<ModelName>{ModelName::csr});
    // The results are cleared after the ignored row was inserted, so the mark has to survive this
    // step for the run to find it. A true errorCode is the good outcome here.
    ASSERT_TRUE(option.clearResultData().errorCode);
    CsrModelContext ctx(option, ModelName::csr, ws_.user());

    run(ctx);

    EXPECT_TRUE(ctx.jsonResult.empty());
    // Six issues come back, but C has the model "MDS" and D the category "bogus". Both are
    // dropped, which leaves four.
    EXPECT_EQ(ctx.issuesCount, 4);
    // The two A rows differ in nothing but code and ignore mark, so the second sort key puts the
    // ignored one first and makes the order fixed.
    const Rows rows = ws_.query(
        "SELECT UniqueCode, RuleId, Category, ModelName, ModelId, AlarmId, ErrorInfluence, ErrorMsg, RepairJson, "
        "RepairSugJson, RepairSugString, FilePath, FileType, DataIgnore, CiEnabled FROM consistency_check_result_v4 "
        "ORDER BY ErrorMsg, DataIgnore DESC");
    // Builds a full row in the order of the selected columns. The model is the one named in the
    // issue, interface_mapping, although the run itself was for CSR.
    auto row = [&](const std::string& code, const std::string& alarm, const std::string& error,
                   const std::string& repair, const std::string& ignore, const std::string& ci) {
        return std::vector<std::string>{code,
                                        "oem_rule_csr_001",
                                        "interface_mapping",
                                        "interface_mapping",
                                        "4",
                                        alarm,
                                        "",
                                        error,
                                        "{}",
                                        "{}",
                                        repair,
                                        file,
                                        "t",
                                        ignore,
                                        ci};
    };
    // Issue B gave its category and level as display names, and they are stored in the same form
    // as "interface_mapping" and "high". Its ciEnabled is the string "yes", not a boolean, and
    // becomes 0. The first row shows the level 提示 as 0 and a null repair text as empty. Only the
    // first A carries the ignore mark.
    EXPECT_EQ(rows, (Rows{row(codeEmpty, "0", "", "", "0", "1"), row(codeA0, "2", "A", "R", "1", "1"),
                          row(codeA1, "2", "A", "R", "0", "1"), row(codeB, "2", "B", "R", "0", "0")}));
    const std::string debug = logText("debug.log");
    EXPECT_NE(debug.find("Failed to save extend rule issue: Invalid model name 'MDS'"), std::string::npos);
    EXPECT_NE(debug.find("Failed to save extend rule issue: Invalid category 'bogus'"), std::string::npos);
    // The logged number counts what the plug-ins returned, before unusable issues are dropped, so
    // it is 6 while issuesCount is 4.
    EXPECT_NE(debug.find("csr模型扩展规则检查完毕, 共发现6个问题"), std::string::npos);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST(ScriptTempFilesTest, AreOwnerOnlyAndGoWithTheirGuard) {
    fs::path file;
    fs::path dir;
    {
        base::task::grammar::ScopedTempFile f("t_");
        base::task::grammar::ScopedTempDir d("t_");
        // The paths are copied out of the guards, so they can still be checked once the guards are
        // gone.
        file = f.path();
        dir = d.path();
        EXPECT_EQ(file.parent_path(), KestrelPath::tempDir());
        EXPECT_EQ(dir.parent_path(), KestrelPath::tempDir());
        // The mask keeps the permission bits and leaves out the file type. The file is expected to
        // be 0600 and the folder 0700.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        // Puts a file into the folder, so that the guard must remove the contents as well; a plain
        // remove fails on a folder that isn't empty.
        std::ofstream(dir / "inner.json") << "{}";
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir));
}

TEST(ExtendRuleCheckResultTest, RequiredKeysMustBeStringsOfKnownValues) {
    // Holds just the required keys. The message and ciEnabled are left out on purpose, to show
    // that they fall back to "" and false.
    const FastJsonObject good(R"({"ruleId": "r", "rule": "n", "model": "csr", "category": "CSR", "filepath": "f",
                                  "filetype": "t", "alarmLevel": "一般"})");
    ExtendRuleCheckResult r(good);
    EXPECT_EQ(r.model, ModelName::csr);
    // The category arrives as the display name "CSR" and is turned into its key. The level 一般
    // likewise becomes the number 1.
    EXPECT_EQ(r.category.toString(), "csr");
    EXPECT_EQ(r.alarmLevel.toInt(), 1);
    EXPECT_EQ(r.errorMessage, "");
    EXPECT_FALSE(r.ciEnabled);

    struct Case {
        const char* key;
        const char* value;  // JSON text; nullptr removes the key
        const char* message;
    };
    // The model must be given as its key, so "MDS" is refused in upper case. The unknown values
    // are repeated in the error text, which makes the cause visible in a log.
    const Case cases[] = {
        {"ruleId", nullptr, "Missing key 'ruleId' in json object"},
        {"filetype", nullptr, "Missing key 'filetype' in json object"},
        {"model", R"("MDS")", "Invalid model name 'MDS'"},
        {"category", R"("设备")", "Invalid category '设备'"},
        {"alarmLevel", R"("critical")", "Invalid AlarmLevel: critical"},
    };
    for (const Case& c : cases) {
        // Built anew from text for each case, so a key removed or changed in one case doesn't
        // affect the next.
        FastJsonObject issue(good.toString());
        if (c.value == nullptr) {
            issue.remove(c.key);
        } else {
            // The value is parsed as JSON, which is why the strings in the table carry their own
            // quotes.
            issue.put(c.key, base::util::json::JsonValue::parse(c.value));
        }
        try {
            ExtendRuleCheckResult bad(issue);
            // Records the failure without leaving the test, so the remaining cases are still
            // tried.
            ADD_FAILURE() << c.key << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    FastJsonObject notString(good.toString());
    notString.put("rule", 5);
    // The key is present but holds a number, and that is refused just like a missing one. The
    // braces matter: with parentheses, this statement would declare a variable named notString
    // instead of building a result from it.
    EXPECT_THROW(ExtendRuleCheckResult{notString}, std::runtime_error);
}

}  // namespace
