// Per rule a table of (step fragment -> issue texts) with templates that echo their line and arguments:
// the formulas of "DateFormat" (052), "Switch" (054) and "Expand" (055) steps and the Lua files of
// "Script" steps (056).
#include "base/task/grammar/strategy/mapping/mapping_step_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::task::grammar::ComplexCheckRule;
using base::util::json::FastJsonObject;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::numbered;
using mappingtest::s;
using Lines = std::vector<std::string>;

// Feeds JSON fragments to the rules on steps and compares the complete issue texts with expected
// ones. A Case holds one fragment and the texts it must give, in order; an empty list means the
// rule stays silent. Since the templates echo, an expected text shows which template was picked
// and which arguments it got. Fragments of a single step go through onStep, which publishes the
// resource, method and statement around it; rules 056, 057 and 059 get a whole interface instead,
// with model data set on the MappingFile beforehand.
struct Case {
    std::string fragment;
    Lines expected;
};

// Each pair of the shape gives the placeholder counts of one error template and of the suggestion
// with the same index: {1, 0} is an error with one argument and a suggestion with none.
FastJsonObject config(const test::TemplateShape& shape, int mainArgs = -1) {
    FastJsonObject entry = mappingtest::echoConfig(shape);
    // The default of -1 leaves the key out of the entry; 0 would still write a main template, one
    // without placeholders.
    if (mainArgs >= 0) {
        entry.put("mainErrorTemplate", test::echoTemplate("M", mainArgs));
    }
    return entry;
}

// Has to join the halves just as the strings returned by MappingFile do, since the tests compare
// whole strings.
std::string issue(const std::string& error, const std::string& suggestion) {
    return error + " => " + suggestion;
}

// The heading arguments in template order: file type, file name, resource number, method and
// statement. The last three must equal what onStep pushes; the first two are those of a default
// MappingFile.
const Lines HEAD{"redfish", "Test.json", "2", "GET", "Text"};

// Builds one issue whose heading is template 0 and whose findings follow as numbered lines. Both
// halves get the same head, so a rule that reports another fifth value, such as 057 with its
// formula, passes its own.
std::string stepIssue(const Lines& errors, const Lines& suggestions, const Lines& head = HEAD) {
    return issue(numbered(e(0, head), errors), numbered(s(0, head), suggestions));
}

// The rule on a step of statement "Text" of resource 2's GET interface.
Lines onStep(MappingFile& file, const ComplexCheckRule& rule, const std::string& json) {
    // The rule learns its place in the file from these parameters, as the fragment holds nothing
    // but the step. They are pushed as text, the index included.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"ResourceIndex", "2"}, {"MethodType", "GET"}, {"StatementName", "Text"}}) {
        file.context().params.push(key, value);
    }
    // The result is kept while the parameters are taken off again, so that a later run on the same
    // file starts without them. The DateFormat test relies on this when it expects "0" and empty
    // texts.
    Lines lines = file.run(rule, json);
    for (const char* key : {"ResourceIndex", "MethodType", "StatementName"}) {
        file.context().params.pop(key);
    }
    return lines;
}

// ---- 052 ----

TEST(RuleIntfMapping052Test, DateFormatFormula) {
    const RuleIntfMapping052 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    const std::string b64(64, 'y');
    const std::string b70(70, 'y');
    std::string chinese;
    // Length is counted in bytes, not characters: the sign takes three in UTF-8, so 22 of them
    // make 66, the number the rule reports.
    for (int i = 0; i < 22; ++i) {
        chinese += "年";
    }
    const Case cases[] = {
        {R"({"Type": "DateFormat", "Formula": [")" + b64 + R"(", true]})", {}},
        {R"({"Type": "dateformat"})", {}},
        {R"({"Type": "DateFormat"})", {stepIssue({e(1)}, {s(1)})}},
        {R"({"Type": "DateFormat", "Formula": {}})", {stepIssue({e(2, {"对象"})}, {s(2)})}},
        {R"({"Type": "DateFormat", "Formula": [")" + b70 + R"(", 1, 2]})",
         {stepIssue({e(3, {"3"}), e(4, {"70"}), e(5, {"1"})}, {s(3), s(4), s(5)})}},
        {R"({"Type": "DateFormat", "Formula": [")" + chinese + R"(", false]})", {stepIssue({e(4, {"66"})}, {s(4)})}},
        {R"({"Type": "DateFormat", "Formula": ["", false]})", {stepIssue({e(4, {"0"})}, {s(4)})}},
        {R"({"Type": "DateFormat", "Formula": ["%Y"]})", {stepIssue({e(3, {"1"})}, {s(3)})}},
        {R"({"Type": "DateFormat", "Formula": []})", {stepIssue({e(3, {"0"})}, {s(3)})}},
        {R"({"Type": "DateFormat", "Formula": [7, "true"]})", {stepIssue({e(5, {"\"true\""})}, {s(5)})}},
    };
    // One file can serve all cases because a run returns just the issues of its own call.
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onStep(file, rule, c.fragment), c.expected) << c.fragment;
    }
    // Parameters the walk did not publish: "0" and empty texts.
    EXPECT_EQ(file.run(rule, R"({"Type": "DateFormat"})"),
              Lines{stepIssue({e(1)}, {s(1)}, {"redfish", "Test.json", "0", "", ""})});
    // Stays last: the exception leaves onStep before its pop loop, so the three parameters are
    // still published on this file afterwards.
    EXPECT_THROW(onStep(file, rule, "[]"), std::exception);
}

// ---- 054 ----

TEST(RuleIntfMapping054Test, SwitchFormula) {
    const RuleIntfMapping054 rule(config({{5, 5}, {0, 0}, {1, 0}, {0, 0}}));
    const Case cases[] = {
        {R"({"Type": "Switch", "Formula": [{"Case": 1, "To": "a"}, {"To": "b"}]})", {}},
        {R"({"Type": "Switch", "Formula": []})", {}},
        {R"({"Type": "Switch"})", {stepIssue({e(1)}, {s(1)})}},
        {R"({"Type": "Switch", "Formula": "x"})", {stepIssue({e(2, {"字符串"})}, {s(2)})}},
        {R"({"Type": "Switch", "Formula": [{"To": "a"}, {"To": "b"}]})", {stepIssue({e(3)}, {s(3)})}},
        {R"({"Type": "Switch", "Formula": [{"Case": 1}]})", {stepIssue({e(3)}, {s(3)})}},
        {R"({"Type": "Switch", "Formula": ["x"]})", {stepIssue({e(3)}, {s(3)})}},
        {R"({"Type": "Count", "Formula": 5})", {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onStep(file, rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 055 ----

TEST(RuleIntfMapping055Test, ExpandFormula) {
    // The error comes from the main template here; its six placeholders are the five values of
    // HEAD and the formula.
    const RuleIntfMapping055 rule(config({{0, 5}}, 6));
    // Spells out the echoed main template by hand, as this error has no numbered lines. For the
    // formula 2 the left half reads M:redfish|Test.json|2|GET|Text|2.
    const auto bad = [](const std::string& json) {
        Lines args = HEAD;
        args.push_back(json);
        std::string text = "M:";
        for (std::size_t i = 0; i < args.size(); ++i) {
            text += (i > 0 ? "|" : "") + args[i];
        }
        return issue(text, s(0, HEAD));
    };
    // The number 1 and the text "1" pass, while 1.0 and " 1" do not, so neither numeric equality
    // nor trimming is applied. The value is echoed as JSON, which keeps 2 and "2" apart. A step
    // without a formula gets no issue.
    const Case cases[] = {
        {R"({"Type": "Expand", "Formula": "1"})", {}},
        {R"({"Type": "Expand", "Formula": 1})", {}},
        {R"({"Type": "Expand"})", {}},
        {R"({"Type": "Expand", "Formula": 2})", {bad("2")}},
        {R"({"Type": "Expand", "Formula": "2"})", {bad("\"2\"")}},
        {R"({"Type": "Expand", "Formula": 1.0})", {bad("1.0")}},
        {R"({"Type": "Expand", "Formula": " 1"})", {bad("\" 1\"")}},
        {R"({"Type": "Expand", "Formula": true})", {bad("true")}},
        {R"({"Type": "expand", "Formula": 2})", {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onStep(file, rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 056 ----

TEST(RuleIntfMapping056Test, ScriptFiles) {
    const RuleIntfMapping056 rule(config({{5, 5}, {0, 0}, {1, 1}}));
    const auto script = [](const Lines& errors, const Lines& suggestions) {
        return stepIssue(errors, suggestions, {"redfish", "Test.json", "2", "GET", "S"});
    };
    const auto statements = [](const std::string& steps) {
        return R"({"Type": "GET", "Statements": {"S": {"Steps": )" + steps + "}}}";
    };
    // Each script step gets its own issue, so two missing files in one statement give two, in step
    // order. A step that is no object, such as 7, and a statement that is a plain string are
    // passed over without an exception.
    const Case cases[] = {
        {statements(R"([{"Type": "Script", "Formula": "sensor/reading.lua"}])"), {}},
        {statements(R"([{"Type": "Script", "Formula": "sensor/missing.lua"}, {"Type": "Script", "Formula": "b.lua"}])"),
         {script({e(2, {"sensor/missing.lua"})}, {s(2, {"sensor/missing.lua"})}),
          script({e(2, {"b.lua"})}, {s(2, {"b.lua"})})}},
        {statements(R"([{"Type": "Script"}])"), {script({e(1)}, {s(1)})}},
        // Not a Lua file name: inline code, a hyphen, a dot outside the extension, empty, not a string.
        {statements(R"([{"Type": "Script", "Formula": "return x"}, {"Type": "Script", "Formula": "a-b.lua"},
            {"Type": "Script", "Formula": "a.b.lua"}, {"Type": "Script", "Formula": ""}, {"Type": "Script", "Formula": 5}])"),
         {}},
        {statements(R"([7, {"Type": "Plugin", "Formula": "x.lua"}])"), {}},
        {R"({"Type": "GET", "Statements": {"S": "x"}})", {}},
    };
    MappingFile file;
    // Lookups go by file type: b.lua is recorded under "cli" only, so for this redfish file it
    // counts as missing.
    file.setModelData("scriptFiles", R"({"redfish": {"sensor/reading.lua": true}, "cli": {"b.lua": true}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 057 ----

TEST(RuleIntfMapping057Test, ScriptReferences) {
    const RuleIntfMapping057 rule(config({{5, 5}, {2, 0}, {1, 1}, {1, 1}}));
    // The fifth heading value is the script's formula here, not the name of the statement.
    const auto script = [](const std::string& formula, const Lines& errors, const Lines& suggestions) {
        return stepIssue(errors, suggestions, {"redfish", "Test.json", "2", "GET", formula});
    };
    // The text in more lands after "Statements" and must bring its own leading comma; left empty,
    // the interface has neither flows nor a request body.
    const auto intf = [](const std::string& steps, const std::string& more = "") {
        return R"({"Type": "GET", "Statements": {"S": {"Steps": )" + steps + "}}" + more + "}";
    };
    const std::string uses = R"([{"Type": "Script", "Formula": "sensor/reading.lua"}])";
    // References number the flows from 1: ProcessingFlow[1].Destination.Health finds the value
    // "Health" in the first, while 0 and 3 name no flow. The second has the key "Name" but the
    // value "N", which is why ProcessingFlow[2].Destination.Name stays unresolved.
    const std::string flows =
        R"(, "ProcessingFlow": [{"Destination": {"Health": "Health"}}, {"Destination": {"Name": "N"}}],
        "ReqBody": {"Type": "object", "Properties": {"UserName": {"Type": "string"}}})";
    MappingFile file;
    // Other.x never turns up in an issue: a reference that starts with none of Uri, ReqBody and
    // ProcessingFlow is ignored.
    file.setModelData("scriptRefs", R"({"redfish": {"sensor/reading.lua": ["Uri.SystemId", "ReqBody.UserName",
        "ProcessingFlow[1].Destination.Health", "Other.x"], "bad.lua": ["Uri.SystemId", "ProcessingFlow[3].Destination.A",
        "ProcessingFlow[0].Destination.A", "ProcessingFlow[2].Destination.Name", "ReqBody.Password", "Uri.SystemId"]}})");
    EXPECT_EQ(file.interface(rule, intf(uses, flows), 2, "/redfish/v1/Systems/:SystemId"), Lines{});
    // The same interface under a URI without :SystemId; the body and flow references still
    // resolve, so only the URI line is left.
    EXPECT_EQ(file.interface(rule, intf(uses, flows), 2, "/redfish/v1/Systems/1"),
              Lines{script("sensor/reading.lua", {e(1, {"SystemId", "/redfish/v1/Systems/1"})}, {s(1)})});
    // Unresolved references in found order, repeats kept; a flow resolves through its destination values only.
    const std::string flowRefs =
        "ProcessingFlow[3].Destination.A, ProcessingFlow[0].Destination.A, ProcessingFlow[2].Destination.Name";
    // Each kind of reference gets one line, in the order URI, request body, flow, with the
    // references joined by commas. URI names lose their prefix, the others keep it.
    EXPECT_EQ(
        file.interface(rule, intf(R"([{"Type": "Script", "Formula": "bad.lua"}])", flows), 2, "/a/b"),
        Lines{script("bad.lua", {e(1, {"SystemId, SystemId", "/a/b"}), e(2, {"ReqBody.Password"}), e(3, {flowRefs})},
                     {s(1), s(2, {"ReqBody.Password"}), s(3, {flowRefs})})});
    // Inline code, scripts without recorded references and other step types are not checked.
    EXPECT_EQ(file.interface(
                  rule, intf(R"([{"Type": "Script", "Formula": "return Uri.X"}, {"Type": "Script", "Formula": "x.lua"},
                                 {"Type": "Plugin", "Formula": "bad.lua"}, {"Type": "Script", "Formula": 5}])"),
                  2, "/a"),
              Lines{});
    // Two steps naming one script get an issue each.
    EXPECT_EQ(file.interface(rule,
                             intf(R"([{"Type": "Script", "Formula": "sensor/reading.lua"},
        {"Type": "Script", "Formula": "sensor/reading.lua"}])",
                                  flows),
                             2, "/a")
                  .size(),
              2u);
}

// ---- 059 ----

TEST(RuleIntfMapping059Test, PluginCalls) {
    const RuleIntfMapping059 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 1}, {2, 2}, {1, 1}}));
    const auto plugin = [](const Lines& errors, const Lines& suggestions) {
        return stepIssue(errors, suggestions, {"redfish", "Test.json", "2", "GET", "S"});
    };
    // The argument is pasted right after the type, so it starts with a comma, or is empty to leave
    // the formula out. Callers need the delimiter j in their raw strings, because the )" that ends
    // a formula would close a plain one early.
    const auto step = [](const std::string& formula) {
        return R"({"Type": "GET", "Statements": {"S": {"Steps": [{"Type": "Plugin")" + formula + "}]}}}";
    };
    const Case cases[] = {
        {step(R"j(, "Formula": "utils.unit.to_text(x)")j"), {}},
        // A quoted comma does not split an argument.
        {step(R"j(, "Formula": "utils.unit.to_text(x, 'a,b')")j"), {}},
        {step(""), {plugin({e(1)}, {s(1)})}},
        {step(R"j(, "Formula": 5)j"), {plugin({e(2, {"5"})}, {s(2)})}},
        {step(R"j(, "Formula": "utils.unit.to_text (x)")j"), {plugin({e(2, {"\"utils.unit.to_text (x)\""})}, {s(2)})}},
        {step(R"j(, "Formula": "get(x)")j"), {plugin({e(3, {".lua"})}, {s(3, {".lua"})})}},
        {step(R"j(, "Formula": "utils.unit.nope()")j"),
         {plugin({e(4, {"nope", "utils/unit.lua"})}, {s(4, {"nope", "utils/unit.lua"})})}},
        {step(R"j(, "Formula": "utils.unit.to_text(a, b, c)")j"), {plugin({e(5, {"to_text"})}, {s(5, {"to_text"})})}},
    };
    MappingFile file;
    file.setModelData("pluginFiles", R"({"redfish": {"utils/unit.lua": true}})");
    file.setModelData("pluginFunctions", R"({"redfish": {"utils/unit.lua": {"to_text": 2}}})");
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

}  // namespace
