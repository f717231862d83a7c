// The factory rules on rows the parsers wrote from the fixture product with the app's factory.json
// replaced per case, and with test templates that echo their placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../mds/mds_rule_test_env.h"

namespace {

using mdstest::codes;
using mdstest::echoRule;
using mdstest::MdsRuleWorkspace;
using mdstest::messages;
using mdstest::Strings;
using test::RuleRun;

// factory.json with one class "Sensor" holding these rules (JSON texts).
std::string factoryOf(const Strings& rules) {
    // The position of a rule in this list matters: it is the ruleId that findings report, starting
    // at 0.
    std::string list;
    for (const std::string& rule : rules) {
        list += (list.empty() ? "" : ", ") + rule;
    }
    return R"({"Sensor": {"rules": [)" + list + "]}}";
}

// Every test follows the same order: load the product, overwrite its files, parse, then run one
// rule. Parsing is left to the test because the rows have to reflect files written after SetUp.
class FactoryRuleTest : public ::testing::Test {
  protected:
    void SetUp() override { ws_.loadProduct(); }

    // Parses everything first, so all writes must be done before this call. In the templates "1%",
    // "2%" and so on are placeholders, and the echoed text shows which value the rule puts in each
    // position.
    RuleRun runEcho(const std::string& ruleId, const std::string& main, const Strings& errorList,
                    const Strings& repairSug) {
        ws_.parseEverything();
        return ws_.run(ruleId, echoRule(ruleId, main, errorList, repairSug));
    }

    MdsRuleWorkspace ws_;
};

// ---- rule_factory_01 --------------------------------------------------------------------------------

const char MISSING_BOTH[] = R"({"import": ["DeviceTree", "ResourceTree"],
    "declare": {"a": "ResourceTree['A']", "b": "ResourceTree[B]", "c": "DeviceTree['C']", "c2": "DeviceTree['C']",
                "r": "ResourceTree['bmc.vireo.Scanner']", "d": "DeviceTree['bmc.dev.Chip']", "u": "ResourceTree['U']"},
    "select": {"where": {"operator": "and", "parameters": [
        {"operator": "eq", "parameters": ["${a.Id}", "${b.Id}"]},
        {"operator": "eq", "parameters": ["${c.Id}", "${c2.Id}", "${r.Value}"]}]}},
    "create": {"Path": "/bmc/vireo/X", "ObjectName": "X"}})";

// Only interfaces that are both used in the select and absent from their tree are reported. "U" is
// missing but unused, "bmc.vireo.Scanner" is used but exists, and "C" is declared under two names
// yet listed once.
TEST_F(FactoryRuleTest, UsedDeclaredInterfacesMissingFromTheirTree) {
    ws_.write(mdstest::FACTORY, factoryOf({MISSING_BOTH}));
    const RuleRun run = runEcho("rule_factory_01", "m 1%|2%|3%", {}, {"fix 1%|2%|3%|4%|5%|6%"});
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // element.
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_EQ(messages(run), Strings{"m sensor_app|Sensor|资源协作接口A，B和设备树接口C"});
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.filePath, ws_.abs(mdstest::FACTORY));
    // The message names resource interfaces before device ones, but the suggestion lists the
    // device interface first: C, then A and B.
    EXPECT_EQ(finding.repairSugString, "fix sensor_app|Sensor|C，A，B|资源协作接口|设备树|Factory页面");
    // In the JSON form the link placeholders stay unfilled in msg, and each one reappears as the
    // key of a data entry carrying its label and target. Only 1% to 3% are replaced by text.
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|Sensor|C，A，B|4%|5%|6%","data":[)"
              R"({"key":"5%","label":"设备树","model":"device_tree","type":"Interface"},)"
              R"({"key":"4%","label":"资源协作接口","model":"resource_tree","type":"Interface"},)"
              R"({"key":"6%","label":"Factory页面","model":"factory","id":"sensor_app","className":"Sensor",)"
              R"("ruleId":"0"}]}]})");
    EXPECT_TRUE(finding.repairJson.isEmpty());
}

// With no resource interface missing there is no link for 4%, so the rule writes the label itself
// into the text, while 5% and 6% remain as link keys.
TEST_F(FactoryRuleTest, OnlyDeviceInterfacesMissingKeepsTheResourceLabelInTheLink) {
    ws_.write(mdstest::FACTORY, factoryOf({R"({"import": ["DeviceTree"],
        "declare": {"c": "DeviceTree['C']", "d": "DeviceTree['bmc.dev.Chip']"},
        "select": {"where": {"operator": "eq", "parameters": ["${c.Id}", "${d.Name}"]}},
        "create": {"Path": "/x"}})"}));
    const RuleRun run = runEcho("rule_factory_01", "m 1%|2%|3%", {}, {"fix 3%|4%|5%|6%"});
    ASSERT_EQ(messages(run), Strings{"m sensor_app|Sensor|设备树接口C"});
    EXPECT_EQ(run.findings.front().repairSugJson.getObjectArray("repairSug").front().getString("msg"),
              "fix C|资源协作接口|5%|6%");
}

TEST_F(FactoryRuleTest, NoFindingWithoutAnExistingDeclaredInterfaceOrUsableCreate) {
    // Each rule fails for a different reason. The first declares only an interface that does not
    // exist. The second is the reporting rule from above with its create object swapped for an
    // empty "creates" list; the replaced length covers the whole object and leaves the final
    // brace. The third imports "resourcetree" in the wrong case.
    ws_.write(mdstest::FACTORY,
              factoryOf({R"({"import": ["ResourceTree"], "declare": {"a": "ResourceTree['A']"},
                 "select": {"where": {"operator": "eq", "parameters": ["${a.Id}"]}}, "create": {"Path": "/x"}})",
                         std::string(MISSING_BOTH)
                             .replace(std::string(MISSING_BOTH).find(R"("create": {)"),
                                      std::string(R"("create": {"Path": "/bmc/vireo/X", "ObjectName": "X"})").size(),
                                      R"("creates": [])"),
                         R"({"import": ["resourcetree"], "declare": {}, "create": {"Path": "/x"}})"}));
    const RuleRun run = runEcho("rule_factory_01", "m 1%|2%|3%", {}, {"fix 1%"});
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.findings.empty()) << messages(run).front();
}

// ---- rule_factory_02 --------------------------------------------------------------------------------

std::string readsRule(bool withSecondName) {
    std::string declare = R"("t": "DeviceTree['bmc.dev.Sensor.Temperature']")";
    std::string operands = R"("${t.Temperature}", "${t.Mode}", "${t.Gain}")";
    if (withSecondName) {
        declare += R"(, "t2": "DeviceTree['bmc.dev.Sensor.Temperature']")";
        operands += R"(, "${t2.Other}")";
    }
    // "s" is appended after the optional part, so its finding moves from third to second place
    // when t2 is left out.
    return R"({"import": ["DeviceTree"], "declare": {)" + declare +
           R"(, "s": "ResourceTree['bmc.vireo.Scanner']"},
        "select": {"where": {"operator": "eq", "parameters": [)" +
           operands + R"(, "${s.Value}", "${s.Missing}"]}},
        "create": {"Path": "/x", "Properties": {"EntityName": "a", "Bogus": "${t.Name}", "Other": "b", "N": 3}}})";
}

TEST_F(FactoryRuleTest, MembersAndPropertiesTheDefinitionsLack) {
    ws_.write(mdstest::FACTORY, factoryOf({readsRule(true)}));
    const RuleRun run =
        runEcho("rule_factory_02", "", {"i 1%|2%|3%|4%", "p 1%|2%|3%"}, {"fi 1%|2%|3%|4%|5%", "fp 1%|2%|3%|5%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // Members are grouped by declared name, not by interface: t and t2 refer to the same one but
    // give separate findings. The unknown properties follow in a single finding, which leaves out
    // "N" with its numeric value. The first error template serves members, the second properties.
    ASSERT_EQ(messages(run),
              (Strings{"i sensor_app|Sensor|bmc.dev.Sensor.Temperature|Mode,Gain",
                       "i sensor_app|Sensor|bmc.dev.Sensor.Temperature|Other",
                       "i sensor_app|Sensor|bmc.vireo.Scanner|Missing", "p sensor_app|Sensor|Bogus，Other"}));
    // The plain suggestion joins the members with an ASCII comma, whereas the JSON msg below uses
    // the full-width one. Both forms are compared literally.
    const auto& first = run.findings.front();
    EXPECT_EQ(first.repairSugString, "fi sensor_app|Sensor|bmc.dev.Sensor.Temperature|Mode,Gain|Factory页面");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fi sensor_app|Sensor|3%|Mode，Gain|5%","data":[{"key":"3%",)"
              R"("label":"bmc.dev.Sensor.Temperature","id":"json/intf/mdb/bmc/dev/Sensor/Temperature.json",)"
              R"("model":"device_tree","type":"Interface"},{"key":"5%","label":"Factory页面","model":"factory",)"
              R"("ruleId":"0","id":"sensor_app","className":"Sensor"}]}]})");
    // Property findings come last and link to the MDS page, so their data entry has neither a
    // className nor a ruleId.
    const auto& last = run.findings.back();
    EXPECT_EQ(last.repairSugString, "fp sensor_app|Sensor|Bogus，Other|MDS页面");
    EXPECT_EQ(last.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fp sensor_app|Sensor|Bogus，Other|5%","data":[{"key":"5%",)"
              R"("label":"MDS页面","model":"mds","id":"sensor_app"}]}]})");
    // Four distinct codes for four findings: the two on the same interface must not collide.
    ASSERT_EQ(codes(run).size(), 4U);

    // Codes follow what a check object is about, not its position.
    ws_.write(mdstest::FACTORY, factoryOf({readsRule(false)}));
    // Called directly because runEcho, which would parse, is not used for this second run.
    ws_.parseEverything();
    const RuleRun without = ws_.run("rule_factory_02");
    ASSERT_EQ(without.findings.size(), 3U);
    // Dropping t2 shifts the later findings up by one. Their codes must still occur in the first
    // run, which would fail if the position were part of the key.
    for (const auto& finding : without.findings) {
        EXPECT_TRUE(codes(run).contains(finding.uniqueCode)) << finding.errorMsg;
    }
}

// Unlike the rule above, which also sets the known "EntityName", nothing here matches the class.
// In that situation the rule stays silent instead of listing every property.
TEST_F(FactoryRuleTest, NoPropertyFindingWhenTheClassKnowsNoneOfTheSetProperties) {
    ws_.write(mdstest::FACTORY, factoryOf({R"({"import": ["DeviceTree"], "declare": {},
        "create": {"Path": "/x", "Properties": {"Bogus": "a", "Other": "b"}}})"}));
    EXPECT_TRUE(runEcho("rule_factory_02", "", {"i", "p 3%"}, {"fi 1%|2%|4%", "fp"}).findings.empty());
}

// ---- rule_factory_03 --------------------------------------------------------------------------------

TEST_F(FactoryRuleTest, ImplementedLineFirstThenUnmanagedObjectsPerInterface) {
    // Adds an object that implements two of the interfaces declared below, at a path the factory
    // does not manage. It has to exist before parsing to show up in the findings.
    ws_.write(
        std::string(mdstest::VIREO_PATH) + "Extra.json",
        R"({"Extra": {"path": "/bmc/vireo/Extra/:Id", "interfaces": ["bmc.vireo.Scanner", "bmc.vireo.Sensor"]}})");
    // Fan is declared twice and is listed twice in the result, as this rule does not merge
    // duplicates. Only "s" is used by the select, yet all three resource interfaces are reported,
    // so declaring one is enough. The device declaration "d" plays no part.
    ws_.write(mdstest::FACTORY, factoryOf({R"({"import": ["ResourceTree"],
        "declare": {"f": "ResourceTree['bmc.vireo.Fan']", "f2": "ResourceTree['bmc.vireo.Fan']",
                    "s": "ResourceTree['bmc.vireo.Scanner']", "n": "ResourceTree['bmc.vireo.Sensor']",
                    "d": "DeviceTree['bmc.dev.Chip']"},
        "select": {"where": {"operator": "eq", "parameters": ["${s.Value}"]}},
        "create": {"Path": "/x"}})"}));
    const RuleRun run =
        runEcho("rule_factory_03", "", {"i 1%|2%|3%", "g 1%|2%|3%|4%"}, {"fi 1%|2%|3%|4%|5%", "fg 1%|2%|3%|4%|5%|6%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // All lines belong to one finding, joined by newlines: first the line for the implemented
    // interfaces, then one line for each interface with its unmanaged object path.
    ASSERT_EQ(messages(run), Strings{"i sensor_app|Sensor|bmc.vireo.Fan，bmc.vireo.Fan\n"
                                     "g sensor_app|Sensor|bmc.vireo.Scanner|/bmc/vireo/Extra/:Id\n"
                                     "g sensor_app|Sensor|bmc.vireo.Sensor|/bmc/vireo/Extra/:Id"});
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.repairSugString,
              "fi sensor_app|Sensor|bmc.vireo.Fan，bmc.vireo.Fan|资源协作路径|Factory模型\n"
              "fg sensor_app|Sensor|bmc.vireo.Scanner|/bmc/vireo/Extra/:Id|MDS管理|Factory模型\n"
              "fg sensor_app|Sensor|bmc.vireo.Sensor|/bmc/vireo/Extra/:Id|MDS管理|Factory模型");
    const auto entries = finding.repairSugJson.getObjectArray("repairSug");
    // One entry for each line of the suggestion string, in the same order.
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries.front().toString(),
              R"({"msg":"fi sensor_app|Sensor|bmc.vireo.Fan，bmc.vireo.Fan|4%|5%","data":[{"key":"4%",)"
              R"("label":"资源协作路径","model":"resource_tree","type":"Path"},{"key":"5%","label":"Factory模型",)"
              R"("model":"factory","ruleId":"0","id":"sensor_app","className":"Sensor"}]})");
    // The second template has the object path in 4%, which moves its link keys to 5% and 6%; the
    // first template uses 4% and 5%.
    EXPECT_EQ(entries.back().getString("msg"), "fg sensor_app|Sensor|bmc.vireo.Sensor|/bmc/vireo/Extra/:Id|5%|6%");
}

// ---- rule_factory_04 --------------------------------------------------------------------------------

TEST_F(FactoryRuleTest, DeclaredDeviceInterfacesNoDdsObjectLists) {
    // Only the first rule reports. Its two spellings of Fan merge into one name, Chip is left out,
    // and the resource declaration is ignored. The second rule does not import DeviceTree, and the
    // third gives "import" as a plain string where an array is expected.
    ws_.write(mdstest::FACTORY,
              factoryOf({R"({"import": ["DeviceTree"],
        "declare": {"a": "DeviceTree['bmc.dev.Chip']", "b": "DeviceTree['bmc.dev.Fan']", "b2": "DeviceTree[bmc.dev.Fan]",
                    "c": "DeviceTree['bmc.dev.Pump']", "r": "ResourceTree['bmc.vireo.Pump']"},
        "create": {"Path": "/x"}})",
                         R"({"import": ["ResourceTree"], "declare": {"a": "DeviceTree['bmc.dev.Fan']"},
        "create": {"Path": "/x"}})",
                         R"({"import": "DeviceTree", "declare": {"a": "DeviceTree['bmc.dev.Fan']"},
        "create": {"Path": "/x"}})"}));
    const RuleRun run = runEcho("rule_factory_04", "m 1%|2%|3%", {}, {"fix 1%|2%|3%|4%|5%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_EQ(messages(run), Strings{"m sensor_app|Sensor|bmc.dev.Fan，bmc.dev.Pump"});
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.repairSugString, "fix sensor_app|Sensor|bmc.dev.Fan，bmc.dev.Pump|DDS管理页面|Factory模型");
    // Here 4% and 5% are the link keys, and the DDS entry names only the model because the page is
    // not tied to one object.
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|Sensor|bmc.dev.Fan，bmc.dev.Pump|4%|5%","data":[{"key":"4%",)"
              R"("label":"DDS管理页面","model":"dds"},{"key":"5%","label":"Factory模型","model":"factory",)"
              R"("ruleId":"0","id":"sensor_app","className":"Sensor"}]}]})");
}

// ---- rule_factory_05 --------------------------------------------------------------------------------

std::string leftJoinRule(const std::string& path) {
    return R"({"import": ["DeviceTree"], "declare": {},
        "select": {"leftJoin": [{"name": "${A}"}, {"name": "${A}"}, {"name": "${B}"}, {"name": "${C}"}, {"x": 1}],
                   "innerJoin": [{"name": "${I}", "on": {"operator": "eq", "parameters": ["${A:Id}", "B.Id"]}},
                                 {"name": "${J}", "on": {"operator": "eq", "parameters": ["${A.x:y}"]}},
                                 {"name": "${K}"}]},
        "create": {"Path": ")" +
           path + R"("}})";
}

TEST_F(FactoryRuleTest, LeftJoinedObjectsUsedByCreateOrInnerJoins) {
    // The first rule's path uses A and C, the second's only A. B is left-joined in both but used
    // in neither.
    ws_.write(mdstest::FACTORY, factoryOf({leftJoinRule("/x/${A.Id}/${C.Id}"), leftJoinRule("/y/${A.Id}")}));
    const RuleRun run = runEcho("rule_factory_05", "", {"in 1%|2%|3%|4%", "cr 1%|2%|3%"}, {"fix 1%|2%|3%|4%|5%"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // An object used in both ways gets one finding with numbered lines, inner joins first. C is
    // used only by create, so its single line carries no number.
    ASSERT_EQ(messages(run),
              (Strings{"1、in sensor_app|Sensor|A|I，J\n2、cr sensor_app|Sensor|A", "cr sensor_app|Sensor|C",
                       "1、in sensor_app|Sensor|A|I，J\n2、cr sensor_app|Sensor|A"}));
    const auto& first = run.findings.front();
    EXPECT_EQ(first.repairSugString, "fix sensor_app|Sensor|A|I，J|Factory模型");
    EXPECT_EQ(first.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix sensor_app|Sensor|A|I，J|5%","data":[{"key":"5%","label":"Factory模型",)"
              R"("id":"sensor_app","model":"factory","ruleId":"0","className":"Sensor"}]}]})");
    // The ruleId is a number in the repair data but a string in the link data above, so the two
    // cannot be compared as they stand.
    EXPECT_EQ(first.repairJson.toString(), R"({"appName":"sensor_app","className":"Sensor","objName":"A","ruleId":0})");
    // The last finding comes from the second rule in the list, hence index 1.
    EXPECT_EQ(run.findings.back().repairJson.getInt("ruleId"), 1);
    EXPECT_EQ(codes(run).size(), 3U);  // one object name in two factory rules keeps two findings
}

}  // namespace
