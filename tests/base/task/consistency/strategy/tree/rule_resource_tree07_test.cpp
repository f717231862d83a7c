// The factory dependency cycle rule of the resource tree on rows the tree, MDS and factory parsers wrote:
// apps whose classes implement resource-tree objects and declare, through their factory rules, the
// interfaces other objects list.
#include "base/task/consistency/strategy/tree/rule_resource_tree07.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::consistency::strategy::tree::RuleResourceTree07;
using test::ConsistencyRuleDriver;
using test::RuleRun;
using Strings = std::vector<std::string>;

// An app with one class implementing `path` whose factory rule imports `imports` and declares `declare`.
void writeApp(ConsistencyRuleDriver& ws, const std::string& name, const std::string& cls, const std::string& path,
              const std::string& imports, const std::string& declare) {
    // Both files use the class name as their key, which ties the object path to the factory rule.
    // `imports` is pasted between the brackets of the array, so it is a bare list of quoted names,
    // while `declare` must be a complete JSON value.
    ws.write(name + "/mds/model.json", R"({")" + cls + R"(": {"path": ")" + path + R"(", "interfaces": {}}})");
    ws.write(name + "/mds/factory.json", R"({")" + cls + R"(": {"rules": [{"import": [)" + imports +
                                             R"(], "declare": )" + declare + R"(, "create": {}}]}})");
}

void writeObjects(ConsistencyRuleDriver& ws, const std::string& json) {
    ws.write("mdb_interface/json/path/mdb/bmc/vireo/Objects.json", json);
}

RuleRun runRule(ConsistencyRuleDriver& ws, RuleResourceTree07& rule,
                const base::task::consistency::RuleContext& context) {
    // The rows come from what the parsers wrote, so the test's files must be in place before this
    // call, and parsing must come before the rows are fetched.
    ws.parseAll();
    return ws.runRows(rule, context, ws.sourceRows("rule_resource_tree_07", "resource_tree"));
}

class RuleResourceTree07Test : public ::testing::Test {
  protected:
    // The example of two apps A and B whose classes need each other's objects.
    void twoAppCycle() {
        // CA sits on the path of X and needs IY, which Y lists; CB sits on the path of Y and needs
        // IX, which X lists. One declaration quotes the interface inside the brackets and the
        // other does not, and both must count.
        writeObjects(ws_, R"({"X": {"path": "/bmc/vireo/A", "interfaces": ["bmc.vireo.IX"]},
                             "Y": {"path": "/bmc/vireo/B", "interfaces": ["bmc.vireo.IY"]}})");
        writeApp(ws_, "app_a", "CA", "/bmc/vireo/A", R"("ResourceTree")", R"({"y": "ResourceTree['bmc.vireo.IY']"})");
        writeApp(ws_, "app_b", "CB", "/bmc/vireo/B", R"("DeviceTree", "ResourceTree")",
                 R"({"x": "ResourceTree[bmc.vireo.IX]"})");
    }
    RuleRun runRule(RuleResourceTree07& rule, const base::task::consistency::RuleContext& context) {
        // The leading :: is needed because inside the class the member of the same name hides the
        // free function.
        return ::runRule(ws_, rule, context);
    }

    ConsistencyRuleDriver ws_;
};

TEST_F(RuleResourceTree07Test, TwoAppsNeedingEachOthersObjectsFormOneCycle) {
    twoAppCycle();
    RuleResourceTree07 rule(ws_.user());
    const RuleRun result = runRule(rule, test::shippedRuleContext("rule_resource_tree_07"));
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    ASSERT_EQ(result.findings.size(), 1U);  // the row of Y closes the same keys again and stays quiet
    const auto& finding = result.findings.front();
    EXPECT_EQ(finding.errorMsg,
              "1、组件app_a的类CA（路径/bmc/vireo/A）通过接口bmc.vireo.IY依赖路径/bmc/vireo/B上组件app_b的类CB\n"
              "2、组件app_b的类CB（路径/bmc/vireo/B）通过接口bmc.vireo.IX依赖路径/bmc/vireo/A上组件app_a的类CA");
    EXPECT_EQ(finding.repairSugString, "请检查组件app_a，app_b的Factory规则，消除类CA，CB之间的循环依赖");
    // In the linked form each app name becomes a key, 1% or 2%, whose label and id stand in
    // "data"; the class names remain plain text.
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"请检查组件1%，2%的Factory规则，消除类CA，CB之间的循环依赖","data":[)"
              R"({"key":"1%","label":"app_a","model":"factory","id":"app_a"},)"
              R"({"key":"2%","label":"app_b","model":"factory","id":"app_b"}]}]})");
    EXPECT_EQ(finding.filePath, "json/path/mdb/bmc/vireo/Objects.json");
    // A key joins the needed interface to the path of the class that needs it:
    // "bmc.vireo.IY-/bmc/vireo/A" is CA needing IY. The walks from X and from Y are both recorded,
    // the second with its keys turned round, which is why two entries go with one finding.
    EXPECT_EQ(rule.getVisitedCycles(),
              (std::vector<Strings>{{"bmc.vireo.IY-/bmc/vireo/A", "bmc.vireo.IX-/bmc/vireo/B"},
                                    {"bmc.vireo.IX-/bmc/vireo/B", "bmc.vireo.IY-/bmc/vireo/A"}}));
    EXPECT_TRUE(rule.getVisitKeys().empty());
    EXPECT_TRUE(rule.getPathNodes().empty());
}

TEST(RuleResourceTree07NoCycleTest, DependenciesThatCloseNoCycle) {
    struct NoCycleCase {
        const char* name;
        const char* objects;
        const char* importsOfB;
        const char* declareOfB;
    };
    // CA needs IY in both cases. In the first it reaches CB, and the chain ends there. In the
    // second IY is listed by X, the object CA itself implements, which must not pass for a cycle
    // of one class.
    const NoCycleCase cases[] = {
        // B's factory rule does not import the resource tree: its declaration counts for nothing.
        {"DeclarationWithoutImport",
         R"({"X": {"path": "/bmc/vireo/A", "interfaces": ["bmc.vireo.IX"]},
             "Y": {"path": "/bmc/vireo/B", "interfaces": ["bmc.vireo.IY"]}})",
         R"("DeviceTree")", R"({"x": "ResourceTree['bmc.vireo.IX']"})"},
        // A class declaring an interface of its own object depends on nothing else.
        {"OwnInterface",
         R"({"X": {"path": "/bmc/vireo/A", "interfaces": ["bmc.vireo.IY"]},
             "Y": {"path": "/bmc/vireo/B", "interfaces": ["bmc.vireo.IZ"]}})",
         R"("ResourceTree")", R"({"x": "ResourceTree['bmc.vireo.IZ']"})"},
    };
    for (const NoCycleCase& c : cases) {
        ConsistencyRuleDriver fresh;
        writeObjects(fresh, c.objects);
        writeApp(fresh, "app_a", "CA", "/bmc/vireo/A", R"("ResourceTree")", R"({"y": "ResourceTree['bmc.vireo.IY']"})");
        writeApp(fresh, "app_b", "CB", "/bmc/vireo/B", c.importsOfB, c.declareOfB);
        RuleResourceTree07 rule(fresh.user());
        const RuleRun result = ::runRule(fresh, rule, test::shippedRuleContext("rule_resource_tree_07"));
        // A row that failed would also give no finding, so the errors have to be checked as well.
        EXPECT_TRUE(result.errors.empty()) << c.name;
        EXPECT_TRUE(result.findings.empty()) << c.name;
    }
}

TEST_F(RuleResourceTree07Test, RowThatFailsMidWalkLeavesNothingToTheNextRow) {
    // E's walk reaches the class of Z, whose declaration is no text, and ends half-way.
    ws_.write(
        "mdb_interface/json/path/mdb/bmc/vireo/A_First.json",
        R"({"E": {"path": "/bmc/vireo/E", "interfaces": []}, "Z": {"path": "/bmc/vireo/Z", "interfaces": ["bmc.vireo.IZ"]}})");
    writeApp(ws_, "app_e", "CE", "/bmc/vireo/E", R"("ResourceTree")", R"({"z": "ResourceTree['bmc.vireo.IZ']"})");
    writeApp(ws_, "app_z", "CZ", "/bmc/vireo/Z", R"("ResourceTree")", R"({"bad": 5})");
    twoAppCycle();
    ws_.parseAll();
    // The two rows are picked out and run by hand instead of through runRows, so that the rule's
    // lists can be inspected between them.
    base::task::consistency::RowMap rowE;
    base::task::consistency::RowMap rowX;
    for (const auto& row : ws_.sourceRows("rule_resource_tree_07", "resource_tree")) {
        if (row.at("ObjectName") == "E") {
            rowE = row;
        } else if (row.at("ObjectName") == "X") {
            rowX = row;
        }
    }
    RuleResourceTree07 rule(ws_.user());
    base::task::consistency::CheckContext context(ws_.user());
    context.ruleContext = test::shippedRuleContext("rule_resource_tree_07");
    context.dataMap = rowE;
    EXPECT_THROW(rule.doExecute(context), std::exception);
    // The exception leaves the keys of the broken-off walk in the rule. Without this check the
    // empty lists expected further down would prove nothing about the clearing.
    EXPECT_FALSE(rule.getVisitKeys().empty());

    // The next row's walk starts from empty lists and leaves them empty.
    rule.cleanHistory();
    context.dataMap = rowX;
    ASSERT_TRUE(rule.preExecute(context).errorCode);
    ASSERT_TRUE(rule.doExecute(context).errorCode);
    EXPECT_TRUE(rule.getVisitKeys().empty());
    EXPECT_TRUE(rule.getPathNodes().empty());
    // The context is the one row E ran with, so a single result also shows that the failed walk
    // reported nothing.
    ASSERT_EQ(context.resultContext.size(), 1U);
    EXPECT_EQ(context.resultContext.front().errorMsg,
              "1、组件app_a的类CA（路径/bmc/vireo/A）通过接口bmc.vireo.IY依赖路径/bmc/vireo/B上组件app_b的类CB\n"
              "2、组件app_b的类CB（路径/bmc/vireo/B）通过接口bmc.vireo.IX依赖路径/bmc/vireo/A上组件app_a的类CA");
}

TEST_F(RuleResourceTree07Test, SuggestionTemplateWithoutItsPlaceholdersFailsTheRow) {
    twoAppCycle();
    // `auto` makes a copy, so the replaced template stays within this test. The new text offers
    // only 1%, though the cycle names two apps and two classes; the row must then end as an error,
    // without a half-filled finding.
    auto context = test::shippedRuleContext("rule_resource_tree_07");
    context.repairSugTemplate = {"请检查组件1%的Factory规则"};
    RuleResourceTree07 rule(ws_.user());
    const RuleRun result = runRule(rule, context);
    EXPECT_TRUE(result.findings.empty());
    EXPECT_EQ(result.errors, Strings{"Failed to format message, placeholder not found"});
}

TEST_F(RuleResourceTree07Test, CycleThroughTwoClassesOfOneAppLinksTheAppOnce) {
    ws_.loadTwin("resource_tree_factory_cycle");
    RuleResourceTree07 rule(ws_.user());
    const RuleRun result = runRule(rule, test::shippedRuleContext("rule_resource_tree_07"));
    ASSERT_EQ(result.findings.size(), 1U);
    // Scanner and Sensor both belong to sensor_app, so the app gets one key and one "data" entry
    // while both classes are named. The cycle across two apps above needs 1% and 2%.
    EXPECT_EQ(result.findings.front().repairSugJson.toString(),
              R"({"repairSug":[{"msg":"请检查组件1%的Factory规则，消除类Scanner，Sensor之间的循环依赖","data":[)"
              R"({"key":"1%","label":"sensor_app","model":"factory","id":"sensor_app"}]}]})");
}

}  // namespace
