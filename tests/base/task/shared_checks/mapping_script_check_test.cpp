/*
 * Checks how formula texts of interface mappings are read, and which lookups MappingCheckCommon
 * builds from the tables the mapping parser fills. The syntax tests call static functions on
 * literal texts and need no workspace. The lookup tests share a fixture that lays out a small
 * product on disk; parse() turns it into table rows, and a MappingCheckCommon made for the same
 * workspace user reads those rows back as JSON keyed first by file type. Tests that leave out
 * parse() start without parsed rows and, where they need some, insert them by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/task/parser/mapping_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/regex.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::IntfMappingParser;
using base::task::parser::ParserContext;
using base::task::shared_checks::MappingCheckCommon;
using base::util::json::FastJsonObject;
using test::TestWorkspace;
using Strings = std::vector<std::string>;

// The last dot before the parenthesis splits the function from its module, and the dots before it
// become slashes: a.b.f(x, y) gives a/b.lua, f and 2 parameters. An empty optional means the text
// is no plug-in call.
TEST(MappingFormulaSyntaxTest, PluginFormulas) {
    struct Case {
        const char* formula;
        std::optional<MappingCheckCommon::PluginFormula> call;
    };
    // Without a module, f(1) still parses and leaves the bare path .lua. Blank text between the
    // parentheses counts as no parameter, a comma inside quotes does not split, and a nested call
    // such as g(1) makes the whole formula fail.
    const Case cases[] = {
        {"a.b.f(x, y)", MappingCheckCommon::PluginFormula{"a/b.lua", "f", 2}},
        {"util.get()", MappingCheckCommon::PluginFormula{"util.lua", "get", 0}},
        {"util.get(   )", MappingCheckCommon::PluginFormula{"util.lua", "get", 0}},
        {"f(1)", MappingCheckCommon::PluginFormula{".lua", "f", 1}},
        {"m.f( 'a,b' , \"c\" )", MappingCheckCommon::PluginFormula{"m.lua", "f", 2}},
        {"utils.unit.to_text(${ProcessingFlow[1]/Destination/Unit})",
         MappingCheckCommon::PluginFormula{"utils/unit.lua", "to_text", 1}},
        {"a.f(g(1))", std::nullopt},
        {"a.f", std::nullopt},
        {"a.f(x) ", std::nullopt},  // a whole-text match only
        {"a-b.f(x)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::parsePluginFormula(c.formula), c.call) << c.formula;
    }
}

// Splitting happens at commas outside quotes; each piece is trimmed and keeps its quotes.
TEST(MappingFormulaSyntaxTest, PluginFormulaParams) {
    struct Case {
        const char* text;
        Strings params;
    };
    // An open quote takes in the rest of the text, so 'unclosed, x stays one parameter, and a
    // single quote inside double quotes opens nothing. Empty pieces count, so "a," gives two
    // parameters, but the empty text gives none rather than one empty one.
    const Case cases[] = {
        {"1, 'x,y', 'z'", {"1", "'x,y'", "'z'"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"'unclosed, x", {"'unclosed, x"}},
        {"\"a,'b\", c", {"\"a,'b\"", "c"}},
        {" x ", {"x"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::getPluginFormulaParams(c.text), c.params) << c.text;
    }
}

TEST(MappingFormulaSyntaxTest, FormulaIsFile) {
    struct Case {
        const char* formula;
        bool isFile;
    };
    // Only the extension may bring a dot, so a.b.lua fails, and it needs a name before it, so .lua
    // alone fails too. The trailing newline case guards against the habit of many regex engines to
    // let $ match before a final newline.
    const Case cases[] = {
        {"chassis/power.lua", true}, {"power.lua", true}, {"/abs/x_1.lua", true}, {"power", false},
        {"power.lua.bak", false},    {"a-b.lua", false},  {"a.b.lua", false},     {".lua", false},
        {"power.lua\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::formulaIsFile(c.formula), c.isFile) << c.formula;
    }
}

// The file form is read by hand: every formula of up to four parts gets the pattern's whole-match answer.
TEST(MappingFormulaSyntaxTest, FormulaIsFileAsItsPatternMatchesWhole) {
    // The pattern is the reference here: a change to LUA_FILE_REGEX or to the hand-written reader
    // alone shows up as a mismatch.
    const base::util::Regex pattern(MappingCheckCommon::LUA_FILE_REGEX);
    // Twelve parts in three places and three endings give 12 * 12 * 12 * 3 = 5184 formulas. The
    // parts include a two-byte UTF-8 letter and the byte FF, which is never valid UTF-8, so both
    // readers must also agree on input that is not clean text.
    const std::vector<std::string> parts = {"", "a", "Z9", "_", "/", ".", ".lua", "lua", "-", "\n", "\xC3\xA4", "\xFF"};
    for (const std::string& a : parts) {
        for (const std::string& b : parts) {
            for (const std::string& c : parts) {
                for (const char* d : {"", ".lua", "a.lua"}) {
                    const std::string formula = a + b + c + d;
                    EXPECT_EQ(MappingCheckCommon::formulaIsFile(formula), pattern.fullMatch(formula)) << formula;
                }
            }
        }
    }
}

TEST(MappingFormulaSyntaxTest, ValidatorScriptsOfARequestBody) {
    // The body covers each way down: the root's own Validator, Properties of an object, and Items
    // given either as one object or as an array of them. Left out are a validator of another Type,
    // a script without Formula, the formula "name" that is no Lua file, and Properties under a
    // node whose Type is string.
    const FastJsonObject body(R"({
      "Type": "object",
      "Validator": [{"Type": "Script", "Formula": "root.lua"}, {"Type": "Regex", "Formula": "x.lua"}],
      "Properties": {
        "Name": {"Type": "string", "Validator": [{"Type": "Script", "Formula": "name"},
                                                 {"Type": "Script", "Formula": "check/name.lua"},
                                                 {"Type": "Script"}]},
        "List": {"Type": "array", "Items": {"Type": "string", "Validator": [{"Type": "Script", "Formula": "item.lua"}]}},
        "Alt": {"Type": "array", "Items": [{"Type": "integer", "Validator": [{"Type": "Script", "Formula": "alt.lua"}]}]},
        "Leaf": {"Type": "string", "Properties": {"x": {"Validator": [{"Type": "Script", "Formula": "no.lua"}]}}}
      }
    })");
    Strings out;
    MappingCheckCommon::findValidatorScripts(body, out);
    // The order is part of the check: the root's script comes first, then those of the properties
    // in the order they are written.
    EXPECT_EQ(out, (Strings{"root.lua", "check/name.lua", "item.lua", "alt.lua"}));
}

// A mapping file beside the fixture product's: script formulas that are and are not Lua files, and
// plug-in calls, two of them to the same function.
const char EXTRA_MAPPING[] = R"J({
  "Resources": [{
    "Uri": "/redfish/v1/Chassis/:id/Power",
    "Interfaces": [{
      "Type": "PATCH",
      "Statements": {
        "S1": {"Input": "x", "Steps": [{"Type": "Script", "Formula": "power"},
                                        {"Type": "Script", "Formula": "chassis/power.lua"},
                                        {"Type": "Plugin", "Formula": "a.b.f(x, y)"}]},
        "S2": {"Input": "y", "Steps": [{"Type": "Plugin", "Formula": "a.b.f(z, w)"},
                                        {"Type": "Plugin", "Formula": "a.f(g(1))"}]}
      },
      "ReqBody": {"Type": "object", "Validator": [{"Type": "Script", "Formula": "check.lua"}]}
    }]
  }]
})J";

// Workspace with the fixture product plus one extra mapping, a second file type and an echo file.
// Nothing is parsed yet after SetUp, so each test decides whether the tables get their rows from
// parse().
class MappingLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no lookup is tested
        // against a half-built product.
        ASSERT_TRUE(ws_.copyFixtureProduct());
        // EXTRA_MAPPING needs its own raw string delimiter, because formulas such as "a.b.f(x, y)"
        // hold a parenthesis followed by a quote, which would end a plain raw string.
        ws_.write("rackmount/interface_config/redfish/mapping_config/Power.json", EXTRA_MAPPING);
        ws_.write("rackmount/interface_config/snmp/config.json", R"({"GlobalVariable": {"Community": "public"}})");
        ws_.write("rackmount/interface_config/cli/echoes/tarvset/help", "Usage: set <name> <value>\n");
        ws_.setRepos({{"rackmount", "rackmount"}});
    }

    // Runs the parser as one batch, cleaning before writing. The ASSERT macros need a void
    // function, and on failure they leave only this helper, so the calling test goes on with
    // whatever rows exist.
    void parse() {
        IntfMappingParser parser(ws_.user());
        ParserContext context(ws_.user());
        context.modelName = "interface_mapping";
        context.currentBatchId = "20240102030405";
        // A true errorCode stands for success here.
        ASSERT_TRUE(parser.cleanData(context).errorCode);
        const auto result = parser.writeData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;
    }

    // Passing the expected text through FastJsonObject gives both sides the same formatting, so
    // spacing in the literals does not matter. A failure is reported at this line, not at the
    // caller's, so the printed JSON has to tell which lookup went wrong.
    static void expectJson(const FastJsonObject& actual, const char* expected) {
        EXPECT_EQ(actual.toString(), FastJsonObject(expected).toString());
    }

    TestWorkspace ws_;
};

TEST_F(MappingLookupTest, LookupsOfTheParsedProduct) {
    parse();
    const MappingCheckCommon common(ws_.user());
    expectJson(common.getScriptRefs(),
               R"({"redfish": {"sensor/reading.lua": ["ProcessingFlow[1].Destination.Reading", "Uri.sensorid"]}})");
    // "power" names no Lua file and is left out.
    expectJson(common.getScriptFormulas(),
               R"({"redfish": {"sensor/reading.lua": true, "chassis/power.lua": true, "check.lua": true}})");
    // One entry per call, repeats kept; a formula that is no plug-in call is left out.
    expectJson(common.getPluginFormulas(), R"({"redfish": {"utils/unit.lua": ["to_text"], "a/b.lua": ["f", "f"]}})");
    // The extra mapping calls a/b.lua, yet it does not appear here: this lookup reads the
    // functions parsed into interface_mapping_plugin_parser with their parameter counts, not the
    // calls made by formulas.
    expectJson(common.getPluginFunctions(), R"({"redfish": {"utils/unit.lua": {"to_text": 1}}})");
    expectJson(common.getGlobalVariables(), R"({"redfish": {"ManagerId": "1"}, "snmp": {"Community": "public"}})");
    expectJson(common.getLuaFiles("script"), R"({"redfish": {"sensor/reading.lua": true}})");
    expectJson(common.getLuaFiles("plugins"), R"({"redfish": {"utils/unit.lua": true}})");
    const FastJsonObject echoes = common.getLuaFiles("echoes");
    EXPECT_EQ(echoes.getKeys(), Strings{"cli"});
    // The key is plain "help", although the file lies one directory deeper, under tarvset.
    EXPECT_TRUE(echoes.getChild("cli").getBool("help"));
    expectJson(common.getLuaFiles("json"), "{}");
}

TEST_F(MappingLookupTest, EmptyTablesGiveEmptyLookups) {
    const MappingCheckCommon common(ws_.user());
    // The braced list runs the six lookups before the first check and keeps their results alive
    // until the loop ends.
    for (const FastJsonObject& lookup :
         {common.getScriptRefs(), common.getScriptFormulas(), common.getPluginFormulas(), common.getPluginFunctions(),
          common.getGlobalVariables(), common.getLuaFiles("script")}) {
        EXPECT_TRUE(lookup.isEmpty()) << lookup.toString();
    }
}

TEST_F(MappingLookupTest, UnreadableTableGivesAnEmptyLookup) {
    parse();
    const MappingCheckCommon common(ws_.user());
    {
        // The table is out of reach only while this object lives, so the inner block sets how long
        // the failure lasts.
        test::HiddenTable hidden(ws_, "interface_mapping_plugin_parser");
        EXPECT_TRUE(common.getPluginFunctions().isEmpty());
    }
    // The same MappingCheckCommon answers again once the table is back, so the empty result of the
    // failed read is not kept.
    EXPECT_FALSE(common.getPluginFunctions().isEmpty());
}

TEST_F(MappingLookupTest, LaterRowsReplaceAndBadCountsReadAsZero) {
    // Rows are inserted directly so that the test controls their order and can store a count that
    // is no number. The four placeholders take FileType, RelPath, FunctionName and ParamCount.
    const std::string insertFunction =
        "INSERT INTO interface_mapping_plugin_parser (BatchId, FilePath, FileType, RelPath, FunctionName, ParamCount) "
        "VALUES ('1', 'f', ?, ?, ?, ?)";
    ws_.exec(insertFunction, {"cli", "m.lua", "get", "2"});
    ws_.exec(insertFunction, {"cli", "m.lua", "get", "3"});
    ws_.exec(insertFunction, {"cli", "m.lua", "bad", "two"});
    const std::string insertVariable =
        "INSERT INTO interface_mapping_global_variable_parser (BatchId, FilePath, FileType, Key, Value) "
        "VALUES ('1', 'c', 'cli', 'Port', ?)";
    ws_.exec(insertVariable, {"22"});
    ws_.exec(insertVariable, {"2222"});

    const MappingCheckCommon common(ws_.user());
    // The two rows for get share file type, path and name, so the later 3 replaces 2, while "two"
    // cannot be read as a number and gives 0 without dropping the function.
    expectJson(common.getPluginFunctions(), R"({"cli": {"m.lua": {"get": 3, "bad": 0}}})");
    expectJson(common.getGlobalVariables(), R"({"cli": {"Port": "2222"}})");
}

}  // namespace
