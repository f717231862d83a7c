/*
 * Checks that a property's baseType is a basic type or agrees with the definition its $ref names
 * in the same file. The parameterized test loads the shared DEFS as file content and then runs one
 * property per case; the content has to be set before run, because references are looked up in it.
 * Template 0 stands for a type or reference that cannot be used, template 1 for a definition of
 * another kind than declared. Separate tests cover a file without defs, the rule ids and calls
 * that throw.
 */
#include "base/task/grammar/strategy/tree/grammar_rule_intf_base_type.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::tree::GrammarRuleDeviceTree01;
using base::task::grammar::strategy::tree::GrammarRuleIntfBaseType;
using base::task::grammar::strategy::tree::GrammarRuleResourceTree01;
using test::echoConfig;
using test::echoLine;
using test::MdsFile;

const test::TemplateShape SHAPE{{3, 2}, {5, 3}};

// Mixed holds a number beside an object with baseType, so it is neither enumeration nor structure
// and is reported with the kind text Null Type. Empty and Scalar pass as Enum here, although the
// definition rule reports an empty object as a bad shape.
const char DEFS[] = R"({"defs": {
    "Level": {"Low": 0, "High": 1},
    "Point": {"X": {"baseType": "U8"}, "Y": {"baseType": "U8"}},
    "Map": {"key": {"baseType": "String"}, "value": {"baseType": "U8"}},
    "Empty": {},
    "Mixed": {"A": 0, "B": {"baseType": "U8"}},
    "Scalar": 5
}})";

struct Case {
    const char* name;
    const char* property;
    std::vector<std::string> lines;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A basic type ends the check before $ref is looked at, so U16[] passes with a reference to
// nowhere. Array items differ: there U8 without $ref is reported, and with $ref it is compared
// with the definition's kind. Items without baseType pass if the definition exists. The first
// error argument is the first bmc key of the property, blank if there is none. Template 0
// suggestions name the type when the type or an absent $ref is the cause, and the property when
// the definition is not found.
const Case CASES[] = {
    {"basic_type", R"({"baseType": "U16[]", "$ref": "#/defs/Nowhere"})", {}},
    {"basic_boolean", R"({"baseType": "Boolean"})", {}},
    {"enum_ok", R"({"baseType": "Enum", "$ref": "#/defs/Level"})", {}},
    {"struct_ok", R"({"baseType": "Struct", "$ref": "#/defs/Point"})", {}},
    {"dictionary_ok", R"({"baseType": "Dictionary", "$ref": "#/defs/Map"})", {}},
    {"empty_definition_is_enum", R"({"baseType": "Enum", "$ref": "#/defs/Empty"})", {}},
    {"scalar_definition_is_enum", R"({"baseType": "Enum", "$ref": "#/defs/Scalar"})", {}},
    {"struct_without_ref", R"({"baseType": "Struct"})", {echoLine(0, {"", "Prop", "Struct"}, {"", "Struct"})}},
    {"unknown_type_with_ref",
     R"({"baseType": "Foo", "$ref": "#/defs/Level"})",
     {echoLine(0, {"", "Prop", "Foo"}, {"", "Foo"})}},
    {"no_base_type", R"({"$ref": "#/defs/Level"})", {echoLine(0, {"", "Prop", ""}, {"", ""})}},
    {"label_is_first_bmc_key",
     R"({"x": 1, "bmc.a": 1, "bmc.b": 1, "baseType": "Struct"})",
     {echoLine(0, {"bmc.a", "Prop", "Struct"}, {"bmc.a", "Struct"})}},
    {"array_items_without_ref",
     R"({"baseType": "Array", "items": {"baseType": "U8"}})",
     {echoLine(0, {"", "Prop", "U8"}, {"", "U8"})}},
    {"array_items_shape_differs",
     R"({"baseType": "Array", "items": {"baseType": "U8", "$ref": "#/defs/Level"}})",
     {echoLine(1, {"", "Prop", "U8", "Level", "Enum"}, {"", "Prop", "Enum"})}},
    {"array_items_without_base_type", R"({"baseType": "Array", "items": {"$ref": "#/defs/Level"}})", {}},
    {"array_items_missing_definition",
     R"({"baseType": "Array", "items": {"$ref": "#/defs/Gone"}})",
     {echoLine(0, {"", "Prop", ""}, {"", "Prop"})}},
    {"missing_definition",
     R"({"baseType": "Enum", "$ref": "#/defs/Gone"})",
     {echoLine(0, {"", "Prop", "Enum"}, {"", "Prop"})}},
    {"ref_ending_in_slash",
     R"({"baseType": "Enum", "$ref": "#/defs/"})",
     {echoLine(0, {"", "Prop", "Enum"}, {"", "Prop"})}},
    {"dictionary_declared_struct",
     R"({"baseType": "Struct", "$ref": "#/defs/Map"})",
     {echoLine(1, {"", "Prop", "Struct", "Map", "Dictionary"}, {"", "Prop", "Dictionary"})}},
    {"mixed_definition",
     R"({"baseType": "Struct", "$ref": "#/defs/Mixed"})",
     {echoLine(1, {"", "Prop", "Struct", "Mixed", "Null Type"}, {"", "Prop", "Null Type"})}},
    {"struct_declared_enum",
     R"({"baseType": "Enum", "$ref": "#/defs/Point"})",
     {echoLine(1, {"", "Prop", "Enum", "Point", "Struct"}, {"", "Prop", "Struct"})}},
};

class IntfBaseTypeTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntfBaseTypeTest, ReportsExpectedLines) {
    MdsFile file;
    file.setContent(DEFS);
    const GrammarRuleResourceTree01 rule(echoConfig(SHAPE));
    EXPECT_EQ(file.run(rule, GetParam().property, "Prop"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Properties, IntfBaseTypeTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntfBaseTypeRuleTest, FileWithoutDefsMissesEveryReference) {
    MdsFile file;
    file.setContent(R"({"bmc.a.B": {}})");
    const GrammarRuleDeviceTree01 rule(echoConfig(SHAPE));
    // Without a defs object the lookup finds nothing and the rule reports the same line as for an
    // unknown name; it does not throw.
    EXPECT_EQ(file.run(rule, R"({"baseType": "Enum", "$ref": "#/defs/Level"})", "P"),
              (std::vector<std::string>{echoLine(0, {"", "P", "Enum"}, {"", "P"})}));
}

TEST(IntfBaseTypeRuleTest, IdsOfBothTrees) {
    EXPECT_EQ(GrammarRuleDeviceTree01(echoConfig(SHAPE)).ruleId, "grammar_rule_device_tree_01");
    EXPECT_EQ(GrammarRuleResourceTree01(echoConfig(SHAPE)).ruleId, "grammar_rule_resource_tree_01");
}

TEST(IntfBaseTypeRuleTest, FailingCalls) {
    MdsFile file;
    file.setContent(DEFS);
    const GrammarRuleResourceTree01 rule(echoConfig(SHAPE));
    const GrammarRuleResourceTree01 oneTemplate(echoConfig({{3, 2}}));
    EXPECT_ANY_THROW(file.run(rule, R"("Struct")", "P"));
    // Array hands the check over to items, so their absence makes the call fail here, unlike in
    // Mds08, which skips such a property.
    EXPECT_ANY_THROW(file.run(rule, R"({"baseType": "Array"})", "P"));
    EXPECT_ANY_THROW(file.run(rule, R"({"baseType": "Struct"})"));
    // Point is a structure declared as Enum, a mismatch that takes the second template, and this
    // rule has one.
    EXPECT_ANY_THROW(file.run(oneTemplate, R"({"baseType": "Enum", "$ref": "#/defs/Point"})", "P"));
    // A basic type needs neither an object key nor templates.
    EXPECT_TRUE(file.run(oneTemplate, R"({"baseType": "U8"})").empty());
    EXPECT_TRUE(file.context().issues().empty());
}

}  // namespace
