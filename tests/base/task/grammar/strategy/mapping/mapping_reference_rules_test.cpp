// Per rule a table of (reference in an interface -> issue texts) with echoing templates: reference roots
// (003), Uri parameters (004), request-body paths (005), flow destinations (006), statements (007) and
// context keys (008 to 011). Every reference of a text counts and ends at its first "}".
#include "base/task/grammar/strategy/mapping/mapping_reference_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::util::json::FastJsonObject;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::s;
using Lines = std::vector<std::string>;

// One row of a table test. The text in refs is pasted unparsed into the interface's JSON, so it
// has to be a complete JSON value with its brackets and quotes.
struct RefCase {
    std::string refs;      // JSON array of string values placed in the interface
    // Several references are joined with ", " in the order the interface holds them, and a
    // repeated one is listed again. All of them share a single issue.
    std::string rejected;  // "" when nothing is reported
};

// The one line-0 issue of the reference rules 003, 005, 006, 007.
std::string refIssue(const std::string& rejected, const std::string& method = "GET") {
    // For "${Foo}" this gives "E0:redfish|Test.json|2|GET|${Foo} => S0:redfish|Test.json". The "2"
    // is the default resourceIndex of MappingFile::interface, so a case run for another resource
    // would not match.
    return e(0, {"redfish", "Test.json", "2", method, rejected}) + " => " + s(0, {"redfish", "Test.json"});
}

// Gives the complete list of issues rather than one text to search for, so a comparison also fails
// on an extra issue. An empty string means no line at all, not a line with an empty last argument.
Lines expect(const std::string& rejected, const std::string& method = "GET") {
    return rejected.empty() ? Lines{} : Lines{refIssue(rejected, method)};
}

TEST(RuleIntfMapping003Test, ReferenceRoots) {
    // The pair {5, 2} matches the argument counts in refIssue: five for the error line and two for
    // the suggestion.
    const RuleIntfMapping003 rule(mappingtest::echoConfig({{5, 2}}));
    // Roots are compared with their case, so "${uri/id}" is reported while "${Uri/id}" passes.
    // "${Uri/${x}}" shows where a reference ends: it is listed as "${Uri/${x}", without the last
    // brace. A blank after "${" keeps the text from being reported.
    const RefCase cases[] = {
        {R"(["${Uri/id}", "${ReqBody/a/b}", "${Query/x}", "${ProcessingFlow[1]/Destination/Name}",
            "${Statements/GetX()}", "${Context/UserName}", "${Querystring}"])",
         ""},
        {R"(["${uri/id}", "${Foo}", "${Uri/${x}}"])", "${uri/id}, ${Foo}, ${Uri/${x}"},
        // A wrong reference behind a good one is reported, in either order.
        {R"(["${Uri/a}/${Foo}"])", "${Foo}"},
        {R"(["x ${Foo} ${Uri/a}"])", "${Foo}"},
        {R"(["${ Uri/a}"])", ""},
        {R"(["${Bad}", {"deep": ["${Bad}"]}])", "${Bad}, ${Bad}"},
    };
    // One file serves all rows although its issues pile up, because MappingFile::run notes the
    // issue count beforehand and returns just the texts added after it.
    MappingFile file;
    for (const RefCase& c : cases) {
        EXPECT_EQ(file.interface(rule, R"({"Type": "GET", "RspBody": {"v": )" + c.refs + "}}"), expect(c.rejected))
            << c.refs;
    }
    EXPECT_TRUE(file.interface(rule, "{}").empty());
    // A plain string member is searched like the arrays in the table above.
    EXPECT_EQ(file.interface(rule, R"({"Type": "GET", "RspBody": {"a": "${Foo/x}"}})"), expect("${Foo/x}"));
}

TEST(RuleIntfMapping004Test, UriParametersNameDynamicSegments) {
    const RuleIntfMapping004 rule(mappingtest::echoConfig({{7, 4}, {6, 3}}));
    MappingFile file;
    const std::string uri = "/redfish/v1/Systems/:systemId/Bios";
    // "${Uri/a/b}" has two segments behind the root and passes here although no dynamic segment is
    // called "a". This rule judges one-segment references.
    EXPECT_TRUE(
        file.resource(
                rule,
                R"({"Uri": ")" + uri +
                    R"(", "Interfaces": [{"Type": "GET", "RspBody": {"a": "${Uri/systemId}", "b": "${Uri/a/b}"}}]})")
            .empty());
    // Names are compared with their case, so "SystemId" does not match ":systemId". The valid
    // reference between the two wrong ones is left out of both lists, and the suggestion carries
    // the name that would have matched, "systemId".
    EXPECT_EQ(
        file.resource(
            rule,
            R"({"Uri": ")" + uri +
                R"(", "Interfaces": [{"Type": "GET", "RspBody": {"a": "${Uri/SystemId}", "b": "x${Uri/systemId}/${Uri/id}"}}]})"),
        (Lines{e(0, {"redfish", "Test.json", "1", "GET", "${Uri/SystemId}, ${Uri/id}", "SystemId, id", uri}) + " => " +
               s(0, {"redfish", "Test.json", "1", "systemId"})}));
    // Without dynamic segments every one-segment reference is rejected (line 1).
    EXPECT_EQ(file.resource(
                  rule, R"({"Uri": "/redfish/v1/Managers", "Interfaces": [{"Type": "GET", "RspBody": {"a": "${Uri/x}"}},
        {}, {"Type": "PATCH", "ReqBody": {"a": ["${Uri/y}"]}}]})",
                  3),
              (Lines{e(1, {"redfish", "Test.json", "3", "GET", "${Uri/x}", "x"}) + " => " +
                         s(1, {"redfish", "Test.json", "3"}),
                     e(1, {"redfish", "Test.json", "3", "PATCH", "${Uri/y}", "y"}) + " => " +
                         s(1, {"redfish", "Test.json", "3"})}));
}

TEST(RuleIntfMapping005Test, RequestBodyPathsOfTheFlows) {
    const RuleIntfMapping005 rule(mappingtest::echoConfig({{5, 2}}));
    // Covers the three shapes a path can walk through: a plain property, an object with nested
    // Properties, and an array whose Items hold Properties.
    const std::string reqBody = R"("ReqBody": {"Properties": {"Name": {"Type": "string"},
        "Obj": {"Type": "object", "Properties": {"Id": {}}},
        "List": {"Type": "array", "Items": {"Properties": {"Port": {}}}}}})";
    // The response body holds the unknown "${ReqBody/Missing}" in each row, yet no row expects it
    // from there. A rule that searched beyond ProcessingFlow would therefore fail even the first
    // row, which expects nothing.
    auto intf = [&](const std::string& flows) {
        return R"({"Type": "PATCH", )" + reqBody + R"(, "RspBody": {"a": "${ReqBody/Missing}"}, "ProcessingFlow": )" +
               flows + "}";
    };
    // Array positions count from 1 without leading zeros: "List[1]/Port" passes, "List[0]/Port"
    // and "List[01]/Port" do not. "[#INDEX]" is accepted once the flow has a "Foreach" key, even
    // with the value null. A path must not skip an array's position, index a plain property or
    // stop at an array element. The number 7 between two flows is passed over, and the references
    // of both flows end up in one issue.
    const RefCase cases[] = {
        {R"([{"Params": ["${ReqBody/Name}", "${ReqBody/Obj/Id}", "${ReqBody/List[1]/Port}"]}])", ""},
        {R"([{"Params": ["${ReqBody/List[0]/Port}", "${ReqBody/List[01]/Port}", "${ReqBody/List[#INDEX]/Port}"]}])",
         "${ReqBody/List[0]/Port}, ${ReqBody/List[01]/Port}, ${ReqBody/List[#INDEX]/Port}"},
        {R"([{"Foreach": null, "Params": ["${ReqBody/List[#INDEX]/Port}"]}])", ""},
        {R"([{"Params": ["${ReqBody/List/Port}", "${ReqBody/Name[1]/x}", "${ReqBody/List[1]}"]}])",
         "${ReqBody/List/Port}, ${ReqBody/Name[1]/x}, ${ReqBody/List[1]}"},
        {R"([{"Params": ["${ReqBody/Missing}", "${ReqBody/Obj/Missing}", "${ReqBodyX}", "${ReqBody/a//b}"]}])",
         "${ReqBody/Missing}, ${ReqBody/Obj/Missing}, ${ReqBodyX}, ${ReqBody/a//b}"},
        {R"([{"Params": ["${ReqBody/Name}/${ReqBody/Missing}"]}])", "${ReqBody/Missing}"},
        {R"([{"Params": ["${ReqBody/Missing}"]}, 7, {"Params": ["${ReqBody/Obj/Missing}"]}])",
         "${ReqBody/Missing}, ${ReqBody/Obj/Missing}"},
    };
    MappingFile file;
    for (const RefCase& c : cases) {
        EXPECT_EQ(file.interface(rule, intf(c.refs)), expect(c.rejected, "PATCH")) << c.refs;
    }
    // Without a ReqBody no path can be resolved, so even a name that the table accepts is
    // rejected.
    EXPECT_EQ(file.interface(rule, R"({"Type": "GET", "ProcessingFlow": [{"Params": ["${ReqBody/Name}"]}]})"),
              expect("${ReqBody/Name}"));
    EXPECT_TRUE(file.interface(rule, "{}").empty());
}

TEST(RuleIntfMapping006Test, FlowDestinations) {
    const RuleIntfMapping006 rule(mappingtest::echoConfig({{5, 2}}));
    auto intf = [](const std::string& flows, const std::string& refs) {
        return R"({"Type": "GET", "ProcessingFlow": )" + flows + R"(, "RspBody": {"v": )" + refs + "}}";
    };
    // A reference names a destination's value, not its key: "Value" can be referenced, "Reading"
    // cannot. The number under "Unit" provides no name, so "5" is rejected.
    const std::string one = R"([{"Destination": {"Reading": "Value", "Unit": 5}}])";
    // What follows the name, such as "/Sub" or "[2]", does not matter. Position 0, a missing
    // position and one past the last flow are rejected. The twenty-digit position is larger than a
    // 64-bit integer can hold and has to end as a rejected reference, not as a failed call.
    const RefCase cases[] = {
        {R"(["${ProcessingFlow[1]/Destination/Value}", "${ProcessingFlow[1]/Destination/Value/Sub}",
            "${ProcessingFlow[1]/Destination/Value[2]}"])",
         ""},
        {R"(["${ProcessingFlow[1]/Destination/Reading}", "${ProcessingFlow[1]/Destination/5}",
            "${ProcessingFlow[2]/Destination/Value}"])",
         "${ProcessingFlow[1]/Destination/Reading}, ${ProcessingFlow[1]/Destination/5}, "
         "${ProcessingFlow[2]/Destination/Value}"},
        {R"(["${ProcessingFlow[1]/Result}", "${ProcessingFlow[0]/Destination/a}", "${ProcessingFlow/Destination/a}",
            "${ProcessingFlow[99999999999999999999]/Destination/Value}"])",
         "${ProcessingFlow[1]/Result}, ${ProcessingFlow[0]/Destination/a}, ${ProcessingFlow/Destination/a}, "
         "${ProcessingFlow[99999999999999999999]/Destination/Value}"},
        {R"(["${ProcessingFlow[1]/Destination/Value}/${ProcessingFlow[1]/Destination/Reading}"])",
         "${ProcessingFlow[1]/Destination/Reading}"},
    };
    MappingFile file;
    for (const RefCase& c : cases) {
        EXPECT_EQ(file.interface(rule, intf(one, c.refs)), expect(c.rejected)) << c.refs;
    }
    // References name array positions: a number before the flow object takes position 1.
    const std::string shifted = R"([7, {"Destination": {"a": "x"}}])";
    // The flow object is the second array item, so it answers to position 2, and position 1 finds
    // no destination.
    EXPECT_TRUE(file.interface(rule, intf(shifted, R"(["${ProcessingFlow[2]/Destination/x}"])")).empty());
    EXPECT_EQ(file.interface(rule, intf(shifted, R"(["${ProcessingFlow[1]/Destination/x}"])")),
              expect("${ProcessingFlow[1]/Destination/x}"));
    // With no ProcessingFlow at all, a flow reference is rejected rather than skipped.
    EXPECT_EQ(file.interface(rule, R"({"Type": "GET", "RspBody": {"v": "${ProcessingFlow[1]/Destination/x}"}})"),
              expect("${ProcessingFlow[1]/Destination/x}"));
    EXPECT_TRUE(file.interface(rule, "{}").empty());
}

TEST(RuleIntfMapping007Test, StatementNames) {
    const RuleIntfMapping007 rule(mappingtest::echoConfig({{5, 2}}));
    // The formula of GetA itself refers to GetC, which is not declared. Each row therefore expects
    // "${Statements/GetC()}" first, which shows that the statements are searched too and that
    // Statements comes before RspBody in the list, as in the JSON.
    auto intf = [](const std::string& refs) {
        return R"({"Type": "GET", "Statements": {"GetA": {"Steps": [{"Formula": "${Statements/GetC()}"}]}}, "RspBody": {"v": )" +
               refs + "}}";
    };
    // Text behind the call, as in "GetA()/Value", is accepted. The call itself has to be a
    // declared name with empty parentheses, so "GetA" and "GetA(x)" are rejected although GetA
    // exists.
    const RefCase cases[] = {
        {R"(["${Statements/GetA()}", "${Statements/GetA()/Value}", "${Statements/GetA()/Sub()}"])",
         "${Statements/GetC()}"},
        {R"(["${Statements/GetB()}", "${Statements/GetA}", "${Statements/GetA(x)}"])",
         "${Statements/GetC()}, ${Statements/GetB()}, ${Statements/GetA}, ${Statements/GetA(x)}"},
    };
    MappingFile file;
    for (const RefCase& c : cases) {
        EXPECT_EQ(file.interface(rule, intf(c.refs)), expect(c.rejected)) << c.refs;
    }
    EXPECT_EQ(file.interface(rule, R"({"Type": "GET", "RspBody": {"v": "${Statements/GetA()}"}})"),
              expect("${Statements/GetA()}"));
    EXPECT_TRUE(file.interface(rule, "{}").empty());
}

TEST(ContextKeyRulesTest, AllowedKeysPerRule) {
    const FastJsonObject config = mappingtest::echoConfig({{5, 2}});
    const RuleIntfMapping008 r008(config);
    const RuleIntfMapping009 r009(config);
    const RuleIntfMapping010 r010(config);
    const RuleIntfMapping011 r011(config);
    struct Case {
        std::string values;
        // Needs one entry for each rule in the order of the rules vector below, because the loop
        // reads rejected[i] without checking the size.
        std::vector<std::pair<std::string, std::string>> rejected;  // per rule 008, 009, 010, 011: (refs, keys)
    };
    // Empty refs stand for "no issue"; the loop tests refs alone.
    const std::pair<std::string, std::string> none{"", ""};
    // The keys run parallel to the references, so "${Context/Token}, ${Context/RoleId}" goes with
    // "Token, RoleId". Privilege passes 011 but not 010, while Token passes 008 and 009 but
    // neither of the other two. The last row stays silent under all four: an empty key, a key that
    // starts with a blank, and a root in lower case.
    const Case cases[] = {
        {R"(["${Context/UserName}", "${Context/Privilege}"])",
         {none, none, {"${Context/Privilege}", "Privilege"}, none}},
        {R"(["${Context/Token}", {"a": ["${Context/RoleId}"]}])",
         {none,
          none,
          {"${Context/Token}, ${Context/RoleId}", "Token, RoleId"},
          {"${Context/Token}, ${Context/RoleId}", "Token, RoleId"}}},
        {R"(["${Context/userName}", "${Context/Foo}"])",
         {{"${Context/userName}, ${Context/Foo}", "userName, Foo"},
          {"${Context/userName}, ${Context/Foo}", "userName, Foo"},
          {"${Context/userName}, ${Context/Foo}", "userName, Foo"},
          {"${Context/userName}, ${Context/Foo}", "userName, Foo"}}},
        {R"(["x ${Context/Foo} ${Context/Bar}"])",
         {{"${Context/Foo}, ${Context/Bar}", "Foo, Bar"},
          {"${Context/Foo}, ${Context/Bar}", "Foo, Bar"},
          {"${Context/Foo}, ${Context/Bar}", "Foo, Bar"},
          {"${Context/Foo}, ${Context/Bar}", "Foo, Bar"}}},
        {R"(["${Context/UserName}/${Context/Token}"])",
         {none, none, {"${Context/Token}", "Token"}, {"${Context/Token}", "Token"}}},
        {R"(["${Context/}", "${Context/ Foo}", "${context/Foo}"])", {none, none, none, none}},
    };
    // The rules are run through their common base, so one loop covers all four. The order must
    // stay the same as in Case::rejected.
    const std::vector<const ContextKeyCheck*> rules{&r008, &r009, &r010, &r011};
    MappingFile file;
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const auto& [refs, keys] = c.rejected[i];
            // These issues carry no file type, unlike refIssue. For "${Context/Foo}" the text is
            // "E0:Test.json|2|GET|${Context/Foo}|Foo => S0:Test.json|2".
            const Lines expected =
                refs.empty() ? Lines{}
                             : Lines{e(0, {"Test.json", "2", "GET", refs, keys}) + " => " + s(0, {"Test.json", "2"})};
            EXPECT_EQ(file.interface(*rules[i], R"({"Type": "GET", "ReqBody": {"v": )" + c.values + "}}"), expected)
                << c.values << " rule " << rules[i]->ruleId;
        }
    }
    // The references sit directly on the interface, outside any body, and the same one found twice
    // is listed twice with its key.
    EXPECT_EQ(file.interface(r008, R"({"Type": "GET", "a": "${Context/Foo}", "b": "${Context/Foo}"})"),
              (Lines{e(0, {"Test.json", "2", "GET", "${Context/Foo}, ${Context/Foo}", "Foo, Foo"}) + " => " +
                     s(0, {"Test.json", "2"})}));
    EXPECT_TRUE(file.interface(r011, "{}").empty());
}

}  // namespace
