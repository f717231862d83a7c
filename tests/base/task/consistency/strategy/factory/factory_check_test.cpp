// The factory rule frame's expression reading: names of expressions, declarations, condition operands,
// the maps of used names and the row filter.
#include "base/task/consistency/strategy/factory/factory_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "support/rule_driver.h"

namespace {

using base::task::consistency::RowMap;
using base::task::consistency::strategy::factory::DeclareMap;
using base::task::consistency::strategy::factory::FactoryCheck;
using base::task::consistency::strategy::factory::NameSet;
using base::task::consistency::strategy::factory::UseMap;
using base::util::json::FastJsonObject;
using Strings = std::vector<std::string>;

// The names are expected in the order in which items() returns them, so a case fixes order as well
// as content.
struct ExpressionCase {
    const char* text;
    Strings names;
};

class ExpressionTest : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(ExpressionTest, NamesOfAnExpression) {
    EXPECT_EQ(FactoryCheck::parserString(GetParam().text).items(), GetParam().names);
}

// The text is cut at ";" and "|>", and each piece is read by itself. "<=/" counts only at the
// start of a piece, after optional blanks, so "x <=/temp.Value" gives nothing. A piece starting
// with "#/" is one name, including any ${...} inside it. Elsewhere each closed ${...} gives a
// name; a hyphen, a blank or a missing brace disqualifies it, while "${}" gives the empty name.
const ExpressionCase EXPRESSIONS[] = {
    {"${a.Id}", {"a.Id"}},
    {";;${a.Id};;|>|>", {"a.Id"}},
    {"  <=/temp.Value", {"temp.Value"}},
    {"x <=/temp.Value", {}},
    {"#/Chip_${b.Name}", {"Chip_${b.Name}"}},
    {"Sensor_${a.Name}_${b:Id}", {"a.Name", "b:Id"}},
    {"${}", {""}},
    {"${a-b} ${c d} ${open", {}},
    {"${a.Id}|>${b.Id};<=/c.Value", {"a.Id", "b.Id", "c.Value"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, ExpressionTest, ::testing::ValuesIn(EXPRESSIONS));

// Quoted and unquoted interface names must give the same entry. "d" names neither tree and lands
// in no map, hence three entries from four declarations.
TEST(FactoryExpressionTest, DeclarationsSplitByTreeWithOrWithoutQuotes) {
    const RowMap row{{"DeclareMap", R"({"a": "DeviceTree['bmc.dev.Chip']", "b": "DeviceTree[bmc.dev.Chip]",
                                       "c": "ResourceTree['bmc.vireo.Fan']", "d": "Other['x']"})"}};
    DeclareMap device;
    DeclareMap resource;
    ASSERT_TRUE(FactoryCheck::splitDeclareMap(row, device, resource));
    EXPECT_EQ(device.at("a"), "bmc.dev.Chip");
    EXPECT_EQ(device.at("b"), "bmc.dev.Chip");
    EXPECT_EQ(resource.at("c"), "bmc.vireo.Fan");
    EXPECT_EQ(device.size() + resource.size(), 3U);
    // A row without the column is an ordinary false, whereas a declaration whose bracket is not
    // closed throws. Callers have to tell the two apart.
    EXPECT_FALSE(FactoryCheck::splitDeclareMap(RowMap{}, device, resource));
    EXPECT_THROW(FactoryCheck::splitDeclareMap(RowMap{{"DeclareMap", R"({"a": "DeviceTree["})"}}, device, resource),
                 std::exception);
}

// Operands come from the "eq" conditions directly under the "and". The number 5 is skipped, and so
// is the nested "and", which is why ${deep.Id} is absent. The names keep their ${...} wrapping at
// this stage.
TEST(FactoryExpressionTest, AndConditionsAreReadOneLevelDeep) {
    NameSet names;
    EXPECT_TRUE(FactoryCheck::formatParameters(FastJsonObject(R"({"operator": "and", "parameters": [
        {"operator": "eq", "parameters": ["${a.Id}", 5, "${b.Id}"]},
        {"operator": "and", "parameters": [{"operator": "eq", "parameters": ["${deep.Id}"]}]}]})"),
                                               names));
    EXPECT_EQ(names.items(), (Strings{"${a.Id}", "${b.Id}"}));
    NameSet orNames;
    // An "or" at the top is refused and leaves the set untouched, even though its "eq" child has a
    // usable operand.
    EXPECT_FALSE(FactoryCheck::formatParameters(
        FastJsonObject(R"({"operator": "or", "parameters": [{"operator": "eq", "parameters": ["${a.Id}"]}]})"),
        orNames));
    EXPECT_TRUE(orNames.empty());
}

TEST(FactoryExpressionTest, UsedNamesOfSelectAndCreate) {
    // Names are grouped by the part before the first dot, and only the next part is kept:
    // "${b.x.y}" becomes "x" under "b". "${plain}" has no dot and adds nothing. Both the where
    // clause and the innerJoin conditions contribute.
    const UseMap select = FactoryCheck::checkSelect(R"({"where": {"operator": "eq", "parameters": ["${a.Id}",
        "${a.Name}", "${plain}"]}, "innerJoin": [{"on": {"operator": "eq", "parameters": ["${b.x.y}"]}}]})");
    ASSERT_EQ(select.size(), 2U);
    EXPECT_EQ(select.at("a").items(), (Strings{"Id", "Name"}));
    EXPECT_EQ(select.at("b").items(), Strings{"x"});

    UseMap used;
    UseMap props;
    // Two maps are filled. Object name and interface properties go to used, keyed by the
    // referenced object; the outer Properties go to props, keyed by property name. So ${f.Id}
    // shows up under "Q" and not as an object "f" in used.
    EXPECT_TRUE(FactoryCheck::checkCreate(FastJsonObject(R"({"Path": "/x/${c.Id}", "ObjectName": "#/Obj_${d.Id}",
        "Interfaces": [{"Properties": {"P": "<=/e.Value", "N": 3}}], "Properties": {"Q": "${f.Id}", "R": "text",
        "S": 7}})"),
                                          used, props));
    EXPECT_EQ(used.size(), 2U);                      // a plain parameter of "Path" is parsed twice and yields nothing
    EXPECT_EQ(used.at("d").items(), Strings{"Id"});  // a reference's parameters count in "ObjectName"
    EXPECT_EQ(used.at("e").items(), Strings{"Value"});
    // "S" has a number as its value and gets no entry, while the plain text of "R" gets an entry
    // with an empty set.
    ASSERT_EQ(props.size(), 2U);
    EXPECT_EQ(props.at("Q").items(), Strings{"f.Id"});
    EXPECT_TRUE(props.at("R").empty());

    UseMap none;
    // An empty list means there is nothing to create. Passing the same map twice is fine here, as
    // only the return value is checked.
    EXPECT_FALSE(FactoryCheck::checkCreates(FastJsonObject(R"({"creates": []})"), none, none));
    EXPECT_TRUE(FactoryCheck::checkCreates(FastJsonObject(R"({"creates": [{}, {"Path": "/x"}]})"), none, none));
}

// The message is compared in full, so it also shows which test of the filter stopped the row.
struct RowFilterCase {
    const char* name;
    RowMap row;
    bool passes;
    const char* message;
};

class RowFilterTest : public ::testing::TestWithParam<RowFilterCase> {};

TEST_P(RowFilterTest, RowsThatImportATreeAndHaveRuleData) {
    const RowFilterCase& c = GetParam();
    test::ConsistencyRuleDriver driver;
    FactoryCheck check(driver.user());
    base::task::consistency::CheckContext context(driver.user());
    context.dataMap = c.row;
    const auto answer = check.preExecute(context);
    EXPECT_EQ(answer.errorCode, c.passes);
    EXPECT_EQ(answer.msg, c.message);
}

// Rule data is tested before imports: the first row has neither and reports the missing data. A
// single rule column such as CreateJson is enough. The import value must be an array containing a
// tree name in exact case, so an object, "devicetree" and an empty array all fail. The batch id
// prints as Some(7), or None when the column is absent.
const RowFilterCase ROW_FILTERS[] = {
    {"EmptyRules", {{"BatchId", "7"}, {"FilePath", "f"}}, false, "data is null in Some(7)"},
    {"NoImport",
     {{"BatchId", "7"}, {"SelectMap", "{}"}, {"ImportList", R"({"import": {}})"}},
     false,
     "Some(7) does not import device tree or resource tree"},
    {"WrongCase",
     {{"SelectMap", "{}"}, {"ImportList", R"({"import": ["devicetree"]})"}},
     false,
     "None does not import device tree or resource tree"},
    {"EmptyImport",
     {{"SelectMap", "{}"}, {"ImportList", R"({"import": []})"}},
     false,
     "None does not import device tree or resource tree"},
    {"ResourceTree",
     {{"CreateJson", "{}"}, {"ImportList", R"({"import": ["Other", "ResourceTree"]})"}},
     true,
     "success"},
};

// GoogleTest needs these names to be unique and made of letters, digits or underscores, which
// limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(Rows, RowFilterTest, ::testing::ValuesIn(ROW_FILTERS),
                         [](const auto& info) { return std::string(info.param.name); });

// The valid "DeviceTree" comes first, yet the row still throws, so the filter must not stop
// reading at the first match.
TEST(FactoryRowFilterTest, ANumberAmongTheImportsEndsTheRow) {
    test::ConsistencyRuleDriver driver;
    FactoryCheck check(driver.user());
    base::task::consistency::CheckContext context(driver.user());
    context.dataMap = {{"SelectMap", "{}"}, {"ImportList", R"({"import": ["DeviceTree", 3]})"}};
    EXPECT_THROW(check.preExecute(context), std::exception);
}

}  // namespace
