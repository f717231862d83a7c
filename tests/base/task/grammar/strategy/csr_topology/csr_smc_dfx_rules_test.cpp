// The SmcDfxInfo rules: members and tables, size, period and chip against the scanners, period bound.
#include "base/task/grammar/strategy/csr_topology/csr_smc_dfx_rules.h"

#include <gtest/gtest.h>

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

// Checks the SmcDfxInfo rules: one for required members and the Config and Mapping tables, one for
// size, period and chip against the mapped scanners, and one for the lower bound of the period. A
// case supplies the whole "Objects" content, because the first two rules also look at other
// objects of the file. The dfx helper puts those neighbours beside SmcDfxInfo_1, and runCases
// passes the object at the given path to the rule and compares the echoed issues. The period rule
// reports through a main template, so its expectations come from mainLine.
struct Case {
    const char* label;
    std::string objects;
    Issues expected;
};

// The last path segment must be a key in the case's objects, as the driver reads the value from
// there; its siblings remain in the file content for the rule to look up.
void runCases(const base::task::grammar::ComplexCheckRule& rule, const std::string& path,
              const std::vector<Case>& cases) {
    csrtest::CsrFile csr;
    for (const Case& c : cases) {
        EXPECT_EQ(csr.run(rule, cat(R"({"Objects": )", c.objects, "}"), path), c.expected) << c.label;
    }
}

// The comma after others is unconditional, so others must not be empty or the content is no longer
// valid JSON; members may be empty.
std::string dfx(const std::string& members, const std::string& others = R"("Chip_1": {}, "Scanner_1": {})") {
    return cat("{", others, R"(, "SmcDfxInfo_1": {)", members, "}}");
}

// Valid values for the required members other than Config and Mapping. It ends without a comma, so
// callers add one before further members.
const char HEAD[] = R"("Chip": "#/Chip_1", "Offset": 0, "Size": 8, "Period": 1000, "SmcVersion": 1)";

TEST(GrammarRuleCsrSmcDfxInfoCorrectTest, MembersAndTables) {
    const topo::GrammarRuleCsrSmcDfxInfoCorrect rule(
        echoConfig({{1, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, {2, 1}, {1, 1}}));
    // Defines Temp at offset 1, the parameter that the "$Temp" in mapping refers to; dropping
    // either table therefore changes what the other one reports.
    const std::string config = R"("Config": {"1": {"Temp": 1}})";
    const std::string mapping = R"("Mapping": {"Scanner_1": {"Value": "$Temp"}})";
    runCases(
        rule, "Objects/SmcDfxInfo_1",
        {
            {"well formed", dfx(cat(HEAD, ", ", config, ", ", mapping)), {}},
            {"size and mapping absent",
             dfx(R"("Chip": "#/Chip_1", "Offset": 0, "Period": 1, "SmcVersion": 1, "Config": {"1": {"Temp": 1}})"),
             {issue({line(0, {"Size、Mapping"}, {"Size、Mapping"}), line(5, {}, {})})}},
            {"config absent: no parameter defined",
             dfx(cat(R"("Chip": "#/Chip_1", "Offset": 0, "Size": 8, "Period": 1, "SmcVersion": 1, )", mapping)),
             {issue({line(0, {"Config"}, {"Config"}), line(2, {}, {}), line(7, {"Scanner_1", "Temp"}, {"Temp"})})}},
            {"missing chip, scoped reference",
             dfx(cat(R"("Chip": "#/::Chip_9", "Offset": 0, "Size": 8, "Period": 1, "SmcVersion": 1, )", config, ", ",
                     mapping)),
             {issue({line(1, {"Chip_9"}, {"Chip_9"})})}},
            {"chip without a reference",
             dfx(cat(R"("Chip": "Chip_9", "Offset": 0, "Size": 8, "Period": 1,
                 "SmcVersion": 1, )",
                     config, ", ", mapping)),
             {}},
            {"offsets and entries",
             dfx(cat(HEAD, R"(, "Config": {"0": {"A": 1}, "1": {"B": 300, "C": -1, "D": "x"}, "256": {}, "1.5": {},
                 "x": {}, "255": {"": 1}, "": {}, "18446744073709551615": {}, "7": 5}, )",
                     mapping)),
             {issue({line(3, {"0、256、1.5、x、18446744073709551615"}, {"0、256、1.5、x、18446744073709551615"}),
                     line(4, {"1、1、255"}, {"1、1、255"}), line(7, {"Scanner_1", "Temp"}, {"Temp"})})}},
            {"undefined parameters, missing objects and unbalanced expressions in that order",
             dfx(cat(HEAD, ", ", config, R"j(, "Mapping": {"Scanner_1": {"Value": "expr(($Temp + $Volt) * $Volt"},
                 "Scanner_9": {"Value": "expr(1)"}, "Scanner_1x": 3, "Chip_1": {}})j")),
             {issue({line(6, {"Scanner_9"}, {"Scanner_9"}), line(7, {"Scanner_1", "Volt、Volt"}, {"Volt、Volt"}),
                     line(8, {"Scanner_1"}, {"Scanner_1"})})}},
        });
    runCases(rule, "Objects/Scanner_1", {{"other class", R"({"Scanner_1": {}})", {}}});
    runCases(rule, "Objects/SmcDfxInfo",
             {{"without suffix",
               R"({"SmcDfxInfo": {}})",
               {issue({line(0, {"Chip、Offset、Size、Period、SmcVersion、Config、Mapping"},
                            {"Chip、Offset、Size、Period、SmcVersion、Config、Mapping"}),
                       line(2, {}, {}), line(5, {}, {})})}}});
}

TEST(GrammarRuleCsrSmcDfxInfoCorrectTest, WholeHeaderTexts) {
    const topo::GrammarRuleCsrSmcDfxInfoCorrect rule(
        echoConfig({{1, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, {2, 1}, {1, 1}}));
    csrtest::CsrFile csr;
    EXPECT_EQ(csr.runWhole(rule, R"({"Objects": {"SmcDfxInfo_1": {"Chip": 1, "Offset": 0, "Size": 1, "Period": 1,
                  "SmcVersion": 1, "Config": {}, "Mapping": {}}}})",
                           "Objects/SmcDfxInfo_1"),
              (Issues{"CSR文件（Board.sr）中的（SmcDfxInfo_1）对象存在如下问题：\n1、E2:\n2、E5: => "
                      "对CSR文件（Board.sr）中的（SmcDfxInfo_1）对象进行如下修改：\n1、S2:\n2、S5:"}));
}

TEST(GrammarRuleCsrSmcDfxInfoTest, SizePeriodAndChip) {
    const topo::GrammarRuleCsrSmcDfxInfo rule(echoConfig({{3, 2}, {2, 1}, {2, 2}}));
    // The smallest period is 50, from Scanner_b. Chip_1 itself is left out of the file, which
    // draws no line from this rule.
    const std::string scanners =
        R"("Scanner_a": {"Period": 100, "Chip": "#/Chip_1"}, "Scanner_b": {"Period": 50, "Chip": "#/Chip_1"})";
    // Period 100 against scanners of 100 and 50 gives error arguments 100, 50, Scanner_b; the
    // suggestion takes the name first. On a tie the first mapped scanner is named, and one scanner
    // with period -1 silences the period check altogether. With Size 16, offset 20 is reported and
    // also suggested as the new size; a missing Size counts as 0. The last case has a size and an
    // offset that differ by one near the uint64 maximum, which a double could not tell apart.
    runCases(
        rule, "Objects/SmcDfxInfo_1",
        {
            {"period differs from the smallest",
             dfx(R"("Chip": "#/Chip_1", "Period": 100, "Mapping": {"Scanner_a": {}, "Scanner_b": {}})", scanners),
             {issue({line(0, {"100", "50", "Scanner_b"}, {"Scanner_b", "50"})})}},
            {"period the smallest",
             dfx(R"("Chip": "#/Chip_1", "Period": 50, "Mapping": {"Scanner_a": 1, "Scanner_b": {}})", scanners),
             {}},
            {"equal periods name the first",
             dfx(R"("Chip": "#/Chip_1", "Period": 7, "Mapping": {"Scanner_b": {}, "Scanner_c": {}})",
                 R"("Scanner_b": {"Period": 50, "Chip": "#/Chip_1"}, "Scanner_c": {"Period": 50, "Chip": "#/Chip_1"})"),
             {issue({line(0, {"7", "50", "Scanner_b"}, {"Scanner_b", "50"})})}},
            {"a scanner without period",
             dfx(R"("Chip": "#/Chip_1", "Period": 7, "Mapping": {"Scanner_a": {}, "Scanner_c": {}})",
                 cat(scanners, R"(, "Scanner_c": {"Period": -1, "Chip": "#/Chip_1"})")),
             {}},
            {"no scanner of the file",
             dfx(R"("Period": 7, "Mapping": {"Scanner_9": {}, "Chip_1": {}})", R"("Chip_1": {})"),
             {}},
            {"a scanner that is no object is skipped",
             dfx(R"("Period": 7, "Mapping": {"Scanner_x": {}})", R"("Scanner_x": 5)"),
             {}},
            {"chip mismatch",
             dfx(R"("Chip": "#/Chip_1", "Period": 100, "Mapping": {"Scanner_a": {}, "Scanner_c": {}})",
                 cat(scanners, R"(, "Scanner_c": {"Period": 100, "Chip": "#/Chip_2"})")),
             {issue({line(1, {"#/Chip_1", "Scanner_c"}, {"Scanner_c"})})}},
            {"offsets beyond the size",
             dfx(R"("Size": 16, "Config": {"4": {}, "20": 1, "x": {}}, "Mapping": {})"),
             {issue({line(2, {"16", "20"}, {"20", "20"})})}},
            {"no size",
             dfx(R"("Config": {"4": {}, "20": {}, "0": {}, "-3": {}})"),
             {issue({line(2, {"0", "4、20"}, {"20", "4、20"})})}},
            {"offsets and periods beyond int64",
             dfx(R"("Size": 18446744073709551614, "Period": 18446744073709551615,
                 "Config": {"18446744073709551615": {}}, "Mapping": {"Scanner_a": {}})",
                 R"("Scanner_a": {"Period": 100})"),
             {issue({line(0, {"18446744073709551615", "100", "Scanner_a"}, {"Scanner_a", "100"}),
                     line(2, {"18446744073709551614", "18446744073709551615"},
                          {"18446744073709551615", "18446744073709551615"})})}},
        });
    // Offset 3 with Size 0 would be reported on an SmcDfxInfo object, so silence here shows that
    // the class is tested first.
    runCases(rule, "Objects/Scanner_1", {{"other class", R"({"Scanner_1": {"Size": 0, "Config": {"3": {}}}})", {}}});
}

TEST(GrammarRuleCsrSmcDfxInfoPeriodTest, PeriodBound) {
    // The main error template takes file name, object name and period, while the single shaped
    // line supplies the suggestion with two arguments.
    const topo::GrammarRuleCsrSmcDfxInfoPeriod rule(mainConfig(3, {{0, 2}}));
    // The bound lies between 199, reported, and 200, accepted. The value beyond int64 must pass:
    // wrapped to a signed number it would become -1 and be reported like -5. Text and fractions
    // are ignored, even 5.5, which is below the bound.
    runCases(rule, "Objects/SmcDfxInfo_1",
             {
                 {"199",
                  dfx(R"("Period": 199)"),
                  {mainLine({"Board.sr", "SmcDfxInfo_1", "199"}, {"Board.sr", "SmcDfxInfo_1"})}},
                 {"-5",
                  dfx(R"("Period": -5)"),
                  {mainLine({"Board.sr", "SmcDfxInfo_1", "-5"}, {"Board.sr", "SmcDfxInfo_1"})}},
                 {"200", dfx(R"("Period": 200)"), {}},
                 {"beyond int64", dfx(R"("Period": 18446744073709551615)"), {}},
                 {"absent", dfx(""), {}},
                 {"text", dfx(R"("Period": "5")"), {}},
                 {"fraction", dfx(R"("Period": 5.5)"), {}},
             });
    runCases(rule, "Objects/Scanner_1", {{"other class", R"({"Scanner_1": {"Period": 1}})", {}}});
}

}  // namespace
