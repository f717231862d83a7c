/*
 * Runs the definition-shape and interface-name rules on small JSON snippets and compares the
 * reported lines with the expected ones. Two tables feed parameterized tests, which build a new
 * MdsFile and a rule with echo templates for each case, so cases share no file state. The name
 * rule also needs the known interfaces under intfList in the file's context before it runs.
 * Separate tests cover rule ids and calls that must throw without leaving an issue behind.
 */
#include "base/task/grammar/strategy/tree/grammar_intf_def_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::tree::GrammarRuleDeviceTree03;
using base::task::grammar::strategy::tree::GrammarRuleResourceTree02;
using base::task::grammar::strategy::tree::GrammarRuleResourceTree03;
using test::echoConfig;
using test::echoLine;
using test::MdsFile;

struct Case {
    const char* name;
    const char* definition;
    std::vector<std::string> lines;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> SHAPE_ISSUE{echoLine(0, {"Def"}, {"Def"})};

// A bad shape ends the check: in negative_member A and C share 0, but -1 makes the value no
// enumeration, so one template 0 line comes out and no repeat. The first holder of a repeated
// value is left out: 0, 0, 0 lists B, C in one line. 1.5 is no enumeration value either.
const Case DEF_CASES[] = {
    {"enum_ok", R"({"A": 0, "B": 1})", {}},
    {"enum_one_repeat", R"({"A": 0, "B": 1, "C": 0})", {echoLine(1, {"Def", "C"}, {"Def", "C"})}},
    {"enum_all_same", R"({"A": 0, "B": 0, "C": 0})", {echoLine(1, {"Def", "B, C"}, {"Def", "B, C"})}},
    {"negative_member", R"({"A": 0, "B": -1, "C": 0})", SHAPE_ISSUE},
    {"empty", R"({})", SHAPE_ISSUE},
    {"struct_ok", R"({"X": {"baseType": "U8"}, "Y": {"baseType": "String"}})", {}},
    {"struct_member_without_base_type", R"({"X": {"baseType": "U8"}, "Y": {"$ref": "#/defs/A"}})", SHAPE_ISSUE},
    {"dictionary_ok", R"({"key": {"baseType": "String"}, "value": {"baseType": "U8"}})", {}},
    {"float_member", R"({"A": 1.5})", SHAPE_ISSUE},
};

class IntfDefCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntfDefCheckTest, ReportsExpectedLines) {
    MdsFile file;
    const GrammarRuleDeviceTree03 rule(echoConfig({{1, 1}, {2, 2}}));
    EXPECT_EQ(file.run(rule, GetParam().definition, "Def"), GetParam().lines);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within the suite, so the name of a new case must follow that.
INSTANTIATE_TEST_SUITE_P(Definitions, IntfDefCheckTest, ::testing::ValuesIn(DEF_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntfDefCheckRuleTest, FailingCallsAndIds) {
    MdsFile file;
    const GrammarRuleResourceTree03 rule(echoConfig({{1, 1}, {2, 2}}));
    const GrammarRuleResourceTree03 shapeOnly(echoConfig({{1, 1}}));
    EXPECT_ANY_THROW(file.run(rule, R"([1])", "Def"));
    EXPECT_ANY_THROW(file.run(rule, R"({"A": 0})"));
    // A repeat is reported with the second template, which shapeOnly lacks, so the call fails
    // instead of falling back to the shape template.
    EXPECT_ANY_THROW(file.run(shapeOnly, R"({"A": 0, "B": 0})", "Def"));
    EXPECT_TRUE(file.context().issues().empty());
    EXPECT_EQ(rule.ruleId, "grammar_rule_resource_tree_03");
    EXPECT_EQ(GrammarRuleDeviceTree03(echoConfig({})).ruleId, "grammar_rule_device_tree_03");
}

struct NameCase {
    const char* name;
    std::vector<std::string> intfList;
    const char* intfName;
    std::vector<std::string> lines;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// Names match exactly, case included. An empty list is still a list, in which no name is found, so
// it leads to a report; an absent one makes the call throw.
const NameCase NAME_CASES[] = {
    {"defined", {"bmc.vireo.A", "bmc.vireo.B"}, "bmc.vireo.B", {}},
    {"case_differs", {"bmc.vireo.A"}, "bmc.vireo.a", {echoLine(0, {"interfaces", "bmc.vireo.a"}, {"bmc.vireo.a"})}},
    {"empty_list", {}, "bmc.vireo.A", {echoLine(0, {"interfaces", "bmc.vireo.A"}, {"bmc.vireo.A"})}},
};

class InterfaceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(InterfaceNameTest, ReportsExpectedLines) {
    MdsFile file;
    file.context().dataMap.put("intfList", GetParam().intfList);
    const GrammarRuleResourceTree02 rule(echoConfig({{2, 1}}));
    // run takes JSON text, so the name is wrapped in quotes to become a JSON string.
    EXPECT_EQ(file.run(rule, std::string("\"") + GetParam().intfName + "\"", "interfaces"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Names, InterfaceNameTest, ::testing::ValuesIn(NAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InterfaceNameRuleTest, FailingCalls) {
    MdsFile file;
    const GrammarRuleResourceTree02 rule(echoConfig({{2, 1}}));
    // No list: not a resource-tree file context.
    EXPECT_ANY_THROW(file.run(rule, R"("bmc.vireo.A")", "interfaces"));
    file.context().dataMap.put("intfList", std::vector<std::string>{"bmc.vireo.A"});
    EXPECT_ANY_THROW(file.run(rule, R"(["bmc.vireo.A"])", "interfaces"));
    // This name is not in the list, so a report is due, and that needs the object key left out of
    // this call.
    EXPECT_ANY_THROW(file.run(rule, R"("bmc.vireo.X")"));
    EXPECT_TRUE(file.context().issues().empty());
    EXPECT_EQ(rule.ruleId, "grammar_rule_resource_tree_02");
}

}  // namespace
