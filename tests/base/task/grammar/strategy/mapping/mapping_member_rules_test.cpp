// Per rule a table of (fragment -> issue texts) with echoing templates: IgnoreEtags paths (019, 020),
// cli echoes (040) and the snmp sequence (041).
#include "base/task/grammar/strategy/mapping/mapping_member_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using mappingtest::e;
using mappingtest::fill;
using mappingtest::MappingFile;
using mappingtest::numbered;
using mappingtest::s;
using Lines = std::vector<std::string>;

// An empty expected list means the rule must stay silent; otherwise the list holds the complete
// text of the issue, error half and suggestion half together.
struct Case {
    std::string fragment;
    Lines expected;
};

// Fills both headings with the same arguments, numbers the lines below each one and joins the
// halves with " => ", so a difference in either half fails the comparison.
std::string headed(const char* errHeading, const char* sugHeading, const Lines& args, const Lines& errors,
                   const Lines& suggestions) {
    return numbered(fill(errHeading, args), errors) + " => " + numbered(fill(sugHeading, args), suggestions);
}

TEST(RuleIntfMapping019Test, IgnoreEtagsResolveInTheFirstGetBody) {
    // The pair at index i gives how many arguments error template i and suggestion template i
    // echo. {1, 0} at index 0 therefore goes with e(0, {"string"}) and s(0).
    const RuleIntfMapping019 rule(mappingtest::echoConfig({{1, 0}, {1, 1}}));
    auto issue = [](const Lines& errors, const Lines& suggestions) {
        return headed(RuleIntfMapping019::ERROR_HEADING, RuleIntfMapping019::SUGGESTION_HEADING, {"Test.json", "2"},
                      errors, suggestions);
    };
    // "Health" is null, yet "Status/Health" resolves, because the key has to exist and its value
    // does not matter. "A" sits inside an array element, which a plain path such as "Oem/A" does
    // not enter.
    const std::string get = R"({"Type": "GET", "RspBody": {"Status": {"Health": null}, "Oem": [{"A": 1}]}})";
    // A missing or empty list is accepted, while null or a string is reported by its type. Inside
    // a list, "" and 5 are skipped. The failing paths share one line, joined in the order written.
    // In the last case the first GET has no body, and the "A" in the second GET does not help.
    const Case cases[] = {
        {R"({"Interfaces": []})", {}},
        {R"({"IgnoreEtags": "Status"})", {issue({e(0, {"string"})}, {s(0)})}},
        {R"({"IgnoreEtags": null})", {issue({e(0, {"null"})}, {s(0)})}},
        {R"({"IgnoreEtags": [], "Interfaces": []})", {}},
        {R"({"IgnoreEtags": ["Status/Health", "", 5], "Interfaces": [)" + get + "]}", {}},
        {R"({"IgnoreEtags": ["Status/State", "/Status/Health", "Oem/A", "Status/Health/x"], "Interfaces": [)" + get +
             "]}",
         {issue({e(1, {"Status/State, /Status/Health, Oem/A, Status/Health/x"})},
                {s(1, {"Status/State, /Status/Health, Oem/A, Status/Health/x"})})}},
        // No GET interface ("Get" is not one), or one without a body: every path is an error.
        {R"({"IgnoreEtags": ["A", "B"], "Interfaces": [{"Type": "Get", "RspBody": {"A": 1, "B": 2}}]})",
         {issue({e(1, {"A, B"})}, {s(1, {"A, B"})})}},
        {R"({"IgnoreEtags": ["A"], "Interfaces": [{"Type": "GET"}, {"Type": "GET", "RspBody": {"A": 1}}]})",
         {issue({e(1, {"A"})}, {s(1, {"A"})})}},
    };
    // One file object serves the whole table, so a case also fails if an earlier run leaves
    // something behind that changes its result.
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment, 2), c.expected) << c.fragment;
    }
}

TEST(RuleIntfMapping020Test, DisabledAttributes) {
    const RuleIntfMapping020 rule(mappingtest::echoConfig({{3, 3}}));
    // The error and the suggestion echo the same three values. The "1" is the resource number when
    // resource() is called without an index.
    auto issue = [](const std::string& paths) {
        return e(0, {"Test.json", "1", paths}) + " => " + s(0, {"Test.json", "1", paths});
    };
    // Segments are compared whole and with their case: "Oem/Name" is reported, but "Oem/Named" and
    // "Oem/NAME" are not. Likewise "@odata" is reported and "@odata.id" passes.
    const Case cases[] = {
        {R"({"IgnoreEtags": ["Oem/Named", "Oem/NAME", "@odata.id", "Des", "Descriptions", "Oem/Id2"]})", {}},
        {R"({"IgnoreEtags": ["Oem/Name", "Status/Health", "Description", "Oem/Description", "@odata", "Links"]})",
         {issue("Oem/Name, Status/Health, Description, Oem/Description, @odata, Links")}},
        // Once per entry however many segments are disabled, twice when written twice.
        {R"({"IgnoreEtags": ["Status/Name", "Id", "Id"]})", {issue("Status/Name, Id, Id")}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment), c.expected) << c.fragment;
    }
}

TEST(RuleIntfMapping040Test, EchoesNameFilesOfTheFileType) {
    const RuleIntfMapping040 rule(mappingtest::echoConfig({{1, 0}, {1, 1}}));
    auto issue = [](const Lines& errors, const Lines& suggestions) {
        return headed(RuleIntfMapping040::ERROR_HEADING, RuleIntfMapping040::SUGGESTION_HEADING,
                      {"Test.json", "2", "GET"}, errors, suggestions);
    };
    // A name may be written with or without the "tarvget/" prefix, and the message repeats it as
    // written. An empty entry is skipped, but a bare "tarvget/" is reported because no name is
    // left to look up.
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "Echoes": null})", {issue({e(0, {"null"})}, {s(0)})}},
        {R"({"Type": "GET", "Echoes": [5, "", "show_fan", "tarvget/show_fan"]})", {}},
        {R"({"Type": "GET", "Echoes": ["tarvget/show_fans", "show_temp", "tarvget/"]})",
         {issue({e(1, {"tarvget/show_fans, show_temp, tarvget/"})},
                {s(1, {"tarvget/show_fans, show_temp, tarvget/"})})}},
    };
    MappingFile file("cli");
    file.setGlobals("{}");
    // The known names are grouped by file type. The file above is "cli", so "show_temp", listed
    // under "redfish", counts as unknown.
    file.context().modelContext.dataMap.put(
        "echoesFiles",
        base::util::json::FastJsonObject(R"({"cli": {"show_fan": true}, "redfish": {"show_temp": true}})"));
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

TEST(RuleIntfMapping040Test, AContextOfAnotherModelFailsTheCall) {
    const RuleIntfMapping040 rule(mappingtest::echoConfig({{1, 0}, {1, 1}}));
    test::MdsFile mds;
    try {
        mds.run(rule, R"({"Type": "GET", "Echoes": ["x"]})");
        // FAIL() records the failure and returns from the test, so a run that does not throw never
        // reaches the message check in the handler.
        FAIL() << "no failure";
    } catch (const std::exception& ex) {
        EXPECT_EQ(std::string(ex.what()), "Failed to convert to MappingModelContext");
    }
}

TEST(RuleIntfMapping041Test, SequenceItems) {
    // Eight templates, indexed 0 to 7 in the order of the pairs. For example, index 2 takes the
    // item number and the list of missing members, and index 7 takes nothing.
    const RuleIntfMapping041 rule(
        mappingtest::echoConfig({{1, 0}, {0, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {0, 0}}));
    auto issue = [](const Lines& errors, const Lines& suggestions) {
        return headed(RuleIntfMapping041::ERROR_HEADING, RuleIntfMapping041::SUGGESTION_HEADING, {"Test.json", "3"},
                      errors, suggestions);
    };
    const std::string ok = R"({"Name": "Id", "Type": "integer", "Access": "Readonly", "Primary": true})";
    // Item numbers count objects alone: in [5, ok, {...}] the faulty third element is item 2. A
    // sequence without objects, such as [1, 2], is treated like an empty one. "Name": 5 counts as
    // missing because it is no string. "String" and "ReadOnly" fail on case, and "Primary": false
    // is an error of its own even when another item is primary.
    const Case cases[] = {
        {R"({"Uri": "/snmp"})", {}},
        {R"({"Sequence": {}})", {issue({e(0, {"object"})}, {s(0)})}},
        {R"({"Sequence": []})", {issue({e(1)}, {s(1)})}},
        {R"({"Sequence": [1, 2]})", {issue({e(1)}, {s(1)})}},
        {R"({"Sequence": [)" + ok + "]}", {}},
        {R"({"Sequence": [5, )" + ok + R"(, {"Name": 5, "Type": "string"}]})",
         {issue({e(2, {"2", "Name, Access"})}, {s(2)})}},
        {R"({"Sequence": [)" + ok + R"(, {"Name": "B", "Type": "string", "Access": "Setonly"},
             {"Name": "Id", "Type": "String", "Access": "ReadOnly", "Primary": false}]})",
         {issue({e(3, {"Id"}), e(4, {"3", "String"}), e(5, {"3", "ReadOnly"}), e(6, {"3", "false"})},
                {s(3), s(4), s(5), s(6)})}},
        {R"({"Sequence": [{"Name": "A", "Type": "string", "Access": "Readwrite"}]})", {issue({e(7)}, {s(7)})}},
    };
    MappingFile file("snmp");
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment, 3), c.expected) << c.fragment;
    }
    // A "Primary" in an earlier resource does not count for the next one.
    EXPECT_TRUE(file.resource(rule, R"({"Sequence": [)" + ok + "]}", 3).empty());
    EXPECT_EQ(file.resource(rule, R"({"Sequence": [{"Name": "A", "Type": "string", "Access": "Readwrite"}]})", 3),
              (Lines{issue({e(7)}, {s(7)})}));
}

}  // namespace
