// The MDS rules that keep state for one run: dependency cycles between apps (each cycle once per run,
// whichever app completes it) and interfaces nothing uses (each app once per run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mds_rule_test_env.h"

namespace {

using base::task::consistency::RowMap;
using mdstest::codes;
using mdstest::echoRule;
using mdstest::MdsRuleWorkspace;
using mdstest::messages;
using mdstest::Strings;
using test::RuleRun;

// The arguments are spliced into the JSON unescaped, so they must hold no quotes or backslashes.
// The path "*" leaves the interface name alone to tie an app to the app that offers it.
std::string service(const std::string& app, const std::string& intf) {
    return R"({"name": ")" + app + R"(", "type": "application", "required": [{"path": "*", "interface": ")" + intf +
           "\"}]}";
}

// Builds a model with one class carrying one interface. Paths here write a parameter as ${FanId},
// while the resource tree writes the same one as :FanId, so a test that needs both sides to meet
// has to spell each in its own style.
std::string model(const std::string& className, const std::string& path, const std::string& intf) {
    return R"({")" + className + R"(": {"path": ")" + path + R"(", "interfaces": {")" + intf + R"(": {}}}})";
}

// The file is named after the object, so a second write under the same name takes the place of the
// first; NoCycleWithoutTheTreeCarryingTheInterface relies on that to change Fan.json.
void addTreePath(MdsRuleWorkspace& ws, const std::string& name, const std::string& path, const std::string& intf) {
    ws.write(std::string(mdstest::VIREO_PATH) + name + ".json",
             R"({")" + name + R"(": {"path": ")" + path + R"(", "interfaces": [")" + intf + R"("]}})");
}

// The rows of the given app only.
std::vector<RowMap> rowsOf(const std::vector<RowMap>& rows, const std::string& app) {
    std::vector<RowMap> out;
    for (const RowMap& row : rows) {
        if (row.at("AppName") == app) {
            out.push_back(row);
        }
    }
    return out;
}

// Echoes what the rule fills in for one step of a cycle: 1% the step number, 2% the app that needs
// the interface, 3% the interface, 4% its tree path, 5% the app that offers it.
const Strings CYCLE_LIST{"s 1%|2%|3%|4%|5%"};
// One placeholder is enough for a cycle of any length: the rule widens it to one per app, so two
// apps give "fix 1%, 2%" and three give "fix 1%, 2%, 3%".
const Strings CYCLE_SUG{"fix 1%"};

// Starts each test from a product with a two-app cycle already written but not yet parsed. A test
// adds or replaces its files first and then calls parseEverything, since the rule works from the
// parsed tables.
class DependencyCycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The product has to be loaded before the writes below, which replace its service file.
        // Its own Scanner model and tree path stay in use and supply the fan_app to sensor_app
        // half of the cycle.
        ws_.loadProduct();
        // sensor_app needs bmc.vireo.Fan of fan_app; fan_app needs bmc.vireo.Scanner of sensor_app.
        ws_.write(mdstest::SERVICE, service("sensor_app", "bmc.vireo.Fan"));
        ws_.write("fan_app/mds/service.json", service("fan_app", "bmc.vireo.Scanner"));
        ws_.write("fan_app/mds/model.json", model("Fan", "/bmc/vireo/Fans/${FanId}", "bmc.vireo.Fan"));
        addTreePath(ws_, "Fan", "/bmc/vireo/Fans/:FanId", "bmc.vireo.Fan");
    }

    // Makes a new rule object per call, so no app counts as visited yet and each call stands for a
    // separate run. A test of the state kept within a run must hold one object itself and call
    // runTargeted. An empty target sets no limit.
    RuleRun runOver(const std::vector<RowMap>& rows, const std::string& target = "") {
        auto check = ws_.newRule("rule_mds_03");
        return ws_.runTargeted(*check, echoRule("rule_mds_03", "c 1%", CYCLE_LIST, CYCLE_SUG), rows, target);
    }

    MdsRuleWorkspace ws_;
};

TEST_F(DependencyCycleTest, TwoAppCycleStartsFromTheSmallerName) {
    ws_.parseEverything();
    const auto rows = ws_.sourceRows("rule_mds_03", "mds");
    const RuleRun run = runOver(rows);
    // front() is evaluated only when the assertion fails, so it is not reached with an empty error
    // list.
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // "fan_app" sorts before "sensor_app", so it opens the cycle. Step 1 is its need for Scanner,
    // and step 2 leads from sensor_app back to it, which closes the loop.
    ASSERT_EQ(messages(run), Strings{"c fan_app, sensor_app\n"
                                     "s 1|fan_app|bmc.vireo.Scanner|/bmc/vireo/Scanners/:ScannerId|sensor_app\n"
                                     "s 2|sensor_app|bmc.vireo.Fan|/bmc/vireo/Fans/:FanId|fan_app"});
    const auto& finding = run.findings.front();
    // The service files are joined in the same order as the apps of the cycle.
    EXPECT_EQ(finding.filePath, ws_.abs("fan_app/mds/service.json") + ", " + ws_.abs(mdstest::SERVICE));
    EXPECT_EQ(finding.repairSugString, "fix fan_app, sensor_app");
    // Unlike the plain string, the JSON message keeps its placeholders, and the data array maps
    // each one to its app.
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"data":[{"key":"1%","label":"fan_app","model":"mds","id":"fan_app","type":"service"},)"
              R"({"key":"2%","label":"sensor_app","model":"mds","id":"sensor_app","type":"service"}],)"
              R"("msg":"fix 1%, 2%"}]})");
    // The code does not depend on the app whose row completed the cycle.
    EXPECT_EQ(codes(runOver(rowsOf(rows, "sensor_app"))), codes(run));
    // One app's rows are enough to report the whole cycle, so the other app's needs must come from
    // the parsed tables and not from the rows passed in.
    EXPECT_EQ(codes(runOver(rowsOf(rows, "fan_app"))), codes(run));
}

TEST_F(DependencyCycleTest, ThreeAppCycleIsReportedOncePerRun) {
    // Redirects fan_app from Scanner to Pump, which makes the chain sensor_app, fan_app, pump_app
    // and back to sensor_app. Without this the two-app cycle would remain.
    ws_.write("fan_app/mds/service.json", service("fan_app", "bmc.vireo.Pump"));
    ws_.write("pump_app/mds/service.json", service("pump_app", "bmc.vireo.Scanner"));
    ws_.write("pump_app/mds/model.json", model("Pump", "/bmc/vireo/Pumps/${PumpId}", "bmc.vireo.Pump"));
    addTreePath(ws_, "Pump", "/bmc/vireo/Pumps/:PumpId", "bmc.vireo.Pump");
    ws_.parseEverything();
    const auto rows = ws_.sourceRows("rule_mds_03", "mds");
    // The object is kept for both passes below, because the record of visited apps lives in it.
    auto check = ws_.newRule("rule_mds_03");
    const auto rule = echoRule("rule_mds_03", "c 1%", CYCLE_LIST, CYCLE_SUG);
    const RuleRun first = ws_.runTargeted(*check, rule, rows, "");
    ASSERT_EQ(first.findings.size(), 1U);
    // Compares just the heading; the step lines follow after the first line break.
    EXPECT_EQ(first.findings.front().errorMsg.substr(0, first.findings.front().errorMsg.find('\n')),
              "c fan_app, pump_app, sensor_app");
    EXPECT_EQ(first.findings.front().repairSugJson.getObjectArray("repairSug").front().getString("msg"),
              "fix 1%, 2%, 3%");
    // The same object over the rows again: the apps are visited, nothing new.
    EXPECT_TRUE(ws_.runTargeted(*check, rule, rows, "").findings.empty());
    // A new run reports it again, from any of its apps, under one code.
    for (const std::string app : {"sensor_app", "fan_app", "pump_app"}) {
        EXPECT_EQ(codes(runOver(rowsOf(rows, app))), codes(first)) << app;
    }
}

TEST_F(DependencyCycleTest, TargetedRunReportsCyclesThroughTheTargetsApps) {
    // other_app needs sensor_app but nothing needs other_app, so it leads into the cycle without
    // being part of it. Targeting it must therefore report nothing.
    ws_.write("other_app/mds/service.json", service("other_app", "bmc.vireo.Scanner"));
    ws_.parseEverything();
    const auto rows = ws_.sourceRows("rule_mds_03", "mds");
    EXPECT_EQ(runOver(rows, "sensor_app/mds/service.json").findings.size(), 1U);
    // A target may be an app's directory as well as its service file. The model file below selects
    // nothing, although its app is in the cycle.
    EXPECT_EQ(runOver(rows, "fan_app").findings.size(), 1U);
    EXPECT_TRUE(runOver(rows, "other_app/mds/service.json").findings.empty());
    EXPECT_TRUE(runOver(rows, "sensor_app/mds/model.json").findings.empty());
}

TEST_F(DependencyCycleTest, NoCycleWithoutTheTreeCarryingTheInterface) {
    // fan_app's model still declares bmc.vireo.Fan, but the tree object at that path no longer
    // lists it. The need of sensor_app then leads to no app, and the remaining step from fan_app
    // to sensor_app is no cycle by itself.
    ws_.write(std::string(mdstest::VIREO_PATH) + "Fan.json",
              R"({"Fan": {"path": "/bmc/vireo/Fans/:FanId", "interfaces": ["bmc.vireo.Other"]}})");
    ws_.parseEverything();
    EXPECT_TRUE(runOver(ws_.sourceRows("rule_mds_03", "mds")).findings.empty());
}

// ---- rule_mds_07 ------------------------------------------------------------------------------------

class UnusedInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override { ws_.loadProduct(); }

    // Uses a new rule object each time, since one object reports an app once. The rows are read
    // from the tables again, so the workspace must be parsed before the call.
    RuleRun runOnce() {
        auto check = ws_.newRule("rule_mds_07");
        return ws_.runTargeted(*check, echoRule("rule_mds_07", "u 1%|2%", {}, {"fix 1%|2%|3%|4%|5%"}),
                               ws_.sourceRows("rule_mds_07", "mds"), "");
    }

    MdsRuleWorkspace ws_;
};

TEST_F(UnusedInterfaceTest, InterfacesNoServiceMappingOrCsrUses) {
    // Fan yields Fan and Scanner, while its MCAdmin, Dft and Debug-like names are expected to be
    // left out. Pump, which has no path, still yields its Fan. Idle is left out because a CSR sync
    // reads from a Scanner object, and Thermal has no interfaces to report.
    ws_.write(mdstest::MODEL, R"({
        "Fan": {"path": "/bmc/vireo/Fans/${FanId}", "interfaces": {"bmc.vireo.Fan": {}, "bmc.vireo.MCAdmin": {},
                "bmc.vireo.Dft": {}, "bmc.vireo.Debug": {}, "bmc.vireo.DebugPort": {}, "bmc.vireo.Debug.Log": {},
                "bmc.vireo.Scanner": {}, "bmc.vireo.Sensor": {}}},
        "Pump": {"interfaces": {"bmc.vireo.Fan": {}}},
        "Scanner": {"path": "/bmc/vireo/Scanners/${ScannerId}", "interfaces": {"bmc.vireo.Idle": {}}},
        "Thermal": {"path": "/bmc/vireo/Chassis/${C}/ThermalSubsystem", "interfaces": {}}})");
    // The tree lists Fan.Extra at the path of class Fan, so it is reported too, after that class's
    // own interfaces and before those of Pump.
    addTreePath(ws_, "Fan", "/bmc/vireo/Fans/:FanId", "bmc.vireo.Fan.Extra");
    // A requirement in another app's service file counts as use, which keeps Sensor out of the
    // report.
    ws_.write("other_app/mds/service.json", service("other_app", "bmc.vireo.Sensor"));
    ws_.write(mdstest::SERVICE, service("sensor_app", "bmc.vireo.Pump"));
    ws_.parseEverything();
    const RuleRun run = runOnce();
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    // bmc.vireo.Fan appears twice because two classes carry it: names are listed class by class
    // and not merged.
    ASSERT_EQ(messages(run), Strings{"u sensor_app|bmc.vireo.Fan, bmc.vireo.Scanner, bmc.vireo.Fan.Extra, "
                                     "bmc.vireo.Fan"});
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.filePath, ws_.abs(mdstest::MODEL));
    EXPECT_EQ(finding.repairSugString,
              "fix MDS管理|接口映射配置|MDS管理|bmc.vireo.Fan, bmc.vireo.Scanner, "
              "bmc.vireo.Fan.Extra, bmc.vireo.Fan|sensor_app");
    // Placeholders 1% to 3% stay in the message as keys of the data entries, while 4% and 5%, the
    // interface list and the app, are filled in as text.
    EXPECT_EQ(finding.repairSugJson.toString(),
              R"({"repairSug":[{"msg":"fix 1%|2%|3%|bmc.vireo.Fan, bmc.vireo.Scanner, bmc.vireo.Fan.Extra, )"
              R"(bmc.vireo.Fan|sensor_app","data":[{"key":"1%","label":"MDS管理","model":"mds"},)"
              R"({"key":"2%","label":"接口映射配置","model":"interface_mapping"},)"
              R"({"key":"3%","label":"MDS管理","model":"mds","id":"sensor_app","type":"model"}]}]})");
    // A new run reports the app again under the same code.
    EXPECT_EQ(codes(runOnce()), codes(run));
}

TEST_F(UnusedInterfaceTest, CsrSyncFromTheClassCountsForAllItsInterfaces) {
    // A class counts as synced when its name begins the source's object name. Scan, Scanner_ and
    // Scanner_Cpu all begin Scanner_CpuTemp, and SCANNER does once case is ignored. Scanner% would
    // match only if "%" were a wildcard, so its interface is the one reported.
    ws_.write(mdstest::MODEL, R"({
        "SCANNER": {"path": "/bmc/vireo/A", "interfaces": {"bmc.vireo.A": {}}},
        "Scan": {"path": "/bmc/vireo/B", "interfaces": {"bmc.vireo.B": {}}},
        "Scanner_": {"path": "/bmc/vireo/C", "interfaces": {"bmc.vireo.C": {}}},
        "Scanner%": {"path": "/bmc/vireo/D", "interfaces": {"bmc.vireo.D": {}}},
        "Scanner_Cpu": {"path": "/bmc/vireo/E", "interfaces": {"bmc.vireo.E": {}}}})");
    ws_.parseEverything();
    // "<=/Scanner_CpuTemp.Value": ASCII case folds and a longer name matches; "%" is literal.
    EXPECT_EQ(messages(runOnce()), Strings{"u sensor_app|bmc.vireo.D"});
}

// Among many sync sources a class is found wherever its own falls: first, last, between others, or nowhere.
TEST_F(UnusedInterfaceTest, CsrSyncSourceFoundAmongManySources) {
    // Fan is found as the beginning of Fan_Main. The unmatched classes are placed around the
    // sources in sort order: Aa before Alpha, Fb between Fan_Main and Mid, Zz after Zeta.
    ws_.write("vpd/Syncs.sr", R"({"Objects": {"A": {"X": "<=/Alpha.P"}, "B": {"X": "<=/Fan_Main.Speed"},
        "C": {"X": "<=/Zeta.Q"}, "D": {"X": "<=/Mid.R"}}})");
    ws_.write(mdstest::MODEL, R"({
        "Alpha": {"path": "/bmc/vireo/A", "interfaces": {"bmc.vireo.A": {}}},
        "Fan": {"path": "/bmc/vireo/B", "interfaces": {"bmc.vireo.B": {}}},
        "Fb": {"path": "/bmc/vireo/C", "interfaces": {"bmc.vireo.C": {}}},
        "Zeta": {"path": "/bmc/vireo/D", "interfaces": {"bmc.vireo.D": {}}},
        "Zz": {"path": "/bmc/vireo/E", "interfaces": {"bmc.vireo.E": {}}},
        "Aa": {"path": "/bmc/vireo/F", "interfaces": {"bmc.vireo.F": {}}}})");
    ws_.parseEverything();
    EXPECT_EQ(messages(runOnce()), Strings{"u sensor_app|bmc.vireo.C, bmc.vireo.E, bmc.vireo.F"});
}

// Sources written many times, in either case, count as one source each.
TEST_F(UnusedInterfaceTest, CsrSyncSourcesRepeatedAcrossObjectsCountOnce) {
    // Fan is written four times in three spellings and Mid twice. Fa begins Fan and so counts as
    // used, but Fans is longer than the source and does not. MID matches Mid by case folding,
    // while Mie, its near neighbour, does not.
    ws_.write("vpd/Syncs.sr", R"({"Objects": {"A": {"X": "<=/Fan.Speed", "Y": "<=/FAN.Speed"},
        "B": {"X": "<=/Fan.Speed"}, "C": {"X": "<=/fan.speed", "Y": "<=/Mid.R"}, "D": {"X": "<=/Mid.R"}}})");
    ws_.write(mdstest::MODEL, R"({
        "Fan": {"path": "/bmc/vireo/A", "interfaces": {"bmc.vireo.A": {}}},
        "Fa": {"path": "/bmc/vireo/B", "interfaces": {"bmc.vireo.B": {}}},
        "Fans": {"path": "/bmc/vireo/C", "interfaces": {"bmc.vireo.C": {}}},
        "MID": {"path": "/bmc/vireo/D", "interfaces": {"bmc.vireo.D": {}}},
        "Mie": {"path": "/bmc/vireo/E", "interfaces": {"bmc.vireo.E": {}}}})");
    ws_.parseEverything();
    EXPECT_EQ(messages(runOnce()), Strings{"u sensor_app|bmc.vireo.C, bmc.vireo.E"});
}

}  // namespace
