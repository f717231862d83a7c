// The walk over a CSR object's pipeline values and the two parsing helpers the pipeline rules share.
#include "base/task/grammar/strategy/csr_prop/grammar_custom_syntax_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "csr_rule_env.h"

namespace {

using base::task::grammar::GrammarFileContext;
using base::task::grammar::strategy::csr_prop::GrammarCustomSyntaxCheck;
using base::task::grammar::strategy::csr_prop::PipelineInputKinds;
using base::task::grammar::strategy::csr_prop::PipelineParams;
using Lines = std::vector<std::string>;

// Records every value the walk hands over as "object|property|value".
class RecordingCheck : public GrammarCustomSyntaxCheck {
  public:
    // The configuration has no template lines, since this check records values and never builds an
    // issue.
    RecordingCheck() : GrammarCustomSyntaxCheck("test_pipeline", csrtest::echoConfig({})) {}
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& /*context*/) const override {
        seen.push_back(csrtest::cat(objName, "|", propName, "|", value));
    }
    // Mutable because handleCheck is const in the base class, yet has to append here. Entries pile
    // up over the life of the object.
    mutable Lines seen;
};

// Nesting is followed for one level under "bmc.dev.Sensor": its string "Q" is handed over as
// "Fan_1|Q|...", without the interface name, while "R", an object inside it, is not entered. Plain
// objects such as "O" or "@Default" are not entered at all, and array elements are skipped.
TEST(GrammarCustomSyntaxCheckTest, HandsOverStringValuesHoldingTheSeparator) {
    struct Case {
        const char* label;
        const char* objectJson;
        Lines expected;
    };
    const Case cases[] = {
        {"pipeline", R"j({"P": "#/A.B |> expr($1)"})j", {"Fan_1|P|#/A.B |> expr($1)"}},
        {"separator as the last two characters", R"j({"P": "x|>"})j", {"Fan_1|P|x|>"}},
        {"no separator", R"j({"P": "#/A.B"})j", {}},
        {"number, boolean, array, object", R"j({"N": 1, "B": true, "A": ["x |> y"], "O": {"I": "x |> y"}})j", {}},
        {"device interface object examined one level, under the member names",
         R"j({"bmc.dev.Sensor": {"Q": "<=/S.V |> expr($1)", "R": {"Deep": "a |> b"}}, "T": "a|>b"})j",
         {"Fan_1|Q|<=/S.V |> expr($1)", "Fan_1|T|a|>b"}},
        {"device interface string not examined", R"j({"bmc.dev.Sensor": "a |> b"})j", {}},
        {"keys starting with @ examined like others",
         R"j({"@Default": {"P": "a |> b"}, "@X": "a |> b"})j",
         {"Fan_1|@X|a |> b"}},
    };
    csrtest::CsrFile file;
    for (const Case& c : cases) {
        // A new recorder per row, because seen would otherwise still hold the values of earlier
        // rows.
        RecordingCheck rule;
        EXPECT_EQ(file.run(rule, c.objectJson, "Fan_1"), Lines{}) << c.label;
        EXPECT_EQ(rule.seen, c.expected) << c.label;
    }
}

// Both failures come before anything is handed over, although each input holds a pipeline string
// that the walk would otherwise pick up.
TEST(GrammarCustomSyntaxCheckTest, FailsWithoutObjectKeyOrOnANonObject) {
    csrtest::CsrFile file;
    RecordingCheck rule;
    file.setObjects(R"j({"P": "a |> b"})j");
    EXPECT_THROW(file.runObjects(rule), std::exception) << "object key unset";
    EXPECT_THROW(file.run(rule, R"("a |> b")", "Fan_1"), std::exception) << "value not an object";
    EXPECT_TRUE(rule.seen.empty());
}

// In the first row three "(" and three ")" follow from "expr(", so it passes; the second row has
// three against two. Only counts matter, so "expr($1))(" passes with two of each. "expr (" with a
// blank is not taken as a call. A newline ends the counted text: "expr(($1)" before it has two
// against one, and the ")" after it does not help.
TEST(GrammarCustomSyntaxCheckTest, CheckExprComparesParenthesisCountsFromTheFirstExpr) {
    struct Case {
        const char* value;
        bool expected;
    };
    const Case cases[] = {
        {"#/A.B |> expr($1 * (2 + 3)) |> string.format('%d', $1)", true},
        {"#/A.B |> expr($1 * (2 + 3) |> string.format('%d', $1)", false},
        {"#/A.B |> string.upper($1)", true},
        {"#/A.B |> expr ($1 * (2 + 3)", true},
        {"#/A.B |> expr($1))(", true},
        {"#/A.B |> expr(($1)\n)", false},
        {"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrammarCustomSyntaxCheck::checkExpr(c.value), c.expected) << c.value;
    }
}

// Parts are split at ";" and numbering runs on across them from 1. Within a part the static
// reference comes first: "#/A.B ${Id}" gives 1 to "Id" and 2 to "A.B". "${...}" is found anywhere
// in a part, but "#/" after a leading blank is not. A reference without a property keeps its dot,
// as in "C.", and a repeated kind is listed once.
TEST(GrammarCustomSyntaxCheckTest, GetParamsNumbersInputsPartByPart) {
    struct Case {
        const char* value;
        PipelineParams params;
        PipelineInputKinds kinds;
    };
    const Case cases[] = {
        {"${Slot};#/Cpu_1.Temp;<=/Fan_1.Speed",
         {{1, "Slot"}, {2, "Cpu_1.Temp"}, {3, "Fan_1.Speed"}},
         {"静态引用", "动态引用", "数据同步"}},
        {"#/A.B;#/C", {{1, "A.B"}, {2, "C."}}, {"动态引用"}},
        {"#/A.B; #/C.D", {{1, "A.B"}}, {"动态引用"}},
        {"#/A.B;x ${Slot}", {{1, "A.B"}, {2, "Slot"}}, {"动态引用", "静态引用"}},
        {"#/A.B ${Id};<=/C.D", {{1, "Id"}, {2, "A.B"}, {3, "C.D"}}, {"静态引用", "动态引用", "数据同步"}},
        {"", {}, {}},
        {"plain text;42", {}, {}},
    };
    const GrammarCustomSyntaxCheck rule("test_pipeline", csrtest::echoConfig({}));
    for (const Case& c : cases) {
        auto [params, kinds] = rule.getParams(c.value);
        EXPECT_EQ(params, c.params) << c.value;
        EXPECT_EQ(kinds, c.kinds) << c.value;
    }
}

// Stages are not trimmed, and neighbouring or trailing separators give empty strings: "a|>|>b|>"
// has three separators and so four stages. Code that uses the stages has to allow for blanks and
// empty entries.
TEST(GrammarCustomSyntaxCheckTest, SplitStagesKeepsBlanksAndEmptyStages) {
    EXPECT_EQ(GrammarCustomSyntaxCheck::splitStages("#/A.B |> expr($1)"), (Lines{"#/A.B ", " expr($1)"}));
    EXPECT_EQ(GrammarCustomSyntaxCheck::splitStages("a|>|>b|>"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(GrammarCustomSyntaxCheck::splitStages("a"), (Lines{"a"}));
}

}  // namespace
