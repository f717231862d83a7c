// Per rule a table of (fragment -> issue texts) with templates that echo their line and arguments:
// file skeleton (002), interface methods (021), ResourceExist (017, 018), LockdownAllow (023) and the
// vendor name (042).
#include "base/task/grammar/strategy/mapping/mapping_structure_rules.h"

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

// Checks rules on the skeleton of a mapping file, from the root through a resource down to an
// interface. Each fragment goes to the MappingFile call for its level, and the returned issue
// texts are compared whole. Expected headings come from the constants of the rule class or, where
// a test uses none, from template 0, so the tests pin the choice of lines and arguments and not
// the wording. An index given to a call reappears in the heading. The last test uses templates
// that do not fit and expects exceptions instead of issues.
struct Case {
    std::string fragment;
    Lines expected;
};

std::string issue(const std::string& error, const std::string& suggestion) {
    return error + " => " + suggestion;
}

// ---- 002 ----

std::string file002(const Lines& errors, const Lines& suggestions) {
    // The heading is a constant of the class and not part of the configuration, which leaves
    // template 0 free to be an ordinary finding: a file without "Resources".
    return issue(numbered(fill(RuleIntfMapping002::ERROR_HEADING, {"redfish", "Test.json"}), errors),
                 numbered(fill(RuleIntfMapping002::SUGGESTION_HEADING, {"redfish", "Test.json"}), suggestions));
}

TEST(RuleIntfMapping002Test, FileSkeleton) {
    const RuleIntfMapping002 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {2, 2}, {2, 1}, {1, 1}}));
    const Case cases[] = {
        {R"({"Other": 1})", {file002({e(0)}, {s(0)})}},
        {R"({"Resources": {}})", {file002({e(1, {"object"})}, {s(1)})}},
        {R"({"Resources": null})", {file002({e(1, {"null"})}, {s(1)})}},
        {R"({"Resources": []})", {}},
        // Every item of "Resources" is numbered, objects or not.
        {R"({"Resources": [5, {"Interfaces": [{}]}]})", {file002({e(2, {"2", "Uri"})}, {s(2, {"2", "Uri"})})}},
        {R"({"Resources": [{}]})", {file002({e(2, {"1", "Interfaces, Uri"})}, {s(2, {"1", "Interfaces, Uri"})})}},
        {R"({"Resources": [{"Uri": "a", "Interfaces": "x"}, {"Uri": "b", "Interfaces": [{}]}, {"Uri": "c", "Interfaces": {}}]})",
         {file002({e(3, {"1, 3", "string, object"})}, {s(3, {"1, 3"})})}},
        {R"({"Resources": [{"Uri": "a", "Interfaces": []}, {"Uri": "b", "Interfaces": null}]})",
         {file002({e(3, {"2", "null"}), e(4, {"1"})}, {s(3, {"2"}), s(4, {"1"})})}},
        {R"({"Resources": [{"Uri": null, "Interfaces": [{}]}]})", {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.root(rule, c.fragment), c.expected) << c.fragment;
    }
    // A root that is an array is not reported as an issue; the call throws.
    EXPECT_THROW(file.root(rule, "[1]"), std::exception);
}

// ---- 021 ----

std::string intf021(const std::string& number, const Lines& errors, const Lines& suggestions) {
    // The "3" is the index the test hands to file.resource; number is the interface's place within
    // that resource.
    const Lines args{"redfish", "Test.json", "3", number};
    return issue(numbered(fill(RuleIntfMapping021::ERROR_HEADING, args), errors),
                 numbered(fill(RuleIntfMapping021::SUGGESTION_HEADING, args), suggestions));
}

TEST(RuleIntfMapping021Test, InterfaceMethods) {
    const RuleIntfMapping021 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}}));
    const Case cases[] = {
        {R"({"Interfaces": [{"Type": "GET"}, {"Type": "Get"}]})", {}},
        {R"({"Interfaces": [{"Type": "PATCH"}, {"Type": "PATCH"}]})", {intf021("2", {e(2, {"PATCH"})}, {s(2)})}},
        {R"({"Interfaces": [{"Type": "get"}]})", {intf021("1", {e(1, {"\"get\""})}, {s(1)})}},
        {R"({"Interfaces": [{"Type": 1}]})", {intf021("1", {e(1, {"1"})}, {s(1)})}},
        {R"({"Interfaces": [{}, {}]})", {intf021("1", {e(0)}, {s(0)}), intf021("2", {e(0), e(2, {""})}, {s(0), s(2)})}},
        {R"({"Interfaces": [7, {"Type": "x"}]})", {intf021("1", {e(1, {"\"x\""})}, {s(1)})}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment, 3), c.expected) << c.fragment;
    }
    // Seen methods live per call: a resource checked again starts afresh.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(file.resource(rule, R"({"Interfaces": [{"Type": "GET"}]})", 3).empty());
    }
}

// ---- 017 ----

std::string intf017(const Lines& errors, const Lines& suggestions) {
    // The index 2 is what file.interface uses when none is given, and GET is the type in the
    // fragments.
    const Lines args{"redfish", "Test.json", "2", "GET"};
    return issue(numbered(fill(RuleIntfMapping017::ERROR_HEADING, args), errors),
                 numbered(fill(RuleIntfMapping017::SUGGESTION_HEADING, args), suggestions));
}

TEST(RuleIntfMapping017Test, ResourceExistKeys) {
    const RuleIntfMapping017 rule(mappingtest::echoConfig({{1, 0}, {0, 0}, {1, 0}}));
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "ResourceExist": null})", {intf017({e(0, {"null"})}, {s(0)})}},
        {R"({"Type": "GET", "ResourceExist": []})", {intf017({e(0, {"array"})}, {s(0)})}},
        {R"({"Type": "GET", "ResourceExist": {}})", {intf017({e(1)}, {s(1)})}},
        {R"({"Type": "GET", "ResourceExist": {"${Uri/id}": 1, "${ReqBody/Name}": null}})", {}},
        {R"({"Type": "GET", "ResourceExist": {"${ProcessingFlow[2]/Destination/Id}": 1,
             "${ProcessingFlow[2].Destination}": 1, "${Statements/GetId()/Name}": 1}})",
         {}},
        {R"({"Type": "GET", "ResourceExist": {"${Uri/a/b}": 1, "${Uri/id}": 1, "${Statements/GetId}": 1}})",
         {intf017({e(2, {"${Uri/a/b}, ${Statements/GetId}"})}, {s(2)})}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 018, 023 ----

TEST(RuleIntfMapping018Test, DynamicUriMethodsWithoutResourceExist) {
    const RuleIntfMapping018 rule(mappingtest::echoConfig({{5, 4}}));
    // Of these four, only GET is named for a dynamic URI: PATCH is left out although it has no
    // "ResourceExist", POST has the key, if only as null, and the lower-case "get" is not taken
    // for GET.
    const std::string interfaces =
        R"("Interfaces": [{"Type": "GET"}, {"Type": "PATCH"}, {"Type": "POST", "ResourceExist": null}, {"Type": "get"}])";
    // A segment starting with a colon makes a URI dynamic; a fixed URI or none at all gives no
    // issue. Methods are listed once per interface, so a second GET is repeated in "GET, GET,
    // DELETE".
    const Case cases[] = {
        {"{\"Uri\": \"/redfish/v1/Systems/:systemid\", " + interfaces + "}", {}},
        {"{\"Uri\": \"/redfish/v1/Systems\", " + interfaces + "}", {}},
        {"{" + interfaces + "}", {}},
        {R"({"Uri": "/redfish/v1/Systems/:id", "Interfaces": [{"Type": "GET"}, {"Type": "GET"}, {"Type": "DELETE"}]})",
         {issue(e(0, {"redfish", "Test.json", "2", "/redfish/v1/Systems/:id", "GET, GET, DELETE"}),
                s(0, {"redfish", "Test.json", "2", "GET, GET, DELETE"}))}},
    };
    MappingFile file;
    // The first case names the GET interface only.
    EXPECT_EQ(file.resource(rule, "{\"Uri\": \"/redfish/v1/Systems/:systemid\", " + interfaces + "}", 2),
              (Lines{issue(e(0, {"redfish", "Test.json", "2", "/redfish/v1/Systems/:systemid", "GET"}),
                           s(0, {"redfish", "Test.json", "2", "GET"}))}));
    // Starts at row 1, as the fragment of row 0 has just been compared above.
    for (std::size_t i = 1; i < std::size(cases); ++i) {
        EXPECT_EQ(file.resource(rule, cases[i].fragment, 2), cases[i].expected) << cases[i].fragment;
    }
}

TEST(RuleIntfMapping023Test, LockdownAllowIsABoolean) {
    const RuleIntfMapping023 rule(mappingtest::echoConfig({{5, 4}}));
    // The methods and their values form two parallel lists in a single issue for the resource:
    // PATCH goes with "true" and DELETE with 0. GET and the differently cased "Post" may hold a
    // number without a finding, and a POST without the key passes too.
    const Case cases[] = {
        {R"({"Interfaces": [{"Type": "PATCH", "LockdownAllow": true}, {"Type": "POST", "LockdownAllow": false}]})", {}},
        {R"({"Interfaces": [{"Type": "GET", "LockdownAllow": 1}, {"Type": "Post", "LockdownAllow": 1}, {"Type": "POST"}]})",
         {}},
        {R"({"Interfaces": [{"Type": "PATCH", "LockdownAllow": "true"}, {"Type": "DELETE", "LockdownAllow": 0}]})",
         {issue(e(0, {"redfish", "Test.json", "1", "PATCH, DELETE", "\"true\", 0"}),
                s(0, {"redfish", "Test.json", "1", "PATCH, DELETE"}))}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 025 ----

TEST(RuleIntfMapping025Test, RequestBodiesByMethod) {
    const RuleIntfMapping025 rule(mappingtest::echoConfig({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    // Adds the file type, since rule 025 depends on it, and names template numbers in place of
    // full texts. That is enough because none of its templates takes an argument.
    struct TypedCase {
        std::string fileType;
        std::string fragment;
        std::vector<int> lines;
    };
    const TypedCase cases[] = {
        {"redfish",
         R"({"Uri": "/redfish/v1/A", "Interfaces": [{"Type": "GET", "ReqBody": {}}, {"Type": "PATCH"}]})",
         {0, 2}},
        {"redfish",
         R"({"Uri": "/redfish/v1/A", "Interfaces": [{"Type": "DELETE", "ReqBody": null}, {"Type": "POST"}]})",
         {1, 3}},
        {"redfish", R"({"Uri": "/redfish/v1/Systems/1/Actions/Reset", "Interfaces": [{"Type": "POST"}]})", {}},
        {"redfish", R"({"Uri": "/redfish/v1/A/Actions1/x.Actions", "Interfaces": [{"Type": "POST"}]})", {3}},
        {"redfish",
         R"({"Uri": "/redfish/v1/A", "Interfaces": [{"Type": "Post"}, {"Type": "get", "ReqBody": {}}, 5]})",
         {}},
        {"web_backend",
         R"({"Uri": "/UI/Rest/A", "Interfaces": [{"Type": "GET", "ReqBody": {}}, {"Type": "DELETE", "ReqBody": {}}]})",
         {}},
        {"snmp", R"({"Uri": "/snmp/Actions", "Interfaces": [{"Type": "POST"}, {"Type": "PATCH"}]})", {3, 2}},
        {"cli", R"({"Uri": "/cli/v1/a", "Interfaces": [{"Type": "PATCH"}, {"Type": "GET", "ReqBody": {}}]})", {}},
        {"redfish", R"({"Uri": "/redfish/v1/A"})", {}},
    };
    for (const TypedCase& c : cases) {
        // The file type is fixed when the MappingFile is built, so each case needs its own, unlike
        // the tests that share one.
        MappingFile file(c.fileType);
        Lines expected;
        // Without this check a silent case would expect an issue made of nothing but headings.
        if (!c.lines.empty()) {
            Lines errors;
            Lines suggestions;
            for (int line : c.lines) {
                errors.push_back(e(line));
                suggestions.push_back(s(line));
            }
            const Lines args{c.fileType, "Test.json", "1"};
            expected.push_back(issue(numbered(fill(RuleIntfMapping025::ERROR_HEADING, args), errors),
                                     numbered(fill(RuleIntfMapping025::SUGGESTION_HEADING, args), suggestions)));
        }
        EXPECT_EQ(file.resource(rule, c.fragment), expected) << c.fileType << " " << c.fragment;
    }
}

// ---- 042 ----

TEST(RuleIntfMapping042Test, VendorNameInUriAndMemberNames) {
    const RuleIntfMapping042 rule(mappingtest::echoConfig({{3, 1}, {1, 0}, {3, 0}}));
    // The error has numbered lines under template 0, while the suggestion is a single text that
    // takes only the file type; {3, 1} in the configuration stands for these two.
    const std::string heading = e(0, {"redfish", "Test.json", "4"});
    // The name is searched with its case and anywhere within a member name, also in objects nested
    // in arrays. Text values do not count, so the last case passes with the name as a value and a
    // lower-case key. One line covers both bodies of an interface, listed as "ReqBody, RspBody".
    const Case cases[] = {
        {R"({"Uri": "/redfish/v1/NorvaneService", "Interfaces": []})",
         {issue(numbered(heading, {e(1, {"Norvane"})}), s(0, {"redfish"}))}},
        {R"({"Uri": "/redfish/v1/NorvaneService", "Interfaces": [{"Type": "PATCH",
             "ReqBody": {"Properties": {"NorvaneId": {}}}, "RspBody": {"a": [{"xNorvane": 1}]}}]})",
         {issue(numbered(heading, {e(1, {"Norvane"}), e(2, {"PATCH", "ReqBody, RspBody", "Norvane"})}),
                s(0, {"redfish"}))}},
        {R"({"Uri": "/redfish/v1/Systems", "Interfaces": [{"Type": "GET", "RspBody": {"Name": "Norvane", "norvane": 1}}]})",
         {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment, 4), c.expected) << c.fragment;
    }
}

// ---- failures ----

TEST(MappingStructureRulesTest, ATemplateLackingAPlaceholderFailsTheCall) {
    MappingFile file;
    // Template 0 has four placeholders for its error, one fewer than the five arguments the rule
    // passes.
    const RuleIntfMapping018 rule(mappingtest::echoConfig({{4, 4}}));
    // A try block instead of EXPECT_THROW, because the text of the exception is compared too;
    // FAIL() covers the case that nothing is thrown.
    try {
        file.resource(rule, R"({"Uri": "/a/:id", "Interfaces": [{"Type": "GET"}]})");
        FAIL() << "no failure";
    } catch (const std::exception& ex) {
        EXPECT_EQ(std::string(ex.what()), "Failed to format message, incorrect number of arguments");
    }
    // Formatting fails before an issue is stored, so no half-made report stays behind.
    EXPECT_TRUE(file.context().issues().empty());
    // A template list shorter than a finding needs fails too.
    EXPECT_THROW(file.root(RuleIntfMapping002(mappingtest::echoConfig({})), "{}"), std::exception);
}

}  // namespace
