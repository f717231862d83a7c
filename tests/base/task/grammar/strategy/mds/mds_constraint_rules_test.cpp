// The default-value rule and the constraint rule.
#include "base/task/grammar/strategy/mds/mds_constraint_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/regex.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::mds::GrammarRuleMds06;
using base::task::grammar::strategy::mds::GrammarRuleMds07;
using base::util::json::FastJsonObject;
using test::APP;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

struct Case {
    const char* label;
    std::string propJson;  // the definition of the private property "P"
    Lines expected;
};

// Puts the definition, pasted as raw JSON, under the class's own properties, without an interface.
std::string classWith(const std::string& propJson) {
    return std::string(R"({"properties": {"P": )") + propJson + "}}";
}

TEST(GrammarRuleMds06Test, DefaultMustFitTypeAndConstraints) {
    const std::vector<std::string> sug{APP, "Cls", "P"};
    // Template 0: the default does not have the property's base type. The value is expected as
    // JSON, so strings keep their quotes.
    auto misfit = [&](const std::string& value, const std::string& type) {
        return echoLine(0, {APP, "Cls", "P", value, type}, sug);
    };
    // Template 1: the type fits but constraints are broken. They all go into one argument, joined
    // by commas, so a default gives one issue however many constraints it breaks.
    auto broken = [&](const std::string& value, const std::string& violations) {
        return echoLine(1, {APP, "Cls", "P", value, violations}, sug);
    };
    // Bounds are inclusive and print with six decimals, so a minimum of 10 reads "10.000000",
    // while length limits print as integers. Lengths count bytes: three Chinese characters are 9,
    // over a maxLength of 4 and just enough for a minLength of 9. Violations are listed in a fixed
    // order: minimum, maximum, enum for numbers, and minLength, maxLength, pattern, enum for
    // strings. A bound of the wrong kind is ignored, and so is an enum on a Boolean.
    const Case cases[] = {
        {"string for U8", R"({"baseType": "U8", "default": "5"})", {misfit("\"5\"", "U8")}},
        {"out of the U8 range", R"({"baseType": "U8", "default": 256})", {misfit("256", "U8")}},
        {"above INT64_MAX keeps its digits",
         R"({"baseType": "U64", "default": 18446744073709551615})",
         {misfit("18446744073709551615", "U64")}},
        {"below minimum", R"({"baseType": "U8", "default": 5, "minimum": 10})", {broken("5", "minimum: 10.000000")}},
        {"above maximum",
         R"({"baseType": "Double", "default": 2.5, "maximum": 1.25})",
         {broken("2.5", "maximum: 1.250000")}},
        {"huge default against a maximum",
         R"({"baseType": "Double", "default": 18446744073709551615, "maximum": 10})",
         {broken("18446744073709551615", "maximum: 10.000000")}},
        {"not in enum", R"({"baseType": "U8", "default": 5, "enum": [1,2]})", {broken("5", "enum: [1,2]")}},
        {"range and enum together",
         R"({"baseType": "S32", "default": -5, "minimum": 0, "maximum": -10, "enum": [1]})",
         {broken("-5", "minimum: 0.000000, maximum: -10.000000, enum: [1]")}},
        {"in range and in enum", R"({"baseType": "U8", "default": 2, "minimum": 1, "maximum": 2, "enum": [1, 2]})", {}},
        {"minimum of another kind is not checked", R"({"baseType": "U8", "default": 5, "minimum": "10"})", {}},
        {"nine bytes over maxLength",
         R"({"baseType": "String", "default": "中文字", "maxLength": 4})",
         {broken("\"中文字\"", "maxLength: 4")}},
        {"nine bytes meet minLength", R"({"baseType": "String", "default": "中文字", "minLength": 9})", {}},
        {"short of minLength",
         R"({"baseType": "String", "default": "ab", "minLength": 3})",
         {broken("\"ab\"", "minLength: 3")}},
        {"a 65-byte text over 64",
         test::cat(R"({"baseType": "String", "maxLength": 64, "default": ")", std::string(65, 'x'), "\"}"),
         {broken(test::cat("\"", std::string(65, 'x'), "\""), "maxLength: 64")}},
        {"pattern is a search", R"({"baseType": "String", "default": "abc1", "pattern": "[0-9]"})", {}},
        {"pattern not found",
         R"({"baseType": "String", "default": "abc", "pattern": "^[0-9]+$"})",
         {broken("\"abc\"", "pattern: ^[0-9]+$")}},
        {"string bounds, pattern and enum in order",
         R"({"baseType": "String", "default": "a", "minLength": 2, "maxLength": 0, "pattern": "b", "enum": ["b"]})",
         {broken("\"a\"", "minLength: 2, maxLength: 0, pattern: b, enum: [\"b\"]")}},
        {"no constraints for Boolean", R"({"baseType": "Boolean", "default": true, "enum": [false]})", {}},
        {"no default", R"({"baseType": "U8", "minimum": 10, "enum": [1]})", {}},
        {"null default for U8", R"({"baseType": "U8", "default": null})", {misfit("null", "U8")}},
    };
    test::MdsFile file;
    const GrammarRuleMds06 rule(echoConfig({{5, 3}, {5, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, classWith(c.propJson), "Cls"), c.expected) << c.label;
    }
}

// A pattern that does not compile is no finding about the value: the rule fails on the class (the engine
// records it as failed for the file), before the later properties.
TEST(GrammarRuleMds06Test, PatternThatDoesNotCompileFailsTheRule) {
    test::MdsFile file;
    const GrammarRuleMds06 rule(echoConfig({{5, 3}, {5, 3}}));
    for (const char* pattern : {"(", "(["}) {
        SCOPED_TRACE(pattern);
        // Q has a default that would be reported by itself. The exception leaves the run before
        // that finding could be returned.
        const std::string prop = test::cat(R"({"properties": {"P": {"baseType": "String", "pattern": ")", pattern,
                                           R"(", "default": "abc"}, "Q": {"baseType": "U8", "default": "x"}}})");
        EXPECT_THROW(file.run(rule, prop, "Cls"), base::util::RegexError);
    }
}

TEST(GrammarRuleMds06Test, HostilePatternRunsUnderTheMatchLimits) {
    test::MdsFile file;
    const GrammarRuleMds06 rule(echoConfig({{5, 3}, {5, 3}}));
    // Forty letters can be split among the nested repeats of ^(a+)+$ in 2^39 ways, and the closing
    // "!" makes all of them fail. Without a limit on matching, this row would practically never
    // finish.
    std::string value(40, 'a');
    value += '!';
    const std::string prop =
        test::cat(R"({"properties": {"P": {"baseType": "String", "pattern": "^(a+)+$", "default": ")", value,
                  R"("}, "Q": {"baseType": "U8", "default": "x"}}})");
    // Giving up counts as a broken pattern, not as a failure of the rule, so Q behind it still
    // gets its own finding.
    EXPECT_EQ(
        file.run(rule, prop, "Cls"),
        (Lines{echoLine(1, {APP, "Cls", "P", test::cat("\"", value, "\""), "pattern: ^(a+)+$"}, {APP, "Cls", "P"}),
               echoLine(0, {APP, "Cls", "Q", "\"x\"", "U8"}, {APP, "Cls", "Q"})}))
        << "the class goes on after the pattern";
}

TEST(GrammarRuleMds06Test, SearchThatExhaustsItsBudgetIsAViolation) {
    // Cheap at any one start position, costly summed over all of them: the search gives up and
    // the pattern is reported, whether or not a match lay further on.
    test::MdsFile file;
    const GrammarRuleMds06 rule(echoConfig({{5, 3}, {5, 3}}));
    // Each "a" can match through either branch, so one start position costs up to about 2^21 paths
    // before it fails. With 151 letters in front, that cost recurs at well over a hundred
    // positions.
    const std::string pattern = "(?:a|a){1,20}b";
    // The first value contains no match, because "!" separates the letters from "b". The second
    // does have one, starting 20 letters before the "b", but the budget is spent on the earlier
    // positions, so both give the same issue.
    for (const std::string& value : {test::cat(std::string(151, 'a'), "!b"), test::cat(std::string(151, 'a'), "b")}) {
        const std::string prop = test::cat(R"({"properties": {"P": {"baseType": "String", "pattern": ")", pattern,
                                           R"(", "default": ")", value, R"("}}})");
        EXPECT_EQ(file.run(rule, prop, "Cls"),
                  (Lines{echoLine(1, {APP, "Cls", "P", test::cat("\"", value, "\""), "pattern: " + pattern},
                                  {APP, "Cls", "P"})}))
            << value.size();
    }
}

TEST(GrammarRuleMds07Test, ConstraintKeywordsSuitTheType) {
    const std::vector<std::string> args{APP, "Cls", "P"};
    // Templates 0, 1 and 2 list keywords that do not suit the type: numeric bounds, string
    // constraints and enum, in this order.
    auto keys = [&](int index, const std::string& listed) { return echoLine(index, {APP, "Cls", "P", listed}, args); };
    // Keywords are listed as the definition orders them, not in a fixed order. The comparison of
    // the bounds is separate from the suitability of the keywords: an Enum with minimum 10 and
    // maximum 5.5 gets both issues. Equal bounds pass, and a bound that is no number is not
    // compared. Without a baseType string nothing is checked, not even minimum 10 against maximum
    // 5.
    const Case cases[] = {
        {"minimum on a String", R"({"baseType": "String", "minimum": 1})", {keys(0, "minimum")}},
        {"pattern on a U32", R"({"baseType": "U32", "pattern": "x"})", {keys(1, "pattern")}},
        {"Boolean with both kinds",
         R"({"baseType": "Boolean", "maxLength": 2, "maximum": 3})",
         {keys(0, "maximum"), keys(1, "maxLength")}},
        {"keys listed in definition order",
         R"({"maximum": 1, "baseType": "Binary", "pattern": "x", "minimum": 0,
            "minLength": 1})",
         {keys(0, "maximum, minimum"), keys(1, "pattern, minLength")}},
        {"minimum above maximum", R"({"baseType": "U8", "minimum": 10, "maximum": 5})", {echoLine(3, args, args)}},
        {"minimum above maximum on any type",
         R"({"baseType": "Enum", "minimum": 10, "maximum": 5.5})",
         {keys(0, "minimum, maximum"), echoLine(3, args, args)}},
        {"equal bounds", R"({"baseType": "U8", "minimum": 5, "maximum": 5})", {}},
        {"bound of another kind", R"({"baseType": "U8", "minimum": "a", "maximum": 5})", {}},
        {"minLength above maxLength",
         R"({"baseType": "String", "minLength": 4, "maxLength": 3})",
         {echoLine(4, args, args)}},
        {"enum items that misfit",
         R"({"baseType": "U8", "enum": [1, 300, "x"]})",
         {echoLine(5, {APP, "Cls", "P", "300, \"x\"", "U8"}, args)}},
        {"enum items that fit", R"({"baseType": "String", "enum": ["a", "b"]})", {}},
        {"enum on an Enum", R"({"baseType": "Enum", "enum": ["a"]})", {keys(2, "enum")}},
        {"enum not an array", R"({"baseType": "Enum", "enum": "a"})", {}},
        {"no baseType", R"({"minimum": 10, "maximum": 5, "pattern": "x"})", {}},
        {"baseType not a string", R"({"baseType": 1, "minimum": 10, "maximum": 5})", {}},
    };
    test::MdsFile file;
    // Six templates: 3 and 4 report swapped bounds and name just the property, while 5 also takes
    // the unfitting enum items and the base type.
    const GrammarRuleMds07 rule(echoConfig({{4, 3}, {4, 3}, {4, 3}, {3, 3}, {3, 3}, {5, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, classWith(c.propJson), "Cls"), c.expected) << c.label;
    }
}

TEST(GrammarRuleMds07Test, MinMaxComparesNumbersOnly) {
    // ok is the expected result of checkMinMax, where true means no conflict, not that both bounds
    // exist.
    struct MinMax {
        const char* def;
        bool ok;
    };
    // A missing or null bound gives true, and integers compare with fractions: 3 against 2.5 is a
    // conflict.
    const MinMax cases[] = {
        {R"({})", true},
        {R"({"minimum": 3})", true},
        {R"({"minimum": 3, "maximum": 2.5})", false},
        {R"({"minimum": 2.5, "maximum": 3})", true},
        {R"({"minimum": null, "maximum": -1})", true},
    };
    for (const MinMax& c : cases) {
        // Called directly on a definition, without a file or a rule object. The key names are
        // arguments, so the order matters: lower bound first.
        EXPECT_EQ(GrammarRuleMds07::checkMinMax(FastJsonObject(c.def), "minimum", "maximum"), c.ok) << c.def;
    }
}

}  // namespace
