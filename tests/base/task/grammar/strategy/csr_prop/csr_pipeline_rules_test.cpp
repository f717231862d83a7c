// The rules on custom-syntax pipelines.
#include "base/task/grammar/strategy/csr_prop/csr_pipeline_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

using base::util::json::FastJsonObject;
using namespace base::task::grammar::strategy::csr_prop;
using csrtest::e;
using csrtest::echoConfig;
using csrtest::headed;
using csrtest::Lines;
using csrtest::m;
using csrtest::s;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Puts the value on property P of Fan_1. Going through FastJsonObject takes care of the JSON
// escaping, so the cases can hold any quotes.
Lines runOn(csrtest::CsrFile& file, const base::task::grammar::ComplexCheckRule& rule, const std::string& value) {
    FastJsonObject object;
    object.put("P", value);
    return file.run(rule, object.toString(), "Fan_1");
}

// The rules share this subject and differ in the ending: nothing, "一致性" or "expr".
std::string subject(const std::string& ending) {
    return "（Fan_1）对象的（P）属性配置的自定义语法" + ending;
}

TEST(GrammarRuleCsrCustomSyntaxCorrectTest, InputsOnlyInTheSourceAndExistingNumbers) {
    struct Case {
        const char* value;
        Pairs lines;
    };
    // In the "$3 then $4, $3" case there is one input, so function 1 reports 3 and function 2
    // reports "4, 3" in written order. A source that mixes a static and a dynamic reference counts
    // as one input in either order, so $2 is missing there. Leading spaces bring the count to 0,
    // which makes even $1 wrong. $0 and a number too large for an integer give no line.
    const Case cases[] = {
        {"#/Fan_1.Speed |> expr($1 * 2) |> string.format('%d', $1)", {}},
        {"#/Fan_1.Speed |> expr($1 + $2)", {{e(1, {"1", "2", "1"}), s(1, {"1"})}}},
        {"${A} |> expr($1 + ${B}) |> string.upper($1)", {{e(0, {"2"}), s(0)}}},
        {"${A} |> expr($1) |> string.format('%s', ${B})", {}},
        {"#/A.B |> expr($3) |> string.format('%s', $4, $3)",
         {{e(1, {"1", "3", "1"}), s(1, {"1"})}, {e(1, {"2", "4, 3", "1"}), s(1, {"1"})}}},
        {"  #/A.B |> expr($1)", {{e(1, {"1", "1", "0"}), s(1, {"0"})}}},
        {"${A};#/B.C |> expr($2)", {{e(1, {"1", "2", "1"}), s(1, {"1"})}}},
        {"#/A.B;${C} |> expr($1 + $2)", {{e(1, {"1", "2", "1"}), s(1, {"1"})}}},
        {"#/A.B |>", {}},
        {"#/A.B |> expr($1; 2) |> string.upper($1)", {{e(0, {"2"}), s(0)}}},
        {"#/A.B |> expr($0 + $99999999999999999999)", {}},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrCustomSyntaxCorrect rule(echoConfig({{1, 0}, {3, 1}}));
    for (const Case& c : cases) {
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed(subject(""), c.lines));
        }
        EXPECT_EQ(runOn(file, rule, c.value), expected) << c.value;
    }
}

TEST(GrammarRuleCsrCustomSyntaxConsistencyTest, OneInputKindAndEveryInputUsed) {
    struct Case {
        const char* value;
        Pairs lines;
    };
    // Inputs are separated by ";", so "${A} #/B.C" is not taken as two. In the last case $1 stands
    // for ${Slot}, which leaves C.D unused and gives both lines. Unused inputs are named without
    // their prefix.
    const Case cases[] = {
        {"#/A.B;<=/C.D |> expr($1 + $2)", {{e(0, {"动态引用、数据同步"}), s(0)}}},
        {"#/A.B;#/C.D |> expr($1)", {{e(1, {"C.D"}), s(1)}}},
        {"#/A.B;#/C.D |> string.upper(x)", {{e(1, {"A.B、C.D"}), s(1)}}},
        {"${A} #/B.C |> expr($1)", {}},
        {"#/A.B;#/C.D |> expr($1) |> string.format('%s', $2)", {}},
        {"#/A.B |>", {{e(1, {"A.B"}), s(1)}}},
        {"${Slot};<=/C.D |> expr($1)", {{e(0, {"静态引用、数据同步"}), s(0)}, {e(1, {"C.D"}), s(1)}}},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrCustomSyntaxConsistency rule(echoConfig({{1, 0}, {1, 0}}));
    for (const Case& c : cases) {
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed(subject("一致性"), c.lines));
        }
        EXPECT_EQ(runOn(file, rule, c.value), expected) << c.value;
    }
}

TEST(GrammarRuleCsrExprTest, ParenthesesAndTernaries) {
    struct Case {
        const char* value;
        // Indexes of the expected templates. The values need no listing, because each error shows
        // the whole property value and the suggestions take none.
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"#/A.B |> expr($1 > 0 ? 1 : 0)", {}},
        {"#/A.B |> expr($1 > 0 ? 1)", {1}},
        {"#/A.B |> expr($1 ? : 0)", {1}},
        {"#/A.B |> expr(($1 + 1)", {0}},
        {"#/A.B |> expr(($1 > 0 ? 1)", {0, 1}},
        {"#/A.B |> string.format('expression: %s', $1)", {}},
        {"#/A.B |> expr($1 ? 1) |> expr($1 ? 2)", {1, 1}},
        {"#/A.B |> expr($1 * 2)", {}},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrExpr rule(echoConfig({{1, 0}, {1, 0}}));
    for (const Case& c : cases) {
        Lines expected;
        if (!c.lines.empty()) {
            Pairs lines;
            for (int index : c.lines) {
                lines.emplace_back(e(index, {c.value}), s(index));
            }
            expected.push_back(headed(subject("expr"), lines));
        }
        EXPECT_EQ(runOn(file, rule, c.value), expected) << c.value;
    }
}

// A ternary that yields false when its condition holds and true otherwise is reported; the reverse
// order is accepted. Spaces around "?" and ":" make no difference.
TEST(GrammarRuleCsrTernaryTest, InvertedBooleanTernary) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"#/A.B |> expr($1 == 1 ? false : true)", true},
        {"#/A.B |> expr($1 == 1 ? true : false)", false},
        {"#/A.B |> expr($1 ?false :true)", true},
        {"#/A.B |> expr($1 ? false : trueValue)", true},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrTernary rule(echoConfig({{0, 3}}, 3));
    for (const auto& [value, found] : cases) {
        // File, object and property fill both the main error text and the suggestion, so one list
        // serves for both.
        const csrtest::Args args = {"board.sr", "Fan_1", "P"};
        EXPECT_EQ(runOn(file, rule, value), found ? Lines{m(args) + " => " + s(0, args)} : Lines{}) << value;
    }
}

// The second part of a case is the function name the issue must show; empty means no issue. Names
// are case-sensitive, so Upper is reported although upper is allowed, and the dot after "string"
// is literal, so stringXtitle is no string function.
TEST(GrammarRuleCsrStringTest, OnlyTheAllowedStringFunctions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#/A.B |> string.upper($1)", ""},      {"#/A.B |> string.title($1)", "title"},
        {"#/A.B |> string.Upper($1)", "Upper"}, {"#/A.B |> string.upper($1) |> string.title($1)", ""},
        {"#/A.B |> string.title()", ""},        {"#/A.B |> stringXtitle($1)", ""},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrString rule(echoConfig({{0, 4}}, 4));
    for (const auto& [value, name] : cases) {
        const csrtest::Args args = {"board.sr", "Fan_1", "P", name};
        EXPECT_EQ(runOn(file, rule, value), name.empty() ? Lines{} : Lines{m(args) + " => " + s(0, args)}) << value;
    }
}

}  // namespace
