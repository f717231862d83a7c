// The file-wide topology rules and the chip and bus mounting rules.
#include "base/task/grammar/strategy/csr_topology/csr_topology_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

namespace topo = base::task::grammar::strategy::csr_topology;
using csrtest::cat;
using csrtest::echoConfig;
using csrtest::issue;
using csrtest::Issues;
using csrtest::line;
using csrtest::mainConfig;
using csrtest::mainLine;

// One input and the issues it must give; the label is printed on a mismatch, since the cases of a
// table share a single assertion line.
struct Case {
    const char* label;
    std::string content;
    Issues expected;
};

// Pastes the two JSON texts in unchecked, so a test can pass a topology that is not an object.
// Objects is empty by default, which matters for rules that look names up there: with the default,
// nothing listed in the topology exists as an object.
std::string withTopology(const std::string& topology, const std::string& objects = "{}") {
    return cat(R"({"ManagementTopology": )", topology, R"(, "Objects": )", objects, "}");
}

// Runs the rule at the node given by path, with the whole text as the file, so a rule bound to the
// anchor can still read the objects beside it.
void runCases(const base::task::grammar::ComplexCheckRule& rule, const std::string& path,
              const std::vector<Case>& cases) {
    // One file serves the whole table, so the cases also show that nothing of an earlier content
    // leaks into a later result.
    csrtest::CsrFile file;
    for (const Case& c : cases) {
        // Not fatal, so one run lists all the cases that fail. Issues and their lines are compared
        // in order.
        EXPECT_EQ(file.run(rule, c.content, path), c.expected) << c.label;
    }
}

TEST(GrammarRuleCsrManagementTopologyTest, AnchorAndMemberClasses) {
    // Each pair is the number of placeholders in an error line and in its suggestion, in line
    // order. The echoing templates print their index and values, so the tests check which line was
    // chosen and what filled it, apart from the shipped wording.
    const topo::GrammarRuleCsrManagementTopology rule(echoConfig({{0, 0}, {0, 0}, {1, 1}}));
    runCases(rule, "ManagementTopology",
             {
                 {"anchor with empty buses", withTopology(R"({"Anchor": {"Buses": []}})"), {}},
                 {"no anchor", withTopology("{}"), {issue({line(0, {}, {}), line(1, {}, {})})}},
                 {"array anchor", withTopology(R"({"Anchor": []})"), {issue({line(0, {}, {}), line(1, {}, {})})}},
                 {"empty anchor", withTopology(R"({"Anchor": {}})"), {issue({line(0, {}, {}), line(1, {}, {})})}},
                 {"anchor without buses", withTopology(R"({"Anchor": {"Other": 1}})"), {issue({line(1, {}, {})})}},
                 {"buses of any kind", withTopology(R"({"Anchor": {"Buses": 3}})"), {}},
                 {"bus and chip classes accepted, others listed in file order",
                  withTopology(R"({"Anchor": {"Buses": []}, "I2c_1": {}, "i2c_1": {}, "I2c": {}, "Mux_1": {},
                      "I2cMux_2": {}, "Connector_1": {}, "Pca9545_mux": {}, "Eeprom_fru": {}, "PCIeConnector_1": {}})"),
                  {issue({line(2, {"i2c_1、Mux_1、Connector_1、PCIeConnector_1"},
                               {"i2c_1、Mux_1、Connector_1、PCIeConnector_1"})})}},
                 {"values of any kind",
                  withTopology(R"({"Anchor": {"Buses": []}, "Foo_1": "x", "Bar": 2})"),
                  {issue({line(2, {"Foo_1、Bar"}, {"Foo_1、Bar"})})}},
                 {"empty name left out of the list",
                  withTopology(R"({"Anchor": {"Buses": []}, "": {}})"),
                  {issue({line(2, {""}, {""})})}},
             });
}

// Checks the heading that the other tests leave aside. A missing anchor gives two lines, so this
// also shows the numbering: the error and the suggestion each count 1 and 2 under their own
// heading, in the order of the template indexes.
TEST(GrammarRuleCsrManagementTopologyTest, WholeHeaderTexts) {
    const topo::GrammarRuleCsrManagementTopology rule(echoConfig({{0, 0}, {0, 0}, {1, 1}}));
    csrtest::CsrFile file;
    EXPECT_EQ(file.runWhole(rule, withTopology("{}"), "ManagementTopology"),
              (Issues{"CSR文件（Board.sr）中的整体拓扑配置存在如下问题：\n1、E0:\n2、E1: => "
                      "对CSR文件（Board.sr）中的整体拓扑配置进行如下修改：\n1、S0:\n2、S1:"}));
}

TEST(GrammarRuleCsrManagementTopologyTest, NonObjectTopologyFails) {
    const topo::GrammarRuleCsrManagementTopology rule(echoConfig({{0, 0}, {0, 0}, {1, 1}}));
    csrtest::CsrFile file;
    // A topology that is an array must end in an exception and not in an empty issue list, because
    // an empty list would read as a file without faults.
    EXPECT_ANY_THROW(file.run(rule, R"({"ManagementTopology": []})", "ManagementTopology"));
}

// The rule looks only at the class of the names, so the objects stay empty. A chip name such as
// Pca9545_1 is no bus and is listed. Repeats are kept, so Bus_1 listed twice appears twice, and
// Buses given as a string counts as no buses and gives no issue.
TEST(GrammarRuleCsrAnchorCorrectnessTest, AnchorBusClasses) {
    // The main error takes two values, the file name and the joined names. The pair says that the
    // error line takes none and the single suggestion takes the same two.
    const topo::GrammarRuleCsrAnchorCorrectness rule(mainConfig(2, {{0, 2}}));
    runCases(rule, "ManagementTopology/Anchor",
             {
                 {"bus classes", withTopology(R"({"Anchor": {"Buses": ["I2c_1", "I2c", "JtagMux_2"]}})"), {}},
                 {"others listed in one issue",
                  withTopology(R"({"Anchor": {"Buses": ["i2c_1", "Bus_1", "I2c_2", "Pca9545_1"]}})"),
                  {mainLine({"Board.sr", "i2c_1、Bus_1、Pca9545_1"}, {"Board.sr", "i2c_1、Bus_1、Pca9545_1"})}},
                 {"listed twice",
                  withTopology(R"({"Anchor": {"Buses": ["Bus_1", "Bus_1"]}})"),
                  {mainLine({"Board.sr", "Bus_1、Bus_1"}, {"Board.sr", "Bus_1、Bus_1"})}},
                 {"empty buses", withTopology(R"({"Anchor": {"Buses": []}})"), {}},
                 {"buses a string", withTopology(R"({"Anchor": {"Buses": "Bus_1"}})"), {}},
             });
}

// A bus counts as used when its own topology node has a non-empty Chips or Connectors list, or
// when an object of class Connector names it in Buses. A PCIeConnector object does not count, and
// neither does the Buses list of a chip node. Unused names keep their repeats.
TEST(GrammarRuleCsrAnchorValidityTest, AnchorBusUse) {
    const topo::GrammarRuleCsrAnchorValidity rule(mainConfig(2, {{0, 2}}));
    const std::string unused = mainLine({"Board.sr", "I2c_1"}, {"Board.sr", "I2c_1"});
    // With an empty Objects the rule reports nothing, as the first case shows. The cases that
    // expect an issue therefore need at least one object, and {"X": {}} is there only for that;
    // dropping it would hide the fault.
    runCases(
        rule, "ManagementTopology/Anchor",
        {
            {"no objects", withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}})"), {}},
            {"node with chips",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {"Chips": ["Lm75_1"]}})", R"({"Lm75_1": {}})"),
             {}},
            {"node with connectors",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {"Connectors": ["Connector_1"]}})",
                          R"({"X": {}})"),
             {}},
            {"node with empty lists",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {"Chips": [], "Connectors": []}})",
                          R"({"X": {}})"),
             {unused}},
            {"empty node", withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {}})", R"({"X": {}})"), {unused}},
            {"node not an object",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": 1})", R"({"X": {}})"),
             {unused}},
            {"named by a connector object",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}})", R"({"Connector_slot1": {"Buses": ["I2c_1"]}})"),
             {}},
            {"named only by a PCIe connector",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}})", R"({"PCIeConnector_1": {"Buses": ["I2c_1"]}})"),
             {unused}},
            {"chip node buses do not count",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1", "I2c_1"]}, "Pca9545_1": {"Buses": ["I2c_1"]}})",
                          R"({"X": {}})"),
             {mainLine({"Board.sr", "I2c_1、I2c_1"}, {"Board.sr", "I2c_1、I2c_1"})}},
        });
}

TEST(GrammarRuleCsrManagementTopologyBusTest, FeedersKeysAndLists) {
    const topo::GrammarRuleCsrManagementTopologyBus rule(echoConfig({{1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}));
    runCases(
        rule, "ManagementTopology",
        {
            {"anchor only", withTopology(R"({"Anchor": {"Buses": []}})"), {}},
            {"unfed bus", withTopology(R"({"I2c_1": {}})"), {issue({line(0, {"I2c_1"}, {"I2c_1"})})}},
            {"fed by the anchor", withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {}})"), {}},
            {"feeder before", withTopology(R"({"Pca9545_1": {"Buses": ["I2cMux_1"]}, "I2cMux_1": {}})"), {}},
            {"feeder after",
             withTopology(R"({"I2cMux_1": {}, "Pca9545_1": {"Buses": ["I2cMux_1"]}})"),
             {issue({line(0, {"I2cMux_1"}, {"I2cMux_1"})})}},
            {"lines 1-3 per node in that order, then 0",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]},
                 "I2c_1": {"Connectors": ["PCIeConnector_1", "Connector_1"], "Extra": 1, "Chips": ["Eeprom_1", "Foo_1"]},
                 "I2c_2": {"Chips": ["Bar_1"]}})"),
             {issue({line(1, {"I2c_1", "Extra"}, {"I2c_1", "Extra"}), line(2, {"I2c_1", "Foo_1"}, {"I2c_1", "Foo_1"}),
                     line(3, {"I2c_1", "PCIeConnector_1"}, {"I2c_1", "PCIeConnector_1"}),
                     line(2, {"I2c_2", "Bar_1"}, {"I2c_2", "Bar_1"}), line(0, {"I2c_2"}, {"I2c_2"})})}},
            {"bus of two chip nodes, then a chip node listing twice",
             withTopology(R"({"Anchor": {"Buses": []}, "Pca9545_1": {"Buses": ["I2cMux_1", "I2cMux_2", "I2cMux_2"]},
                 "Pca9545_2": {"Buses": ["I2cMux_1"]}})"),
             {issue({line(4, {"I2cMux_1", "Pca9545_1、Pca9545_2"}, {"I2cMux_1", "Pca9545_1、Pca9545_2"}),
                     line(4, {"I2cMux_2", "Pca9545_1、Pca9545_1"}, {"I2cMux_2", "Pca9545_1、Pca9545_1"})})}},
            {"anchor and one chip node",
             withTopology(R"({"Anchor": {"Buses": ["I2cMux_1"]},
                 "Pca9545_1": {"Buses": ["I2cMux_1"]}})"),
             {}},
        });
}

// Calls getBuses directly, without running the rule. The result joins the anchor's list with those
// of chip nodes such as Pca9545_1. It leaves out I2c_9, listed by a bus node, I2c_8, listed by an
// Lm75, and I2c_7, which is a string and not a list. I2c_1 is named twice but occurs once in the
// set.
TEST(GrammarRuleCsrManagementTopologyBusTest, BusesOfTheAnchorAndTheChipNodes) {
    const topo::GrammarRuleCsrManagementTopologyBus rule(echoConfig({{1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}));
    csrtest::CsrFile file;
    // A file without a topology, or with an array in its place, gives an empty set here, whereas
    // running the member-class rule on an array topology throws.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases{
        {R"({"Objects": {}})", {}},
        {withTopology(R"([])"), {}},
        {withTopology(R"({"Anchor": {"Buses": ["I2c_1", "I2c_2"]}, "I2c_1": {"Buses": ["I2c_9"]},
             "Pca9545_1": {"Buses": ["I2cMux_1", "I2c_1"]}, "Lm75_1": {"Buses": ["I2c_8"]},
             "Smc_1": {"Buses": "I2c_7"}})"),
         {"I2c_1", "I2c_2", "I2cMux_1"}},
    };
    for (const auto& [content, expected] : cases) {
        // The method takes its input from the context, so replacing the content there is enough
        // and no node path is needed.
        file.context().fileContent = base::util::json::FastJsonObject(content);
        EXPECT_EQ(rule.getBuses(file.context()), expected) << content;
    }
}

TEST(GrammarRuleCsrManagementTopologyChipTest, ChipsAndChipNodes) {
    // The uneven pairs are deliberate parts of the contract. Suggestion 3 takes the wrong bus
    // twice, suggestion 4 takes the bus alone, and suggestions 5 and 6 name the bus nodes before
    // the chip while their error lines name the chip first.
    const topo::GrammarRuleCsrManagementTopologyChip rule(
        echoConfig({{1, 1}, {1, 1}, {1, 1}, {2, 3}, {2, 1}, {2, 2}, {2, 2}}));
    runCases(
        rule, "ManagementTopology",
        {
            {"chips exist once",
             withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "I2c_1": {"Chips": ["Lm75_1"]}})", R"({"Lm75_1": {}})"),
             {}},
            {"listed three times",
             withTopology(R"({"I2c_1": {"Chips": ["Lm75_1", "Lm75_1", "Lm75_1"]}})", R"({"Lm75_1": {}})"),
             {issue({line(5, {"Lm75_1", "I2c_1"}, {"I2c_1", "Lm75_1"})})}},
            {"under two bus nodes",
             withTopology(R"({"I2c_1": {"Chips": ["Lm75_1"]}, "I2c_2": {"Chips": ["Lm75_1"]}})", R"({"Lm75_1": {}})"),
             {issue({line(6, {"Lm75_1", "I2c_1、I2c_2"}, {"I2c_1、I2c_2", "Lm75_1"})})}},
            {"unlisted eeprom member",
             withTopology(R"({"Eeprom_1": {}})"),
             {issue({line(0, {"Eeprom_1"}, {"Eeprom_1"}), line(2, {"Eeprom_1"}, {"Eeprom_1"})})}},
            {"listed eeprom member",
             withTopology(R"({"I2c_1": {"Chips": ["Eeprom_1"]}, "Eeprom_1": {}})", R"({"Eeprom_1": {}})"),
             {issue({line(2, {"Eeprom_1"}, {"Eeprom_1"})})}},
            {"wrong multiplexers, swapped suggestion values",
             withTopology(R"({"I2c_1": {"Chips": ["Pca9545_1", "JtagSwitch_1"]},
                 "Pca9545_1": {"Buses": ["I2cMux_1", "JtagMux_1"]}, "JtagSwitch_1": {"Buses": ["I2cMux_2", "JtagMux_2"]}})",
                          R"({"Pca9545_1": {}, "JtagSwitch_1": {}, "I2cMux_1": {}, "JtagMux_1": {}, "I2cMux_2": {},
                 "JtagMux_2": {}})"),
             {issue({line(3, {"Pca9545_1", "JtagMux_1"}, {"Pca9545_1", "JtagMux_1", "JtagMux_1"}),
                     line(3, {"JtagSwitch_1", "I2cMux_2"}, {"JtagSwitch_1", "I2cMux_2", "I2cMux_2"})})}},
            {"chip node without buses",
             withTopology(R"({"I2c_1": {"Chips": ["Pca9545_1"]}, "Pca9545_1": {}})", R"({"Pca9545_1": {}})"),
             {}},
            {"unlisted chip node",
             withTopology(R"({"Pca9545_1": {}})"),
             {issue({line(0, {"Pca9545_1"}, {"Pca9545_1"})})}},
            {"order 5, 0, 1, 6, 2, 3, 4",
             withTopology(R"({"I2c_1": {"Chips": ["Lm75_1", "Lm75_1", "Chip_9"]}, "I2c_2": {"Chips": ["Lm75_1"]},
                 "Eeprom_1": {}, "Pca9545_1": {"Buses": ["JtagMux_1"]}})",
                          R"({"Lm75_1": {}})"),
             {issue({line(5, {"Lm75_1", "I2c_1"}, {"I2c_1", "Lm75_1"}),
                     line(0, {"Eeprom_1、Pca9545_1"}, {"Eeprom_1、Pca9545_1"}), line(1, {"Chip_9"}, {"Chip_9"}),
                     line(6, {"Lm75_1", "I2c_1、I2c_2"}, {"I2c_1、I2c_2", "Lm75_1"}),
                     line(2, {"Eeprom_1"}, {"Eeprom_1"}),
                     line(3, {"Pca9545_1", "JtagMux_1"}, {"Pca9545_1", "JtagMux_1", "JtagMux_1"}),
                     line(4, {"Pca9545_1", "JtagMux_1"}, {"JtagMux_1"})})}},
        });
}

TEST(GrammarRuleCsrManagementTopologyConnectorTest, ListedConnectors) {
    const topo::GrammarRuleCsrManagementTopologyConnector rule(echoConfig({{1, 1}, {1, 1}, {2, 2}}));
    // Only bus nodes are read for connectors: the list under Pca9545_1 has no effect, though its
    // connector has no object. A Connectors value that is a string is skipped.
    runCases(
        rule, "ManagementTopology",
        {
            {"existing connector",
             withTopology(R"({"I2c_1": {"Connectors": ["Connector_a"]}})", R"({"Connector_a": {}})"),
             {}},
            {"missing connector",
             withTopology(R"({"I2c_1": {"Connectors": ["Connector_a"]}})"),
             {issue({line(0, {"Connector_a"}, {"Connector_a"})})}},
            {"missing connector of two bus nodes",
             withTopology(R"({"I2c_1": {"Connectors": ["Connector_a"]}, "I2c_2": {"Connectors": ["Connector_a"]}})"),
             {issue({line(0, {"Connector_a、Connector_a"}, {"Connector_a、Connector_a"}),
                     line(2, {"Connector_a", "I2c_1、I2c_2"}, {"Connector_a", "I2c_1、I2c_2"})})}},
            {"listed twice by one node",
             withTopology(R"({"I2c_1": {"Connectors": ["Connector_a", "Connector_a"]}})", R"({"Connector_a": {}})"),
             {issue({line(2, {"Connector_a", "I2c_1、I2c_1"}, {"Connector_a", "I2c_1、I2c_1"})})}},
            {"connector members",
             withTopology(R"({"Connector_x": {}, "PCIeConnector_x": {}})"),
             {issue({line(1, {"Connector_x"}, {"Connector_x"})})}},
            {"chip node connectors not read", withTopology(R"({"Pca9545_1": {"Connectors": ["Connector_b"]}})"), {}},
            {"connectors a string", withTopology(R"({"I2c_1": {"Connectors": "Connector_a"}})"), {}},
        });
}

TEST(GrammarRuleCsrChipTest, MountedAndUsedChips) {
    const topo::GrammarRuleCsrChip rule(echoConfig({{1, 1}, {1, 0}}));
    runCases(
        rule, "Objects",
        {
            {"mounted and referenced",
             withTopology(R"({"I2c_1": {"Chips": ["Eeprom_1"]}})",
                          R"({"Eeprom_1": {}, "Accessor_1": {"Chip": "#/Eeprom_1"}})"),
             {}},
            {"referenced only by itself, synced by another",
             withTopology(R"({"I2c_1": {"Chips": ["Eeprom_1"]}})",
                          R"({"Eeprom_1": {"Self": "#/Eeprom_1.Value"}, "Scanner_1": {"Chip": "<=/Eeprom_1.Value"}})"),
             {issue({line(1, {"Eeprom_1"}, {})})}},
            {"multiplexers exempt from use",
             withTopology(R"({"I2c_1": {"Chips": ["Pca9545_1"]}})", R"({"Pca9545_1": {}})"),
             {}},
            {"unmounted multiplexer",
             withTopology(R"({})", R"({"Pca9545_1": {}})"),
             {issue({line(0, {"Pca9545_1"}, {"Pca9545_1"})})}},
            {"references inside arrays do not count",
             withTopology(R"({"I2c_1": {"Chips": ["Lm75_1"]}})",
                          R"({"Lm75_1": {}, "Accessor_1": {"List": ["#/Lm75_1"], "Nested": {"Chip": "#/Lm75_1"}}})"),
             {issue({line(1, {"Lm75_1"}, {})})}},
            {"file order kept",
             withTopology(R"({})", R"({"Lm75_2": {}, "Chip_1": {}, "Lm75_1": {}, "Scanner_1": {}})"),
             {issue({line(0, {"Lm75_2、Chip_1、Lm75_1"}, {"Lm75_2、Chip_1、Lm75_1"}),
                     line(1, {"Lm75_2、Chip_1、Lm75_1"}, {})})}},
        });
}

// A bus object is mounted when the anchor or a chip node lists it under Buses. Standing in the
// Chips list of a bus node does not mount it, so I2c_1 under I2c_9 is reported. Without a topology
// nothing is mounted, so the file's only bus is reported instead of the check being skipped.
TEST(GrammarRuleCsrBusTest, MountedBuses) {
    const topo::GrammarRuleCsrBus rule(mainConfig(2, {{0, 2}}));
    runCases(rule, "Objects",
             {
                 {"mux under a chip node, bus under the anchor",
                  withTopology(R"({"Anchor": {"Buses": ["I2c_1"]}, "Pca9545_1": {"Buses": ["I2cMux_1"]}})",
                               R"({"I2c_1": {}, "I2cMux_1": {}})"),
                  {}},
                 {"bus only under chips, unmounted buses in file order",
                  withTopology(R"({"I2c_9": {"Chips": ["I2c_1"]}})", R"({"JtagMux_2": {}, "I2c_1": {}, "Lm75_1": {}})"),
                  {mainLine({"Board.sr", "JtagMux_2、I2c_1"}, {"Board.sr", "JtagMux_2、I2c_1"})}},
                 {"no topology",
                  R"({"Objects": {"Jtag_1": {}}})",
                  {mainLine({"Board.sr", "Jtag_1"}, {"Board.sr", "Jtag_1"})}},
             });
}

// A configuration with too few lines or placeholders must raise an error and not shorten the text.
// Both contents contain a fault, so that the rule has a report to fill.
TEST(CsrTopologyRulesTest, ShortConfigFails) {
    csrtest::CsrFile file;
    const topo::GrammarRuleCsrManagementTopology rule(echoConfig({{0, 0}, {0, 0}}));
    EXPECT_ANY_THROW(file.run(rule, withTopology(R"({"Foo": {}})"), "ManagementTopology"));
    // The main template has room for one value while the rule supplies two, the file name and the
    // bus names. The suggestion still fits, so the failure comes from the main error.
    const topo::GrammarRuleCsrAnchorCorrectness anchor(mainConfig(1, {{0, 2}}));
    EXPECT_ANY_THROW(file.run(anchor, withTopology(R"({"Anchor": {"Buses": ["x"]}})"), "ManagementTopology/Anchor"));
}

}  // namespace
