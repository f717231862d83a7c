// The Component object rule: FRU reference, group number, required keys, Presence/PowerState form and
// names shared with other Components, in one issue per object.
#include "base/task/grammar/strategy/csr_key/grammar_rule_csr_component_check.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::csr_key::GrammarRuleCsrComponentCheck;
using base::util::json::FastJsonObject;
using test::cat;
using test::echoConfig;
using Lines = std::vector<std::string>;

// Lines 0-5 with the arguments each line is filled with.
const test::TemplateShape SHAPE = {{1, 1}, {1, 0}, {1, 0}, {1, 0}, {2, 1}, {1, 0}};

// A complete Component with the given members replaced (or, with value "-", removed).
std::string component(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    // The values are raw JSON fragments, not plain texts: 255 stands for a number, and a string
    // has to bring its own quotes, as "Main" does. This lets a case set any JSON type for a
    // member.
    std::vector<std::pair<std::string, std::string>> members = {
        {"FruId", "255"},  {"GroupId", "1"},     {"Type", "1"},       {"Presence", "1"},
        {"Instance", "0"}, {"Name", "\"Main\""}, {"PowerState", "0"},
    };
    // A change replaces the value in place, so the member order stays the same; a key that is not
    // in the list is added at its end.
    for (const auto& [key, value] : changes) {
        bool found = false;
        for (auto& member : members) {
            if (member.first == key) {
                member.second = value;
                found = true;
            }
        }
        if (!found) {
            members.emplace_back(key, value);
        }
    }
    std::string json = "{";
    for (const auto& [key, value] : members) {
        // A removed member is skipped while writing, so it leaves no stray comma.
        if (value == "-") {
            continue;
        }
        // The text starts as "{" with size 1, so a larger size means that a member has already
        // been written and a comma is due.
        json += cat(json.size() > 1 ? ", " : "", "\"", key, "\": ", value);
    }
    return json + "}";
}

// The numbered lines of one issue of Component_1 (each "E<i>:args" with its "S<i>:args").
std::string issue(const std::vector<std::pair<std::string, std::string>>& lines,
                  const std::string& object = "Component_1") {
    std::string error = cat("CSR文件（Board.sr）中的对象（", object, "）配置存在如下问题：");
    std::string suggestion = cat("对CSR文件（Board.sr）中的对象（", object, "）配置进行如下修改：");
    // The leading number is the position within the issue, not the template index: an issue with
    // the lines E1 and E2 begins them with "1、" and "2、". Error and suggestion always have the
    // same number of lines.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        error += cat("\n", n, "、", lines[i].first);
        suggestion += cat("\n", n, "、", lines[i].second);
    }
    return cat(error, " => ", suggestion);
}

class GrammarRuleCsrComponentCheckTest : public ::testing::Test {
  protected:
    // Starts with a file without objects, so no name can be shared unless a test sets other
    // content.
    void SetUp() override { file_.setContent(R"({"Objects": {}})"); }
    Lines run(const std::string& json, const std::string& object = "Component_1") {
        return file_.run(rule_, json, object);
    }
    test::CsrFile file_;
    // The templates echo their own index and arguments, so an expected text such as "E2:2" shows
    // directly which line was filled and with what, independent of the shipped wording.
    const GrammarRuleCsrComponentCheck rule_{echoConfig(SHAPE)};
};

// Each case changes a complete Component in one or a few members, so the lines it expects come
// from those changes alone.
TEST_F(GrammarRuleCsrComponentCheckTest, ChecksEachFindingOnItsLine) {
    struct Case {
        const char* label;
        // Passed to component() as it is, with "-" for a removed member. An empty expected list
        // means that the rule adds no issue at all.
        std::vector<std::pair<std::string, std::string>> changes;
        Lines expected;
    };
    // FruId passes as the integer 255 or as a reference to the FruId of a Fru or FruData. With
    // several references, each wrong one adds a line with the whole text until a right one ends
    // the search: wrong then right gives one line, right then wrong none, two wrong give two.
    // GroupId is examined only as an integer, where 1 and 255 pass but 0 and 2 do not. The last
    // case shows that lines follow the order of the checks (1, 2, 0, 3, 5), not the template
    // index.
    const Case cases[] = {
        {"complete", {}, {}},
        {"missing keys joined in list order",
         {{"Instance", "-"}, {"Type", "-"}},
         {issue({{"E0:Type, Instance", "S0:Type, Instance"}})}},
        {"missing Presence only in the key line", {{"Presence", "-"}}, {issue({{"E0:Presence", "S0:Presence"}})}},
        {"FruId string 255", {{"FruId", R"("255")"}}, {issue({{R"(E1:"255")", "S1:"}})}},
        {"FruId float 255.0", {{"FruId", "255.0"}}, {issue({{"E1:255.0", "S1:"}})}},
        {"FruId other integer", {{"FruId", "3"}}, {issue({{"E1:3", "S1:"}})}},
        {"FruId reference to a Fru", {{"FruId", R"("#/Fru_1.FruId")"}}, {}},
        {"FruId reference to a FruData", {{"FruId", R"("#/FruData_2.FruId")"}}, {}},
        {"FruId sync from a Fru", {{"FruId", R"("<=/Fru_1.FruId")"}}, {}},
        {"FruId reference to another property", {{"FruId", R"("#/Fru_1.Id")"}}, {issue({{"E1:#/Fru_1.Id", "S1:"}})}},
        {"FruId reference to the object", {{"FruId", R"("#/Fru_1")"}}, {issue({{"E1:#/Fru_1", "S1:"}})}},
        {"FruId reference to another class",
         {{"FruId", R"("#/Board_1.FruId")"}},
         {issue({{"E1:#/Board_1.FruId", "S1:"}})}},
        {"FruId text trimmed inside its quotes",
         {{"FruId", R"("  #/Fru_1.Id ")"}},
         {issue({{"E1:#/Fru_1.Id", "S1:"}})}},
        {"wrong then right reference",
         {{"FruId", R"("#/Fru_1.Id #/Fru_1.FruId")"}},
         {issue({{"E1:#/Fru_1.Id #/Fru_1.FruId", "S1:"}})}},
        {"right then wrong reference", {{"FruId", R"("#/Fru_1.FruId #/Fru_1.Id")"}}, {}},
        {"two wrong references",
         {{"FruId", R"("#/Fru_1.Id #/Board_1.FruId")"}},
         {issue({{"E1:#/Fru_1.Id #/Board_1.FruId", "S1:"}, {"E1:#/Fru_1.Id #/Board_1.FruId", "S1:"}})}},
        {"GroupId 2", {{"GroupId", "2"}}, {issue({{"E2:2", "S2:"}})}},
        {"GroupId 255", {{"GroupId", "255"}}, {}},
        {"GroupId string passes unexamined", {{"GroupId", R"("2")"}}, {}},
        {"GroupId float passes unexamined", {{"GroupId", "2.0"}}, {}},
        {"GroupId missing is no key of the list", {{"GroupId", "-"}}, {}},
        {"Presence piped into a 0/1 expression", {{"Presence", R"x("${Presence_1} |> expr($1 == 1 ? 1 : 0)")x"}}, {}},
        {"Presence static reference without expr",
         {{"Presence", R"("${Presence_1}")"}},
         {issue({{"E3:${Presence_1}", "S3:"}})}},
        {"Presence 2", {{"Presence", "2"}}, {issue({{"E3:2", "S3:"}})}},
        {"Presence reference", {{"Presence", R"("#/Gpio_1.Value")"}}, {}},
        {"PowerState true", {{"PowerState", "true"}}, {issue({{"E5:true", "S5:"}})}},
        {"lines in the order of the checks",
         {{"PowerState", "3"}, {"Presence", "5"}, {"Type", "-"}, {"GroupId", "0"}, {"FruId", "1"}},
         {issue({{"E1:1", "S1:"}, {"E2:0", "S2:"}, {"E0:Type", "S0:Type"}, {"E3:5", "S3:"}, {"E5:3", "S5:"}})}},
    };
    for (const Case& c : cases) {
        // All cases share one file and one rule, so each comparison also shows that nothing of an
        // earlier case is carried into the next result.
        EXPECT_EQ(run(component(c.changes)), c.expected) << c.label;
    }
}

TEST_F(GrammarRuleCsrComponentCheckTest, NameSharedWithOtherComponentsOfTheFile) {
    // Only Component_1, 2 and 3 share the name "Main". The others each miss by one condition:
    // Fru_1 is of another class, Component_4 differs in case, Component_5 has a number,
    // Component_6 is no object and Component_7 has no name.
    file_.setContent(cat(R"({"Objects": {
        "Component_1": )",
                         component(), R"(,
        "Component_2": {"Name": "Main"},
        "Fru_1": {"Name": "Main"},
        "Component_3": {"Name": "Main"},
        "Component_4": {"Name": "main"},
        "Component_5": {"Name": 7},
        "Component_6": "Main",
        "Component_7": {}
    }})"));
    // The object under check is left out of its own list. The error gets the other objects in file
    // order and the shared name, while the suggestion gets only the object itself.
    EXPECT_EQ(run(component()), (Lines{issue({{"E4:Component_2, Component_3|Main", "S4:Component_1"}})}));
    // The same entry is now run under another key, so the list changes to Component_1 and
    // Component_3: the exclusion goes by object key.
    EXPECT_EQ(run(component(), "Component_2"),
              (Lines{issue({{"E4:Component_1, Component_3|Main", "S4:Component_2"}}, "Component_2")}));
    EXPECT_EQ(run(component({{"Name", "7"}}), "Component_5"), Lines{}) << "numeric names are not compared";
    // Component_7 has no "Name". If a missing name were read as an empty string, this entry would
    // be reported as sharing it.
    EXPECT_EQ(run(component({{"Name", R"("")"}}), "Component_8"), Lines{})
        << "an empty name is not shared with objects without one";
    EXPECT_EQ(run(component({{"Name", R"("Other")"}})), Lines{});

    // An array in place of the object must count as a file without names and must not throw.
    file_.setContent(R"({"Objects": []})");
    EXPECT_EQ(run(component()), Lines{}) << "Objects of another kind holds no name";
}

TEST_F(GrammarRuleCsrComponentCheckTest, IgnoresOtherClassesAndFailsWithoutAppending) {
    // The class has to match completely and in its case: a longer class name or a lower-case one
    // is not a Component.
    EXPECT_EQ(run("{}", "ComponentX_1"), Lines{});
    EXPECT_EQ(run("{}", "component_1"), Lines{});
    // The entry is an array, which throws for a Component below; here it passes because the class
    // is tested before the entry is read.
    EXPECT_EQ(run("[1]", "Fru_1"), Lines{});
    // A key without a number still belongs to the class. The empty entry lacks the required keys,
    // which makes one issue with all of them, and that issue stays in the context for the last
    // check.
    EXPECT_EQ(run("{}", "Component").size(), 1u);

    EXPECT_THROW(file_.run(rule_, component()), std::runtime_error) << "no object key";
    EXPECT_THROW(run("[1]"), std::exception) << "entry that is not an object";
    const GrammarRuleCsrComponentCheck shortRule(echoConfig({{1, 1}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_THROW(file_.run(shortRule, component({{"FruId", "1"}, {"PowerState", "2"}}), "Component_1"), std::exception)
        << "line 5 missing: the FruId line found before it is lost";
    const GrammarRuleCsrComponentCheck nameWithoutSecond(echoConfig({{1, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 0}}));
    file_.setContent(cat(R"({"Objects": {"Component_2": {"Name": "Main"}}})"));
    EXPECT_THROW(file_.run(nameWithoutSecond, component(), "Component_1"), std::runtime_error);
    // The one issue is that of the bare "Component" run above. Any throwing run that had added a
    // partial issue would raise the count.
    EXPECT_EQ(file_.context().issuesCount(), 1);
}

}  // namespace
