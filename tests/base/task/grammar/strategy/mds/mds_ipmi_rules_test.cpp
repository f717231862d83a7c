// The IPMI parameter-name rule and the parameter-length rule.
#include "base/task/grammar/strategy/mds/mds_ipmi_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::mds::GrammarRuleMds12;
using base::task::grammar::strategy::mds::GrammarRuleMds13;
using test::APP;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

// Feeds whole command objects, written as JSON text, to two rules through MdsFile and compares the
// issue lines that come back. The command name is handed over separately as the object key, and
// the list names 请求 and 响应 appear in the reports for "req" and "rsp". Rule entries come from
// echoConfig, whose templates repeat their arguments, so an expected line pins both the template
// index and each argument. Each test first walks a table of cases and then checks when a missing
// key makes a rule throw.
constexpr char CMD[] = "GetSensorReading";
constexpr char REQ[] = "请求";
constexpr char RSP[] = "响应";

struct Case {
    const char* label;
    const char* command;
    Lines expected;
};

TEST(GrammarRuleMds12Test, RepeatedNamesPerList) {
    // In the second case A is met again at index 2 and B only at index 3, so the report reads "A,
    // B" although B comes first in the list. The repeated number 1 and the bare string "B" add
    // nothing, because only string names inside objects count.
    const Case cases[] = {
        {"a name met three times is listed once",
         R"({"req": [{"data": "A"}, {"data": "B"}, {"data": "A"}, {"data": "A"}]})",
         {echoLine(0, {APP, CMD, REQ, "A"}, {APP, CMD, REQ})}},
        {"order of the second occurrence",
         R"({"rsp": [{"data": "B"}, {"data": "A"}, {"data": "A"}, {"data": "B"}, {"data": 1}, {"data": 1}, "B"]})",
         {echoLine(0, {APP, CMD, RSP, "A, B"}, {APP, CMD, RSP})}},
        {"lists are separate", R"({"req": [{"data": "A"}], "rsp": [{"data": "A"}]})", {}},
        {"both lists report, request first",
         R"({"rsp": [{"data": "X"}, {"data": "X"}], "req": [{"data": "Y"}, {"data": "Y"}]})",
         {echoLine(0, {APP, CMD, REQ, "Y"}, {APP, CMD, REQ}), echoLine(0, {APP, CMD, RSP, "X"}, {APP, CMD, RSP})}},
        {"lists that are no arrays", R"({"req": {"data": "A"}, "rsp": "A"})", {}},
    };
    test::MdsFile file;
    const GrammarRuleMds12 rule(echoConfig({{4, 3}}));
    for (const Case& c : cases) {
        // One file serves all cases, so run must return only the lines added by its own call;
        // otherwise the cases expecting no lines would fail after a reporting one.
        EXPECT_EQ(file.run(rule, c.command, CMD), c.expected) << c.label;
    }
    EXPECT_EQ(file.run(rule, R"({"req": [{"data": "A"}]})"), Lines{}) << "the key is read only to report";
    EXPECT_THROW(file.run(rule, R"({"req": [{"data": "A"}, {"data": "A"}]})"), std::runtime_error);
    EXPECT_THROW(file.run(rule, "[]", CMD), std::exception);
}

TEST(GrammarRuleMds13Test, LengthDeclarations) {
    auto last = [](const std::string& name, const std::string& len) {
        return echoLine(0, {APP, CMD, REQ, name, len}, {APP, CMD, REQ, name});
    };
    // Error template 1 is paired with suggestion template 0 here. echoLine takes a single index
    // for both, so this line is joined by hand.
    auto inner = [](const std::string& name, const std::string& len) {
        return test::cat("E1:", APP, "|", CMD, "|", REQ, "|", name, "|", len, " => S0:", APP, "|", CMD, "|", REQ, "|",
                         name);
    };
    // Template 2 takes no length argument, since it is reported only for a "*" on a type that may
    // not carry it.
    auto star = [](const std::string& name) {
        return test::cat("E2:", APP, "|", CMD, "|", REQ, "|", name, " => S0:", APP, "|", CMD, "|", REQ, "|", name);
    };
    // Names resolve backwards only: with A of length "B" followed by B of length "B", both are
    // reported, A through template 1 and B, being last, through template 0. A byte count may sit
    // anywhere in the text, so "x4Bytes" passes while "word" does not. For "*" the type is tested
    // before the position, which is why a U16 gets template 2 whether or not it is last.
    const Case cases[] = {
        {"* on a last U8[]",
         R"({"req": [{"data": "N", "len": "1B"}, {"data": "D", "baseType": "U8[]", "len": "*"}]})",
         {}},
        {"* on a last String", R"({"req": [{"data": "D", "baseType": "String", "len": "*"}]})", {}},
        {"* followed by another parameter",
         R"({"req": [{"data": "D", "baseType": "U8[]", "len": "*"}, {"data": "E", "len": "2B"}]})",
         {inner("D", "*")}},
        {"* on a U16", R"({"req": [{"data": "D", "baseType": "U16", "len": "*"}]})", {star("D")}},
        {"* on a U16 not last",
         R"({"req": [{"data": "D", "baseType": "U16", "len": "*"}, {"data": "E"}]})",
         {star("D")}},
        {"length naming an earlier parameter",
         R"({"req": [{"data": "Count", "len": "1B"}, {"data": "Items", "len": "Count"}]})",
         {}},
        {"length naming itself or a later parameter",
         R"({"req": [{"data": "A", "len": "B"}, {"data": "B", "len": "B"}]})",
         {inner("A", "B"), last("B", "B")}},
        {"byte counts are searched", R"({"req": [{"data": "A", "len": "16b"}, {"data": "B", "len": "x4Bytes"}]})", {}},
        {"word as the last length", R"({"req": [{"data": "A", "len": "word"}]})", {last("A", "word")}},
        {"number length is not checked", R"({"req": [{"data": "A", "len": 4}]})", {}},
        {"no data",
         R"({"req": [{"len": "zz"}, {"data": "zz", "len": "1B"}, {"data": "B", "len": ""}]})",
         {inner("", "zz"), last("B", "")}},
        {"non-objects do not count as last", R"({"req": [{"data": "D", "baseType": "String", "len": "*"}, 7]})", {}},
    };
    test::MdsFile file;
    const GrammarRuleMds13 rule(echoConfig({{5, 4}, {5, 4}, {4, 4}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.command, CMD), c.expected) << c.label;
    }
    const std::string response = R"({"rsp": [{"data": "A", "len": "?"}]})";
    // "?" is neither a byte count nor an earlier name, and A is the last parameter, so template 0
    // is used, this time with the response list's name.
    EXPECT_EQ(file.run(rule, response, CMD), Lines{echoLine(0, {APP, CMD, RSP, "A", "?"}, {APP, CMD, RSP, "A"})});
    // Even the valid length "1B" throws without an object key, unlike the name rule above, which
    // needs the key only once it has a repeat to report.
    EXPECT_THROW(file.run(rule, R"({"req": [{"data": "A", "len": "1B"}]})"), std::runtime_error)
        << "the key is read for every string length";
    EXPECT_EQ(file.run(rule, R"({"req": [{"data": "A"}]})"), Lines{});
}

}  // namespace
