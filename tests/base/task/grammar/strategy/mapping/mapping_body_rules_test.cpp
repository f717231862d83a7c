// Per rule a table of (interface -> issue texts) with echoing templates, for the rules that read the
// duplicate-key annotation: the response body of the drives file (022).
#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::s;
using Lines = std::vector<std::string>;

// Runs rule 022 over one table of interfaces in "Drives.json", then repeats selected interfaces
// with the "cli" type and with other file names. The later blocks check when the rule applies,
// while the table checks which line each kind of body gets.
TEST(RuleIntfMapping022Test, DrivesResponseBody) {
    // The position of a pair is the template number, and its two values are the placeholder counts
    // of the error and of the suggestion. Pair 1 is {1, 0}, so e(1, {"null"}) carries one value
    // and s(1) none.
    const RuleIntfMapping022 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}));
    // Builds the whole expected text of one issue. The headings come from the rule's own
    // constants, so only the values filled in are fixed here. The error heading takes type, file,
    // resource number and method, the suggestion heading just type and file.
    auto issue = [](const std::string& type, const std::string& method, const Lines& errors, const Lines& sugs) {
        return mappingtest::numbered(
                   mappingtest::fill(RuleIntfMapping022::ERROR_HEADING, {type, "Drives.json", "2", method}), errors) +
               " => " +
               mappingtest::numbered(mappingtest::fill(RuleIntfMapping022::SUGGESTION_HEADING, {type, "Drives.json"}),
                                     sugs);
    };
    const struct {
        std::string intf;
        std::string annotation;
        // An empty list means no issue. The row without "Type" expects an empty method in its
        // heading, not a skipped check.
        Lines expected;
    } cases[] = {
        {R"({"Type": "GET"})", "{}", {issue("redfish", "GET", {e(0)}, {s(0)})}},
        {R"({"RspBody": null})", "{}", {issue("redfish", "", {e(1, {"null"})}, {s(1)})}},
        {R"({"Type": "GET", "RspBody": []})", "{}", {issue("redfish", "GET", {e(1, {"array"})}, {s(1)})}},
        {R"({"Type": "GET", "RspBody": 5})", "{}", {issue("redfish", "GET", {e(1, {"integer"})}, {s(1)})}},
        {R"({"Type": "GET", "RspBody": {}})",
         R"({"RspBody": {"__duplicate_keys": ["Id"]}})",
         {issue("redfish", "GET", {e(2)}, {s(2)})}},
        {R"({"Type": "GET", "RspBody": {"Id": 1, "Oem": {"A": 1}}})",
         R"({"RspBody": {"__duplicate_keys": ["Id"], "Oem": {"__duplicate_keys": ["A"]}}})",
         {issue("redfish", "GET", {e(3, {"Id"})}, {s(3)})}},
        {R"({"Type": "GET", "RspBody": {"Id": 1, "Oem": {"A": 1}}})",
         R"({"RspBody": {"Oem": {"__duplicate_keys": ["A"]}}})",
         {}},
        {R"({"Type": "GET", "RspBody": "${Statements/getDrive()}"})", "{}", {}},
        {R"({"Type": "GET", "RspBody": "all: ${Statements/getDrive()} done"})", "{}", {}},
        {R"({"Type": "GET", "RspBody": "${Statements/getDrive}"})", "{}", {issue("redfish", "GET", {e(4)}, {s(4)})}},
        {R"({"Type": "GET", "RspBody": "plain"})", "{}", {issue("redfish", "GET", {e(4)}, {s(4)})}},
    };
    MappingFile file;
    // The name has to be set before the first payload call, because the rule reports nothing for
    // the other file names tried below.
    file.context().fileName = "Drives.json";
    for (const auto& c : cases) {
        EXPECT_EQ(file.payload(rule, c.intf, c.annotation), c.expected) << c.intf;
    }

    MappingFile cli("cli");
    cli.context().fileName = "Drives.json";
    EXPECT_TRUE(cli.payload(rule, R"({"Type": "GET"})").empty());
    EXPECT_EQ(cli.payload(rule, R"({"Type": "GET", "RspBody": {}})"), (Lines{issue("cli", "GET", {e(2)}, {s(2)})}));

    // A body of 5 is reported for "Drives.json", so the empty result here comes from the file name
    // alone. "drives.json" shows that the comparison is case-sensitive.
    for (const char* other : {"drives.json", "Redfish.json", "Test.json"}) {
        MappingFile elsewhere;
        elsewhere.context().fileName = other;
        EXPECT_TRUE(elsewhere.payload(rule, R"({"Type": "GET", "RspBody": 5})").empty()) << other;
    }
}

}  // namespace

namespace {

TEST(RuleIntfMapping024Test, RequestBodyTopLevel) {
    // Pair 1 is {1, 1} because the list of missing keys appears in the error and in the
    // suggestion; the suggestions of the other lines take no value.
    const RuleIntfMapping024 rule(mappingtest::echoConfig({{1, 0}, {1, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    // Unlike for rule 022, both headings take the same four values, so one list serves the two
    // fill calls.
    auto issue = [](const std::string& method, const Lines& errors, const Lines& sugs) {
        const Lines head{"redfish", "Test.json", "2", method};
        return mappingtest::numbered(mappingtest::fill(RuleIntfMapping024::ERROR_HEADING, head), errors) + " => " +
               mappingtest::numbered(mappingtest::fill(RuleIntfMapping024::SUGGESTION_HEADING, head), sugs);
    };
    // A valid body without its outer braces, so that rows can splice it between "{" and "}}".
    // Property "A" gives the annotations below a member to refer to.
    const std::string ok = R"("Type": "object", "Required": true, "Properties": {"A": {"Type": "string"}})";
    // Lines on wrong values come before the line on missing keys: with "Type" an array, "Required"
    // a string and no "Properties", the order is 2, 3, 1. A wrong "Type" string is shown bare,
    // even when empty, while the string given for "Required" keeps its quotes. Repeated keys count
    // just inside "Properties", so "Type" written twice in the body or in "A" is silent.
    const struct {
        std::string intf;
        std::string annotation;
        Lines expected;
    } cases[] = {
        {R"({"Type": "GET"})", "{}", {}},
        {R"({"Type": "PATCH", "ReqBody": null})", "{}", {issue("PATCH", {e(0, {"null"})}, {s(0)})}},
        {R"({"Type": "PATCH", "ReqBody": {}})",
         "{}",
         {issue("PATCH", {e(1, {"Type, Required, Properties"})}, {s(1, {"Type, Required, Properties"})})}},
        {R"({"Type": "PATCH", "ReqBody": {"Type": "array", "Required": false, "Properties": []}})",
         "{}",
         {issue("PATCH", {e(2, {"array"}), e(3, {"false"}), e(4, {"array"})}, {s(2), s(3), s(4)})}},
        {R"({"ReqBody": {"Type": ["object"], "Required": "true"}})",
         "{}",
         {issue("", {e(2, {R"(["object"])"}), e(3, {"\"true\""}), e(1, {"Properties"})},
                {s(2), s(3), s(1, {"Properties"})})}},
        {R"({"Type": "PATCH", "ReqBody": {"Type": "", "Required": true, "Properties": {}}})",
         "{}",
         {issue("PATCH", {e(2, {""})}, {s(2)})}},
        {R"({"Type": "PATCH", "ReqBody": {)" + ok + "}}",
         R"({"ReqBody": {"Properties": {"__duplicate_keys": ["A"]}}})",
         {issue("PATCH", {e(5, {"A"})}, {s(5)})}},
        {R"({"Type": "PATCH", "ReqBody": {)" + ok + "}}",
         R"({"ReqBody": {"__duplicate_keys": ["Type"], "Properties": {"A": {"__duplicate_keys": ["Type"]}}}})",
         {}},
        {R"({"Type": "PATCH", "ReqBody": {)" + ok + "}}", "{}", {}},
    };
    MappingFile file;
    for (const auto& c : cases) {
        // The fragment is streamed after the comparison so that a failing row can be told apart
        // from the others in the loop.
        EXPECT_EQ(file.payload(rule, c.intf, c.annotation), c.expected) << c.intf;
    }
}

}  // namespace
