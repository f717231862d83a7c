/*
 * Runs the interface mapping parser over a small repository written into a test workspace and
 * checks the rows it leaves in the database. Most tests go through the same path: JSON, Lua and
 * echo files are put on disk, cleanData deletes old rows, writeData parses and inserts, and SQL
 * queries read the tables back. The ParserContext carries the batch id and the path filter in, and
 * the failed files and the report of parsed files out. An errorCode that converts to true means
 * success. The static tests skip files and database and hand text straight to the parser's line
 * helpers, while the last test parses the copied fixture product.
 */
#include "base/task/parser/mapping_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/task/parser/parser_context.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::IntfMappingParser;
using base::task::parser::ParserContext;
using test::TestWorkspace;
using Strings = std::vector<std::string>;

// Mixes valid entries with ones the parser has to pass over. The first resource gives a GET and a
// PATCH row, the next two give none, and the last gives a row although its interface has no Type.
// Inside them, a statement that is a string, the Count step, the Length validators and the number
// 7 in the flow must not produce rows or fail the file.
const char SYSTEMS[] = R"J({
  "Resources": [
    {
      "Uri": "/redfish/v1/Systems/:id",
      "IgnoreEtags": ["Status/Health"],
      "Interfaces": [
        {
          "Type": "GET",
          "Statements": {
            "GetInfo": {"Input": "x", "Steps": [{"Type": "Script", "Formula": "power.lua"},
                                                 {"Type": "Count"},
                                                 {"Type": "Plugin", "Formula": "a.b.f(x)"}]},
            "Other": "not an object"
          },
          "ProcessingFlow": [
            {"Type": "Property", "Path": "/bmc/dev/Systems/${Uri/id}/Fan/1", "Interface": "bmc.dev.Fan",
             "Destination": {"Speed": "Speed"}},
            7,
            {"Type": "Method", "Path": "/bmc/dev/Board"}
          ]
        },
        {
          "Type": "PATCH",
          "ReqBody": {
            "Type": "object",
            "Validator": [{"Type": "Script", "Formula": "check.lua"}],
            "Properties": {
              "Name": {"Type": "string", "Validator": [{"Type": "Length", "Formula": [1, 2]},
                                                       {"Type": "Plugin", "Formula": "v.g(x)"}]},
              "List": {"Type": "array", "Items": [{"Type": "string", "Validator": [{"Type": "Script"}]}]}
            }
          }
        }
      ]
    },
    {"Uri": "", "Interfaces": [{"Type": "GET"}]},
    {"Uri": "/redfish/v1/NoInterfaces"},
    {"Uri": "/redfish/v1/Plain", "Interfaces": [{"Statements": {}}]}
  ]
})J";

// One resource with one GET interface, so a file with this text adds exactly one interface row
// wherever it is parsed.
const char CHASSIS[] = R"({"Resources": [{"Uri": "/redfish/v1/Chassis", "Interfaces": [{"Type": "GET"}]}]})";

// Covers a blank line and a line ended by a carriage return and newline, neither of which may
// disturb the reference scan.
const char SCRIPT[] = "local id = Uri.id\n\nlocal n = ReqBody.a.b\r\nreturn ProcessingFlow[2].Destination.Name\n";

// Three kinds of function: get is defined on the module with two parameters, calc is local but
// exported as set with one, and hidden is local and not exported, so it must not show up in the
// plugin table.
const char PLUGIN[] = R"J(local M = {}
function M.get(a, b)
end
local function calc(x)
end
local function hidden(y, z)
end
M.set = calc
return M
)J";

class IntfMappingParserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port and Host are strings and become rows; Number is a JSON number and does not.
        write("interface_config/redfish/config.json",
              R"({"GlobalVariable": {"Port": "8443", "Number": 443, "Host": "bmc"}})");
        // GlobalVariable is an array here, which gives no rows and does not count as a failure.
        write("interface_config/snmp/config.json", R"({"GlobalVariable": ["x"]})");
        write("interface_config/redfish/mapping_config/Systems.json", SYSTEMS);
        // Lies one folder deeper than Systems.json, so its row proves that subfolders are
        // searched.
        write("interface_config/redfish/mapping_config/sub/Chassis.json", CHASSIS);
        write("interface_config/redfish/mapping_config/Empty.json", R"({"Resources": []})");
        // This file and the next hold valid mappings that would add rows, so their absence from
        // the table shows that the blacklist works.
        write("interface_config/web_backend/mapping_config/Wrenfield/a.json", CHASSIS);
        write("interface_config/web_backend/mapping_config/WrenfieldX.json", CHASSIS);
        write("interface_config/redfish/script/chassis/power.lua", SCRIPT);
        write("interface_config/redfish/plugins/a/b.lua", PLUGIN);
        // An echo file needs no extension to be read, and its text holds a reference for the
        // script table.
        write("interface_config/cli/echoes/tarvget/help", "Usage: Uri.name\n");
        ws_.setRepos({{"rackmount", "rackmount"}});
    }

    // Takes the path below the repository folder, which is also the form in which FilePath is
    // stored for mapping, Lua and echo files. Tests can therefore reuse the same string in their
    // expectations.
    void write(const std::string& rel, const std::string& content) { ws_.write("rackmount/" + rel, content); }

    // The filter narrows both deletion and parsing. It may be the tail of a file path, as in
    // sub/Chassis.json, or a folder. Without an argument the run covers the whole repository.
    ParserContext newContext(const std::string& filter = "") {
        ParserContext context(ws_.user());
        context.modelName = "interface_mapping";
        context.currentBatchId = "20240102030405";
        context.filePath = filter;
        return context;
    }

    // Full run as the grammar check does it.
    void parseAll() {
        ParserContext context = newContext();
        // One context serves both calls, so rows are deleted and written under the same filter. A
        // failed ASSERT leaves just this helper; the calling test carries on with its own checks.
        ASSERT_TRUE(parser_.cleanData(context).errorCode);
        const auto result = parser_.writeData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;
        EXPECT_EQ(result.msg, "success");
    }

    // Keyed by table name so that two snapshots compare in a single EXPECT_EQ, and a mismatch
    // shows which table changed.
    std::map<std::string, std::int64_t> counts() {
        std::map<std::string, std::int64_t> out;
        for (const char* table : {"interface_mapping_parser", "interface_mapping_processing_flow_parser",
                                  "interface_mapping_formula_parser", "interface_mapping_global_variable_parser",
                                  "interface_mapping_non_json_parser", "interface_mapping_script_parser",
                                  "interface_mapping_plugin_parser"}) {
            out[table] = ws_.count(table);
        }
        return out;
    }

    // Must stay declared before parser_, whose initializer calls ws_.user(); members are built in
    // the order of declaration.
    TestWorkspace ws_;
    IntfMappingParser parser_{ws_.user()};
};

TEST_F(IntfMappingParserTest, InterfaceRows) {
    parseAll();
    const auto rows = ws_.query(
        "SELECT BatchId, FilePath, FileType, Uri, MethodType, IgnoreEtags FROM interface_mapping_parser ORDER BY "
        "FilePath, Id");
    const std::vector<Strings> expected = {
        {"20240102030405", "interface_config/redfish/mapping_config/Systems.json", "redfish", "/redfish/v1/Systems/:id",
         "GET", R"(["Status/Health"])"},
        {"20240102030405", "interface_config/redfish/mapping_config/Systems.json", "redfish", "/redfish/v1/Systems/:id",
         "PATCH", R"(["Status/Health"])"},
        {"20240102030405", "interface_config/redfish/mapping_config/Systems.json", "redfish", "/redfish/v1/Plain", "",
         "[]"},
        {"20240102030405", "interface_config/redfish/mapping_config/sub/Chassis.json", "redfish", "/redfish/v1/Chassis",
         "GET", "[]"},
    };
    EXPECT_EQ(rows, expected);
    // IntfData keeps the interface object itself as compact JSON, without the spaces of the source
    // text.
    EXPECT_EQ(ws_.column("interface_mapping_parser", "IntfData", "Uri = '/redfish/v1/Plain'"),
              Strings{R"({"Statements":{}})"});
}

TEST_F(IntfMappingParserTest, ProcessingFlowRowsCountObjectItemsOnly) {
    parseAll();
    const auto rows = ws_.query(
        "SELECT MethodType, ItemIndex, Type, Path, RegexPath, Interface, Destination "
        "FROM interface_mapping_processing_flow_parser ORDER BY Id");
    const std::vector<Strings> expected = {
        {"GET", "1", "Property", "/bmc/dev/Systems/${Uri/id}/Fan/1", "/bmc/dev/Systems/*/Fan/*", "bmc.dev.Fan",
         R"({"Speed":"Speed"})"},
        {"GET", "2", "Method", "/bmc/dev/Board", "/bmc/dev/Board", "", ""},
    };
    EXPECT_EQ(rows, expected);
}

// Only Script and Plugin entries give rows here. Ids follow the walk through the file: the steps
// of the statements, then the validator of the request body, then those of its properties, down to
// the Items of the array. The last row comes from a Script validator without a Formula, which is
// kept and not skipped.
TEST_F(IntfMappingParserTest, FormulaRowsOfStepsAndValidators) {
    parseAll();
    const auto rows =
        ws_.query("SELECT FileType, Type, Formula, Source FROM interface_mapping_formula_parser ORDER BY Id");
    const std::vector<Strings> expected = {
        {"redfish", "Script", "power.lua", "Statements"}, {"redfish", "Plugin", "a.b.f(x)", "Statements"},
        {"redfish", "Script", "check.lua", "Validator"},  {"redfish", "Plugin", "v.g(x)", "Validator"},
        {"redfish", "Script", "", "Validator"},
    };
    EXPECT_EQ(rows, expected);
    // Formula rows carry no Uri or method: they belong to the file.
    EXPECT_EQ(ws_.column("interface_mapping_formula_parser", "FilePath",
                         "Id = (SELECT min(Id) FROM "
                         "interface_mapping_formula_parser)"),
              Strings{"interface_config/redfish/mapping_config/Systems.json"});
}

// FilePath holds the full path on disk in this table, unlike the repository-relative paths of the
// interface rows, hence the expectation built from the workspace root.
TEST_F(IntfMappingParserTest, GlobalVariablesAreTheStringMembers) {
    parseAll();
    const std::string config = (ws_.root() / "rackmount/interface_config/redfish/config.json").string();
    const auto rows =
        ws_.query("SELECT FilePath, FileType, Key, Value FROM interface_mapping_global_variable_parser ORDER BY Key");
    const std::vector<Strings> expected = {{config, "redfish", "Host", "bmc"}, {config, "redfish", "Port", "8443"}};
    EXPECT_EQ(rows, expected);
}

// RelPath starts below the content folder, so redfish/plugins/a/b.lua is stored as a/b.lua. For
// echo files the next folder is dropped as well: cli/echoes/tarvget/help is stored as help. Script
// references are kept under the same RelPath.
TEST_F(IntfMappingParserTest, LuaAndEchoFiles) {
    parseAll();
    const auto files = ws_.query(
        "SELECT FilePath, FileType, RelPath, ContentType FROM interface_mapping_non_json_parser ORDER BY "
        "FilePath");
    const std::vector<Strings> expectedFiles = {
        {"interface_config/cli/echoes/tarvget/help", "cli", "help", "echoes"},
        {"interface_config/redfish/plugins/a/b.lua", "redfish", "a/b.lua", "plugins"},
        {"interface_config/redfish/script/chassis/power.lua", "redfish", "chassis/power.lua", "script"},
    };
    EXPECT_EQ(files, expectedFiles);
    // ReqBody.a.b is cut to ReqBody.a, while a ProcessingFlow reference keeps its index and the
    // name after Destination. The extra parentheses stop the macro from splitting the braced list
    // at its commas.
    EXPECT_EQ(ws_.column("interface_mapping_script_parser", "Reference", "RelPath = 'chassis/power.lua'"),
              (Strings{"Uri.id", "ReqBody.a", "ProcessingFlow[2].Destination.Name"}));
    EXPECT_EQ(ws_.column("interface_mapping_script_parser", "Reference", "RelPath = 'help'"), Strings{"Uri.name"});
    // The parameter count of set is that of the local function behind it, calc(x), so it is 1.
    const auto functions = ws_.query(
        "SELECT RelPath, FunctionName, ParamCount FROM interface_mapping_plugin_parser ORDER BY FunctionName");
    const std::vector<Strings> expectedFunctions = {{"a/b.lua", "get", "2"}, {"a/b.lua", "set", "1"}};
    EXPECT_EQ(functions, expectedFunctions);
}

// Formula, variable and Lua rows are written too, yet just two DAO names appear in the report.
// Chassis.json is listed under the processing flow DAO although it has no flow items, so the
// report follows the parsed files and not the rows they gave.
TEST_F(IntfMappingParserTest, ReportsParsedJsonFilesAndSkipsBlacklisted) {
    ParserContext context = newContext();
    ASSERT_TRUE(parser_.writeData(context).errorCode);
    // Empty.json has no resources: no rows and not reported.
    const std::set<std::string> files = {"interface_config/redfish/mapping_config/Systems.json",
                                         "interface_config/redfish/mapping_config/sub/Chassis.json"};
    ASSERT_EQ(context.fileInsertDao.size(), 2U);
    EXPECT_EQ(context.fileInsertDao.at("IntfMappingParserDao").fileList, files);
    EXPECT_EQ(context.fileInsertDao.at("IntfMappingProcessingFlowParserDao").fileList, files);
    EXPECT_TRUE(ws_.column("interface_mapping_parser", "FilePath", "FilePath LIKE '%Wrenfield%'").empty());
    EXPECT_TRUE(context.failedFiles.empty());
}

// A bad mapping file costs its own rows but not the run: writeData still succeeds. The three files
// fail at different depths: the text is no JSON, a resource is a number, an interface is a string.
// BadResource.json has a valid resource ahead of the number, and that row must be missing as well,
// so a file is taken whole or not at all.
TEST_F(IntfMappingParserTest, BadFilesAreRecordedAndTheOthersParsed) {
    write("interface_config/redfish/mapping_config/Broken.json", "{ not json");
    write("interface_config/redfish/mapping_config/BadResource.json",
          R"({"Resources": [{"Uri": "/redfish/v1/A", "Interfaces": [{"Type": "GET"}]}, 5]})");
    write("interface_config/redfish/mapping_config/BadInterface.json",
          R"({"Resources": [{"Uri": "/redfish/v1/B", "Interfaces": ["GET"]}]})");
    ParserContext context = newContext();
    const auto result = parser_.writeData(context);
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(context.failedFiles.size(), 3U);
    for (const char* bad : {"Broken.json", "BadResource.json", "BadInterface.json"}) {
        const std::string id = std::string("interface_config/redfish/mapping_config/") + bad;
        EXPECT_EQ(context.failedFiles.count(id), 1U) << id;
        EXPECT_TRUE(ws_.column("interface_mapping_parser", "Uri", "FilePath = '" + id + "'").empty()) << id;
        EXPECT_EQ(context.fileInsertDao.at("IntfMappingParserDao").fileList.count(id), 0U) << id;
    }
    // Three rows from Systems.json and one from sub/Chassis.json remain.
    EXPECT_EQ(ws_.count("interface_mapping_parser"), 4);
}

// The delete has to match every row the previous run wrote, in all seven tables, or the second
// snapshot would be larger than the first.
TEST_F(IntfMappingParserTest, RepeatedFullRunsKeepTheRowCounts) {
    parseAll();
    const auto first = counts();
    // Makes sure the tables were filled, since equal snapshots of empty tables would prove
    // nothing.
    EXPECT_GT(first.at("interface_mapping_plugin_parser"), 0);
    parseAll();
    EXPECT_EQ(counts(), first);
    // A deleted file leaves no rows after the next full run.
    ws_.remove("rackmount/interface_config/redfish/mapping_config/sub/Chassis.json");
    parseAll();
    EXPECT_TRUE(ws_.column("interface_mapping_parser", "FilePath", "FilePath LIKE '%Chassis%'").empty());
    // The deleted file had a single interface, so the table is exactly one row shorter.
    EXPECT_EQ(ws_.count("interface_mapping_parser"), first.at("interface_mapping_parser") - 1);
}

TEST_F(IntfMappingParserTest, FilteredReparseReplacesOnlyThatFile) {
    parseAll();
    const auto before = counts();
    // The row ids serve as fingerprints: rows that were deleted and inserted again could hold the
    // same values but would be given new ids.
    const Strings systemsIds = ws_.column("interface_mapping_parser", "Id", "FilePath LIKE '%Systems.json'");

    // The file now yields two rows where it gave one, which separates a real replacement from
    // leftover or doubled rows: one more is right, two more would mean that the old row survived.
    write("interface_config/redfish/mapping_config/sub/Chassis.json",
          R"({"Resources": [{"Uri": "/redfish/v1/Chassis", "Interfaces": [{"Type": "GET"}, {"Type": "PATCH"}]}]})");
    ParserContext context = newContext("sub/Chassis.json");
    ASSERT_TRUE(parser_.cleanData(context).errorCode);
    ASSERT_TRUE(parser_.writeData(context).errorCode);

    auto after = counts();
    EXPECT_EQ(after.at("interface_mapping_parser"), before.at("interface_mapping_parser") + 1);
    // The one count expected to change is set back to its old value, so the whole map can be
    // compared and any other difference stands out.
    after["interface_mapping_parser"] = before.at("interface_mapping_parser");
    EXPECT_EQ(after, before);  // nothing else changed, nothing doubled
    EXPECT_EQ(ws_.column("interface_mapping_parser", "Id", "FilePath LIKE '%Systems.json'"), systemsIds);
    EXPECT_EQ(ws_.column("interface_mapping_parser", "MethodType", "FilePath LIKE '%Chassis.json'"),
              (Strings{"GET", "PATCH"}));
    EXPECT_EQ(context.fileInsertDao.at("IntfMappingParserDao").fileList,
              std::set<std::string>{"interface_config/redfish/mapping_config/sub/Chassis.json"});

    // refreshData of the same file replaces its rows too.
    ParserContext refresh = newContext("sub/Chassis.json");
    // refreshData does its own deletion, so no cleanData call goes before it; without that step
    // the two Chassis rows would become four.
    ASSERT_TRUE(parser_.refreshData(refresh).errorCode);
    EXPECT_EQ(ws_.column("interface_mapping_parser", "MethodType", "FilePath LIKE '%Chassis.json'"),
              (Strings{"GET", "PATCH"}));
    // The entry in after was set back to the old count above, so the current number of rows is
    // that value plus one.
    EXPECT_EQ(ws_.count("interface_mapping_parser"), after.at("interface_mapping_parser") + 1);
}

// Selecting a folder must delete and rewrite the script rows of the files below it. If the delete
// missed them, the counts would grow.
TEST_F(IntfMappingParserTest, FolderFilterCoversTheLuaFilesBelowIt) {
    parseAll();
    const auto before = counts();
    ParserContext context = newContext("interface_config/redfish/script");
    ASSERT_TRUE(parser_.refreshData(context).errorCode);
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(context.fileInsertDao.empty());  // Lua files are not reported
}

// A database error is handled differently from a bad file: it turns the result into a failure, and
// the message names the table. The table has to be hidden before writeData runs and stay so until
// it returns, hence the local object at the top.
TEST_F(IntfMappingParserTest, FailedInsertFailsTheRun) {
    test::HiddenTable hidden(ws_, "interface_mapping_processing_flow_parser");
    ParserContext context = newContext();
    const auto result = parser_.writeData(context);
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("interface_mapping_processing_flow_parser"), std::string::npos) << result.msg;
}

// Having no repository to parse is a success with nothing to do here, whereas MdsParser reports an
// error in the same situation.
TEST_F(IntfMappingParserTest, WithoutMappingRepositoryNothingIsWritten) {
    ws_.setRepos({});
    ParserContext context = newContext();
    EXPECT_TRUE(parser_.writeData(context).errorCode);
    EXPECT_EQ(ws_.count("interface_mapping_parser"), 0);
}

// The match is a plain prefix test and not bound to a folder name, so it takes both the files in
// the blacklisted folder and WrenfieldX.json beside it. A file directly in mapping_config is let
// through.
TEST(IntfMappingParserStaticTest, BlackList) {
    EXPECT_TRUE(IntfMappingParser::checkStartWithBlack("interface_config/web_backend/mapping_config/Wrenfield/a.json"));
    EXPECT_TRUE(IntfMappingParser::checkStartWithBlack("interface_config/web_backend/mapping_config/WrenfieldX.json"));
    EXPECT_FALSE(IntfMappingParser::checkStartWithBlack("interface_config/web_backend/mapping_config/a.json"));
    EXPECT_FALSE(IntfMappingParser::checkStartWithBlack(""));
}

// References come back in the order found, with repeats kept, so Uri.a on two lines is listed
// twice. Uri must begin a word, which rules out MyUri.id. A plain ReqBody reference stops after
// one name, whereas an indexed one runs on through the later t[2] of its line. ProcessingFlow
// needs a numeric index, so [x] gives nothing, and neither does ReqBody standing alone.
TEST(IntfMappingParserStaticTest, ScriptReferences) {
    struct Case {
        Strings lines;
        Strings refs;
    };
    const Case cases[] = {
        {{"x = Uri.id .. ProcessingFlow[2].Destination.Name"}, {"Uri.id", "ProcessingFlow[2].Destination.Name"}},
        {{"a = ReqBody.a.b"}, {"ReqBody.a"}},
        {{"a = ReqBody[1].x + t[2]"}, {"ReqBody[1].x + t[2]"}},
        {{"MyUri.id", "Uri.a Uri.b", "Uri.a"}, {"Uri.a", "Uri.b", "Uri.a"}},
        {{"ProcessingFlow[x].Destination.a", "ReqBody"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntfMappingParser::parseScriptRefs(c.lines), c.refs) << c.lines.front();
    }
}

// The result maps each function callable through the module to its number of parameters. A local
// function enters the map only by way of an export line.
TEST(IntfMappingParserStaticTest, PluginFunctions) {
    using Functions = std::map<std::string, std::int64_t>;
    struct Case {
        Strings lines;
        Functions functions;
    };
    // In the second case the export is ignored because the lines define no module function.
    // Parameters are counted by the commas between them, so a,,b gives 3, while empty brackets
    // give 0 and three dots count as 1. In the last case B.b takes its 1 from l(p), while A.a and
    // B.c are left out.
    const Case cases[] = {
        {{"function M.get(a, b)", "local function calc(x)", "M.set = calc"}, {{"get", 2}, {"set", 1}}},
        {{"local function calc(x)", "M.set = calc"}, {}},
        {{"function M.f( a,,b )", "function M.g()", "function M.h(...)"}, {{"f", 3}, {"g", 0}, {"h", 1}}},
        // A later definition replaces the count; an export does not replace a module function.
        {{"function M.f(a)", "function M.f(a, b, c)", "local function f(x, y)", "M.f = f"}, {{"f", 3}}},
        // Only the first export line counts, and the module name is the last one seen.
        {{"function A.x()", "function B.y()", "local function l(p)", "A.a = l", "B.b = l", "B.c = l"},
         {{"x", 0}, {"y", 0}, {"b", 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntfMappingParser::parsePluginFunctions(c.lines), c.functions) << c.lines.front();
    }
}

// The mapping repository of the fixture product, parsed as the grammar check does it.
TEST(IntfMappingParserFixtureTest, FixtureProductRows) {
    // Uses a workspace of its own instead of the fixture class, whose SetUp would add files and so
    // extra rows to the exact lists below.
    TestWorkspace ws;
    ASSERT_TRUE(ws.copyFixtureProduct());
    ws.setRepos({{"rackmount", "rackmount"}});
    IntfMappingParser parser(ws.user());
    ParserContext context(ws.user());
    context.modelName = "interface_mapping";
    context.currentBatchId = "20240607080910";
    ASSERT_TRUE(parser.cleanData(context).errorCode);
    const auto result = parser.writeData(context);
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_TRUE(context.failedFiles.empty());

    const std::string thermal = "interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json";
    const auto interfaces = ws.query(
        "SELECT FilePath, FileType, Uri, MethodType, IgnoreEtags FROM interface_mapping_parser ORDER BY "
        "FilePath, Id");
    const std::vector<Strings> expectedInterfaces = {
        {"interface_config/cli/tarvget/sensor.json", "cli", "/cli/v1/sensor", "GET", "[]"},
        {thermal, "redfish", "/redfish/v1/Chassis/:chassisid/ThermalSubsystem", "GET", "[]"},
        {thermal, "redfish", "/redfish/v1/Chassis/:chassisid/ThermalSubsystem/Sensors/:sensorid", "GET",
         R"(["Reading"])"},
    };
    EXPECT_EQ(interfaces, expectedInterfaces);

    // The flow of the second resource has two variable parts, and each is replaced by its own
    // star.
    EXPECT_EQ(ws.column("interface_mapping_processing_flow_parser", "RegexPath", "FilePath = '" + thermal + "'"),
              (Strings{"/bmc/vireo/Chassis/*/ThermalSubsystem", "/bmc/vireo/Chassis/*/ThermalSubsystem/Sensors/*"}));
    EXPECT_EQ(ws.column("interface_mapping_processing_flow_parser", "RegexPath", "FileType = 'cli'"),
              Strings{"/bmc/vireo/Chassis/*/ThermalSubsystem/Sensors"});

    // A plugin formula is stored as written, with its placeholder unresolved.
    const auto formulas = ws.query("SELECT Type, Formula, Source FROM interface_mapping_formula_parser ORDER BY Id");
    const std::vector<Strings> expectedFormulas = {
        {"Script", "sensor/reading.lua", "Statements"},
        {"Plugin", "utils.unit.to_text(${ProcessingFlow[1]/Destination/Unit})", "Statements"},
    };
    EXPECT_EQ(formulas, expectedFormulas);

    const auto variables = ws.query("SELECT FileType, Key, Value FROM interface_mapping_global_variable_parser");
    EXPECT_EQ(variables, (std::vector<Strings>{{"redfish", "ManagerId", "1"}}));

    EXPECT_EQ(ws.column("interface_mapping_script_parser", "Reference", "RelPath = 'sensor/reading.lua'"),
              (Strings{"ProcessingFlow[1].Destination.Reading", "Uri.sensorid"}));
    const auto functions = ws.query("SELECT RelPath, FunctionName, ParamCount FROM interface_mapping_plugin_parser");
    EXPECT_EQ(functions, (std::vector<Strings>{{"utils/unit.lua", "to_text", "1"}}));
    // The echo folders take any file, whatever its extension.
    const auto nonJson = ws.query(
        "SELECT FileType, RelPath, ContentType FROM interface_mapping_non_json_parser ORDER BY ContentType, RelPath");
    EXPECT_EQ(nonJson, (std::vector<Strings>{{"cli", "sensor_list.txt", "echoes"},
                                             {"redfish", "utils/unit.lua", "plugins"},
                                             {"redfish", "sensor/reading.lua", "script"}}));
    // Mapping files of different types, cli and redfish here, are reported together under one DAO
    // name.
    EXPECT_EQ(context.fileInsertDao.at("IntfMappingParserDao").fileList,
              (std::set<std::string>{"interface_config/cli/tarvget/sensor.json", thermal}));
}

}  // namespace
