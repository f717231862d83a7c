// The rules of connectors, accessors, scanners, debounce objects, referenced chips and write protection,
// with the shared accessor and scanner checks.
#include "base/task/grammar/strategy/csr_topology/csr_device_access_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

namespace topo = base::task::grammar::strategy::csr_topology;
using csrtest::cat;
using csrtest::echoConfig;
using csrtest::FastJsonObject;
using csrtest::issue;
using csrtest::Issues;
using csrtest::line;
using csrtest::lineAt;
using csrtest::mainConfig;
using csrtest::mainLine;

// One row of a rule's table. topology comes last with a default, so rows whose rule does not
// depend on the management topology can leave it out.
struct Case {
    const char* label;
    std::string objects;  // the "Objects" member
    Issues expected;
    std::string topology = "{}";
};

// Builds the whole file content rather than a single object, because these rules look up other
// objects and topology nodes besides the one named by the path.
std::string file(const std::string& objects, const std::string& topology = "{}") {
    return cat(R"({"ManagementTopology": )", topology, R"(, "Objects": )", objects, "}");
}

// Takes the CsrFile from the caller so that scanner names or the south-rebuild flag can be set
// first. The rows share that file, so the comparison relies on run returning the issues of its own
// run: rows expecting none follow rows that report some.
void runCases(const base::task::grammar::ComplexCheckRule& rule, const std::string& path,
              const std::vector<Case>& cases, csrtest::CsrFile& csr) {
    for (const Case& c : cases) {
        EXPECT_EQ(csr.run(rule, file(c.objects, c.topology), path), c.expected) << c.label;
    }
}
// For rules that need no special setup: one file with default settings serves the whole table.
void runCases(const base::task::grammar::ComplexCheckRule& rule, const std::string& path,
              const std::vector<Case>& cases) {
    csrtest::CsrFile csr;
    runCases(rule, path, cases, csr);
}

// ---- 036 / 037 ----

const char GOOD_CONNECTOR[] = R"("Slot": 1, "Position": 1, "Presence": 1, "IdentifyMode": 1, "Buses": ["I2c_1"])";

TEST(GrammarRuleCsrConnectorCorrectTest, ConnectorMembers) {
    // Each pair gives the argument counts of the error and the suggestion with that index. Entry 1
    // is {2, 1}: its error names the position and the other connector, its suggestion just the
    // connector.
    const topo::GrammarRuleCsrConnectorCorrect rule(echoConfig({{1, 1}, {2, 1}, {1, 0}, {1, 0}, {1, 1}}));
    // Makes two buses available, "I2c_1" through the anchor and "Pca9545_bus2" through a chip
    // node. Any other bus name in the rows counts as unavailable.
    const std::string anchor = R"({"Anchor": {"Buses": ["I2c_1"]}, "Pca9545_1": {"Buses": ["Pca9545_bus2"]}})";
    auto conn = [](const std::string& members) { return cat(R"({"Connector_a": {)", members, "}}"); };
    // The shared-position row gives "Position" twice, and the later value 2 is the one compared.
    // The string "2" of ConnectorX_1 does not match it, and string positions raise no line. For
    // Presence, a synced value or a "${Slot}" followed by an expression passes, but a bare
    // "${Slot}" fails, as do true and "yes". IdentifyMode passes as the numbers 1 to 3, not as "1"
    // or 4. Missing buses share one line, "I2c_8, I2c_9". Without a topology even "I2c_1" is
    // missing.
    runCases(
        rule, "Objects/Connector_a",
        {
            {"complete", conn(GOOD_CONNECTOR), {}, anchor},
            {"all absent",
             conn(""),
             {issue({line(0, {"Slot"}, {"Slot"}), line(0, {"Position"}, {"Position"}),
                     line(0, {"Presence"}, {"Presence"}), line(0, {"IdentifyMode"}, {"IdentifyMode"}),
                     line(0, {"Buses"}, {"Buses"})})},
             anchor},
            {"shared position, PCIe connector not named",
             cat(R"({"Connector_a": {)", GOOD_CONNECTOR, R"(, "Position": 2}, "Connector_b": {"Position": 2},
                 "PCIeConnector_c": {"Position": 2}, "ConnectorX_1": {"Position": "2"}})"),
             {issue({line(1, {"2", "Connector_b"}, {"Connector_b"})})},
             anchor},
            {"string position",
             conn(R"("Slot": 1, "Position": "2", "Presence": 1, "IdentifyMode": 1, "Buses": [])"),
             {},
             anchor},
            {"presence yes",
             conn(R"("Slot": 1, "Position": 1, "Presence": "yes", "IdentifyMode": 1, "Buses": [])"),
             {issue({line(2, {"\"yes\""}, {})})},
             anchor},
            {"presence 2 and true",
             conn(R"("Slot": 1, "Position": 1, "Presence": true, "IdentifyMode": "1", "Buses": [])"),
             {issue({line(2, {"true"}, {}), line(3, {"\"1\""}, {})})},
             anchor},
            {"presence references and expressions",
             conn(R"j("Slot": 1, "Position": 1, "Presence": "${Slot} |> expr($1 == 1 ? 1 : 0)", "IdentifyMode": 3,
                  "Buses": [])j"),
             {},
             anchor},
            {"presence static reference without expression",
             conn(R"("Slot": 1, "Position": 1, "Presence": "${Slot}", "IdentifyMode": 4, "Buses": [])"),
             {issue({line(2, {"${Slot}"}, {}), line(3, {"4"}, {})})},
             anchor},
            {"identify mode beyond int64",
             conn(R"("Slot": 1, "Position": 1, "Presence": 0, "IdentifyMode": 18446744073709551615, "Buses": [])"),
             {issue({line(3, {"18446744073709551615"}, {})})},
             anchor},
            {"unavailable buses joined by comma and blank",
             conn(R"("Slot": 1, "Position": 1, "Presence": 1, "IdentifyMode": 1,
                  "Buses": ["I2c_8", "Pca9545_bus2", "I2c_9", "I2c_1"])"),
             {issue({line(4, {"I2c_8, I2c_9"}, {"I2c_8, I2c_9"})})},
             anchor},
            {"no topology",
             conn(
                 R"("Slot": 1, "Position": 1, "Presence": "<=/Scanner_1.Value", "IdentifyMode": 2, "Buses": ["I2c_1"])"),
             {issue({line(4, {"I2c_1"}, {"I2c_1"})})}},
        });
}

// 18446744073709551615 is 2^64-1, which turns into -1 when narrowed to a signed 64-bit integer.
// Connector_c sits at -1 to catch that: it must not be named, while Connector_b with the same
// large value must be.
TEST(GrammarRuleCsrConnectorCorrectTest, PositionsBeyondInt64CompareExactly) {
    const topo::GrammarRuleCsrConnectorCorrect rule(echoConfig({{1, 1}, {2, 1}, {1, 0}, {1, 0}, {1, 1}}));
    runCases(rule, "Objects/Connector_a",
             {{"equal big positions",
               R"({"Connector_a": {"Slot": 1, "Position": 18446744073709551615, "Presence": 1, "IdentifyMode": 1,
                  "Buses": []}, "Connector_b": {"Position": 18446744073709551615}, "Connector_c": {"Position": -1}})",
               {issue({line(1, {"18446744073709551615", "Connector_b"}, {"Connector_b"})})}}});
}

TEST(GrammarRuleCsrConnectorCorrectTest, OtherClassesSkippedAndObjectKeyRequired) {
    const topo::GrammarRuleCsrConnectorCorrect rule(echoConfig({{1, 1}, {2, 1}, {1, 0}, {1, 0}, {1, 1}}));
    runCases(rule, "Objects/Chip_1", {{"chip", R"({"Chip_1": {}})", {}}});
    runCases(rule, "Objects/Connector",
             {{"connector without suffix",
               R"({"Connector": {"Slot": 1, "Position": 1, "Presence": 1, "Buses": []}})",
               {issue({line(0, {"IdentifyMode"}, {"IdentifyMode"})})}}});
    csrtest::CsrFile csr;
    // With no path there is no object key to take the class from, so the run throws instead of
    // skipping the object.
    EXPECT_ANY_THROW(csr.runIssues(rule, csrtest::JsonValue::parse("{}"), std::nullopt));
}

// Only the number 3 triggers the check; mode 1 and the string "3" pass. A connector in mode 3 has
// to appear in the "Connectors" of a topology node and to have buses. The second row breaks both
// conditions and gets two lines in one issue.
TEST(GrammarRuleCsrConnectorTest, IdentifyModeThree) {
    const topo::GrammarRuleCsrConnector rule(echoConfig({{0, 0}, {0, 0}}));
    runCases(rule, "Objects/PsuConnector_a",
             {
                 {"mode 1", R"({"PsuConnector_a": {"IdentifyMode": 1}})", {}},
                 {"mode 3 unlisted, no buses",
                  R"({"PsuConnector_a": {"IdentifyMode": 3, "Buses": []}})",
                  {issue({line(0, {}, {}), line(1, {}, {})})}},
                 {"listed by a chip node",
                  R"({"PsuConnector_a": {"IdentifyMode": 3, "Buses": ["I2c_1"]}})",
                  {},
                  R"({"Pca9545_1": {"Connectors": ["PsuConnector_a"]}})"},
                 {"mode as a string", R"({"PsuConnector_a": {"IdentifyMode": "3"}})", {}},
             });
}

// ---- 034 ----

TEST(GrammarRuleCsrAccessorCorrectTest, AccessorMembers) {
    // Entry 4 takes no arguments because it reports a missing mask for type 0 without naming
    // anything. Entries 2 and 3 echo the chip and the type in the error and have fixed
    // suggestions.
    const topo::GrammarRuleCsrAccessorCorrect rule(echoConfig({{1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}}));
    // Supplies an ordinary chip, a multiplexer and a connector as possible targets, so a row fails
    // on a missing object just when it names one outside these three.
    auto acc = [](const std::string& members) {
        return cat(R"({"Chip_Cpld1": {}, "Pca9545_Mux1": {}, "Connector_Riser1": {}, "Accessor": {)", members, "}}");
    };
    // A missing "Chip_" object is expected as two equal lines, a missing "Gpio_" object as one. A
    // Gpio chip also ends the member checks: its rows lack Size, Type and Offset and get no lines
    // for them. With type 0 the mask line comes before the one for Offset. "#/Pca9545_Mux1.Value"
    // is judged by its object name, without ".Value". Type values are echoed as JSON, so the
    // string "0" appears with its quotes.
    runCases(rule, "Objects/Accessor",
             {
                 {"complete", acc(R"("Chip": "#/Chip_Cpld1", "Size": 1, "Type": 1, "Offset": 0)"), {}},
                 {"missing chip twice",
                  acc(R"("Chip": "#/Chip_Missing", "Size": 1, "Type": 1, "Offset": 0)"),
                  {issue({line(1, {"Chip_Missing"}, {"Chip_Missing"}), line(1, {"Chip_Missing"}, {"Chip_Missing"})})}},
                 {"missing gpio",
                  acc(R"("Chip": "#/Gpio_Missing")"),
                  {issue({line(1, {"Gpio_Missing"}, {"Gpio_Missing"})})}},
                 {"existing gpio", R"({"Gpio_Fan1": {}, "Accessor": {"Chip": "#/Gpio_Fan1"}})", {}},
                 {"chip only: lines Size, Type, Offset",
                  acc(R"("Chip": "#/Chip_Cpld1")"),
                  {issue({line(0, {"Size"}, {"Size"}), line(0, {"Type"}, {"Type"}), line(0, {"Offset"}, {"Offset"})})}},
                 {"type 0 without mask and offset",
                  acc(R"("Chip": "#/Chip_Cpld1", "Size": 1, "Type": 0)"),
                  {issue({line(4, {}, {}), line(0, {"Offset"}, {"Offset"})})}},
                 {"multiplexer and connector chips",
                  acc(R"("Chip": "#/Pca9545_Mux1.Value", "Size": 1, "Type": 2, "Offset": 0)"),
                  {issue({line(2, {"Pca9545_Mux1"}, {}), line(3, {"2"}, {})})}},
                 {"connector chip, type a string",
                  acc(R"("Chip": "#/Connector_Riser1", "Size": 1, "Type": "0", "Offset": 0)"),
                  {issue({line(2, {"Connector_Riser1"}, {}), line(3, {"\"0\""}, {})})}},
                 {"chip without a reference, no chip",
                  acc(R"("Chip": "Chip_Cpld1", "Size": 1, "Type": 1, "Offset": 0)"),
                  {}},
                 {"absent chip", acc(R"("Size": 1, "Type": 1, "Offset": 0)"), {issue({line(0, {"Chip"}, {"Chip"})})}},
                 {"type beyond int64",
                  acc(R"("Chip": "#/Chip_Cpld1", "Size": 1, "Type": 18446744073709551615, "Offset": 0)"),
                  {issue({line(3, {"18446744073709551615"}, {})})}},
             });
    // "Accessors" is a class of its own: the name is compared whole, not by its beginning, so the
    // empty object gets no lines for absent members.
    runCases(rule, "Objects/Accessors_X", {{"other class", R"({"Accessors_X": {}})", {}}});
}

// ---- 032 ----

topo::GrammarRuleCsrScannerCorrect scannerRule() {
    // From index 6 on, errors and suggestions do not pair by index: error 6 goes with suggestion
    // 1, error 7 with suggestion 6, error 8 with suggestion 7. That is why entry 7 is {1, 3} and
    // entry 8 is {3, 0}: the three arguments of error 8 have their counterpart in suggestion 7.
    // Changing one count alone breaks the lineAt expectations.
    return topo::GrammarRuleCsrScannerCorrect(
        echoConfig({{1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 3}, {3, 0}}));
}

// As with accessors, the findings of one scanner share one issue. The SmcDfxOffset finding is
// apart from it and is not raised here, since the south-rebuild flag is off.
TEST(GrammarRuleCsrScannerCorrectTest, ScannerMembers) {
    const topo::GrammarRuleCsrScannerCorrect rule = scannerRule();
    // The extra objects are the targets for "Debounce": MidAvg_1 is a proper one, while Accessor_1
    // and None_1 exist but have the wrong class.
    auto scan = [](const std::string& members) {
        return cat(R"({"Chip_Cpld1": {}, "Accessor_1": {}, "MidAvg_1": {}, "None_1": {}, "Scanner_Temp1": {)", members,
                   "}}");
    };
    // Leaves out both offsets on purpose. A row adds one of them, or is used as it stands to get
    // the line that asks for at least one.
    const std::string base = R"("Chip": "#/Chip_Cpld1", "Size": 1, "Type": 1)";
    // AggregateOffset passes at 1023 and fails at 1024 and -1. It must be an integer in the JSON,
    // so 16.0 and "0x10" fail, while "${Slot}" passes unresolved. An "Offset" of null still counts
    // as present. Debounce has two separate checks, existence and class: "#/Accessor_9" fails both
    // and gets two lines, "#/None_1" exists and gets one. With several references the first is
    // judged, so "#/MidAvg_1 #/Accessor_1" passes. A Gpio chip again ends the checks, even with an
    // AggregateOffset of -1.
    runCases(
        rule, "Objects/Scanner_Temp1",
        {
            {"complete", scan(cat(base, R"(, "Offset": 16, "Debounce": "None")")), {}},
            {"missing chip twice",
             scan(R"("Chip": "#/Chip_Missing", "Size": 1, "Type": 1, "Offset": 16)"),
             {issue({line(1, {"Chip_Missing"}, {"Chip_Missing"}), line(1, {"Chip_Missing"}, {"Chip_Missing"})})}},
            {"missing gpio chip only",
             scan(R"("Chip": "#/Gpio_Presence_Missing", "AggregateOffset": -1)"),
             {issue({line(1, {"Gpio_Presence_Missing"}, {"Gpio_Presence_Missing"})})}},
            {"no offset",
             scan(base),
             {issue({line(0, {"Offset或AggregateOffset（至少一个）"}, {"Offset或AggregateOffset（至少一个）"})})}},
            {"offset null", scan(cat(base, R"(, "Offset": null)")), {}},
            {"aggregate offsets at the bounds", scan(cat(base, R"(, "AggregateOffset": 1023, "Offset": 0)")), {}},
            {"aggregate offset 1024",
             scan(cat(base, R"(, "AggregateOffset": 1024)")),
             {issue({line(5, {"1024"}, {})})}},
            {"aggregate offset -1", scan(cat(base, R"(, "AggregateOffset": -1)")), {issue({line(5, {"-1"}, {})})}},
            {"aggregate offset text",
             scan(cat(base, R"(, "AggregateOffset": "0x10")")),
             {issue({line(5, {"\"0x10\""}, {})})}},
            {"aggregate offset float",
             scan(cat(base, R"(, "AggregateOffset": 16.0)")),
             {issue({line(5, {"16.0"}, {})})}},
            {"aggregate offset beyond int64",
             scan(cat(base, R"(, "AggregateOffset": 18446744073709551615)")),
             {issue({line(5, {"18446744073709551615"}, {})})}},
            {"dynamic aggregate offsets", scan(cat(base, R"(, "AggregateOffset": "${Slot}")")), {}},
            {"missing debounce object",
             scan(cat(base, R"(, "Offset": 0, "Debounce": "#/MidAvg_9")")),
             {issue({lineAt(6, {"MidAvg_9"}, 1, {"MidAvg_9"})})}},
            {"debounce not a debounce object",
             scan(cat(base, R"(, "Offset": 0, "Debounce": "#/Accessor_1")")),
             {issue({lineAt(7, {"Accessor_1"}, 6, {})})}},
            {"missing non-debounce object",
             scan(cat(base, R"(, "Offset": 0, "Debounce": "#/Accessor_9")")),
             {issue({lineAt(6, {"Accessor_9"}, 1, {"Accessor_9"}), lineAt(7, {"Accessor_9"}, 6, {})})}},
            {"None class is no debounce",
             scan(cat(base, R"(, "Offset": 0, "Debounce": "#/None_1")")),
             {issue({lineAt(7, {"None_1"}, 6, {})})}},
            {"first reference judges", scan(cat(base, R"(, "Offset": 0, "Debounce": "#/MidAvg_1 #/Accessor_1")")), {}},
            {"smc dfx offset off the south-rebuild branch", scan(cat(base, R"(, "Offset": 0, "SmcDfxOffset": 0)")), {}},
        });
    // Accessor_1 has no members, so it would get lines for absent ones if the rule took it for a
    // scanner.
    runCases(rule, "Objects/Accessor_1", {{"other class", R"({"Accessor_1": {}})", {}}});
}

// On this branch SmcDfxOffset has to be an integer of at least 1 or a reference. An absent member
// passes, and the string "5" fails because of its type.
TEST(GrammarRuleCsrScannerCorrectTest, SmcDfxOffsetOnTheSouthRebuildBranch) {
    const topo::GrammarRuleCsrScannerCorrect rule = scannerRule();
    csrtest::CsrFile csr;
    csr.setSouthRebuild(true);
    // The scanner classes come from the model data. Without this entry Lm75Scanner_1 would not be
    // treated as a scanner, and the rows expecting an issue would get none.
    csr.setScannerNames({"Scanner", "Lm75Scanner"});
    // This text is not wrapped in issue(): the finding is handed over on its own, without the
    // heading and numbering. For that reason its arguments include the object key, which the
    // heading otherwise gives.
    const std::string own = lineAt(8, {"Lm75Scanner_1", "SmcDfxOffset", "不小于1的整数"}, 7,
                                   {"Lm75Scanner_1", "SmcDfxOffset", "不小于1的整数"});
    // In the first row the SmcDfxOffset issue comes before the one for the absent Chip, because it
    // is handed over while the other is still being collected. The other rows use the Chip "x",
    // which is present but no reference and so adds no line.
    runCases(rule, "Objects/Lm75Scanner_1",
             {
                 {"0 is its own issue, first",
                  R"({"Lm75Scanner_1": {"Size": 1, "Type": 1, "Offset": 0, "SmcDfxOffset": 0}})",
                  {own, issue({line(0, {"Chip"}, {"Chip"})})}},
                 {"1 passes",
                  R"({"Lm75Scanner_1": {"Chip": "x", "Size": 1, "Type": 1, "Offset": 0, "SmcDfxOffset": 1}})",
                  {}},
                 {"absent passes", R"({"Lm75Scanner_1": {"Chip": "x", "Size": 1, "Type": 1, "Offset": 0}})", {}},
                 {"dynamic passes",
                  R"({"Lm75Scanner_1": {"Chip": "x", "Size": 1, "Type": 1, "Offset": 0, "SmcDfxOffset": "#/A_1.B"}})",
                  {}},
                 {"a text fails",
                  R"({"Lm75Scanner_1": {"Chip": "x", "Size": 1, "Type": 1, "Offset": 0, "SmcDfxOffset": "5"}})",
                  {own}},
             },
             csr);
}

TEST(GrammarRuleCsrScannerCorrectTest, FailuresLoseTheIssueUnderConstruction) {
    csrtest::CsrFile csr;
    // AggregateOffset -1 is the one finding here, so the run needs template 5 and nothing before
    // it: "x" is no reference, and Size and Type are in order.
    const std::string content = file(R"({"Scanner_1": {"Chip": "x", "Size": 1, "Type": 1, "AggregateOffset": -1}})");
    // No template 5.
    const topo::GrammarRuleCsrScannerCorrect shortConfig(echoConfig({{1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}}));
    EXPECT_ANY_THROW(csr.run(shortConfig, content, "Objects/Scanner_1"));
    // Template 5 without its placeholder.
    const topo::GrammarRuleCsrScannerCorrect noPlaceholder(
        echoConfig({{1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 3}, {3, 0}}));
    // Entry 5 is {0, 0} here, so the value -1 has no placeholder to go into, and that throws as
    // well.
    EXPECT_ANY_THROW(csr.run(noPlaceholder, content, "Objects/Scanner_1"));
    // Both runs failed while their issue was still being put together, so nothing of it reached
    // the context.
    EXPECT_TRUE(csr.context().issues().empty());
    // An issue handed over before the failure stays.
    csr.setSouthRebuild(true);
    const topo::GrammarRuleCsrScannerCorrect rule = scannerRule();
    // Gives two issues: one for SmcDfxOffset 0, one for the absent Chip. They stay in the context
    // for the count below.
    EXPECT_EQ(csr.run(rule, file(R"({"Scanner_1": {"Size": 1, "Type": 1, "Offset": 0, "SmcDfxOffset": 0}})"),
                      "Objects/Scanner_1")
                  .size(),
              2U);
    // The content has no SmcDfxOffset, so this run hands over nothing before it throws. The count
    // stays at 2, which also shows that a new run does not clear earlier issues.
    EXPECT_ANY_THROW(csr.run(shortConfig, content, "Objects/Scanner_1"));
    EXPECT_EQ(csr.context().issues().size(), 2U);
    EXPECT_ANY_THROW(csr.runIssues(rule, csrtest::JsonValue::parse("{}"), std::nullopt));
}

// Calls the checks directly, with no issue under construction. Each finding then becomes an issue
// of its own and names the object key ahead of the member.
TEST(GrammarAccessorOrScannerCheckTest, OwnIssuesOfTheSharedChecks) {
    // Entry 0 as the checks fill it without a caller's issue: (object key, key).
    const topo::GrammarRuleCsrScannerCorrect rule(echoConfig({{2, 2}, {3, 3}}));
    csrtest::CsrFile csr;
    auto& context = csr.context();
    // "Size" is 1.0 to tell a float from an integer, and "Null" is a key whose value is null.
    const FastJsonObject bare(R"({"Size": 1.0, "Null": null})");
    // With both keys absent the check returns false and adds an issue that joins the two names.
    EXPECT_FALSE(rule.checkAnyOfTwoKeyExists("Scanner_1", bare, "Offset", "AggregateOffset", context));
    // A key with the value null counts as existing, so this returns true and adds nothing.
    EXPECT_TRUE(rule.checkAnyOfTwoKeyExists("Scanner_1", bare, "Offset", "Null", context));
    rule.checkIntMinimum("Scanner_1", bare, "Period", context, 100);
    // The last argument set to false makes the member optional. The same absent "Period" that was
    // reported by the call before adds nothing here.
    rule.checkIntMinimum("Scanner_1", bare, "Period", context, 100, false);
    // 1.0 equals the minimum 1 in value but is not an integer, so it is reported.
    rule.checkIntMinimum("Scanner_1", bare, "Size", context, 1);
    std::vector<std::string> texts;
    for (const auto& issue : context.issues()) {
        texts.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
    }
    // Five calls leave three issues, in call order.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         line(0, {"Scanner_1", "Offset或AggregateOffset"}, {"Scanner_1", "Offset或AggregateOffset"}),
                         line(0, {"Scanner_1", "Period"}, {"Scanner_1", "Period"}),
                         line(1, {"Scanner_1", "Size", "不小于1的整数"}, {"Scanner_1", "Size", "不小于1的整数"})}));
    // The test is whether the reference contains "Gpio", with that capital letter and at any
    // place: "#/Chip_GpioExp" counts, "#/gpio_1" does not, and a Chip that is no string gives
    // false instead of throwing.
    EXPECT_FALSE(topo::GrammarAccessorOrScannerCheck::ChipInGpio(FastJsonObject(R"({"Chip": "#/gpio_1"})")));
    EXPECT_TRUE(topo::GrammarAccessorOrScannerCheck::ChipInGpio(FastJsonObject(R"({"Chip": "#/Chip_GpioExp"})")));
    EXPECT_FALSE(topo::GrammarAccessorOrScannerCheck::ChipInGpio(FastJsonObject(R"({"Chip": 5})")));
}

// ---- 033 / 035 ----

TEST(GrammarDeviceUsageCheckTest, AccessorUsage) {
    const topo::GrammarRuleCsrAccessorUsage rule(mainConfig(2, {{0, 0}}));
    // An accessor counts as used when another object refers to it by a plain "#/" reference. In
    // the third row a self reference, one inside "expr(" and a synced "<=/" are tried, and all
    // three accessors are still reported. The list keeps the order of the file, 1, 3, 2, and
    // includes Accessor_2 although its value is a number, because the object name decides.
    runCases(rule, "Objects",
             {
                 {"no accessors", R"({"Scanner_1": {}})", {}},
                 {"one referenced",
                  R"({"Accessor_A": {}, "Accessor_B": {}, "ThresholdSensor_T": {"Reading": "#/Accessor_A.Value"}})",
                  {mainLine({"Board.sr", "Accessor_B"}, {})}},
                 {"self, expression and sync do not count",
                  R"j({"Accessor_A": {"V": "#/Accessor_A.Value"}, "Accessor_B": {}, "Accessor_C": {},
                      "X_1": {"E": "expr(#/Accessor_B.Value)", "S": "<=/Accessor_C.Value"}})j",
                  {mainLine({"Board.sr", "Accessor_A、Accessor_B、Accessor_C"}, {})}},
                 {"member order kept",
                  R"({"Accessor_1": {}, "Accessor_3": {}, "Accessor_2": 5})",
                  {mainLine({"Board.sr", "Accessor_1、Accessor_3、Accessor_2"}, {})}},
             });
}

// The reverse of the accessor rule: a scanner is used when its value is synced through "<=/", and
// a "#/" reference does not count.
TEST(GrammarDeviceUsageCheckTest, ScannerUsage) {
    const topo::GrammarRuleCsrScannerUsage rule(mainConfig(2, {{0, 0}}));
    runCases(rule, "Objects",
             {
                 {"used by reference only",
                  R"({"Scanner_S": {}, "Sensor_1": {"Reading": "#/Scanner_S.Value"}})",
                  {mainLine({"Board.sr", "Scanner_S"}, {})}},
                 {"synced", R"({"Scanner_S": {}, "Sensor_1": {"Reading": "<=/Scanner_S.Value"}})", {}},
             });
    csrtest::CsrFile csr;
    // Replaces the list of scanner classes, so Scanner_S is no longer looked at and Lm75Scanner_1
    // is. It has to be set on the file handed to runCases, since the shorter overload makes its
    // own.
    csr.setScannerNames({"Lm75Scanner"});
    runCases(rule, "Objects",
             {{"the model's scanner classes",
               R"({"Scanner_S": {}, "Lm75Scanner_1": {}})",
               {mainLine({"Board.sr", "Lm75Scanner_1"}, {})}}},
             csr);
}

// ---- 040 / 088 ----

TEST(GrammarRuleCsrDebounceTest, DebounceUse) {
    // Entry 0 is {0, 2} because the suggestion repeats the file name and the list, while the error
    // gives them in the main line.
    const topo::GrammarRuleCsrDebounce rule(mainConfig(2, {{0, 2}}));
    // References count when they come from a scanner, whatever the member: "Other" keeps Cont_2
    // used, but Accessor_1 cannot do so for ContBin_1. Debounce_3 is not reported although nothing
    // refers to it, since "Debounce" is not one of the debounce classes. "None" objects do belong
    // to them here, unlike in the scanner rule, so the unreferenced None_1 is listed.
    runCases(rule, "Objects",
             {
                 {"unreferenced in file order",
                  R"({"MidAvg_1": {}, "Median_2": {}, "Cont_3": {}, "Scanner_1": {"Debounce": "#/MidAvg_1"}})",
                  {mainLine({"Board.sr", "Median_2、Cont_3"}, {"Board.sr", "Median_2、Cont_3"})}},
                 {"only scanners use, through any member",
                  R"({"ContBin_1": {}, "Cont_2": {}, "Debounce_3": {}, "Accessor_1": {"D": "#/ContBin_1"},
                      "Scanner_1": {"Other": "#/Cont_2"}})",
                  {mainLine({"Board.sr", "ContBin_1"}, {"Board.sr", "ContBin_1"})}},
                 {"None objects",
                  R"({"None": {}, "None_1": {}, "Scanner_1": {"Debounce": "#/None"}})",
                  {mainLine({"Board.sr", "None_1"}, {"Board.sr", "None_1"})}},
                 {"all used", R"({"MidAvg_1": {}, "Scanner_1": {"Debounce": "#/MidAvg_1"}})", {}},
             });
}

TEST(GrammarRuleCsr088Test, NominalAgainstDefault) {
    const topo::GrammarRuleCsr088 rule(echoConfig({{2, 2}, {2, 0}}));
    auto scan = [](const std::string& scanner, const std::string& debounce = R"({"DefaultValue": 10})") {
        return cat(R"({"MidAvg_1": )", debounce, R"(, "Scanner_1": )", scanner, "}");
    };
    // Shared by two rows: a debounce object that does not exist and one whose DefaultValue is the
    // string "10" give the same line.
    const std::string missing = issue({line(0, {"Scanner_1", "MidAvg_9"}, {"Scanner_1", "MidAvg_9"})});
    runCases(rule, "Objects/Scanner_1",
             {
                 {"equal", scan(R"({"NominalValue": 10, "Debounce": "#/MidAvg_1"})"), {}},
                 {"differs",
                  scan(R"({"NominalValue": 10, "Debounce": "#/MidAvg_1"})", R"({"DefaultValue": 12})"),
                  {issue({line(1, {"Scanner_1", "MidAvg_1"}, {})})}},
                 {"big values compare exactly",
                  scan(R"({"NominalValue": 18446744073709551615, "Debounce": "#/MidAvg_1"})",
                       R"({"DefaultValue": 18446744073709551614})"),
                  {issue({line(1, {"Scanner_1", "MidAvg_1"}, {})})}},
                 {"big values equal",
                  scan(R"({"NominalValue": 18446744073709551615, "Debounce": "#/MidAvg_1"})",
                       R"({"DefaultValue": 18446744073709551615})"),
                  {}},
                 {"none", scan(R"({"NominalValue": 10, "Debounce": "None"})", "{}"), {}},
                 {"empty debounce", scan(R"({"NominalValue": 10, "Debounce": ""})", "{}"), {}},
                 {"float nominal", scan(R"({"NominalValue": 10.0, "Debounce": "#/MidAvg_1"})", "{}"), {}},
                 {"missing object", scan(R"({"NominalValue": 10, "Debounce": "#/MidAvg_9"})"), {missing}},
                 {"default a text",
                  R"({"MidAvg_9": {"DefaultValue": "10"}, "Scanner_1": {"NominalValue": 10,
                 "Debounce": "#/MidAvg_9"}})",
                  {missing}},
                 {"no reference",
                  scan(R"({"NominalValue": 10, "Debounce": "MidAvg_1"})"),
                  {issue({line(0, {"Scanner_1", ""}, {"Scanner_1", ""})})}},
             });
    runCases(rule, "Objects/Lm75Scanner_1",
             {{"other class", R"({"Lm75Scanner_1": {"NominalValue": 1, "Debounce": "#/X"}})", {}}});
}

// ---- 089 ----

TEST(GrammarRuleCsr089Test, DuplicateScanners) {
    // Scanners are grouped by Chip, Type, Mask, Offset and Size together, and groups of two or
    // more are reported in one line of one issue.
    const topo::GrammarRuleCsr089 rule(echoConfig({{1, 0}}));
    const std::string same = R"("Chip": "#/Chip_1", "Type": 0, "Mask": 255, "Offset": 16, "Size": 1)";
    // Names in a group are joined by ", " and each group ends in a newline, the last one too.
    // Groups follow their first member, so "Scanner_a, Scanner" comes first although "Scanner"
    // stands after the other group has begun. A Chip of 5 groups with an absent Chip. Offsets 16,
    // "16" and 16.0 are three different values. Scanners without Size stay out even when they are
    // otherwise alike.
    runCases(
        rule, "Objects",
        {
            {"one group",
             cat(R"({"Scanner_1": {)", same, R"(}, "Scanner_2": {)", same,
                 R"(}, "Scanner_3": {"Chip": "#/Chip_1", "Type": 0, "Mask": 255, "Offset": 17, "Size": 1}})"),
             {issue({line(0, {"Scanner_1, Scanner_2\n"}, {})})}},
            {"two groups, three alike",
             R"({"Scanner_a": {"Type": 1, "Mask": 1, "Offset": 1, "Size": 1}, "Scanner_b": {"Type": 0, "Mask": 1, "Offset": 1, "Size": 1},
                 "Scanner_c": {"Type": 0, "Mask": 1, "Offset": 1, "Size": 1, "Chip": 5}, "Scanner": {"Type": 1, "Mask": 1, "Offset": 1, "Size": 1},
                 "Scanner_d": {"Type": 0, "Mask": 1, "Offset": 1, "Size": 1}})",
             {issue({line(0, {"Scanner_a, Scanner\nScanner_b, Scanner_c, Scanner_d\n"}, {})})}},
            {"16 and \"16\" differ",
             R"({"Scanner_1": {"Type": 0, "Mask": 1, "Offset": 16, "Size": 1}, "Scanner_2": {"Type": 0, "Mask": 1, "Offset": "16", "Size": 1},
                 "Scanner_3": {"Type": 0, "Mask": 1, "Offset": 16.0, "Size": 1}})",
             {}},
            {"incomplete scanners and other classes",
             R"({"Scanner_1": {"Type": 0, "Mask": 1, "Offset": 16}, "Scanner_2": {"Type": 0, "Mask": 1, "Offset": 16},
                 "Accessor_1": {"Type": 0, "Mask": 1, "Offset": 16, "Size": 1}, "Accessor_2": {"Type": 0, "Mask": 1, "Offset": 16, "Size": 1}})",
             {}},
        });
    csrtest::CsrFile csr;
    // Spells out the complete text, heading included, to show where the closing newline of the
    // group lands: directly before " => ".
    EXPECT_EQ(csr.runWhole(rule, file(cat(R"({"Scanner_1": {)", same, R"(}, "Scanner_2": {)", same, "}}")), "Objects"),
              (Issues{"CSR文件（Board.sr）中的Objects存在如下问题：\n1、E0:Scanner_1, Scanner_2\n => "
                      "对CSR文件（Board.sr）中的Objects进行如下修改：\n1、S0:"}));
}

// ---- 090 / 091 / 092 ----

TEST(GrammarRefChipExistedCheckTest, ReferencedChips) {
    // The lines mark three stages: 0 when RefChip is absent, empty or no string, 1 when it holds
    // no reference to the wanted class, 2 when the class fits but the object does not exist.
    const topo::GrammarRuleCsrDftPca9545 rule(echoConfig({{0, 0}, {0, 0}, {0, 0}}));
    const std::string l0 = issue({line(0, {}, {})});
    const std::string l1 = issue({line(1, {}, {})});
    const std::string l2 = issue({line(2, {}, {})});
    // others sets the remaining objects of the file. By default that is the chip most rows refer
    // to, and a row replaces it to remove the chip or to offer one of another class.
    auto dft = [](const std::string& refChip, const std::string& others = R"("Pca9545_2": {})") {
        return cat(R"({)", others, R"(, "DftPca9545_1": {)", refChip, "}}");
    };
    runCases(rule, "Objects/DftPca9545_1",
             {
                 {"existing", dft(R"("RefChip": "#/Pca9545_2")"), {}},
                 {"missing", dft(R"("RefChip": "#/Pca9545_2")", R"("X": {})"), {l2}},
                 {"absent", dft(""), {l0}},
                 {"empty", dft(R"("RefChip": "")"), {l0}},
                 {"number", dft(R"("RefChip": 5)"), {l0}},
                 {"no reference", dft(R"("RefChip": "Pca9545_2")"), {l1}},
                 {"other chip class", dft(R"("RefChip": "#/Pca9555_1")", R"("Pca9555_1": {})"), {l1}},
                 {"property and scope", dft(R"("RefChip": "#/::Pca9545_2.Channel")"), {}},
                 {"last reference wins",
                  dft(R"("RefChip": "#/Lm75_1 #/Pca9545_2")", R"("Pca9545_2": {}, "Lm75_1": {})"),
                  {}},
                 {"last reference wins, other order",
                  dft(R"("RefChip": "#/Pca9545_2 #/Lm75_1")", R"("Pca9545_2": {}, "Lm75_1": {})"),
                  {l1}},
                 {"case sensitive", dft(R"("RefChip": "#/pca9545_1")", R"("pca9545_1": {})"), {l1}},
             });
    runCases(rule, "Objects/Pca9545_2", {{"other class", R"({"Pca9545_2": {}})", {}}});
    const topo::GrammarRuleCsrDftPca9555 rule91(echoConfig({{0, 0}, {0, 0}, {0, 0}}));
    runCases(rule91, "Objects/DftPca9555_1",
             {{"pca9555", R"({"Pca9555_1": {}, "DftPca9555_1": {"RefChip": "#/Pca9555_1"}})", {}},
              {"pca9545", R"({"Pca9545_1": {}, "DftPca9555_1": {"RefChip": "#/Pca9545_1"}})", {l1}}});
    const topo::GrammarRuleCsr092 rule92(echoConfig({{0, 0}, {0, 0}, {0, 0}}));
    runCases(rule92, "Objects/DftLm75",
             {{"without suffixes", R"({"Lm75": {}, "DftLm75": {"RefChip": "#/Lm75"}})", {}},
              {"missing", R"({"DftLm75": {"RefChip": "#/Lm75"}})", {l2}}});
}

// ---- 133 ----

TEST(GrammarRuleCsr133Test, WriteProtection) {
    // One template without arguments is enough, because all ways of failing give the same line.
    const topo::GrammarRuleCsr133 rule(echoConfig({{0, 0}}));
    const std::string l0 = issue({line(0, {}, {})});
    // The JSON boolean false is the one value that passes. An absent member, null, 0 and the
    // string "false" are reported like true, so a missing setting is not taken as false.
    runCases(rule, "Objects/NandFlashCtrl_1",
             {
                 {"false", R"({"NandFlashCtrl_1": {"WriteProtection": false}})", {}},
                 {"true", R"({"NandFlashCtrl_1": {"WriteProtection": true}})", {l0}},
                 {"absent", R"({"NandFlashCtrl_1": {}})", {l0}},
                 {"text", R"({"NandFlashCtrl_1": {"WriteProtection": "false"}})", {l0}},
                 {"zero", R"({"NandFlashCtrl_1": {"WriteProtection": 0}})", {l0}},
                 {"null", R"({"NandFlashCtrl_1": {"WriteProtection": null}})", {l0}},
             });
    runCases(rule, "Objects/NandFlashCtrl", {{"no suffix", R"({"NandFlashCtrl": {}})", {l0}}});
    // WriteProtection is true here, which would be reported for a NandFlashCtrl object, so the
    // empty result comes from the class alone.
    runCases(rule, "Objects/Chip_1", {{"other class", R"({"Chip_1": {"WriteProtection": true}})", {}}});
}

}  // namespace
