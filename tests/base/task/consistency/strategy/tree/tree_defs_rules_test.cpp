// The definition cycle and unreferenced definition rules of both trees, on rows the tree, MDS and factory
// parsers wrote from small interface files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/task/consistency/strategy/tree/rule_device_tree01.h"
#include "base/task/consistency/strategy/tree/rule_device_tree02.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree01.h"
#include "base/task/consistency/strategy/tree/rule_resource_tree02.h"
#include "base/task/consistency/strategy/tree/tree_defs_cycle_check.h"
#include "base/task/consistency/strategy/tree/tree_un_refer_defs_check.h"
#include "support/rule_driver.h"

namespace {

using base::util::json::FastJsonObject;
using test::ConsistencyRuleDriver;
using test::RuleRun;
using Strings = std::vector<std::string>;

// Test files are written below the "mdb_interface/" folder, but findings give paths without it:
// INTF + "vireo/Loop.json" is reported as "json/intf/mdb/bmc/vireo/Loop.json".
const char INTF[] = "mdb_interface/json/intf/mdb/bmc/";

// ---- Definition cycles ---------------------------------------------------------------------------

class TreeDefsCycleRuleTest : public ::testing::Test {
  protected:
    // Writes one interface file, parses it and runs one rule. Writing has to come first, because
    // the rules work on the rows the parsers store and not on the file itself. Both trees are
    // parsed whichever rule is asked for, so a test can go on to run a rule of the other tree on
    // the same workspace.
    RuleRun runOn(const std::string& file, const std::string& json,
                  const std::string& ruleId = "rule_resource_tree_01") {
        ws_.write(INTF + file, json);
        ws_.parse("resource_tree");
        ws_.parse("device_tree");
        return ws_.run(ruleId);
    }

    // googletest builds a new fixture object for each test, so a test starts with its own driver;
    // within one test, files and rows stay for later runs.
    ConsistencyRuleDriver ws_;
};

// The walk starts at A, which property Head references, follows toB to B, and closes through value
// back to A. That gives the chain "A，B" and two edge lines, the closing edge included. B is called
// a dictionary (字典) because its members are key and value, while A is called a struct (结构体).
TEST_F(TreeDefsCycleRuleTest, LoopOfTwoDefinitionsGivesOneFindingWithAListLinePerEdge) {
    const RuleRun run = runOn("vireo/Loop.json", R"({
        "bmc.vireo.Loop": {"properties": {"Head": {"baseType": "Struct", "$ref": "#/defs/A"}}},
        "defs": {"A": {"toB": {"baseType": "Struct", "$ref": "#/defs/B"}},
                 "B": {"key": {"baseType": "String"}, "value": {"baseType": "Struct", "$ref": "#/defs/A"}}}})");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty error list.
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // This has to be an ASSERT: with no finding, the front() below would be undefined behaviour.
    ASSERT_EQ(run.findings.size(), 1U);
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.errorMsg,
              "接口bmc.vireo.Loop引用的自定义类型存在循环引用：A，B\n"
              "结构体A的成员toB引用了字典B\n"
              "字典B的值value引用了结构体A");
    EXPECT_EQ(finding.repairSugString, "请修改接口bmc.vireo.Loop所在文件中自定义类型A，B之间的引用关系，消除循环引用");
    // The link key stays in the suggestion object; the link names the interface's file.
    EXPECT_EQ(
        finding.repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请修改1%所在文件中自定义类型A，B之间的引用关系，消除循环引用","data":[{"key":"1%",)"
        R"("label":"接口bmc.vireo.Loop","model":"resource_tree","id":"json/intf/mdb/bmc/vireo/Loop.json",)"
        R"("type":"Interface"}]}]})");
    EXPECT_EQ(finding.filePath, "json/intf/mdb/bmc/vireo/Loop.json");
    EXPECT_EQ(finding.modelName, "resource_tree");
    // The cycle rule attaches no repair data, so the object is empty, unlike that of the
    // unreferenced definition rules, which carries a "defsList".
    EXPECT_EQ(finding.repairJson.toString(), "{}");

    // The same files give the same code in every run.
    EXPECT_EQ(ws_.run("rule_resource_tree_01").findings.front().uniqueCode, finding.uniqueCode);
}

// One loop between A and B is reached three ways. Property P of Both starts at A and gives "A，B";
// property Q starts at B and gives "B，A"; the array items in the method response of Other start at
// A again. The findings are not merged by loop, and references nested in a response's array items
// count as starts.
TEST_F(TreeDefsCycleRuleTest, EachStartAndEachInterfaceHasItsOwnFinding) {
    const RuleRun run = runOn("vireo/Loop.json", R"({
        "bmc.vireo.Both": {"properties": {"P": {"$ref": "#/defs/A"}, "Q": {"$ref": "#/defs/B"}}},
        "bmc.vireo.Other": {"methods": {"Get": {"rsp": {"R": {"baseType": "Array", "items": {"$ref": "#/defs/A"}}}}}},
        "defs": {"A": {"b": {"$ref": "#/defs/B"}}, "B": {"a": {"$ref": "#/defs/A"}}}})");
    ASSERT_EQ(run.findings.size(), 3U);
    Strings heads;
    Strings codes;
    for (const auto& finding : run.findings) {
        // Keeps the first line of the message, the one with the chain. Without a line break find()
        // returns npos and substr() keeps the whole text.
        heads.push_back(finding.errorMsg.substr(0, finding.errorMsg.find('\n')));
        codes.push_back(finding.uniqueCode);
    }
    EXPECT_EQ(heads, (Strings{"接口bmc.vireo.Both引用的自定义类型存在循环引用：A，B",
                              "接口bmc.vireo.Both引用的自定义类型存在循环引用：B，A",
                              "接口bmc.vireo.Other引用的自定义类型存在循环引用：A，B"}));
    // These two share interface and loop and differ only in the starting definition, so the start
    // has to be part of what makes the code.
    EXPECT_NE(codes[0], codes[1]);
    // These two have the same chain "A，B" and differ only in the interface, so the chain alone
    // would not be enough for a distinct code.
    EXPECT_NE(codes[0], codes[2]);
    EXPECT_NE(codes[1], codes[2]);
}

// A rule object walks a file's definitions for each of its interfaces; the definitions written again between
// two runs of the same object are the ones the second run walks.
TEST_F(TreeDefsCycleRuleTest, OneRuleObjectSeesTheDefinitionsWrittenAgain) {
    // One enters the loop at A and Two at B, so both walks need both definitions of the file. The
    // text is kept in a variable because the last step writes it again.
    const std::string loop = R"({
        "bmc.vireo.One": {"properties": {"P": {"$ref": "#/defs/A"}}},
        "bmc.vireo.Two": {"properties": {"Q": {"$ref": "#/defs/B"}}},
        "defs": {"A": {"b": {"$ref": "#/defs/B"}}, "B": {"a": {"$ref": "#/defs/A"}}}})";
    ws_.write(std::string(INTF) + "vireo/Loop.json", loop);
    ws_.parse("resource_tree");
    // The check object is created once and passed to all three runs. Calling ws_.run() with the
    // rule id would not show that this same object copes with changed definitions.
    const auto check = ws_.newRule("rule_resource_tree_01");
    const auto rule = test::shippedRuleContext("rule_resource_tree_01");
    // Reads the source rows anew on each call, so a call sees what the latest parse stored while
    // the check object stays the same.
    auto heads = [&] {
        Strings out;
        for (const auto& finding :
             ws_.runRows(*check, rule, ws_.sourceRows("rule_resource_tree_01", "resource_tree")).findings) {
            out.push_back(finding.errorMsg.substr(0, finding.errorMsg.find('\n')));
        }
        return out;
    };
    EXPECT_EQ(heads(), (Strings{"接口bmc.vireo.One引用的自定义类型存在循环引用：A，B",
                                "接口bmc.vireo.Two引用的自定义类型存在循环引用：B，A"}));

    // B now holds a plain U8, so the walk A to B ends there. The interfaces are unchanged, so a
    // definition of B remembered from the first run would still give the old findings.
    ws_.write(std::string(INTF) + "vireo/Loop.json", R"({
        "bmc.vireo.One": {"properties": {"P": {"$ref": "#/defs/A"}}},
        "bmc.vireo.Two": {"properties": {"Q": {"$ref": "#/defs/B"}}},
        "defs": {"A": {"b": {"$ref": "#/defs/B"}}, "B": {"n": {"baseType": "U8"}}}})");
    ws_.parse("resource_tree");
    EXPECT_EQ(heads(), Strings{});
    // Bringing the loop back checks the other direction: the result without findings must not be
    // remembered either.
    ws_.write(std::string(INTF) + "vireo/Loop.json", loop);
    ws_.parse("resource_tree");
    EXPECT_EQ(heads().size(), 2U);
}

// The walk from P goes X, A, B and back to A. X is not part of the loop but lies on the way to it,
// so it is named in the chain and gets its own edge line. C and D reference each other too, but no
// interface member leads to them, and Plain has no reference at all, which leaves one finding.
TEST_F(TreeDefsCycleRuleTest, LeadInDefinitionIsNamedAndLoopsOfUnusedTypesAreNot) {
    const RuleRun run = runOn("vireo/Lead.json", R"({
        "bmc.vireo.Lead": {"properties": {"P": {"$ref": "#/defs/X"}}},
        "bmc.vireo.Plain": {"properties": {"N": {"baseType": "U8"}}},
        "defs": {"X": {"a": {"$ref": "#/defs/A"}}, "A": {"b": {"$ref": "#/defs/B"}}, "B": {"a": {"$ref": "#/defs/A"}},
                 "C": {"d": {"$ref": "#/defs/D"}}, "D": {"c": {"$ref": "#/defs/C"}}}})");
    ASSERT_EQ(run.findings.size(), 1U);
    EXPECT_EQ(run.findings.front().errorMsg,
              "接口bmc.vireo.Lead引用的自定义类型存在循环引用：X，A，B\n"
              "结构体X的成员a引用了结构体A\n"
              "结构体A的成员b引用了结构体B\n"
              "结构体B的成员a引用了结构体A");
}

// The shortest possible loop: A references itself, so the chain has one name and the list one edge
// line.
TEST_F(TreeDefsCycleRuleTest, DeviceTreeRuleReadsTheDeviceTree) {
    const std::string loop = R"({"bmc.dev.Loop": {"properties": {"P": {"$ref": "#/defs/A"}}},
                                 "defs": {"A": {"self": {"$ref": "#/defs/A"}}}})";
    const RuleRun device = runOn("dev/Loop.json", loop, "rule_device_tree_01");
    ASSERT_EQ(device.findings.size(), 1U);
    EXPECT_EQ(device.findings.front().errorMsg,
              "接口bmc.dev.Loop引用的自定义类型存在循环引用：A\n结构体A的成员self引用了结构体A");
    // Goes down to the first link of the first suggestion, because the model named there is what
    // sets this finding apart from one of the resource tree rule.
    EXPECT_EQ(device.findings.front()
                  .repairSugJson.getFastJsonArray("repairSug")
                  .toObjectArrayList()
                  .front()
                  .getFastJsonArray("data")
                  .toObjectArrayList()
                  .front()
                  .getString("model"),
              "device_tree");
    // runOn parsed the resource tree as well, so this shows that a file below dev/ gives that rule
    // no finding although its definitions do form a loop.
    EXPECT_TRUE(ws_.run("rule_resource_tree_01").findings.empty());
}

// First calls preExecute directly on hand-made rows, where the returned msg gives the reason a row
// cannot be used. Then it runs the whole rule with one template taken away at a time.
TEST_F(TreeDefsCycleRuleTest, RowsAndDefinitionsTheRuleCannotUse) {
    base::task::consistency::strategy::tree::RuleResourceTree01 rule(ws_.user());
    base::task::consistency::CheckContext context(ws_.user());
    context.ruleContext = test::shippedRuleContext("rule_resource_tree_01");
    // The interface data is present but its only property is a plain U8 without "$ref", so there
    // is no definition to start a walk from.
    context.dataMap = {{"IntfName", "bmc.vireo.X"}, {"IntfData", R"({"properties": {"N": {"baseType": "U8"}}})"}};
    EXPECT_EQ(rule.preExecute(context).msg, "bmc.vireo.X interface does not have custom types.");
    // Assigning the map replaces it whole, so IntfData is now absent and not left over from the
    // step before.
    context.dataMap = {{"IntfName", "bmc.vireo.X"}};
    EXPECT_EQ(rule.preExecute(context).msg, "bmc.vireo.X interface data is null");

    const std::string loop = R"({"bmc.vireo.Loop": {"properties": {"P": {"$ref": "#/defs/A"}}},
                                 "defs": {"A": {"self": {"$ref": "#/defs/A"}}}})";
    // Without a list template the row fails at its first cycle; without a main template nothing is found.
    auto rule01 = test::shippedRuleContext("rule_resource_tree_01");
    rule01.errorListTemplate.clear();
    ws_.write(std::string(INTF) + "vireo/Loop.json", loop);
    ws_.parse("resource_tree");
    RuleRun run = ws_.run("rule_resource_tree_01", rule01);
    EXPECT_TRUE(run.findings.empty());
    EXPECT_EQ(run.errors.size(), 1U);
    // Fetches the shipped context again so that the list template is back and the main template is
    // the only one missing.
    rule01 = test::shippedRuleContext("rule_resource_tree_01");
    rule01.mainErrorTemplate.clear();
    run = ws_.run("rule_resource_tree_01", rule01);
    EXPECT_TRUE(run.findings.empty());
    EXPECT_TRUE(run.errors.empty());
}

// ---- Unreferenced definitions --------------------------------------------------------------------

struct UnreferencedCase {
    // Becomes part of the test name through the generator at the end of the suite, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    const char* ruleId;
    const char* file;  // below json/intf/mdb/bmc/
    const char* json;
    const char* model;  // an MDS model of the app "fan_app", or ""
    // Compared as a list, so the order counts as well as the names.
    Strings reported;   // the "defsList" of the finding; empty for no finding
};

// Holds no driver; the test body makes one per case, so cases do not see each other's files.
class TreeUnReferDefsRuleTest : public ::testing::TestWithParam<UnreferencedCase> {};

TEST_P(TreeUnReferDefsRuleTest, ReportsWhatNothingInUseReferences) {
    const UnreferencedCase& c = GetParam();
    ConsistencyRuleDriver ws;
    ws.write(std::string(INTF) + c.file, c.json);
    // Only cases with a model get an MDS file. It must be on disk before parseAll(), as the rule
    // sees model references through parsed rows.
    if (*c.model != '\0') {
        ws.write("fan_app/mds/model.json", c.model);
    }
    ws.parseAll();
    const RuleRun run = ws.run(c.ruleId);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // An empty expectation means that no finding exists, not that a finding has an empty list, so
    // the case ends before front() is used.
    if (c.reported.empty()) {
        EXPECT_TRUE(run.findings.empty());
        return;
    }
    ASSERT_EQ(run.findings.size(), 1U);
    // The names come in the order in which the file defines them: the second case expects W, Z, Y,
    // which is not alphabetical.
    EXPECT_EQ(run.findings.front().repairJson.getStringArray("defsList"), c.reported);
}

// Mode is referenced by the property itself, Level only from inside array items. The first
// reference keeps a definition in use and the second does not, although array items in an
// interface's own properties do count.
const char FAN_MODEL[] = R"({"Fan": {"path": "/bmc/vireo/Fans/${Id}", "properties": {
    "Mode": {"baseType": "Enum", "$ref": "mdb://bmc/vireo/Fan.json#/defs/Mode"},
    "Modes": {"baseType": "Array", "items": {"$ref": "mdb://bmc/vireo/Fan.json#/defs/Level"}}}}})";

// In the first case array items use A and a method argument uses B, leaving C. In the second, U is
// used and passes its use on to V through "#/defs/V", but not to W, whose reference carries a file
// name; Z references Y but is itself unused, so both are reported. The model cases show that an
// MDS reference counts for the resource tree and not for the device tree. A file with definitions
// but no interface gives no finding.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeUnReferDefsRuleTest,
    ::testing::Values(
        UnreferencedCase{
            "PropertyItemsAndMethodArgumentsCount",
            "rule_resource_tree_02",
            "vireo/Fan.json",
            R"({"bmc.vireo.Fan": {"properties": {"L": {"baseType": "Array", "items": {"$ref": "#/defs/A"}}},
                             "methods": {"Set": {"req": {"m": {"$ref": "#/defs/B"}}}}},
                             "defs": {"A": {"On": 0}, "B": {"On": 0}, "C": {"On": 0}}})",
            "",
            {"C"}},
        UnreferencedCase{"ChainFromUsedDefinitionOnlyByPlainReference",
                         "rule_resource_tree_02",
                         "vireo/Fan.json",
                         R"({"bmc.vireo.Fan": {"properties": {"U": {"$ref": "#/defs/U"}}},
                             "defs": {"U": {"v": {"$ref": "#/defs/V"}, "w": {"$ref": "Fan.json#/defs/W"}},
                                      "V": {"On": 0}, "W": {"On": 0}, "Z": {"y": {"$ref": "#/defs/Y"}}, "Y": {"On": 0}}})",
                         "",
                         {"W", "Z", "Y"}},
        UnreferencedCase{"ModelPropertyReferenceCountsOnlyAtTopLevel",
                         "rule_resource_tree_02",
                         "vireo/Fan.json",
                         R"({"bmc.vireo.Fan": {"properties": {"S": {"baseType": "U8"}}},
                             "defs": {"Mode": {"On": 0}, "Level": {"Low": 0}}})",
                         FAN_MODEL,
                         {"Level"}},
        UnreferencedCase{"DeviceTreeIgnoresModels",
                         "rule_device_tree_02",
                         "dev/Fan.json",
                         R"({"bmc.dev.Fan": {"properties": {"S": {"baseType": "U8"}}}, "defs": {"Mode": {"On": 0}}})",
                         R"({"Fan": {"properties": {"Mode": {"$ref": "mdb://bmc/dev/Fan.json#/defs/Mode"}}}})",
                         {"Mode"}},
        UnreferencedCase{"FileWithoutInterfaceHasNoFinding",
                         "rule_resource_tree_02",
                         "vireo/Types.json",
                         R"({"defs": {"Mode": {"On": 0}}})",
                         "",
                         {}},
        UnreferencedCase{
            "AllReferenced",
            "rule_resource_tree_02",
            "vireo/Fan.json",
            R"({"bmc.vireo.Fan": {"properties": {"M": {"$ref": "#/defs/Mode"}}}, "defs": {"Mode": {"On": 0}}})",
            "",
            {}}),
    [](const ::testing::TestParamInfo<UnreferencedCase>& info) { return std::string(info.param.name); });

// One rule object over several files whose interface members are written alike: each file gets what its own
// members reference, and a member that cannot be read fails the row of every file that has it.
TEST(TreeUnReferDefsRuleFilesTest, FilesWithMembersWrittenAlikeEachGetTheirOwnAnswer) {
    ConsistencyRuleDriver ws;
    // The same member text goes into four of the files, in Valve as a method argument and
    // elsewhere as a property, so an answer worked out for one file could wrongly serve another.
    const std::string mode = R"("M": {"baseType": "Enum", "$ref": "#/defs/Mode"})";
    const std::string defs = R"("defs": {"Mode": {"On": 0}, "Level": {"Low": 0}, "Speed": {"Hi": 0}})";
    // Fan and Valve use Mode only, leaving Level and Speed; Pump also uses Level through its array
    // items, leaving Speed. Bad and Bad2 have a member whose baseType is the number 5 and not a
    // string.
    const struct {
        const char* file;
        std::string json;
    } files[] = {
        {"vireo/Fan.json", R"({"bmc.vireo.Fan": {"properties": {)" + mode + "}}, " + defs + "}"},
        {"vireo/Pump.json", R"({"bmc.vireo.Pump": {"properties": {)" + mode +
                                R"(, "L": {"baseType": "Array", "items": {"$ref": "#/defs/Level"}}}}, )" + defs + "}"},
        {"vireo/Valve.json", R"({"bmc.vireo.Valve": {"methods": {"Set": {"req": {)" + mode + "}}}}, " + defs + "}"},
        {"vireo/Bad.json",
         R"({"bmc.vireo.Bad": {"properties": {)" + mode + R"(, "B": {"baseType": 5}}}, )" + defs + "}"},
        {"vireo/Bad2.json", R"({"bmc.vireo.Bad2": {"properties": {"B": {"baseType": 5}}}, )" + defs + "}"},
    };
    for (const auto& f : files) {
        ws.write(std::string(INTF) + f.file, f.json);
    }
    ws.parseAll();
    const RuleRun run = ws.run("rule_resource_tree_02");
    // Keyed by file path, so the comparison does not depend on the order of the findings.
    std::map<std::string, Strings> reported;
    for (const auto& finding : run.findings) {
        reported[finding.filePath] = finding.repairJson.getStringArray("defsList");
    }
    // Cuts off the leading "mdb_interface/" to get the form in which findings give their file
    // path.
    const std::string at = std::string(INTF).substr(std::string("mdb_interface/").size());
    const std::map<std::string, Strings> expected{{at + "vireo/Fan.json", {"Level", "Speed"}},
                                                  {at + "vireo/Pump.json", {"Speed"}},
                                                  {at + "vireo/Valve.json", {"Level", "Speed"}}};
    EXPECT_EQ(reported, expected);
    // Bad fails although its other member is readable, and neither bad file appears among the
    // findings. The other three files still get their answers, so an error stays with its own row.
    ASSERT_EQ(run.errors.size(), 2U);
    // Equal texts show that the message depends on the unreadable member and not on the file that
    // has it.
    EXPECT_EQ(run.errors[0], run.errors[1]);
}

// Two interfaces share the file, yet there is one finding: it covers the file's definitions as a
// whole, and Fan, written first, stands for the file in the message and in the link. Both unused
// names are joined in one text.
TEST(TreeUnReferDefsRuleMessageTest, FindingNamesTheFileThroughItsFirstInterface) {
    ConsistencyRuleDriver ws;
    ws.write(std::string(INTF) + "vireo/Fan.json",
             R"({"bmc.vireo.Fan": {"properties": {"S": {"baseType": "U8"}}}, "bmc.vireo.Fan2": {},
                 "defs": {"Mode": {"On": 0}, "Level": {"Low": 0}}})");
    ws.parseAll();
    const RuleRun run = ws.run("rule_resource_tree_02");
    ASSERT_EQ(run.findings.size(), 1U);
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.errorMsg, "接口bmc.vireo.Fan所在文件中的自定义类型Mode，Level未被任何接口、模型或其他类型引用");
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"请删除1%所在文件中未被引用的自定义类型Mode，Level","data":[{"key":"1%",)"
              R"("label":"接口bmc.vireo.Fan","model":"resource_tree","id":"json/intf/mdb/bmc/vireo/Fan.json",)"
              R"("type":"Interface"}]}]})");

    base::task::consistency::strategy::tree::RuleResourceTree02 rule(ws.user());
    base::task::consistency::CheckContext context(ws.user());
    context.dataMap = {{"DefsData", ""}};
    EXPECT_EQ(rule.preExecute(context).msg, "defs data is null");
}

}  // namespace
