// Per rule a table of (fragment -> issue texts) with templates that echo their line and arguments:
// flow paths against the MDB object paths (068) and the MDS model paths (070), flow interfaces (069)
// and method names (074), over a small model.
#include "base/task/grammar/strategy/mapping/mapping_model_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/regex.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::task::grammar::ComplexCheckRule;
using base::task::shared_checks::MappingCheckCommon;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::numbered;
using mappingtest::s;
using Lines = std::vector<std::string>;

// The fragment is a whole resource, an interface or a single flow, depending on whether the test
// passes it to resource(), interface() or flow().
struct Case {
    std::string fragment;
    Lines expected;
};

// Builds a rule configuration from pairs of error and suggestion argument counts. A negative
// mainArgs leaves "mainErrorTemplate" out, which suits rules whose heading is the ordinary
// template at index 0. Zero would still add a main template, one without arguments.
FastJsonObject config(const test::TemplateShape& shape, int mainArgs = -1) {
    FastJsonObject entry = mappingtest::echoConfig(shape);
    if (mainArgs >= 0) {
        entry.put("mainErrorTemplate", test::echoTemplate("M", mainArgs));
    }
    return entry;
}

// Spells out the text expected from an echoing template: joined("M", {"1", "i.A"}) gives
// "M:1|i.A", and no arguments give "M:". An empty argument keeps its place between the bars.
std::string joined(const char* head, const Lines& args) {
    std::string text = std::string(head) + ":";
    for (std::size_t i = 0; i < args.size(); ++i) {
        text += (i > 0 ? "|" : "") + args[i];
    }
    return text;
}

std::string issue(const std::string& error, const std::string& suggestion) {
    return error + " => " + suggestion;
}

// An MDB object with one interface, its path declared by a model, and the interface's names and methods.
class ModelFile : public MappingFile {
  public:
    ModelFile() {
        // The "*" segments match a concrete id, so "/bmc/vireo/Chassis/1/Sensors/2" finds this
        // node while "/bmc/vireo/Chassis/1/Fans/1" finds none.
        base::util::domain::PathTrieNode& node = model().mdbPathRoot.addNodeFromPath("/bmc/vireo/Chassis/*/Sensors/*");
        // "path" is the declared spelling, which the suggestions of rule 069 quote in place of the
        // concrete path. "intfNames" lists what the object implements.
        node.dataMap =
            FastJsonObject(R"({"path": "/bmc/vireo/Chassis/:id/Sensors/:sid", "intfNames": ["bmc.vireo.Sensor"]})");
        model().mdbPathRoot.addNodeFromPath("/bmc/vireo/Mdb");
        model().modelPathRoot.addNodeFromPath("/bmc/vireo/Chassis/*/Sensors/*");
        // The names known to the model as a whole. "bmc.vireo.Fan" is known here but not
        // implemented by the sensor object, which lets rule 069 report the second fault without
        // the first.
        model().dataMap.put("intfNames",
                            std::vector<std::string>{"bmc.vireo.Sensor", "bmc.vireo.Mdb", "bmc.vireo.Fan"});
        // "bmc.vireo.Fan" has an array in place of a method object on purpose: rule 074 must pass
        // over such an interface. Tests that need other methods set this key again.
        setModelData("methodsByIntf", R"({"bmc.vireo.Mdb": {"GetPath": {}}, "bmc.vireo.Fan": []})");
    }

    // Runs a rule on one flow object without its surrounding interface. The resource number, the
    // method type and the flow number that the messages quote therefore have to be supplied as
    // parameters first.
    Lines flow(const ComplexCheckRule& rule, const std::string& json, int index = 1) {
        context().params.push("ResourceIndex", "2");
        context().params.push("MethodType", "GET");
        context().params.push("ArrayIndexOneBased", std::to_string(index));
        Lines lines = run(rule, json);
        // Takes back what was pushed, so the next case on the same file starts from the same
        // parameters.
        for (const char* key : {"ResourceIndex", "MethodType", "ArrayIndexOneBased"}) {
            context().params.pop(key);
        }
        return lines;
    }
};

// The six leading arguments of the flow messages. "2" and "GET" have to agree with the values
// pushed by ModelFile::flow().
Lines at(const std::string& step, const std::string& path) {
    return {"redfish", "Test.json", "2", "GET", step, path};
}

// ---- 063 ----

TEST(RuleIntfMapping063Test, UnusedFlows) {
    // With a main template the heading comes from "M" and its five arguments, so error template 0
    // takes none; the suggestion repeats the five.
    const RuleIntfMapping063 rule(config({{0, 5}}, 5));
    const auto unused = [](const std::string& numbers) {
        const Lines args{"redfish", "Test.json", "2", "GET", numbers};
        return issue(joined("M", args), s(0, args));
    };
    // An interface gives at most one issue, which lists the unused flow numbers. In the third case
    // the body uses flow 1 and flow 2 uses flow 3, with neither "${" nor slashes needed, so "2"
    // remains. Flow 2 counts as a user even though nothing uses flow 2 itself.
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "ProcessingFlow": [1, 2]})", {}},
        {R"({"Type": "GET", "RspBody": {"A": "${ProcessingFlow[1]/Destination/A}"},
            "ProcessingFlow": [{"Destination": {}}, {"Destination": {}, "Params": ["ProcessingFlow[3].Destination.B"]}, {"Destination": {}}]})",
         {unused("2")}},
        // A flow naming itself is used; "Destination" must follow the bracket, a key need not.
        {R"({"Type": "GET", "ProcessingFlow": [{"Destination": {}, "Params": ["${ProcessingFlow[1]/Destination}"]},
            {"Destination": {}, "Params": ["${ProcessingFlow[2]/Name}"]}, {"Destination": {}}, {"Destination": {}, "X": "${ProcessingFlow[0]/Destination/A}"}]})",
         {unused("2, 3, 4")}},
        // Member names do not count.
        {R"({"Type": "GET", "RspBody": {"${ProcessingFlow[1]/Destination/A}": 1}, "ProcessingFlow": [{"Destination": {}}]})",
         {unused("1")}},
        // Numbered by array position, as references name them.
        {R"({"Type": "GET", "RspBody": {"A": "${ProcessingFlow[2]/Destination/A}"}, "ProcessingFlow": [7, {"Destination": {}}, {"Destination": {}}]})",
         {unused("3")}},
        // A flow that only writes (no "Destination") publishes nothing to use.
        {R"({"Type": "PATCH", "ProcessingFlow": [{"Type": "Property", "Source": {"A": "${ReqBody/A}"}}]})", {}},
        // Flow 2 read only by the Lua script of a "Script" step; a script no step names does not count.
        {R"({"Type": "GET", "RspBody": {"A": "${Statements/S()}"}, "Statements": {"S": {"Steps": [
            {"Type": "Script", "Formula": "sensor/reading.lua"}, {"Type": "Script", "Formula": "return 1"}]}},
            "ProcessingFlow": [{"Destination": {}, "X": "${ProcessingFlow[1]/Destination/A}"}, {"Destination": {}}, {"Destination": {}}]})",
         {unused("3")}},
    };
    ModelFile file;
    // The references found in scripts are stored by file type and then by script name.
    // "reading.lua" is named by a step and makes flow 2 used. "other.lua" is named nowhere, so its
    // reference to flow 3 does not count and "3" is expected.
    file.setModelData("scriptRefs", R"({"redfish": {"sensor/reading.lua": ["ProcessingFlow[2].Destination.Health",
        "Uri/Id"], "other.lua": ["ProcessingFlow[3].Destination.A"]}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 072 ----

TEST(RuleIntfMapping072Test, UnreferencedDestinationNames) {
    // Six arguments: the five that locate the flow, and the list of names nobody refers to.
    const RuleIntfMapping072 rule(config({{0, 6}}, 6));
    const auto names = [](const std::string& step, const std::string& list) {
        const Lines args{"redfish", "Test.json", "2", "GET", step, list};
        return issue(joined("M", args), s(0, args));
    };
    // What has to be referenced is the value in "Destination", the published name, not the key. A
    // reference to the whole "Destination" uses all names of that flow, so flow 2 of the fourth
    // case is silent. Flow 1 there has "X" used in dotted form and keeps "Y, Link-State". Issues
    // come one per flow, and a value that is no string, such as "D": 1, is ignored.
    const Case cases[] = {
        {R"({"Type": "GET", "ProcessingFlow": []})", {}},
        {R"({"Type": "GET", "RspBody": {"Id": "${ProcessingFlow[1]/Destination/MemberId}"},
            "ProcessingFlow": [{"Destination": {"Id": "MemberId"}}]})",
         {}},
        // The key is not the name.
        {R"({"Type": "GET", "RspBody": {"Id": "${ProcessingFlow[1]/Destination/Id}"},
            "ProcessingFlow": [{"Destination": {"Id": "MemberId"}}]})",
         {names("1", "MemberId")}},
        {R"({"Type": "GET", "RspBody": {"A": "${ProcessingFlow[2]/Destination}", "B": "ProcessingFlow[1].Destination.X"},
            "ProcessingFlow": [{"Destination": {"X": "X", "Y": "Y", "Z": "Link-State"}}, {"Destination": {"A": "A"}}]})",
         {names("1", "Y, Link-State")}},
        // The mixed form refers to nothing; ResourceExist is not searched; flow 0 is no flow.
        {R"({"Type": "GET", "RspBody": {"A": "ProcessingFlow[1]/Destination.A", "B": "ProcessingFlow[0]/Destination/B"},
            "ResourceExist": {"x": "${ProcessingFlow[2]/Destination/C}"},
            "ProcessingFlow": [{"Destination": {"A": "A", "B": "B"}}, {"Destination": {"C": "C", "D": 1}}]})",
         {names("1", "A, B"), names("2", "C")}},
        // Any string of a flow counts, its CallIf included.
        {R"({"Type": "GET", "ProcessingFlow": [{"Destination": {"A": "A"}}, {"CallIf": {"${Uri/Id}": "${ProcessingFlow[1]/Destination/A}"}}]})",
         {}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 068 ----

TEST(RuleIntfMapping068Test, FlowPathsAgainstMdbObjects) {
    // Index 0 is a literal path without an MDB object, index 1 a call of an undeclared statement,
    // and index 2 a flow reference that cannot supply a path. Each error quotes the whole path,
    // while the suggestions take different arguments.
    const RuleIntfMapping068 rule(config({{6, 1}, {6, 5}, {6, 0}}));
    const auto unknown = [](const std::string& step, const std::string& path) {
        return issue(e(0, at(step, path)), s(0, {path}));
    };
    const auto badRef = [](const std::string& step, const std::string& path) {
        return issue(e(2, at(step, path)), s(2));
    };
    // A method flow whose result may be used as a path: a later flow can refer to it, just as to a
    // "List" flow. The same flow with the name "Get" is rejected further down.
    const std::string getPath =
        R"({"Type": "Method", "Path": "/bmc/vireo/Mdb", "Interface": "bmc.vireo.Mdb", "Name": "GetPath"})";
    const std::string ref = "${ProcessingFlow[1]/Destination/Path}";
    // A "List" flow may supply a path to a later flow, and its own path is not checked, so
    // "/nowhere" passes. A referenced flow has to come earlier and be of a fitting kind: flow 3
    // fails because it follows flow 2. "${Uri/Id}" is accepted where an id stands, although it
    // contains a slash. For an unknown statement the error shows the full path and the suggestion
    // just the name "Other".
    const Case cases[] = {
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": "/bmc/vireo/Chassis/${Uri/Id}/Sensors/1"}]})", {}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": "/bmc/vireo/Chassis/1/Fans/1"}]})",
         {unknown("1", "/bmc/vireo/Chassis/1/Fans/1")}},
        // An empty path is literal; a number or an object is neither literal nor a reference.
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": ""}, {"Path": 5}, {"Path": {}}]})", {unknown("1", "")}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "List", "Path": "/nowhere"}]})", {}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "List", "Path": "/a"}, {"Path": ")" + ref + R"("}]})", {}},
        {R"({"Type": "GET", "ProcessingFlow": [)" + getPath + R"(, {"Path": ")" + ref + R"("}]})", {}},
        // The same reference in flow 1 itself, naming flow 3, or an ordinary method flow.
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": ")" + ref + R"("}]})", {badRef("1", ref)}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "List"}, {"Path": "${ProcessingFlow[3]/Destination/P}"}, {}]})",
         {badRef("2", "${ProcessingFlow[3]/Destination/P}")}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "Method", "Path": "/bmc/vireo/Mdb", "Interface": "bmc.vireo.Mdb",
            "Name": "Get"}, {"Path": ")" +
             ref + R"("}]})",
         {badRef("2", ref)}},
        // Flow k is array item k: after a leading non-object, flow 1 has no view.
        {R"({"Type": "GET", "ProcessingFlow": [7, {"Type": "List"}, {"Path": ")" + ref + R"("}]})", {badRef("3", ref)}},
        {R"({"Type": "GET", "ProcessingFlow": [7, {"Type": "List"}, {"Path": "${ProcessingFlow[2]/Destination/P}"}]})",
         {}},
        {R"({"Type": "GET", "Statements": {"GetId": {}}, "ProcessingFlow": [{"Path": "${Statements/GetId()}"},
            {"Type": "List", "Path": "${Statements/GetId}"}, {"Path": "${Statements/Other()}/x/${Uri/Id}"}]})",
         {issue(e(1, at("3", "${Statements/Other()}/x/${Uri/Id}")),
                s(1, {"redfish", "Test.json", "2", "GET", "Other"}))}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 069 ----

TEST(RuleIntfMapping069Test, FlowInterfaces) {
    // Index 0 is the heading, index 1 an interface the model does not know, and index 2 an
    // interface the object at the path does not implement.
    const RuleIntfMapping069 rule(config({{6, 5}, {0, 0}, {1, 1}}));
    // The error heading ends with the interface name and the suggestion heading does not, so the
    // latter takes the first five of the six arguments.
    const auto flowIssue = [](const std::string& intf, const Lines& errors, const Lines& suggestions) {
        Lines args = at("1", intf);
        const Lines sugArgs(args.begin(), args.begin() + 5);
        return issue(numbered(e(0, args), errors), numbered(s(0, sugArgs), suggestions));
    };
    const std::string sensorPath = "/bmc/vireo/Chassis/1/Sensors/2";
    // The two checks are independent. "bmc.vireo.Nope" fails both and gives two lines, while
    // "bmc.vireo.Fan" is known but absent from the object and gives just the second. That error
    // quotes the path as written, and its suggestion the declared ":id" form. "List" flows and an
    // interface that is no string are skipped.
    const Case cases[] = {
        {R"({"Path": "/bmc/vireo/Chassis/1/Sensors/2", "Interface": "bmc.vireo.Sensor"})", {}},
        {R"({"Path": "/bmc/vireo/Chassis/1/Sensors/2", "Interface": "bmc.vireo.Nope"})",
         {flowIssue("bmc.vireo.Nope", {e(1), e(2, {sensorPath})},
                    {s(1), s(2, {"/bmc/vireo/Chassis/:id/Sensors/:sid"})})}},
        {R"({"Path": "/bmc/vireo/Chassis/1/Sensors/2", "Interface": "bmc.vireo.Fan"})",
         {flowIssue("bmc.vireo.Fan", {e(2, {sensorPath})}, {s(2, {"/bmc/vireo/Chassis/:id/Sensors/:sid"})})}},
        // A path matching no MDB object gives at most the first line; a referenced path only that.
        {R"({"Path": "/bmc/vireo/Fans/1", "Interface": "bmc.vireo.Nope"})",
         {flowIssue("bmc.vireo.Nope", {e(1)}, {s(1)})}},
        {R"({"Path": "${Statements/P()}", "Interface": "bmc.vireo.Fan"})", {}},
        {R"({"Type": "List", "Path": "/bmc/vireo/Chassis/1/Sensors/2", "Interface": "bmc.vireo.Nope"})", {}},
        {R"({"Path": "/bmc/vireo/Chassis/1/Sensors/2", "Interface": 5})", {}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.flow(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 070 ----

TEST(RuleIntfMapping070Test, FlowPathsAgainstModelPaths) {
    // One issue covers the whole interface: the main template takes flow numbers and interface
    // names as two lists, and the suggestion takes the paths.
    const RuleIntfMapping070 rule(config({{0, 1}}, 6));
    // The lists run in parallel, so flow 3, which has no "Interface", leaves an empty slot: "1, 3,
    // 4" goes with "i.A, , i.C". Flow 2 has an empty path, flow 5 is a "List" and flow 6 holds a
    // reference, so these three are left out.
    const Case cases[] = {
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": "/bmc/vireo/Chassis/1/Sensors/${Uri/Id}"}]})", {}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Path": "/bmc/a", "Interface": "i.A"}, {"Path": ""},
            {"Path": "/bmc/b"}, {"Path": "/bmc/c", "Interface": "i.C"}, {"Type": "List", "Path": "/bmc/d"},
            {"Path": "${Statements/X()}"}]})",
         {issue(joined("M", {"redfish", "Test.json", "2", "GET", "1, 3, 4", "i.A, , i.C"}),
                s(0, {"/bmc/a, /bmc/b, /bmc/c"}))}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 074 ----

TEST(RuleIntfMapping074Test, MethodNames) {
    const RuleIntfMapping074 rule(config({{0, 2}}, 7));
    // The main template takes the method name before the interface, and the suggestion takes them
    // the other way round.
    const auto missing = [](const std::string& name) {
        Lines args = at("1", name);
        args.push_back("bmc.vireo.Mdb");
        return issue(joined("M", args), s(0, {"bmc.vireo.Mdb", name}));
    };
    // Names are compared with their case, so "getPath" is missing although "GetPath" exists.
    // "Task" flows are checked like "Method" flows. A "Property" flow, or a method flow without a
    // name, is passed over.
    const Case cases[] = {
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb", "Name": "GetPath"})", {}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb", "Name": "Reset"})", {missing("Reset")}},
        {R"({"Type": "Task", "Interface": "bmc.vireo.Mdb", "Name": "getPath"})", {missing("getPath")}},
        {R"({"Type": "Property", "Interface": "bmc.vireo.Mdb", "Name": "Reset"})", {}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb"})", {}},
        // An unknown interface, or one whose methods are no object, is not this rule's business.
        {R"({"Type": "Method", "Interface": "bmc.vireo.Sensor", "Name": "Reset"})", {}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Fan", "Name": "Reset"})", {}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.flow(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 081 ----

TEST(RuleIntfMapping081Test, NonEmittingPropertiesOutsideIgnoreEtags) {
    // The main template takes the file, the resource number, the body paths, the interface and its
    // properties; the suggestion needs just the last two.
    const RuleIntfMapping081 rule(config({{0, 2}}, 5));
    const auto fields = [](const std::string& paths, const std::string& props) {
        return issue(joined("M", {"Test.json", "3", paths, "bmc.vireo.Sensor", props}),
                     s(0, {"bmc.vireo.Sensor", props}));
    };
    // A property flow that publishes "Health" under its own name; together with the body below it
    // ties "Status/Health" to the property.
    const std::string flow =
        R"("ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Health": "Health"}}])";
    // Pastes JSON text together, so the pieces must fit: etags is empty or ends with a comma, and
    // flows starts with a member name. That also lets a case put "Statements" in front of the
    // flows.
    const auto resource = [&](const std::string& etags, const std::string& body, const std::string& flows,
                              const std::string& type = "GET") {
        return R"({)" + etags + R"("Interfaces": [{"Type": ")" + type + R"(", "RspBody": )" + body + ", " + flows +
               "}]}";
    };
    const std::string health = R"({"Status": {"Health": "${ProcessingFlow[1]/Destination/Health}"}})";
    // An ignored path covers itself and what lies below it by whole segments: "Status" covers
    // "Status/Health", but "Stat", a deeper path or a leading slash does not. A body field can
    // reach the property directly or through a statement's input. A field inside an array is
    // reported under the array's path, "Members". A reference to the whole "Destination" ties the
    // field to no property.
    const Case cases[] = {
        {resource("", health, flow), {fields("Status/Health", "Health")}},
        {resource(R"("IgnoreEtags": ["Status"], )", health, flow), {}},
        {resource(R"("IgnoreEtags": ["Status/Health"], )", health, flow), {}},
        {resource(R"("IgnoreEtags": ["Stat", "Status/Health/Value", "/Status"], )", health, flow),
         {fields("Status/Health", "Health")}},
        {resource("", R"({"Status": {"Health": "${ProcessingFlow[1].Destination.Health}"}})", flow),
         {fields("Status/Health", "Health")}},
        {resource("", R"({"Status": {"Health": "${ProcessingFlow[1]/Destination}"}})", flow), {}},
        {resource("", R"({"Members": ["${ProcessingFlow[1]/Destination/Health}"]})", flow),
         {fields("Members", "Health")}},
        {resource("", R"({"H": "${Statements/GetHealth()}"})",
                  R"("Statements": {"GetHealth": {"Input": "${ProcessingFlow[1]/Destination/Health}"}}, )" + flow),
         {fields("H", "Health")}},
        // Tied through the destination: the value is named, the key is the property.
        {resource(
             "", R"({"H": "${ProcessingFlow[1]/Destination/State}"})",
             R"("ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Health": "State"}}])"),
         {fields("H", "Health")}},
        {resource(
             "", R"({"H": "${ProcessingFlow[1]/Destination/Health}"})",
             R"("ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Name": "Health"}}])"),
         {}},
        // Volatile or a boolean false emit nothing to report; only GET (any case) is checked.
        {resource(
             "", R"({"A": "${ProcessingFlow[1]/Destination/Vol}", "B": "${ProcessingFlow[1]/Destination/Flag}"})",
             R"("ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Vol": "Vol", "Flag": "Flag"}}])"),
         {}},
        {resource("", health, flow, "get"), {fields("Status/Health", "Health")}},
        {resource("", health, flow, "PATCH"), {}},
        {resource(
             "", health,
             R"("ProcessingFlow": [{"Type": "Method", "Interface": "bmc.vireo.Sensor", "Destination": {"Health": "Health"}}])"),
         {}},
    };
    ModelFile file;
    // "Health" is reported because its emitsChangedSignal is the string "false". "Vol" has the
    // same string but is volatile, "Flag" has a boolean and "Name" has no options, so these three
    // stay silent.
    file.setModelData("propsByIntf", R"({"bmc.vireo.Sensor": {"Health": {"options": {"emitsChangedSignal": "false"}},
        "Vol": {"options": {"volatile": true, "emitsChangedSignal": "false"}}, "Flag": {"options": {"emitsChangedSignal": false}},
        "Name": {}}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.resource(rule, c.fragment, 3), c.expected) << c.fragment;
    }
    // Two GET interfaces are checked apart.
    EXPECT_EQ(file.resource(rule,
                            R"({"Interfaces": [{"Type": "GET", "RspBody": )" + health + ", " + flow + R"(},
        {"Type": "Get", "RspBody": )" +
                                health + ", " + flow + "}]}",
                            3),
              (Lines{fields("Status/Health", "Health"), fields("Status/Health", "Health")}));
}

// A GET interface whose fields no property can be tied to needs none of its references, yet the rule
// fails on a response body beyond the reference pattern's match budget as the references' read does.
TEST(RuleIntfMapping081Test, ABodyBeyondTheMatchBudgetFailsTheRuleWhetherOrNotAFieldCanBeTied) {
    const RuleIntfMapping081 rule(config({{0, 2}}, 5));
    // One unclosed reference has 18 characters, so the 40000 repeats make a line of 720000.
    // Searching from every start to the end of that line takes about 14 billion steps in total,
    // which is meant to exceed the match budget by far. The closing brace comes after the line
    // break, where it ends none of the searches.
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        text += "${Statements/Get()";
    }
    // Every start searches up to the line's end for its "}".
    text += "\n}";
    FastJsonObject body;
    body.put("H", text);
    // Both readers have to fail on this body by themselves. Otherwise the exceptions expected from
    // the rule below would not show that it reads the references, so the test stops here if one of
    // them does not throw.
    ASSERT_THROW(MappingCheckCommon::parseRspBodyRefs(body, FastJsonObject()), base::util::RegexError);
    ASSERT_THROW(MappingCheckCommon::searchStatementRefs(body), base::util::RegexError);
    FastJsonObject intf(R"({"Type": "GET", "ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor",
        "Destination": {"Health": "Health"}}]})");
    intf.put("RspBody", body);
    FastJsonObject resource;
    FastJsonArray interfaces;
    interfaces.add(intf);
    resource.put("Interfaces", interfaces);
    // resource() takes JSON text, so the assembled object is serialized; the line break in the
    // body survives as an escape.
    const std::string fragment = resource.toString();
    // With the first data a field could be tied to "Health". With the second the property has no
    // options to report, and with the third the interface is unknown. The rule has to throw in all
    // three, so skipping the body early when nothing can be tied would break this test.
    for (const char* props : {R"({"bmc.vireo.Sensor": {"Health": {"options": {"emitsChangedSignal": "false"}}}})",
                              R"({"bmc.vireo.Sensor": {"Health": {}}})", R"({})"}) {
        // A fresh file for each round keeps a run that ended in an exception from influencing the
        // next one.
        ModelFile file;
        file.setModelData("propsByIntf", props);
        EXPECT_THROW(file.resource(rule, fragment, 3), base::util::RegexError) << props;
    }
    // The counterpart with a short body: the same kind of reference, now closed, gives neither an
    // exception nor an issue. This shows that the failures above come from the size of the body
    // and not from its undeclared statement.
    const std::string small = R"({"Interfaces": [{"Type": "GET", "RspBody": {"H": "${Statements/Get()}"},
        "ProcessingFlow": [{"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Health": "Health"}}]}]})";
    ModelFile file;
    file.setModelData("propsByIntf", R"({"bmc.vireo.Sensor": {"Health": {}}})");
    EXPECT_TRUE(file.resource(rule, small, 3).empty());
}

// ---- 078 ----

TEST(RuleIntfMapping078Test, RelatedProperties) {
    // Index 0 is the heading, index 1 a method type that may not have the member, index 2 a value
    // that is no array, and index 3 the entries that name no request-body property.
    const RuleIntfMapping078 rule(config({{4, 4}, {0, 0}, {1, 0}, {1, 0}}));
    const auto related = [](const std::string& method, const Lines& errors, const Lines& suggestions) {
        const Lines head{"Test.json", "2", method, "1"};
        return issue(numbered(e(0, head), errors), numbered(s(0, head), suggestions));
    };
    // "Name" occurs at the top, inside an object and inside array elements, so a path is accepted
    // or refused by the way it is written and not by its last segment.
    const std::string body = R"("ReqBody": {"Type": "object", "Properties": {"Oem": {"Type": "object", "Properties":
        {"Name": {"Type": "string"}}}, "Items": {"Type": "array", "Items": {"Type": "object", "Properties":
        {"Name": {"Type": "string"}}}}, "Name": {"Type": "string"}}})";
    // Without withBody the interface has no "ReqBody", and even "Name" cannot be resolved.
    const auto intf = [&](const std::string& method, const std::string& value, bool withBody = true) {
        return R"({"Type": ")" + method + R"(", )" + (withBody ? body + ", " : std::string()) +
               R"("ProcessingFlow": [{"Type": "Method", "RelatedProperties": )" + value + "}]}";
    };
    const Case cases[] = {
        {intf("PATCH", R"(["Oem/Name", "Items[#INDEX]/Name", "Name"])"), {}},
        {intf("Patch", "[]"), {}},
        {intf("post", R"(["Name"])"), {}},
        {intf("GET", R"(["Name"])"), {related("GET", {e(1)}, {s(1)})}},
        {intf("DELETE", R"(["Nope"])"), {related("DELETE", {e(1), e(3, {"\"Nope\""})}, {s(1), s(3)})}},
        {intf("POST", R"("Name")"), {related("POST", {e(2, {"字符串"})}, {s(2)})}},
        {intf("PATCH", R"(["Oem/Name", 5, "Nothing", "Items/Name", "ReqBody/Name"])"),
         {related("PATCH", {e(3, {R"(5, "Nothing", "Items/Name", "ReqBody/Name")"})}, {s(3)})}},
        {intf("PATCH", R"(["Name"])", false), {related("PATCH", {e(3, {"\"Name\""})}, {s(3)})}},
        {R"({"Type": "PATCH", "ProcessingFlow": [{"Type": "Method"}]})", {}},
    };
    ModelFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 075 ----

TEST(RuleIntfMapping075Test, FlowParams) {
    const RuleIntfMapping075 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {4, 1}, {5, 1}}));
    const auto params = [](const Lines& errors, const Lines& suggestions) {
        const Lines head{"redfish", "Test.json", "2", "GET", "1"};
        return issue(numbered(e(0, head), errors), numbered(s(0, head), suggestions));
    };
    // Puts items in unquoted, so a case passes a complete JSON value, normally an array.
    const auto method = [](const std::string& name, const std::string& items, const std::string& type = "Method") {
        return R"({"Type": ")" + type + R"(", "Interface": "bmc.vireo.Fan", "Name": ")" + name + R"(", "Params": )" +
               items + "}";
    };
    const Case cases[] = {
        {R"({"Type": "Property"})", {}},
        {R"({"Type": "Property", "Params": []})", {params({e(1)}, {s(1)})}},
        {R"({"Type": "Property", "Params": {}})", {params({e(1), e(2, {"对象"})}, {s(1), s(2)})}},
        {R"({"Type": "Method", "Params": "abc"})", {params({e(2, {"字符串"})}, {s(2)})}},
        {R"({"Type": "List", "Params": [5]})", {}},
        {R"({"Type": "List", "Params": [0]})", {params({e(4, {"0"})}, {s(4)})}},
        {R"({"Type": "List", "Params": [11]})", {params({e(4, {"11"})}, {s(4)})}},
        {R"({"Type": "List", "Params": [1, 2]})", {params({e(3, {"2"})}, {s(3)})}},
        {R"({"Type": "List", "Params": [12, 0]})", {params({e(3, {"2"}), e(4, {"12, 0"})}, {s(3), s(4)})}},
        {R"({"Type": "List", "Params": ["3"]})", {params({e(4, {"\"3\""})}, {s(4)})}},
        {R"({"Type": "List", "Params": [2.0]})", {params({e(4, {"2.0"})}, {s(4)})}},
        {method("Set", R"(["a", 5, 1])"), {params({e(5, {"3", "bmc.vireo.Fan", "Set", "2"})}, {s(5, {"2"})})}},
        {method("Set", R"(["a", 5])", "Paging"),
         {params({e(6, {"1, 2", "\"a\", 5", "bmc.vireo.Fan", "Set", "U8, String"})}, {s(6, {"U8, String"})})}},
        {method("Set", R"(["${ReqBody/Id}", "id-${ReqBody/Id}"])"), {}},
        {method("Set", R"(["id-$ReqBody", [1]])"),
         {params({e(6, {"1", "\"id-$ReqBody\"", "bmc.vireo.Fan", "Set", "U8"})}, {s(6, {"U8"})})}},
        {method("Set", R"([1.5, {"a": 1}])"), {}},
        {method("List", R"([{}, {}, "x"])"), {}},
        {method("List", R"([{"a": 1}, {}, 3])"),
         {params({e(6, {"1", "{\"a\":1}", "bmc.vireo.Fan", "List", "U8[]"})}, {s(6, {"U8[]"})})}},
        // Unknown methods and flows without "Name" are left to the method-name rule.
        {method("Nope", "[1, 2, 3]"), {}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Fan", "Params": [1]})", {}},
    };
    ModelFile file;
    // Parameters are matched by position with the members of "req", so their order matters: the
    // first value of "Set" is held against U8 and the second against String.
    file.setModelData("methodsByIntf", R"({"bmc.vireo.Fan": {"Set": {"req": {"Id": {"baseType": "U8"},
        "Name": {"baseType": "String"}}}, "List": {"req": {"A": {"baseType": "U8[]"}, "B": {"baseType": "Array"},
        "C": {"baseType": "Enum"}}}}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.flow(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 071 ----

TEST(RuleIntfMapping071Test, DestinationKeys) {
    // Index 1 is a destination that is no object. Indexes 2 and 3 are keys unknown to a property
    // or method flow, index 4 is surplus keys, and 5 and 6 are the missing required key of "List"
    // and "Task".
    const RuleIntfMapping071 rule(config({{5, 5}, {1, 0}, {2, 2}, {3, 3}, {1, 1}, {0, 0}, {0, 0}}));
    const auto keys = [](const Lines& errors, const Lines& suggestions) {
        const Lines head{"redfish", "Test.json", "2", "GET", "1"};
        return issue(numbered(e(0, head), errors), numbered(s(0, head), suggestions));
    };
    const Case cases[] = {
        {R"({"Type": "Property"})", {}},
        {R"({"Type": "Property", "Destination": null})", {keys({e(1, {"NULL"})}, {s(1)})}},
        {R"({"Type": "List", "Destination": ["A"]})", {keys({e(1, {"数组"})}, {s(1)})}},
        {R"({"Type": "Property", "Interface": "bmc.vireo.Nope", "Destination": {"X": "x"}})", {}},
        {R"({"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {"Health": "Health", "Status": 1}})",
         {keys({e(2, {"Status", "bmc.vireo.Sensor"})}, {s(2, {"Status", "bmc.vireo.Sensor"})})}},
        {R"({"Type": "Property", "Interface": "bmc.vireo.Sensor", "Destination": {}})", {}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb", "Name": "GetPath", "Destination": {"A": "a", "Members": "m", "B": "b"}})",
         {keys({e(3, {"A, B", "bmc.vireo.Mdb", "GetPath"})}, {s(3, {"A, B", "bmc.vireo.Mdb", "GetPath"})})}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb", "Name": "Reset", "Destination": {"Path": "p", "X": "x"}})",
         {keys({e(3, {"X", "bmc.vireo.Mdb", "Reset"})}, {s(3, {"X", "bmc.vireo.Mdb", "Reset"})})}},
        {R"({"Type": "Method", "Interface": "bmc.vireo.Mdb", "Name": "Nope", "Destination": {"X": "x"}})", {}},
        {R"({"Type": "List", "Destination": {"Members": "m"}})", {}},
        {R"({"Type": "List", "Destination": {}})", {keys({e(5)}, {s(5)})}},
        {R"({"Type": "List", "Destination": {"Name": "n"}})", {keys({e(5), e(4, {"Name"})}, {s(5), s(4, {"Name"})})}},
        {R"({"Type": "List", "Destination": {"Members": "m", "Name": "n", "Id": "i"}})",
         {keys({e(4, {"Name, Id"})}, {s(4, {"Name, Id"})})}},
        {R"({"Type": "Task", "Destination": {"TaskId": "id"}})", {}},
        {R"({"Type": "Task", "Destination": {"Id": "id"}})", {keys({e(6), e(4, {"Id"})}, {s(6), s(4, {"Id"})})}},
        {R"({"Type": "Paging", "Destination": {"X": 1}})", {}},
        {R"({"Type": "property", "Interface": "bmc.vireo.Sensor", "Destination": {"X": 1}})", {}},
    };
    ModelFile file;
    file.setModelData("propsByIntf", R"({"bmc.vireo.Sensor": {"Health": {}}})");
    // "Reset" declares a response with "Path" and "GetPath" declares none, which covers both forms
    // of the method check.
    file.setModelData("methodsByIntf", R"({"bmc.vireo.Mdb": {"GetPath": {}, "Reset": {"rsp": {"Path": {}}}}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.flow(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 073 ----

TEST(RuleIntfMapping073Test, PropertySources) {
    // Index 1 is a source that is no object, index 2 unknown properties, index 3 literal values of
    // the wrong type, and index 4 references to body fields of the wrong type.
    const RuleIntfMapping073 rule(config({{5, 5}, {1, 0}, {2, 2}, {3, 2}, {3, 1}}));
    const auto source = [](const Lines& errors, const Lines& suggestions) {
        const Lines head{"redfish", "Test.json", "2", "PATCH", "1"};
        return issue(numbered(e(0, head), errors), numbered(s(0, head), suggestions));
    };
    // Gives the cases a string, a boolean, an integer inside array elements, and "Any" with a list
    // of types, against which no mismatch is reported.
    const std::string body = R"("ReqBody": {"Type": "object", "Properties": {"Enabled": {"Type": "string"},
        "On": {"Type": "boolean"}, "Oem": {"Type": "object", "Properties": {"Items": {"Type": "array", "Items":
        {"Type": "object", "Properties": {"Name": {"Type": "integer"}}}}}}, "Any": {"Type": ["string", "null"]}}})";
    // src is inserted as raw JSON, so a plain string has to bring its own quotes. The type and
    // interface name can be replaced for the cases the rule must pass over.
    const auto intf = [&](const std::string& src, const std::string& type = "Property",
                          const std::string& intfName = "bmc.vireo.Sensor") {
        return R"({"Type": "PATCH", )" + body + R"(, "ProcessingFlow": [{"Type": ")" + type + R"(", "Interface": ")" +
               intfName + R"(", "Source": )" + src + "}]}";
    };
    const Case cases[] = {
        {intf(R"({"Health": 5})", "Method"), {}},
        {intf(R"("abc")"), {source({e(1, {"字符串"})}, {s(1)})}},
        {intf(R"({"X": 1})", "Property", "bmc.vireo.Nope"), {}},
        {intf(R"({"Health": 5, "Level": "OK", "Ratio": 1.5, "Free": [1]})"),
         {source({e(3, {"Health, Level", "5, \"OK\"", "String, U8"})}, {s(3, {"Health, Level", "String, U8"})})}},
        {intf(R"({"Health": "OK", "Flag": "${ReqBody/On}", "Unknown": 1, "Other": 2})"),
         {source({e(2, {"Unknown, Other", "bmc.vireo.Sensor"})}, {s(2, {"Unknown, Other", "bmc.vireo.Sensor"})})}},
        {intf(R"({"Flag": "${ReqBody/Enabled}"})"), {source({e(4, {"Flag", "Boolean", "Enabled"})}, {s(4, {"Flag"})})}},
        {intf(R"({"Flag": "${ReqBody/Oem/Items[#INDEX]/Name}", "Health": "${ReqBody/Oem/Items/3/Name}",
            "Level": "${ReqBody/Oem/Items/Name}"})"),
         {source({e(4, {"Flag, Health", "Boolean, String", "Oem/Items[#INDEX]/Name, Oem/Items/3/Name"})},
                 {s(4, {"Flag, Health"})})}},
        {intf(R"({"Flag": "${ReqBody/Unknown}", "Health": "${Uri/Id}", "Level": "${ReqBody/Any}"})"), {}},
        {intf(R"({"Flag": "Prefix ${ReqBody/Enabled}"})"),
         {source({e(4, {"Flag", "Boolean", "Enabled"})}, {s(4, {"Flag"})})}},
        // Every reference of a value is checked, also behind one that is no request-body field.
        {intf(R"({"Flag": "${ReqBody/Enabled}-${ReqBody/Oem/Items/0/Name}"})"),
         {source({e(4, {"Flag, Flag", "Boolean, Boolean", "Enabled, Oem/Items/0/Name"})}, {s(4, {"Flag, Flag"})})}},
        {intf(R"({"Flag": "${Uri/Id}-${ReqBody/Enabled}"})"),
         {source({e(4, {"Flag", "Boolean", "Enabled"})}, {s(4, {"Flag"})})}},
    };
    ModelFile file;
    // "Free" has no base type and "Unknown2" is not even an object. The missing names in the
    // cases, "Unknown" and "Other", are truly absent, and "Unknown" must not be found through the
    // longer "Unknown2".
    file.setModelData("propsByIntf", R"({"bmc.vireo.Sensor": {"Health": {"baseType": "String"},
        "Level": {"baseType": "U8"}, "Ratio": {"baseType": "U8"}, "Free": {}, "Flag": {"baseType": "Boolean"},
        "Unknown2": 1}})");
    for (const Case& c : cases) {
        Lines found;
        file.context().params.push("ResourceIndex", "2");
        found = file.interface(rule, c.fragment);
        file.context().params.pop("ResourceIndex");
        EXPECT_EQ(found, c.expected) << c.fragment;
    }
}

}  // namespace
