// The MDS rules that judge one row (required interfaces, class paths, class interfaces and their
// properties, factory creation, type definitions), on rows the parsers wrote from the fixture product
// with one file changed or added per case, and with test templates that echo their placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/consistency/strategy/mds/rule_mds08.h"
#include "mds_rule_test_env.h"

namespace {

using mdstest::codes;
using mdstest::echoRule;
using mdstest::MdsRuleWorkspace;
using mdstest::messages;
using mdstest::Strings;
using test::RuleRun;

// service.json requiring these (path, interface) entries.
std::string serviceJson(const std::vector<std::pair<std::string, std::string>>& required) {
    // Entries keep the order of the argument, which matters because findings refer to an entry by
    // its index in this list.
    std::string list;
    for (const auto& [path, intf] : required) {
        // The separator goes in only once the list has content, so there is no leading or trailing
        // comma, and an empty argument yields "required": []. Nothing is escaped: a path or
        // interface with a quote or backslash would break the JSON.
        list +=
            (list.empty() ? "" : ", ") + std::string(R"({"path": ")") + path + R"(", "interface": ")" + intf + "\"}";
    }
    return R"({"name": "sensor_app", "type": "application", "required": [)" + list + "]}";
}

// Together these two add bmc.vireo.Fan to the resource tree: the first defines the interface, the
// second declares it at the Fans path. Neither gives the path a model class, which is what the
// unmanaged case relies on.
const char FAN_INTF[] = R"({"bmc.vireo.Fan": {"properties": {"Speed": {"baseType": "U16"}}}})";
const char FAN_PATH[] = R"({"Fan": {"path": "/bmc/vireo/Fans/${FanId}", "interfaces": ["bmc.vireo.Fan"]}})";

// Shared frame of the row rule tests. SetUp loads the product, a test then overwrites or adds
// files, and runEcho parses and runs the rule. A file written after runEcho has no effect on the
// run it returned.
class MdsRowRuleTest : public ::testing::Test {
  protected:
    void SetUp() override { ws_.loadProduct(); }

    RuleRun runEcho(const std::string& ruleId, const std::string& main, const Strings& errorList,
                    const Strings& repairSug) {
        // Parsing is left until here so that the rows include the files the test has just written.
        // A second run of a rule on the same rows can call ws_.run directly and skip this step.
        ws_.parseEverything();
        return ws_.run(ruleId, echoRule(ruleId, main, errorList, repairSug));
    }

    MdsRuleWorkspace ws_;
};

// ---- rule_mds_01 ------------------------------------------------------------------------------------

struct RequiredCase {
    // One entry of service.json and the message it should lead to.
    const char* name;
    const char* path;
    const char* intf;
    bool addFan;           // the resource tree defines bmc.vireo.Fan at /bmc/vireo/Fans/${FanId}
    const char* expected;  // "" for no finding
};

// The base fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RequiredInterfaceTest : public MdsRowRuleTest, public ::testing::WithParamInterface<RequiredCase> {};

TEST_P(RequiredInterfaceTest, FailedChecksAreNumberedFromZero) {
    const RequiredCase& c = GetParam();
    // Replaces the whole service.json, so the case's entry is the only required one and a finding
    // can come from nowhere else.
    ws_.write(mdstest::SERVICE, serviceJson({{c.path, c.intf}}));
    if (c.addFan) {
        ws_.write(std::string(mdstest::VIREO_INTF) + "Fan.json", FAN_INTF);
        ws_.write(std::string(mdstest::VIREO_PATH) + "Fan.json", FAN_PATH);
    }
    // The four list templates stand for the rule's four checks, and the e0 to e3 prefixes reveal
    // which of them failed. The number in front of a line counts the lines of the message, not the
    // templates: the unmanaged Fan case gives "0. e3" and then "1. e2".
    const RuleRun run = runEcho("rule_mds_01", "", {"e0 1%|2%", "e1 1%|2%|3%", "e2 1%|2%", "e3 1%|2%"}, {"fix 1%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    if (std::string(c.expected).empty()) {
        EXPECT_TRUE(run.findings.empty()) << messages(run).front();
        return;
    }
    EXPECT_EQ(messages(run), Strings{c.expected});
}

// How the checks combine. An unknown interface at an unknown path fails e0 (not defined), e1 (not
// implemented at this path) and e2 (no model class at the path, shown with * for the variable
// segment). An interface known elsewhere drops e0, and a class at the path drops e2. With addFan
// the interface is implemented here but nowhere managed, so e3 replaces e0 and e1. For the path
// "*" only e0 remains. The bmc.devices.Unknown row shows that names starting with bmc.dev are
// skipped even without a dot after it.
const RequiredCase REQUIRED_CASES[] = {
    {"AnyPathOfDefinedInterface", "*", "bmc.vireo.Scanner", false, ""},
    {"ImplementedAndManagedAtThePath", "/bmc/vireo/Scanners/${Id}", "bmc.vireo.Scanner", false, ""},
    {"DeviceTreeInterfaceSkipped", "/bmc/dev/x", "bmc.dev.Chip", false, ""},
    {"PlainPrefixSkipped", "/bmc/dev/x", "bmc.devices.Unknown", false, ""},
    {"NothingThere", "/bmc/vireo/Pumps/${Id}", "bmc.vireo.Pump", false,
     "0. e0 sensor_app|bmc.vireo.Pump\n1. e1 sensor_app|/bmc/vireo/Pumps/${Id}|bmc.vireo.Pump\n"
     "2. e2 sensor_app|/bmc/vireo/Pumps/*"},
    {"ImplementedElsewhereNoClassHere", "/bmc/vireo/Other/${Id}", "bmc.vireo.Scanner", false,
     "0. e1 sensor_app|/bmc/vireo/Other/${Id}|bmc.vireo.Scanner\n1. e2 sensor_app|/bmc/vireo/Other/*"},
    {"ImplementedElsewhereClassHere", "/bmc/vireo/Chassis/${C}/ThermalSubsystem", "bmc.vireo.Scanner", false,
     "0. e1 sensor_app|/bmc/vireo/Chassis/${C}/ThermalSubsystem|bmc.vireo.Scanner"},
    {"ImplementedOnlyHereUnmanaged", "/bmc/vireo/Fans/${Id}", "bmc.vireo.Fan", true,
     "0. e3 sensor_app|bmc.vireo.Fan\n1. e2 sensor_app|/bmc/vireo/Fans/*"},
    {"AnyPathOfUndefinedInterface", "*", "bmc.vireo.Pump", false, "0. e0 sensor_app|bmc.vireo.Pump"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RequiredInterfaceTest, ::testing::ValuesIn(REQUIRED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MdsRowRuleTest, RequiredInterfaceFindingCarriesRepairAndLink) {
    // Entry 0 is defined and passes; entries 1 and 2 both fail, so two findings are expected from
    // three entries.
    ws_.write(mdstest::SERVICE,
              serviceJson(
                  {{"*", "bmc.vireo.Scanner"}, {"*", "bmc.vireo.Pump"}, {"/bmc/vireo/Pumps/${Id}", "bmc.vireo.Pump"}}));
    const RuleRun run = runEcho("rule_mds_01", "", {"e0 1%|2%", "e1 1%|2%|3%", "e2 1%|2%"}, {"fix 1%"});
    ASSERT_EQ(run.findings.size(), 2U);
    const auto& first = run.findings.front();
    EXPECT_EQ(first.filePath, ws_.abs(mdstest::SERVICE));
    // The index is the zero-based position in the full required list, counting entries that
    // passed: the first failing entry is number 1.
    EXPECT_EQ(first.repairJson.toString(), R"({"intfName":"bmc.vireo.Pump","requiredIndex":1})");
    // The two repair forms differ on purpose of use: the string has the link label filled in,
    // while the JSON keeps 1% in msg and describes the link under the same key in data.
    EXPECT_EQ(first.repairSugString, "fix sensor_app APP");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix 1%","data":[{"key":"1%","label":"sensor_app APP","model":"mds",)"
              R"("id":"sensor_app"}]}]})");
    // Only three list templates: the fourth entry is dropped.
    EXPECT_EQ(run.findings.back().errorMsg,
              "0. e0 sensor_app|bmc.vireo.Pump\n1. e1 sensor_app|/bmc/vireo/Pumps/${Id}|bmc.vireo.Pump\n"
              "2. e2 sensor_app|/bmc/vireo/Pumps/*");
    EXPECT_EQ(codes(run).size(), 2U);  // two failing entries of one service.json are both kept
}

// ---- rule_mds_02 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, RequiredPathOfTheAppsOwnClassIsReported) {
    // Entries two and three name paths of sensor_app's own classes and are reported. The match
    // ignores variable names: ${X} meets :ScannerId and ${C} meets :ChassisId. The "*" entry
    // points at no particular path, and no class of the app lives under Fans.
    ws_.write(mdstest::SERVICE, serviceJson({{"*", "bmc.vireo.Scanner"},
                                             {"/bmc/vireo/Scanners/${X}", "bmc.vireo.Scanner"},
                                             {"/bmc/vireo/Chassis/${C}/ThermalSubsystem", "bmc.vireo.ThermalSubsystem"},
                                             {"/bmc/vireo/Fans/${X}", "bmc.vireo.Fan"}}));
    const RuleRun run = runEcho("rule_mds_02", "own 1%|2%", {}, {"fix 1%|2%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(messages(run), (Strings{"own sensor_app|/bmc/vireo/Scanners/:ScannerId",
                                      "own sensor_app|/bmc/vireo/Chassis/:ChassisId/ThermalSubsystem"}));
    const auto& first = run.findings.front();
    // The main message quotes the class path with :ScannerId, but the repair quotes the path as
    // service.json writes it, so that the entry can be found there.
    EXPECT_EQ(first.repairSugString, "fix sensor_app APP|/bmc/vireo/Scanners/${X}");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix 1%|/bmc/vireo/Scanners/${X}","data":[{"key":"1%",)"
              R"("label":"sensor_app APP","model":"mds","id":"sensor_app","type":"service"}]}]})");
    EXPECT_EQ(first.repairJson.toString(),
              R"({"requiredPath":"/bmc/vireo/Scanners/${X}","requiredInterface":"bmc.vireo.Scanner"})");
    // Both findings lie in the same service.json, so the code must depend on more than the file.
    EXPECT_EQ(codes(run).size(), 2U);
}

TEST_F(MdsRowRuleTest, RequiredPathOfAnotherAppsClassIsFine) {
    ws_.write(mdstest::SERVICE, serviceJson({{"/bmc/vireo/Fans/${X}", "bmc.vireo.Fan"}}));
    // Gives a second app a class at the required path. The path is therefore managed, but not by
    // the app that requires it, which is the normal use of a dependency.
    ws_.write("fan_app/mds/model.json",
              R"({"Fan": {"path": "/bmc/vireo/Fans/${FanId}", "interfaces": {"bmc.vireo.Fan": {}}}})");
    EXPECT_TRUE(runEcho("rule_mds_02", "own 1%|2%", {}, {"fix 1%|2%"}).findings.empty());
}

// ---- rule_mds_04 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, ClassPathMissingFromBothTreesIsReportedOncePerClass) {
    // Covers a class with several interfaces, one with none, one whose path is known and one
    // without a path. Fan yields a row per interface and so three equal messages, Pump still
    // yields one despite its empty interfaces, and Scanner and Loose yield none.
    ws_.write(mdstest::MODEL,
              R"({"Fan": {"path": "/bmc/vireo/Fans/${FanId}", "interfaces": {"bmc.vireo.A": {}, "bmc.vireo.B": {},
                 "bmc.vireo.C": {}}},
                 "Pump": {"path": "/bmc/vireo/Pumps/${PumpId}", "interfaces": {}},
                 "Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {"bmc.vireo.Scanner": {}}},
                 "Loose": {"interfaces": {"bmc.vireo.D": {}}}})");
    const RuleRun run = runEcho("rule_mds_04", "miss 1%|2%", {}, {"fix 1%|2%|3%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(messages(run),
              (Strings{"miss sensor_app|/bmc/vireo/Fans/:FanId", "miss sensor_app|/bmc/vireo/Fans/:FanId",
                       "miss sensor_app|/bmc/vireo/Fans/:FanId", "miss sensor_app|/bmc/vireo/Pumps/:PumpId"}));
    EXPECT_EQ(codes(run).size(), 2U);  // three interface rows of one class share a code
    const auto& first = run.findings.front();
    // The third placeholder is a link, so the string shows its label, whereas the JSON below keeps
    // 3% in the text and puts the label in data.
    EXPECT_EQ(first.repairSugString, "fix sensor_app|/bmc/vireo/Fans/:FanId|资源协作接口管理");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|/bmc/vireo/Fans/:FanId|3%","data":[{"key":"3%",)"
              R"("label":"资源协作接口管理","model":"resource_tree","type":"Path"}]}]})");
    EXPECT_EQ(first.repairJson.toString(),
              R"({"appName":"sensor_app","className":"Fan","intfPath":"/bmc/vireo/Fans/:FanId"})");
}

// ---- rule_mds_05 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, ClassInterfacesUndefinedOrUndeclaredAtThePath) {
    // Two separate checks per class: u lists interfaces that are not defined, d lists those not
    // declared at the class path. In Scanner, bmc.vireo.Sensor fails only the second. In Sensor,
    // bmc.vireo.Pump fails both and bmc.dev.Chip only the second. Empty and Fine have nothing to
    // report.
    ws_.write(mdstest::MODEL,
              R"({"Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}",
                    "interfaces": {"bmc.vireo.Scanner": {}, "bmc.vireo.Sensor": {}}},
                 "Sensor": {"path": "/bmc/vireo/Chassis/${C}/ThermalSubsystem/Sensors/${S}",
                    "interfaces": {"bmc.vireo.Sensor": {}, "bmc.vireo.Pump": {}, "bmc.dev.Chip": {}}},
                 "Empty": {"path": "/bmc/vireo/Empty", "interfaces": {}},
                 "Fine": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {"bmc.vireo.Scanner": {}}}})");
    const RuleRun run = runEcho("rule_mds_05", "", {"u 1%|2%|3%", "d 1%|2%|3%"}, {"fix 2%|4%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // A message with a single failed check has no number, while two failed checks are numbered 1、
    // and 2、. Names within one line are joined by a full-width comma.
    ASSERT_EQ(messages(run),
              (Strings{"d sensor_app|bmc.vireo.Sensor|/bmc/vireo/Scanners/:ScannerId",
                       "1、u sensor_app|bmc.vireo.Pump|/bmc/vireo/Chassis/:C/ThermalSubsystem/Sensors/:S\n"
                       "2、d sensor_app|bmc.vireo.Pump，bmc.dev.Chip|/bmc/vireo/Chassis/:C/ThermalSubsystem/"
                       "Sensors/:S"}));
    const auto& second = run.findings.back();
    // An interface that failed both checks is listed once: Pump appears in the u and the d line
    // but only one time in intfList.
    EXPECT_EQ(second.repairJson.toString(), R"({"className":"Sensor","intfList":["bmc.vireo.Pump","bmc.dev.Chip"]})");
    EXPECT_EQ(second.repairSugString, "fix bmc.vireo.Pump，bmc.dev.Chip|资源协作接口管理");
    EXPECT_EQ(second.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix bmc.vireo.Pump，bmc.dev.Chip|4%","data":[{"key":"4%",)"
              R"("label":"资源协作接口管理","model":"resource_tree","type":"Interface"}]}]})");
    EXPECT_EQ(codes(run).size(), 2U);
}

TEST_F(MdsRowRuleTest, EqualInterfaceListsGiveEqualFindingsAndAListOfNamesNone) {
    // A and B differ only in name and must still produce one finding apiece. The Listed classes
    // give interfaces as an array of names instead of an object, and those yield neither a finding
    // nor an error.
    ws_.write(mdstest::MODEL,
              R"({"A": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {"bmc.vireo.Pump": {}}},
                 "Listed": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": ["bmc.vireo.Pump"]},
                 "B": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {"bmc.vireo.Pump": {}}},
                 "Listed2": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": ["bmc.vireo.Pump"]}})");
    const RuleRun run = runEcho("rule_mds_05", "", {"u 1%|2%|3%", "d 1%|2%|3%"}, {"fix 2%|4%"});
    const std::string pump =
        "1、u sensor_app|bmc.vireo.Pump|/bmc/vireo/Scanners/:ScannerId\n"
        "2、d sensor_app|bmc.vireo.Pump|/bmc/vireo/Scanners/:ScannerId";
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(messages(run), (Strings{pump, pump}));
}

// ---- rule_mds_06 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, InterfacePropertiesMissingFromTheResourceTree) {
    // Gain and ResetStatistics are missing from bmc.vireo.Sensor while Name is known, so the first
    // finding gathers just those two. Offset makes a second finding, because grouping is per
    // interface. The undefined bmc.vireo.Pump gives nothing here, as an undefined interface is the
    // business of rule_mds_05; bmc.dev.Chip is not reported either.
    ws_.write(mdstest::MODEL,
              R"({"Sensor": {"path": "/bmc/vireo/Chassis/${C}/ThermalSubsystem/Sensors/${S}",
                    "interfaces": {"bmc.vireo.Sensor": {"properties": {"Gain": {}, "Name": {}, "ResetStatistics": {}}},
                                   "bmc.vireo.Scanner": {"properties": {"Offset": {}}},
                                   "bmc.dev.Chip": {"properties": {"Whatever": {}}},
                                   "bmc.vireo.Pump": {"properties": {"Flow": {}}},
                                   "bmc.vireo.ThermalSubsystem": {"properties": {"Health": {}}}}}})");
    const RuleRun run = runEcho("rule_mds_06", "m 1%|2%|3%", {}, {"fix 1%|2%|3%|4%|5%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_EQ(messages(run), (Strings{"m sensor_app|bmc.vireo.Sensor|Gain，ResetStatistics",
                                      "m sensor_app|bmc.vireo.Scanner|Offset"}));
    const auto& first = run.findings.front();
    // Two links in one suggestion: 4% leads to the interface in the resource tree, identified by
    // its definition file, and 5% to the app in the MDS model.
    EXPECT_EQ(first.repairSugString,
              "fix sensor_app|bmc.vireo.Sensor|Gain，ResetStatistics|接口bmc.vireo.Sensor|MDS管理");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|2%|Gain，ResetStatistics|4%|5%","data":[{"key":"4%",)"
              R"("label":"接口bmc.vireo.Sensor","model":"resource_tree","id":"json/intf/mdb/bmc/vireo/Sensor.json",)"
              R"("type":"Interface"},{"key":"5%","label":"MDS管理","model":"mds","id":"sensor_app","type":""}]}]})");
    // The repair data carries the property names as an array, unlike the message, where they are
    // joined into one text.
    EXPECT_EQ(first.repairJson.toString(),
              R"({"intfName":"bmc.vireo.Sensor","dataList":["Gain","ResetStatistics"],"appName":"sensor_app",)"
              R"("className":"Sensor","intfPath":"json/intf/mdb/bmc/vireo/Sensor.json"})");
    EXPECT_EQ(codes(run).size(), 2U);
}

// ---- rule_mds_08 ------------------------------------------------------------------------------------

struct CreateCase {
    // A model path with * in place of its variable segments, the path a factory rule creates, and
    // whether the two should match.
    const char* modelPath;
    const char* factoryPath;
    bool created;
};

// Needs no workspace: checkCreate is static and works on the JSON object and path handed to it, so
// the rows rule is tested here without parsing.
class FactoryCreateTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(FactoryCreateTest, StarOfTheModelPathMatchesOneSegment) {
    const CreateCase& c = GetParam();
    base::util::json::FastJsonObject create;
    create.put("Path", c.factoryPath);
    EXPECT_EQ(base::task::consistency::strategy::mds::RuleMds08::checkCreate(create, c.modelPath), c.created);
}

const CreateCase CREATE_CASES[] = {
    {"/a/*/c", "/a/x/c", true},  {"/a/*/c", "/a/x/c/", false}, {"/a/*/c", "/a/x", false},
    {"/a/*/c", "/A/x/c", false}, {"/a/b/c", "/a/*/c", false},  {"/a/*/c", "/a/*/c", true},
};

// Without a name generator the cases are named by their index, since paths are not valid test
// names.
INSTANTIATE_TEST_SUITE_P(Paths, FactoryCreateTest, ::testing::ValuesIn(CREATE_CASES));

TEST_F(MdsRowRuleTest, ClassesNoFactoryRuleOfTheAppCreates) {
    // Scanner is created through "create". Sensor's first rule has a "create" that does not fit,
    // so it is found only if the "creates" lists are searched too. Fan has a factory entry with no
    // rules, and Pump has no factory entry in this app.
    ws_.write(mdstest::MODEL,
              R"({"Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}",
                    "interfaces": {"bmc.vireo.Scanner": {}, "bmc.vireo.A": {}, "bmc.vireo.B": {}}},
                 "Sensor": {"path": "/bmc/vireo/Sensors/${S}", "interfaces": {"bmc.vireo.Sensor": {}}},
                 "Fan": {"path": "/bmc/vireo/Fans/${F}", "interfaces": {"bmc.vireo.Fan": {}}},
                 "Pump": {"path": "/bmc/vireo/Pumps/${P}", "interfaces": {}}})");
    ws_.write(mdstest::FACTORY,
              R"({"Scanner": {"rules": [{"create": {"Path": "/bmc/vireo/Scanners/1"}}]},
                 "Sensor": {"rules": [{"create": {"Path": "/bmc/vireo/Other/1"},
                                        "creates": [{"Path": "/bmc/vireo/Sensors/1"}]},
                                       {"creates": [{"Path": "/bmc/x"}, {"Path": "/bmc/vireo/Sensors/2"}]}]},
                 "Fan": {"rules": []}})");
    // Another app creates an object at Pump's path. This must not count for sensor_app, so Pump is
    // still reported below.
    ws_.write("other_app/mds/factory.json", R"({"Pump": {"rules": [{"create": {"Path": "/bmc/vireo/Pumps/1"}}]}})");
    const RuleRun run = runEcho("rule_mds_08", "n 1%|2%", {}, {"fix 1%|2%|3%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // Here 1% is the path and 2% the app, the reverse of rule_mds_04. Swapping the arguments would
    // still fill both placeholders, so only the texts would show it.
    EXPECT_EQ(messages(run), (Strings{"n /bmc/vireo/Fans/:F|sensor_app", "n /bmc/vireo/Pumps/:P|sensor_app"}));
    const auto& first = run.findings.front();
    EXPECT_EQ(first.repairSugString, "fix /bmc/vireo/Fans/:F|sensor_app|Factory模型");
    // The link carries the class name as well as the app, so it can lead to the class within the
    // factory model.
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix /bmc/vireo/Fans/:F|sensor_app|3%","data":[{"key":"3%",)"
              R"("label":"Factory模型","id":"sensor_app","model":"factory","className":"Fan"}]}]})");
    EXPECT_TRUE(first.repairJson.isEmpty());
    EXPECT_EQ(codes(run).size(), 2U);
}

TEST_F(MdsRowRuleTest, ClassWithThreeInterfacesGivesOneCodeForPathAndCreation) {
    // One class with three interfaces is stored as several rows. Both rules must give those rows
    // one code, or a single fault would count as three.
    ws_.write(mdstest::MODEL, R"({"Fan": {"path": "/bmc/vireo/Fans/${F}", "interfaces": {"bmc.vireo.A": {},
                                  "bmc.vireo.B": {}, "bmc.vireo.C": {}}}})");
    // One parse serves both runs; the rules are called without echo templates because only the
    // codes matter here.
    ws_.parseEverything();
    EXPECT_EQ(codes(ws_.run("rule_mds_04")).size(), 1U);
    EXPECT_EQ(codes(ws_.run("rule_mds_08")).size(), 1U);
}

// ---- rule_mds_09 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, DefinitionRingsAreReportedOnceEach) {
    // Two rings are expected: A and B, and R2 to R3 to R1. R3 shows that an array is followed
    // through its items, not through its own $ref to Nope. References with and without the
    // types.json prefix both count. Self refers only to itself and Dangling to a definition that
    // does not exist; neither is reported.
    ws_.write(mdstest::TYPES, R"({"defs": {
        "A": {"b": {"$ref": "#/defs/B"}},
        "B": {"key": {"baseType": "String"}, "value": {"baseType": "Struct", "$ref": "#/defs/A"}},
        "R2": {"x": {"$ref": "#/defs/R3"}},
        "R3": {"y": {"baseType": "Array", "$ref": "#/defs/Nope", "items": {"$ref": "types.json#/defs/R1"}}},
        "R1": {"z": {"$ref": "#/defs/R2"}},
        "Self": {"me": {"$ref": "#/defs/Self"}},
        "Dangling": {"d": {"$ref": "#/defs/Missing"}}}})");
    const RuleRun run = runEcho("rule_mds_09", "c 1%|2%", {"e 1%|2%|3%|4%"}, {"fix 1%|2%|3%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // A ring starts at its smallest name wherever it was entered, so R1 leads although R2 comes
    // first in the file, and the last step leads back to the start. B has the members key and
    // value, so it is shown as a dictionary and its value member as 值. Steps are numbered from 1.
    ASSERT_EQ(messages(run), (Strings{"c sensor_app|A, B\ne 1|结构体A|成员b|字典B\ne 2|字典B|值|结构体A",
                                      "c sensor_app|R1, R2, R3\ne 1|结构体R1|成员z|结构体R2\n"
                                      "e 2|结构体R2|成员x|结构体R3\ne 3|结构体R3|成员y|结构体R1"}));
    const auto& first = run.findings.front();
    EXPECT_EQ(first.filePath, ws_.abs(mdstest::TYPES));
    EXPECT_EQ(first.repairSugString, "fix MDS管理|sensor_app|A, B");
    // The string above has the label of link 1% filled in; the JSON keeps the key, and type
    // "types" directs the link to the app's type definitions.
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix 1%|sensor_app|A, B","data":[{"key":"1%","label":"MDS管理",)"
              R"("model":"mds","id":"sensor_app","type":"types"}]}]})");
    EXPECT_EQ(codes(run).size(), 2U);
    EXPECT_EQ(codes(ws_.run("rule_mds_09", echoRule("rule_mds_09", "c 1%|2%", {"e 1%|2%|3%|4%"}, {"fix 1%|2%|3%"}))),
              codes(run));  // a rerun keeps the codes, so ignore marks stay
}

// ---- rule_mds_10 ------------------------------------------------------------------------------------

TEST_F(MdsRowRuleTest, DefinitionsNothingInUseReferences) {
    // Being referenced is not enough: the reference must come from something in use. SensorType
    // and ThresholdSet are used by the product's model, and SensorType keeps Chain1 and, through
    // it, Chain2. RingA and RingB hold only each other, and Leaf is held only by the unused
    // Lonely, so all four are reported.
    ws_.write(mdstest::TYPES, R"({"defs": {
        "SensorType": {"a": {"$ref": "#/defs/Chain1"}},
        "Chain1": {"b": {"$ref": "#/defs/Chain2"}},
        "Chain2": {"v": {"baseType": "U8"}},
        "ThresholdSet": {"LowerCritical": {"baseType": "Double"}},
        "RingA": {"x": {"$ref": "#/defs/RingB"}},
        "RingB": {"y": {"$ref": "#/defs/RingA"}},
        "Lonely": {"z": {"$ref": "#/defs/Leaf"}},
        "Leaf": {"w": {"baseType": "U8"}}}})");
    const RuleRun run = runEcho("rule_mds_10", "u 1%|2%|3%", {}, {"fix 1%|2%|3%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // One finding per app gathers the unused names in the order of the file, not sorted.
    ASSERT_EQ(messages(run), Strings{"u sensor_app|RingA，RingB，Lonely，Leaf|MDS页面"});
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.repairJson.toString(), R"({"defsList":["RingA","RingB","Lonely","Leaf"]})");
    EXPECT_EQ(finding.repairSugString, "fix sensor_app|RingA，RingB，Lonely，Leaf|MDS页面");
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|RingA，RingB，Lonely，Leaf|3%","data":[{"key":"3%",)"
              R"("label":"MDS页面","model":"mds","id":"sensor_app"}]}]})");
}

TEST_F(MdsRowRuleTest, DefinitionReferencedOnlyByDefinitionsPrefixDoesNotCount) {
    // SensorType is referenced as "#/defs/..." and ThresholdSet as "types.json#/defs/...". In
    // model.json only the second form points into types.json, so SensorType counts as unused.
    // Inside types.json itself the short form is valid, as the ring test shows.
    ws_.write(mdstest::MODEL, R"({"Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {},
        "properties": {"T": {"$ref": "#/defs/SensorType"}, "L": {"baseType": "Array",
                       "items": {"$ref": "types.json#/defs/ThresholdSet"}}}}})");
    const RuleRun run = runEcho("rule_mds_10", "u 1%|2%|3%", {}, {"fix 1%|2%|3%"});
    EXPECT_EQ(messages(run), Strings{"u sensor_app|SensorType|MDS页面"});
}

TEST_F(MdsRowRuleTest, EqualPropertyTextsOfSeveralClassesEachCount) {
    // T and U have the same text in A and B, and only B's L refers to ThresholdSet. If equal texts
    // made a class's properties drop out, ThresholdSet could be reported as unused.
    ws_.write(mdstest::MODEL, R"({"A": {"path": "/bmc/vireo/A", "interfaces": {},
        "properties": {"T": {"$ref": "types.json#/defs/SensorType"}, "U": {"baseType": "U8"}}},
        "B": {"path": "/bmc/vireo/B", "interfaces": {},
        "properties": {"T": {"$ref": "types.json#/defs/SensorType"}, "L": {"baseType": "Array",
                       "items": {"$ref": "types.json#/defs/ThresholdSet"}}, "U": {"baseType": "U8"}}}})");
    const RuleRun run = runEcho("rule_mds_10", "u 1%|2%|3%", {}, {"fix 1%|2%|3%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(messages(run).empty());
}

TEST_F(MdsRowRuleTest, PropertyThatCannotBeReadFailsTheAppsDefinitions) {
    // The items value is a string where an object is expected, so L cannot be read. A's T is well
    // formed, but an incomplete set of references could make used definitions look unused, so the
    // app gets no finding at all.
    ws_.write(mdstest::MODEL, R"({"A": {"path": "/bmc/vireo/A", "interfaces": {},
        "properties": {"L": {"baseType": "Array", "items": "x"}, "T": {"$ref": "types.json#/defs/SensorType"}}},
        "B": {"path": "/bmc/vireo/B", "interfaces": {},
        "properties": {"L": {"baseType": "Array", "items": "x"}}}})");
    const RuleRun run = runEcho("rule_mds_10", "u 1%|2%|3%", {}, {"fix 1%|2%|3%"});
    EXPECT_TRUE(messages(run).empty());
    // Both classes hold the unreadable property, yet one error is expected: the failure is counted
    // for the app, not per property.
    ASSERT_EQ(run.errors.size(), 1U);
    EXPECT_FALSE(run.errors.front().empty());
}

}  // namespace
