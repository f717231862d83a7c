// Per rule a table of (resource -> issue texts) with echoing templates: the Uri forms of the four file
// types (012 to 015) and the global-variable placeholders (043).
#include "base/task/grammar/strategy/mapping/mapping_uri_rules.h"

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

// One row of a Uri table. A resource that starts with "{" is a whole resource in JSON, anything
// else a bare Uri to wrap. lines and lineArgs run in parallel and uriIssue indexes both with the
// same i, so a row that adds a line number must add its argument too. Empty lines mean that no
// issue is expected.
struct UriCase {
    std::string resource;
    std::vector<int> lines;             // numbered lines, in order
    std::vector<std::string> lineArgs;  // the one argument of each line ("" for none)
};

// The issue of a Uri rule for resource 2 with these numbered lines.
std::string uriIssue(const UriFormCheck& rule, const std::string& uri, const std::vector<int>& lines,
                     const std::vector<std::string>& args) {
    Lines errors;
    Lines suggestions;
    // The i-th argument belongs to the i-th line. "" turns into an empty argument list, so a row
    // cannot expect a line whose argument is itself the empty string.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        errors.push_back(e(lines[i], args[i].empty() ? Lines{} : Lines{args[i]}));
        suggestions.push_back(s(lines[i]));
    }
    // Rules differ in whether their suggestion heading takes the Uri as a third argument; the flag
    // on the rule picks the matching list.
    const Lines sugArgs = rule.suggestionNamesUri ? Lines{"Test.json", "2", uri} : Lines{"Test.json", "2"};
    return numbered(fill(rule.errorHeading, {"Test.json", "2", uri}), errors) + " => " +
           numbered(fill(rule.suggestionHeading, sugArgs), suggestions);
}

// Runs all rows against one MappingFile of the given file type and compares the whole issue list,
// so a surplus issue fails a row just as a missing one does.
void runUriCases(const UriFormCheck& rule, const std::string& fileType, const std::vector<UriCase>& cases) {
    MappingFile file(fileType);
    for (const UriCase& c : cases) {
        // The bare Uri is pasted in unescaped, so a row must not contain quotes or backslashes.
        // For a resource given as JSON the heading is expected to name an empty Uri.
        const std::string json = c.resource.starts_with("{") ? c.resource : "{\"Uri\": \"" + c.resource + "\"}";
        const std::string uri = c.resource.starts_with("{") ? "" : c.resource;
        const Lines expected = c.lines.empty() ? Lines{} : Lines{uriIssue(rule, uri, c.lines, c.lineArgs)};
        // The 2 is the resource number that uriIssue writes as "2" into both headings; the two
        // have to change together.
        EXPECT_EQ(file.resource(rule, json, 2), expected) << fileType << " " << c.resource;
    }
}

const mappingtest::TemplateShape URI_SHAPE{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 0}};
const mappingtest::TemplateShape PASCAL_SHAPE{{0, 0}, {1, 0}, {0, 0}};

TEST(RuleIntfMapping012Test, RedfishUri) {
    // The prefix "/redfish/v1/" has 12 characters, so 116 more give 128, the longest Uri accepted;
    // len129 is the first one reported.
    const std::string len128 = "/redfish/v1/" + std::string(116, 'A');
    const std::string len129 = "/redfish/v1/" + std::string(117, 'A');
    const std::string chinese129 = "/redfish/v1/A" + std::string(113, 'a') + "中";
    runUriCases(RuleIntfMapping012(mappingtest::echoConfig(PASCAL_SHAPE)), "redfish",
                {
                    {"{}", {0}, {""}},
                    {R"({"Uri": 5})", {0}, {""}},
                    {"/redfish/v1", {}, {}},
                    {"", {}, {}},
                    {"/UI/Rest/x", {}, {}},
                    {"/redfish/v1/Systems/:systemid/Processors", {}, {}},
                    {"/redfish/v1/systems", {2}, {""}},
                    {"/redfish/v1/Systems/Processor_1", {2}, {""}},
                    {len128, {}, {}},
                    {len129, {1}, {"129"}},
                    {chinese129, {1, 2}, {"129", ""}},
                    {"/redfish/v1/" + std::string(188, 'a'), {1, 2}, {"200", ""}},
                });
}

TEST(RuleIntfMapping013Test, WebBackendUri) {
    // The form is checked behind "/UI/Rest/" here, so a redfish Uri passes without an issue.
    // "accessMgnt" fails on its lower-case start, not on the ":id" after it.
    runUriCases(RuleIntfMapping013(mappingtest::echoConfig(PASCAL_SHAPE)), "web_backend",
                {
                    {"/UI/Rest/AccessMgnt/Users", {}, {}},
                    {"/UI/Rest/accessMgnt/:id", {2}, {""}},
                    {"/redfish/v1/Systems", {}, {}},
                    {R"({"Uri": null})", {0}, {""}},
                });
}

TEST(RuleIntfMapping014Test, CliUri) {
    // The accepted form has four segments, and the reported number includes empty ones.
    // "/cli/v1/system/" therefore reports 4 and still fails, because its last segment is empty;
    // the double slash gives 5.
    runUriCases(RuleIntfMapping014(mappingtest::echoConfig(URI_SHAPE)), "cli",
                {
                    {"/cli/v1/system/info", {}, {}},
                    {"/cli/v1/system/info/all", {2}, {"5"}},
                    {"/cli/v1/system/", {2}, {"4"}},
                    {"/cli/v1/system//info", {2}, {"5"}},
                    {"/snmp/x", {}, {}},
                });
}

TEST(RuleIntfMapping015Test, SnmpUri) {
    runUriCases(RuleIntfMapping015(mappingtest::echoConfig(URI_SHAPE)), "snmp",
                {
                    {"/snmp/1.3.6.1.4.1.123.1/fanSpeed/Readwrite", {}, {}},
                    {"/snmp/1.3.6.1.2.1.1/fanSpeed/Readonly", {3}, {""}},
                    {"/snmp/1.3.6.1.4.1/fanSpeed/Setonly", {3}, {""}},
                    {"/snmp/1.3.6.1.4.1.123/FanSpeed/readonly", {4, 5}, {"FanSpeed", "readonly"}},
                    {"/snmp/1.3.6.1.4.1.123/fanSpeed/Readonly/x", {2}, {"5"}},
                    {"/snmp/1.3.6.1.4.1.123/fanSpeed", {2}, {"3"}},
                    // A trailing "/" is an empty segment, not a way around the access mode.
                    {"/snmp/1.3.6.1.4.1.123/fanSpeed/", {2}, {"4"}},
                    {"/snmp", {2}, {"1"}},
                    {R"({"Uri": []})", {0}, {""}},
                });
}

// ---- 043 ----

TEST(RuleIntfMapping043Test, UndeclaredGlobalVariables) {
    // Template 0 is the heading with the single suggestion, template 1 lists names from the Uri,
    // and template 2 takes the method, the body key and the names.
    const RuleIntfMapping043 rule(mappingtest::echoConfig({{3, 2}, {1, 0}, {3, 0}}));
    const std::string heading = e(0, {"redfish", "Test.json", "1"});
    // Error lines are numbered per place of use, but there is one unnumbered suggestion that lists
    // each name once over the whole resource.
    auto issue = [&](const Lines& lines, const std::string& names) {
        return numbered(heading, lines) + " => " + s(0, {"redfish", names});
    };
    struct Case {
        std::string globals;
        std::string resource;
        Lines expected;
    };
    // Globals are grouped by file type. The file under test is a redfish one, so Port, declared
    // for cli, still counts as undeclared.
    const std::string slot = R"({"redfish": {"Slot": "1"}, "cli": {"Port": "2"}})";
    // Repeated names in one place are listed once. "{{ Slot }}" and "{{Slot-1}}" are no
    // placeholders, and a body that is itself a string is not searched. Inside an object body,
    // keys and nested array items are searched too. In the last row A appears in both lines but
    // once in the suggestion.
    const Case cases[] = {
        {slot, R"({"Uri": "/redfish/v1/Chassis/{{Slot}}/Power"})", {}},
        {"{}", R"({"Uri": "/redfish/v1/Chassis/{{Slot}}/{{Slot}}/Power"})", {issue({e(1, {"Slot"})}, "Slot")}},
        {slot, R"({"Uri": "/a/{{ Slot }}/{{Slot-1}}", "Interfaces": [{"Type": "GET", "RspBody": "{{Port}}"}]})", {}},
        {slot,
         R"({"Uri": "/a", "Interfaces": [{"Type": "PATCH", "ReqBody": {"{{Speed}}": 1}}]})",
         {issue({e(2, {"PATCH", "ReqBody", "Speed"})}, "Speed")}},
        {slot,
         R"({"Uri": "/a", "Interfaces": [{"Type": "GET", "RspBody": {"a": [{"b": ["x{{Port}}"]}, 5, true]}},
             {"Type": "PATCH", "ReqBody": {"x": "{{Port}}"}, "RspBody": {"y": "{{Port}}"}}]})",
         {issue(
             {e(2, {"GET", "RspBody", "Port"}), e(2, {"PATCH", "ReqBody", "Port"}), e(2, {"PATCH", "RspBody", "Port"})},
             "Port")}},
        // Names in the order of their first use.
        {"{}",
         R"({"Uri": "/{{B}}/{{A}}", "Interfaces": [{"Type": "GET", "RspBody": {"c": "{{C}}{{A}}"}}]})",
         {issue({e(1, {"B, A"}), e(2, {"GET", "RspBody", "C, A"})}, "B, A, C")}},
    };
    for (const Case& c : cases) {
        // A new file per row, since setGlobals changes its state.
        MappingFile file;
        file.setGlobals(c.globals);
        EXPECT_EQ(file.resource(rule, c.resource), c.expected) << c.resource;
    }
}

TEST(MappingUriRulesTest, PatternsCompileAsWritten) {
    const RuleIntfMapping015 snmp(mappingtest::echoConfig(URI_SHAPE));
    // The part after the prefix need not be numeric, but it must not be empty: a closing dot alone
    // does not match.
    EXPECT_TRUE(snmp.oidRegex.fullMatch("1.3.6.1.4.1.x.y"));
    EXPECT_FALSE(snmp.oidRegex.fullMatch("1.3.6.1.4.1."));
    const RuleIntfMapping043 globals(mappingtest::echoConfig({}));
    // Group 1 is the name without its braces.
    EXPECT_EQ(globals.pattern.find("a{{Slot}}b")->group(1), "Slot");
}

}  // namespace
