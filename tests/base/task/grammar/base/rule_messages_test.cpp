// Message parameters, numbered message texts and the uniqueness registry behind rule messages.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/base/rule_message_builder.h"
#include "base/task/grammar/schema/unique_value_checker.h"
#include "base/util/json/fast_json_object.h"

namespace {

using base::task::grammar::base::BaseCheckRule;
using base::task::grammar::base::ContextParams;
using base::task::grammar::base::RuleCheckResult;
using base::task::grammar::base::RuleMessageBuilder;
using base::task::grammar::schema::UniqueValueChecker;
using base::util::json::FastJsonObject;

// Drains the iterator until next() gives no entry. Collecting into a set keeps the comparisons
// independent of the order in which names are visited.
std::set<std::pair<std::string, std::string>> contents(const ContextParams& params) {
    std::set<std::pair<std::string, std::string>> out;
    auto it = params.iterator();
    while (auto entry = it.next()) {
        out.insert(*entry);
    }
    return out;
}

// The stack of k runs through [a, b], [a] and empty; the third pop of k and the pop of a name
// never pushed must both be harmless. An empty name is not stored at all, so reading it gives
// nothing.
TEST(ContextParamsTest, InnerValuesShadowAndRestoreOuterOnes) {
    ContextParams params;
    params.push("k", "a");
    params.push("k", "b");
    params.push("", "ignored");
    EXPECT_EQ(params.get("k"), "b");
    params.pop("k");
    EXPECT_EQ(params.get("k"), "a");
    params.pop("k");
    params.pop("k");
    params.pop("never");
    EXPECT_EQ(params.get("k"), std::nullopt);
    EXPECT_EQ(params.get(""), std::nullopt);
    params.push("other", "x");
    // A name whose stack emptied is skipped.
    EXPECT_EQ(contents(params), (std::set<std::pair<std::string, std::string>>{{"other", "x"}}));
    params.clear();
    EXPECT_TRUE(contents(params).empty());
}

// The uncopied top agrees with get at every step, and keeps pointing at its value while other names change.
TEST(ContextParamsTest, TopIsTheValueGetGivesWithoutCopy) {
    ContextParams params;
    // Comparing an optional with a plain string is false when the optional is empty, so the last
    // branch checks presence and text at once.
    auto agrees = [&params](const std::string& key) {
        const std::string* top = params.top(key);
        const std::optional<std::string> got = params.get(key);
        return top == nullptr ? !got.has_value() : got == *top;
    };
    EXPECT_EQ(params.top("k"), nullptr);
    EXPECT_EQ(params.top(""), nullptr);
    params.push("k", "a");
    params.push("k", "b");
    EXPECT_TRUE(agrees("k"));
    // The pointer is taken once and read again after a hundred new names went in, so growing the
    // storage must not move the value of k. It is not used past the pop of k; from there each
    // check asks top again.
    const std::string* top = params.top("k");
    for (int i = 0; i < 100; ++i) {
        params.push("other" + std::to_string(i), "x");
    }
    EXPECT_EQ(*top, "b");
    params.pop("k");
    EXPECT_TRUE(agrees("k"));
    EXPECT_EQ(*params.top("k"), "a");
    params.pop("k");
    EXPECT_EQ(params.top("k"), nullptr);
    EXPECT_TRUE(agrees("k"));
}

// The target goes from [outer] to [outer, b] and back. Only the top of the source is copied: had a
// come along too, one removeFrom would not uncover outer.
TEST(ContextParamsTest, CopyToPushesTopValuesAndRemoveFromPopsThemOnce) {
    ContextParams source;
    source.push("k", "a");
    source.push("k", "b");
    source.push("gone", "x");
    // This leaves a name with an emptied stack in the source, for which copyTo must push nothing.
    source.pop("gone");
    ContextParams target;
    target.push("k", "outer");
    source.copyTo(target);
    EXPECT_EQ(contents(target), (std::set<std::pair<std::string, std::string>>{{"k", "b"}}));
    source.removeFrom(target);
    EXPECT_EQ(target.get("k"), "outer");
    // removeFrom pops by name without regard to who pushed the value, so a second call takes outer
    // as well. Callers have to pair each copyTo with exactly one removeFrom.
    source.removeFrom(target);
    EXPECT_EQ(target.get("k"), std::nullopt);
}

TEST(RuleMessageBuilderTest, JoinsHeadingAndNumberedLines) {
    struct Case {
        std::string heading;
        std::vector<std::string> lines;
        std::string text;
    };
    // Without lines the text is empty even if a heading is set. A single line without heading
    // stands bare; in the other cases each line gets a number counted from 1 and a line break
    // before it, so two lines without heading start with a break.
    const Case cases[] = {
        {"H", {}, ""},
        {"", {"A"}, "A"},
        {"H", {"A"}, "H\n1、A"},
        {"H", {"A", "B"}, "H\n1、A\n2、B"},
        {"", {"A", "B"}, "\n1、A\n2、B"},
    };
    for (const Case& c : cases) {
        RuleMessageBuilder builder;
        builder.prompt(c.heading);
        for (const std::string& line : c.lines) {
            builder.add(line);
        }
        EXPECT_EQ(builder.toString(), c.text) << c.heading << " / " << c.lines.size();
        // Only lines count for isEmpty; a heading alone leaves the builder empty.
        EXPECT_EQ(builder.isEmpty(), c.lines.empty());
    }
}

// A placeholder is the parameter's position, counted from 1, followed by a percent sign: 1% takes
// the first parameter and 2% the second.
TEST(RuleMessageBuilderTest, FillsNumberedPlaceholdersAndRefusesMissingOnes) {
    RuleMessageBuilder builder;
    builder.prompt("属性1%错误", {"p"});
    builder.add("值1%不在2%中", {"x", "[a]"});
    builder.add("值1%不在2%中", {"x", "[a]"});
    // A parameter without its placeholder is refused. The text checked at the end shows that the
    // failed calls left neither a third line nor another heading, while the two equal lines before
    // were both kept.
    EXPECT_THROW(builder.add("无占位", {"x"}), std::runtime_error);
    EXPECT_THROW(builder.prompt("无占位", {"x"}), std::runtime_error);
    EXPECT_EQ(builder.toString(), "属性p错误\n1、值x不在[a]中\n2、值x不在[a]中");
}

TEST(RuleCheckResultTest, BecomesOneIssueWithBothTexts) {
    RuleCheckResult result;
    // A suggestion alone does not make the result a failure; ok() turns false only once the error
    // side has content.
    result.sug.add("s");
    EXPECT_TRUE(result.ok());
    result.error.prompt("H");
    result.error.add("A");
    result.error.add("B");
    // The heading may be set after the lines, since it is placed in front when the text is built.
    result.sug.prompt("S");
    EXPECT_FALSE(result.ok());
    const auto issue = result.asIssue();
    EXPECT_EQ(issue.errorMsg, "H\n1、A\n2、B");
    EXPECT_EQ(issue.repairSuggestion, "S\n1、s");
}

// A true in the first place of the pair means there is nothing to report. Entries are told apart
// by label and by JSON text, so the number 1 and the quoted string 1 do not collide under L.
TEST(UniqueValueCheckerTest, ReportsARepeatedValueOnceWithAllItsParameters) {
    UniqueValueChecker checker;
    checker.add("\"x\"", "L", "a");
    // This occurrence has no parameter name, so it is left out of the list, which reads a, c.
    checker.add("\"x\"", "L", std::nullopt);
    checker.add("\"x\"", "L", "c");
    checker.add("\"x\"", "other", "o");
    checker.add("1", "L", "n");
    checker.add("\"1\"", "L", "s");
    EXPECT_EQ(checker.check("\"x\"", "L"), std::make_pair(false, std::string("a, c")));
    // The check above already reported this value, so asking again counts as clean; otherwise each
    // occurrence would raise the same issue.
    EXPECT_EQ(checker.check("\"x\"", "L"), std::make_pair(true, std::string()));
    EXPECT_EQ(checker.check("\"x\"", "other"), std::make_pair(true, std::string()));
    EXPECT_EQ(checker.check("1", "L"), std::make_pair(true, std::string()));
    EXPECT_EQ(checker.check("\"y\"", "nolabel"), std::make_pair(true, std::string()));
}

TEST(BaseCheckRuleTest, ReadsTextsSubRulesAndCondition) {
    // Entries of subRules that are not objects are dropped, so four entries leave two. A text that
    // is missing or of another kind falls back to the rule's own: the first sub-rule keeps own but
    // takes S in place of 5, and the empty object takes both. A condition that is not an object
    // counts as absent.
    const BaseCheckRule rule("b", FastJsonObject(std::string(R"({
        "name": "n", "category": "mds", "errorPromptTemplate": "EP", "suggestionPromptTemplate": "SP",
        "errorTemplate": "E", "suggestionTemplate": "S", "condition": 3,
        "subRules": [1, {"errorTemplate": "own", "suggestionTemplate": 5}, "x", {}]})")));
    EXPECT_EQ(rule.errorPromptTemplate, "EP");
    EXPECT_EQ(rule.suggestionPromptTemplate, "SP");
    ASSERT_EQ(rule.subRules.size(), 2U);
    EXPECT_EQ(rule.subRules[0].errorTemplate, "own");
    EXPECT_EQ(rule.subRules[0].suggestionTemplate, "S");
    EXPECT_EQ(rule.subRules[1].errorTemplate, "E");
    EXPECT_FALSE(rule.condition.has_value());

    // With only the required keys and a condition, the texts are empty and there are no sub-rules,
    // so a reader needs no check for missing keys.
    const BaseCheckRule bare("c", FastJsonObject(std::string(R"({"name": "n", "category": "mds",
                                                                  "condition": {"const": "a"}})")));
    EXPECT_TRUE(bare.subRules.empty());
    EXPECT_EQ(bare.errorTemplate, "");
    ASSERT_TRUE(bare.condition.has_value());
    EXPECT_EQ(bare.condition->getString("const"), "a");
}

}  // namespace
