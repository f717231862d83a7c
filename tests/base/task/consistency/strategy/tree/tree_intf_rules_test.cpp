// The device-tree interface rules (DDS use, factory declaration) and the resource-tree interface and path
// rules (use, definition, implementation, shared paths), on rows the parsers wrote from the fixture
// product with one file changed or added per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/tree/rule_device_tree04.h"
#include "base/task/consistency/strategy/tree/tree_rule_table.h"
#include "support/rule_driver.h"

namespace {

using base::task::consistency::strategy::DefaultCheck;
using base::task::consistency::strategy::tree::TREE_RULE_TABLE;
using test::ConsistencyRuleDriver;
using test::RuleRun;
using Strings = std::vector<std::string>;

// The directory decides which rules look at a file: interfaces below DEV belong to the device
// tree, those below VIREO to the resource tree, and PATHS holds the objects of the resource tree
// with their paths and interface lists.
const char DEV[] = "mdb_interface/json/intf/mdb/bmc/dev/";
const char VIREO[] = "mdb_interface/json/intf/mdb/bmc/vireo/";
const char PATHS[] = "mdb_interface/json/path/mdb/bmc/vireo/";
const char CHIP_DDS[] = "vpd/vendor/Norvane/General/Chip/Lm75.dds";
// Has a property on purpose: the declaration rule does not examine an interface that has only
// methods.
const char FAN_INTF[] = R"({"bmc.dev.Fan": {"properties": {"Speed": {"baseType": "U16"}}}})";

// Keeps the order of the findings, so comparing with a list also fixes the order in which the rule
// reports.
Strings messages(const RuleRun& run) {
    Strings out;
    for (const auto& finding : run.findings) {
        out.push_back(finding.errorMsg);
    }
    return out;
}

// A set drops repeated codes, so its size equals the number of findings only when all codes
// differ.
std::set<std::string> codes(const RuleRun& run) {
    std::set<std::string> out;
    for (const auto& finding : run.findings) {
        out.insert(finding.uniqueCode);
    }
    return out;
}

class TreeIntfRuleTest : public ::testing::Test {
  protected:
    // Only loads the fixture product. Each test then writes its own files and calls parseAll()
    // once they are in place; a file written after that would not be in the rows the rules read.
    void SetUp() override { ws_.loadProduct(); }

    // The chip's DDS file listing these interfaces at its top level.
    void chipLists(const Strings& interfaces) {
        std::string list;
        for (const std::string& name : interfaces) {
            // The parentheses matter: the first name gets an opening quote and later ones a
            // separator as well, so a and b become "a", "b". Names are inserted without JSON
            // escaping and must not contain quotes or backslashes.
            list += (list.empty() ? "\"" : ", \"") + name + "\"";
        }
        // Writes the whole file, so the list passed in is the complete list. The callers therefore
        // include bmc.dev.Chip and bmc.dev.Sensor.Temperature besides the interfaces they are
        // about.
        ws_.write(CHIP_DDS, R"({"Schema": "dds-v1", "Type": "Chip", "DeviceCategory": "TemperatureSensor",
                              "Path": "/bmc/dev/Chip/Lm75", "Interfaces": [)" +
                                list + "]}");
    }

    ConsistencyRuleDriver ws_;
};

// ---- Device tree: use by DDS objects -------------------------------------------------------------

TEST_F(TreeIntfRuleTest, DeviceInterfaceNotNamedExactlyByADdsObjectIsReported) {
    // The chip lists near misses only: bmc.dev.fan differs from Fan in case, and
    // bmc.dev.Pump.Extra merely begins with the name of Pump. Neither counts as use, so both
    // interfaces are reported.
    ws_.write(std::string(DEV) + "Fan.json",
              R"({"bmc.dev.Fan": {"properties": {}}, "bmc.dev.Pump": {"properties": {}}})");
    chipLists({"bmc.dev.Chip", "bmc.dev.Sensor.Temperature", "bmc.dev.fan", "bmc.dev.Pump.Extra"});
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_device_tree_03");
    EXPECT_EQ(messages(run),
              (Strings{"设备树接口bmc.dev.Fan未被任何DDS对象使用", "设备树接口bmc.dev.Pump未被任何DDS对象使用"}));
    EXPECT_EQ(codes(run).size(), 2U);  // two interfaces of one file keep their own codes
    EXPECT_EQ(
        run.findings.front().repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请在1%中为需要该接口的对象添加接口，并在2%和3%中完成相应配置；若该接口不再需要，请删除该接口",)"
        R"("data":[{"key":"1%","label":"DDS","model":"dds"},{"key":"2%","label":"CSR","model":"csr"},)"
        R"({"key":"3%","label":"Factory","model":"factory"}]}]})");

    // Works on the rows already parsed and changes only the rule context, so the missing
    // suggestion template alone accounts for the findings disappearing.
    auto noSuggestion = test::shippedRuleContext("rule_device_tree_03");
    noSuggestion.repairSugTemplate.clear();
    EXPECT_TRUE(ws_.run("rule_device_tree_03", noSuggestion).findings.empty());
}

// ---- Device tree: factory declaration ------------------------------------------------------------

struct DeclareCase {
    const char* name;
    const char* declaration;  // the value of a factory "declare" member
    // True when the text does not count as a declaration of bmc.dev.Fan, so that one finding is
    // expected.
    bool reported;
};

// Takes WithParamInterface and not TestWithParam, because TreeIntfRuleTest already derives from
// testing::Test and a second such base would be ambiguous.
class DeviceTreeDeclarationTest : public TreeIntfRuleTest, public ::testing::WithParamInterface<DeclareCase> {};

TEST_P(DeviceTreeDeclarationTest, DeclarationNamesTheInterfaceExactly) {
    const DeclareCase& c = GetParam();
    ws_.write(std::string(DEV) + "Fan.json", FAN_INTF);
    // The interface is used by the chip in all cases, so the factory text is the only thing that
    // varies.
    chipLists({"bmc.dev.Chip", "bmc.dev.Sensor.Temperature", "bmc.dev.Fan"});
    // Puts the case's text in as the value of the "fan" member. It stands inside a JSON string, so
    // the single quotes of a declaration need no escaping.
    ws_.write("fan_app/mds/factory.json",
              std::string(R"({"Fan": {"rules": [{"import": ["DeviceTree"], "declare": {"fan": ")") + c.declaration +
                  R"("}, "create": {}}]}})");
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_device_tree_04");
    EXPECT_EQ(run.findings.size(), c.reported ? 1U : 0U);
}

// The name must stand in DeviceTree[...], with or without quotes, and match as a whole. FanTray
// begins with Fan but is another interface, "fan" differs in case, ResourceTree is the wrong tree,
// and the bare name is no declaration.
INSTANTIATE_TEST_SUITE_P(Declarations, DeviceTreeDeclarationTest,
                         ::testing::Values(DeclareCase{"Quoted", "DeviceTree['bmc.dev.Fan']", false},
                                           DeclareCase{"Unquoted", "DeviceTree[bmc.dev.Fan]", false},
                                           DeclareCase{"LongerName", "DeviceTree['bmc.dev.FanTray']", true},
                                           DeclareCase{"OtherCase", "DeviceTree['bmc.dev.fan']", true},
                                           DeclareCase{"OtherTree", "ResourceTree['bmc.dev.Fan']", true},
                                           DeclareCase{"MentionOnly", "bmc.dev.Fan", true}),
                         [](const ::testing::TestParamInfo<DeclareCase>& info) {
                             return std::string(info.param.name);
                         });

// The chip lists Fan twice, and a second DDS file with the same base name lists it once. The
// message names each file once, which gives "Lm75.dds，Lm75.dds" for two different files and not a
// repeat of one.
TEST_F(TreeIntfRuleTest, UndeclaredInterfaceNamesEachDdsFileOnceAndKeepsTheRowsForRepair) {
    ws_.write(std::string(DEV) + "Fan.json", FAN_INTF);
    ws_.write(std::string(DEV) + "Pump.json", R"({"bmc.dev.Pump": {"methods": {"Start": {}}}})");
    chipLists({"bmc.dev.Chip", "bmc.dev.Sensor.Temperature", "bmc.dev.Fan", "bmc.dev.Fan", "bmc.dev.Pump"});
    ws_.write("vpd/vendor/Norvane/Other/Chip/Lm75.dds",
              R"({"Schema": "dds-v1", "Type": "Chip", "Path": "/bmc/dev/Chip/Lm75b", "Interfaces": ["bmc.dev.Fan"]})");
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_device_tree_04");
    ASSERT_EQ(run.findings.size(), 1U);  // the method-only interface is not examined
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.errorMsg, "设备树接口bmc.dev.Fan被DDS文件Lm75.dds，Lm75.dds使用，但未在任何Factory规则中声明");
    EXPECT_EQ(
        finding.repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请在3%中为接口bmc.dev.Fan添加DeviceTree声明，或从DDS文件Lm75.dds，Lm75.dds中删除该接口",)"
        R"("data":[{"key":"3%","label":"Factory模型","model":"factory"}]}]})");
    EXPECT_EQ(finding.repairJson.getString("intfName"), "bmc.dev.Fan");
    // Three rows are kept for repair, two from the doubled entry and one from the other file:
    // repeats are dropped from the message but not from the data.
    EXPECT_EQ(finding.repairJson.getFastJsonArray("dataList").size(), 3);

    // Calls preExecute directly to see the reason given for a row it cannot use. The batch id
    // appears in the text as Some(7) when the row has one and as None when it does not.
    base::task::consistency::strategy::tree::RuleDeviceTree04 rule(ws_.user());
    base::task::consistency::CheckContext context(ws_.user());
    context.dataMap = {{"IntfName", "bmc.dev.Pump"}, {"IntfData", R"({"methods": {}})"}, {"BatchId", "7"}};
    EXPECT_EQ(rule.preExecute(context).msg, "interface properties is null in Some(7)");
    context.dataMap = {{"IntfName", ""}};
    EXPECT_EQ(rule.preExecute(context).msg, "interface name is null in None");
}

// ---- Resource tree: interface use ------------------------------------------------------------------

TEST_F(TreeIntfRuleTest, UnusedResourceInterfacesExceptWhitelistedAndDeviceNames) {
    // Adds four interfaces that no object lists. Fan and Pump are reported; MicroComponent is
    // whitelisted, and bmc.vireo.bmc.dev.Pwm is left out because it carries a device interface
    // name.
    ws_.write(
        std::string(VIREO) + "Extra.json",
        R"({"bmc.vireo.Fan": {}, "bmc.vireo.Pump": {}, "bmc.vireo.MicroComponent": {}, "bmc.vireo.bmc.dev.Pwm": {}})");
    ws_.parseAll();
    RuleRun run = ws_.run("rule_resource_tree_03");
    EXPECT_EQ(messages(run), (Strings{"资源协作接口bmc.vireo.Fan未被任何资源树对象使用",
                                      "资源协作接口bmc.vireo.Pump未被任何资源树对象使用"}));
    EXPECT_EQ(codes(run).size(), 2U);
    // Offers two ways out, each with its own link: the one for adding the interface to an object
    // points to paths in general and has no id, while the one for deleting it gives the id of the
    // file that defines it.
    EXPECT_EQ(
        run.findings.front().repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请在2%中为需要接口bmc.vireo.Fan的对象添加该接口","data":[{"key":"2%",)"
        R"("label":"资源协作路径","model":"resource_tree","type":"Path"}]},)"
        R"({"msg":"若接口bmc.vireo.Fan不再需要，请在2%中删除该接口","data":[{"id":"json/intf/mdb/bmc/vireo/Extra.json",)"
        R"("key":"2%","label":"资源协作接口bmc.vireo.Fan","model":"resource_tree","type":"Interface"}]}]})");
    EXPECT_EQ(run.findings.front().repairJson.toString(), R"({"intfName":"bmc.vireo.Fan"})");

    // The flag is set on the driver's own user after parsing, so the same rows now give a third
    // finding. It lifts only the exception for device names: the whitelisted interface still does
    // not appear.
    ws_.user().setSouthRebuildBranch(true);
    run = ws_.run("rule_resource_tree_03");
    EXPECT_EQ(run.findings.size(), 3U);
    EXPECT_EQ(run.findings.back().errorMsg, "资源协作接口bmc.vireo.bmc.dev.Pwm未被任何资源树对象使用");
}

// ---- Resource tree: listed interfaces defined --------------------------------------------------------

TEST_F(TreeIntfRuleTest, ObjectsListingUndefinedInterfaces) {
    // Of Fan's four entries, bmc.vireo.Scanner is dropped from the message as defined, while
    // bmc.vireo.X is named twice because repeats are kept. A device interface such as bmc.dev.Chip
    // does not count as defined here. Bare lists nothing and has no finding, and the object below
    // Debug has none either although it lists bmc.vireo.Z.
    ws_.write(std::string(PATHS) + "Extra.json", R"({
        "Fan": {"path": "/bmc/vireo/Fans/:Id", "interfaces": ["bmc.vireo.X", "bmc.vireo.Scanner", "bmc.dev.Chip", "bmc.vireo.X"]},
        "Pump": {"path": "/bmc/vireo/Pumps/:Id", "interfaces": ["bmc.vireo.Y"]},
        "Bare": {"path": "/bmc/vireo/Bare", "interfaces": []},
        "Debug": {"path": "/bmc/vireo/Debug/1", "interfaces": ["bmc.vireo.Z"]}})");
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_resource_tree_04");
    EXPECT_EQ(messages(run),
              (Strings{"资源树对象/bmc/vireo/Fans/:Id使用的接口bmc.vireo.X，bmc.dev.Chip，bmc.vireo.X未定义",
                       "资源树对象/bmc/vireo/Pumps/:Id使用的接口bmc.vireo.Y未定义"}));
    EXPECT_EQ(codes(run).size(), 2U);
    // This is the member name under which the path file declares the object, not its path.
    EXPECT_EQ(run.findings.front().repairJson.getString("className"), "Fan");
    EXPECT_EQ(
        run.findings.front().repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请在3%中定义接口bmc.vireo.X，bmc.dev.Chip，bmc.vireo.X，或从对象/bmc/vireo/Fans/:Id的接口列表中删除这些接口",)"
        R"("data":[{"key":"3%","label":"资源协作接口","model":"resource_tree","type":"Interface"}]}]})");
}

// ---- Resource tree: paths implemented and shared -------------------------------------------------------

TEST_F(TreeIntfRuleTest, UnimplementedPathsAreNamedAsWritten) {
    // The first path mixes both parameter spellings, ${ChassisId} and :FanId, and the message must
    // repeat them unchanged and not in a normalised form. The path below Debug is not implemented
    // either but is left out.
    ws_.write(std::string(PATHS) + "Extra.json", R"({
        "Fan": {"path": "/bmc/vireo/Chassis/${ChassisId}/Fans/:FanId", "interfaces": []},
        "Pump": {"path": "/bmc/vireo/Pumps/1", "interfaces": []},
        "Debug": {"path": "/bmc/vireo/Debug/1", "interfaces": []}})");
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_resource_tree_05");
    EXPECT_EQ(messages(run), (Strings{"资源树路径/bmc/vireo/Chassis/${ChassisId}/Fans/:FanId未被任何组件的MDS模型实现",
                                      "资源树路径/bmc/vireo/Pumps/1未被任何组件的MDS模型实现"}));
    EXPECT_EQ(codes(run).size(), 2U);
    // The plain text names MDS and Factory directly; the JSON form has the keys 1% and 2% in their
    // place, resolved by its data entries.
    EXPECT_EQ(run.findings.front().repairSugString,
              "请在MDS中添加实现该路径的类，并在Factory中添加创建该路径对象的规则");
    EXPECT_EQ(run.findings.front().repairSugJson.toString(),
              R"({"repairSug":[{"msg":"请在1%中添加实现该路径的类，并在2%中添加创建该路径对象的规则","data":[)"
              R"({"key":"1%","label":"MDS","model":"mds"},{"key":"2%","label":"Factory","model":"factory"}]}]})");
}

TEST_F(TreeIntfRuleTest, PathDeclaredByTwoAppsGivesOneFindingPerListedInterface) {
    // The tree writes the parameter as :ScannerId and the new model writes ${ScannerId}, yet both
    // mean the same path. The other declaring app, sensor_app, comes from the fixture product. The
    // path lists three interfaces, hence three findings.
    ws_.write(std::string(PATHS) + "Scanner.json", R"({"Scanner": {"path": "/bmc/vireo/Scanners/:ScannerId",
        "interfaces": ["bmc.vireo.Scanner", "bmc.vireo.Sensor", "bmc.vireo.ThermalSubsystem"]}})");
    ws_.write("scan_app/mds/model.json", R"({"Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}",
        "interfaces": {"bmc.vireo.Scanner": {"properties": {}}}}})");
    ws_.parseAll();
    const RuleRun run = ws_.run("rule_resource_tree_06");
    ASSERT_EQ(run.findings.size(), 3U);
    // The message names the path and the apps but no interface, so the codes are what tells the
    // three findings apart.
    EXPECT_EQ(codes(run).size(), 3U);
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.errorMsg,
              "资源树路径/bmc/vireo/Scanners/:ScannerId同时被多个组件的MDS模型声明：scan_app，sensor_app");
    EXPECT_EQ(
        finding.repairSugJson.toString(),
        R"({"repairSug":[{"msg":"请检查组件1%，2%的MDS模型，确保路径/bmc/vireo/Scanners/:ScannerId只由一个组件声明",)"
        R"("data":[{"key":"1%","label":"scan_app","model":"mds","id":"scan_app"},)"
        R"({"key":"2%","label":"sensor_app","model":"mds","id":"sensor_app"}]}]})");

    // A template without one of its two placeholders fails the row.
    auto broken = test::shippedRuleContext("rule_resource_tree_06");
    // Has the placeholder 1% but not the second one. All three rows fail on it, one per listed
    // interface, which gives three equal errors and no finding.
    broken.mainErrorTemplate = "路径1%重复";
    const RuleRun failing = ws_.run("rule_resource_tree_06", broken);
    EXPECT_TRUE(failing.findings.empty());
    EXPECT_EQ(failing.errors, Strings(3, "Failed to format message, placeholder not found"));
}

// Checks the rule table from two sides: which class a rule id builds, and which rule ids a source
// table leads back to.
TEST(TreeRuleTableTest, TreeRuleIdsBuildTheirClasses) {
    struct ClassCase {
        const char* ruleId;
        const char* text;
    };
    base::common::users::User user("tree-rule-table-test");
    // Ids with a class of their own must build it, while resource tree rule 07 and device tree
    // rule 03 are served by DefaultCheck itself. The id is streamed into the assertion because a
    // failure in a loop would not show which case it was.
    for (const ClassCase& c :
         {ClassCase{"rule_resource_tree_03", "RuleResourceTree03"},
          ClassCase{"rule_resource_tree_04", "RuleResourceTree04"},
          ClassCase{"rule_resource_tree_06", "RuleResourceTree06"}, ClassCase{"rule_resource_tree_07", "DefaultCheck"},
          ClassCase{"rule_device_tree_03", "DefaultCheck"}}) {
        EXPECT_EQ(DefaultCheck::findStrategyById(c.ruleId).getFunc(user)->toString(), c.text) << c.ruleId;
    }
    // Each source table answers the family's rules that read it, in position order; the tree tables feed
    // no other family.
    std::map<std::string, std::vector<std::pair<int, std::string>>> byDao;
    for (const std::string& ruleId : test::positionedRuleIds(TREE_RULE_TABLE())) {
        const auto strategy = DefaultCheck::findStrategyById(ruleId);
        // A fallback strategy would mean that the table's id was not found, and its table name and
        // number would then spoil the grouping below.
        ASSERT_FALSE(strategy.isFallback()) << ruleId;
        // The number comes first in the pair, so the sort below orders by position and uses the id
        // only to break ties.
        byDao[strategy.getDaoName(user)].emplace_back(strategy.number(), ruleId);
    }
    EXPECT_EQ(byDao.size(), 4u);
    for (auto& [daoName, rules] : byDao) {
        std::sort(rules.begin(), rules.end());
        Strings expected;
        for (const auto& rule : rules) {
            expected.push_back(rule.second);
        }
        // Compares the whole list, so an extra id from another family, a missing one or a
        // different order would each fail.
        EXPECT_EQ(DefaultCheck::findStrategyByDao(daoName, user), expected) << daoName;
    }
}

}  // namespace
