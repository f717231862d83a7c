// Per rule a table of (fragment -> issue texts) with templates that echo their line and arguments:
// statements (044, 045) and the shape of processing-flow steps (062, 064, 076, 077, 079, 080).
#include "base/task/grammar/strategy/mapping/mapping_flow_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::schema::SchemaCheckPayLoad;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::numbered;
using mappingtest::s;
using Lines = std::vector<std::string>;

// One table row: the JSON handed to the rule, which is a whole interface or a single flow step
// depending on the test, and the issue texts it must give. An empty list means the rule stays
// silent.
struct Case {
    std::string fragment;
    Lines expected;
};

// A config echoing its templates, with a main template of `mainArgs` placeholders ("M:...").
FastJsonObject config(const test::TemplateShape& shape, int mainArgs = -1) {
    // Pair 0 of the shape is the heading in the rules that list numbered lines, and the following
    // pairs are those lines. A shape of {{5, 5}} alone has no numbered lines.
    FastJsonObject entry = mappingtest::echoConfig(shape);
    // The default of -1 means no main template at all. Zero would still add one, without
    // placeholders, so the test has to be >= 0.
    if (mainArgs >= 0) {
        entry.put("mainErrorTemplate", test::echoTemplate("M", mainArgs));
    }
    return entry;
}

// Joins error and suggestion into one string, so a single comparison covers both texts of an
// issue.
std::string issue(const std::string& error, const std::string& suggestion) {
    return error + " => " + suggestion;
}

// Spells out what an echoing template gives for a head other than those e and s write, here "M".
// Head "M" with arguments "redfish" and "A" gives "M:redfish|A"; without arguments it gives "M:".
std::string joined(const char* head, const Lines& args) {
    std::string text = std::string(head) + ":";
    for (std::size_t i = 0; i < args.size(); ++i) {
        text += (i > 0 ? "|" : "") + args[i];
    }
    return text;
}

// Interface type, file name, resource number and method, in placeholder order. The "2" has to
// agree with the "ResourceIndex" pushed by onFlow and onPayload.
const Lines INTF_ARGS{"redfish", "Test.json", "2", "GET"};

// Expected text of the interface-level rules: template 0 filled with the four interface values as
// heading, followed by the numbered lines. It needs {4, 4} as the first pair of the shape.
std::string intfIssue(const Lines& errors, const Lines& suggestions) {
    return issue(numbered(e(0, INTF_ARGS), errors), numbered(s(0, INTF_ARGS), suggestions));
}

// Like intfIssue with the step number as fifth value, so the shape must start with {5, 5}. The
// step is text because the parameter it is compared with is published as text.
std::string flowIssue(const std::string& step, const Lines& errors, const Lines& suggestions,
                      const std::string& method = "GET") {
    const Lines args{"redfish", "Test.json", "2", method, step};
    return issue(numbered(e(0, args), errors), numbered(s(0, args), suggestions));
}

// Pushes the parameters the schema walk publishes for a node, pops them at the end.
class Params {
  public:
    // Pushes from the member and not from the constructor argument, which is empty or unspecified
    // after the move. The context is kept by reference, so it must outlive this object.
    Params(GrammarFileContext& context, std::vector<std::pair<std::string, std::string>> values)
        : context_(context), values_(std::move(values)) {
        for (const auto& [key, value] : values_) {
            context_.params.push(key, value);
        }
    }
    // Runs on an exception too, so a rule that throws leaves no parameter behind in a context that
    // later calls share. The pops name the keys pushed by the constructor, one pop for each push.
    ~Params() {
        for (const auto& entry : values_) {
            context_.params.pop(entry.first);
        }
    }

  private:
    GrammarFileContext& context_;
    // Kept for the destructor, which needs the keys again; the values themselves are not read
    // after the push.
    std::vector<std::pair<std::string, std::string>> values_;
};

// The rule on step `index` of an interface "GET" of resource 2.
Lines onFlow(MappingFile& file, const ComplexCheckRule& rule, const std::string& json, int index = 1,
             const std::string& method = "GET") {
    // Must be a named local: a temporary would pop its parameters at the end of this statement,
    // before the rule runs. The step index is one-based, so the default of 1 stands for the first
    // item.
    Params params(file.context(),
                  {{"ResourceIndex", "2"}, {"MethodType", method}, {"ArrayIndexOneBased", std::to_string(index)}});
    // The result is computed before params is destroyed, so the rule still sees the published
    // values.
    return file.run(rule, json);
}

// The rule on an interface payload with its duplicate-key annotation.
Lines onPayload(MappingFile& file, const ComplexCheckRule& rule, const std::string& json,
                const std::optional<std::string>& annotation = std::nullopt) {
    // Publishes no method, unlike onFlow. The method in the expected headings matches the "Type"
    // member of the interface itself.
    Params params(file.context(), {{"ResourceIndex", "2"}});
    // The context gathers issues over several calls, so the old count marks where this call's
    // issues start. With 3 issues present and 2 added, the loop below reads indexes 3 and 4.
    const std::size_t before = file.context().issues().size();
    // Without an annotation the payload gets an empty optional, which is not the same as an
    // annotation that is an empty object.
    const std::optional<JsonValue> tracker =
        annotation ? std::optional<JsonValue>(JsonValue::parse(*annotation)) : std::nullopt;
    rule.validate(SchemaCheckPayLoad(JsonValue::parse(json), tracker), file.context());
    Lines lines;
    for (std::size_t i = before; i < file.context().issues().size(); ++i) {
        lines.push_back(issue(file.context().issues()[i].errorMsg, file.context().issues()[i].repairSuggestion));
    }
    return lines;
}

// ---- 044 ----

TEST(RuleIntfMapping044Test, StatementsStepsAndTypes) {
    const RuleIntfMapping044 rule(config({{4, 4}, {1, 0}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 2}, {2, 1}}));
    // Findings of one kind share a line, with names and details in matching order: A to D pair
    // with 整数 (integer), 浮点数 (float), 对象 (object) and NULL, while an "Input" that is an array or a
    // string passes. Step positions are one-based, and the bare string "x" counts as a step
    // without a type, which gives "1, 2". Types are case-sensitive: "count" is listed, "Count" and
    // "Plugin" are not.
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "Statements": {}})", {}},
        {R"({"Type": "GET", "Statements": []})", {intfIssue({e(1, {"数组"})}, {s(1)})}},
        {R"({"Type": "GET", "Statements": 5})", {intfIssue({e(1, {"整数"})}, {s(1)})}},
        // A statement that is no object is not this rule's business.
        {R"({"Type": "GET", "Statements": {"A": "x"}})", {}},
        {R"({"Type": "GET", "Statements": {"A": {"Input": 1, "Steps": []}, "B": {"Input": 1.5, "Steps": []},
            "C": {"Input": {}, "Steps": []}, "D": {"Input": null, "Steps": []}, "E": {"Input": [], "Steps": []},
            "F": {"Input": "x", "Steps": []}}})",
         {intfIssue({e(5, {"A, B, C, D", "整数, 浮点数, 对象, NULL"})}, {s(5, {"A, B, C, D"})})}},
        {R"({"Type": "GET", "Statements": {"A": {}, "B": {"Input": []}}})",
         {intfIssue({e(3, {"A, B"})}, {s(3, {"A, B"})})}},
        {R"({"Type": "GET", "Statements": {"A": {"Steps": {}}, "B": {"Steps": "x"}}})",
         {intfIssue({e(4, {"A, B", "对象, 字符串"})}, {s(4, {"A, B"})})}},
        {R"({"Type": "GET", "Statements": {"A": {"Steps": ["x", {"Formula": "f"}, {"Type": "Count"}]}}})",
         {intfIssue({e(6, {"A", "1, 2"})}, {s(6, {"A", "1, 2"})})}},
        {R"({"Type": "GET", "Statements": {"A": {"Steps": [{"Type": "count"}, {"Type": 7}, {"Type": "Plugin"}]}}})",
         {intfIssue({e(7, {"A", "\"count\", 7"})}, {s(7, {"A"})})}},
        // Step lines of each statement come before the lines on missing or malformed members.
        {R"({"Type": "GET", "Statements": {"A": {}, "B": {"Steps": [1]}, "C": {"Steps": [{"Type": "x"}], "Input": 2}}})",
         {intfIssue({e(6, {"B", "1"}), e(7, {"C", "\"x\""}), e(3, {"A"}), e(5, {"C", "整数"})},
                    {s(6, {"B", "1"}), s(7, {"C"}), s(3, {"A"}), s(5, {"C"})})}},
    };
    // One file serves the whole table; this works because onPayload returns just the issues added
    // by its own call.
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onPayload(file, rule, c.fragment), c.expected) << c.fragment;
    }
    // A name written twice is listed once, ahead of the other lines.
    EXPECT_EQ(onPayload(file, rule, R"({"Type": "GET", "Statements": {"A": {}}})",
                        R"({"Statements": {"__duplicate_keys": ["A"]}})"),
              Lines{intfIssue({e(2, {"A"}), e(3, {"A"})}, {s(2, {"A"}), s(3, {"A"})})});
    // The resource number falls back to 0 without the parameter.
    const std::size_t before = file.context().issues().size();
    // Calls the rule directly, since onPayload would push "ResourceIndex". The interface has no
    // "Type" either, so the heading ends with an empty method.
    rule.validate(SchemaCheckPayLoad(JsonValue::parse(R"({"Statements": 1})")), file.context());
    // An assertion that ends the test, because back() would otherwise read an issue left by an
    // earlier call.
    ASSERT_EQ(file.context().issues().size(), before + 1);
    EXPECT_EQ(file.context().issues().back().errorMsg,
              numbered(e(0, {"redfish", "Test.json", "0", ""}), {e(1, {"整数"})}));
}

// ---- 045 ----

TEST(RuleIntfMapping045Test, UnreferencedStatements) {
    // This rule lists no numbered lines: its error comes from the main template and its suggestion
    // from template 0. Both take the four interface values plus the statement names.
    const RuleIntfMapping045 rule(config({{5, 5}}, 5));
    // Expected text for unused statements. For "C" the error is "M:redfish|Test.json|2|GET|C", and
    // the suggestion echoes the same five values.
    const auto unreferenced = [](const std::string& names) {
        Lines args = INTF_ARGS;
        args.push_back(names);
        return issue(joined("M", args), s(0, args));
    };
    // One string may hold several references, so "A" and "B" are both used in the row that reports
    // "C". A statement that is no object can still be reported, but "Statements" given as an array
    // is skipped. The last row needs the delimiter j because its JSON contains a closing
    // parenthesis followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "Statements": []})", {}},
        {R"({"Type": "GET", "Statements": {"A": "x"}})", {unreferenced("A")}},
        {R"({"Type": "GET", "RspBody": {"Id": "${Statements/A()/Id} and ${Statements/B()}"},
            "Statements": {"A": {}, "B": {}, "C": {}}})",
         {unreferenced("C")}},
        // Referenced by another statement's steps, or from a member name: used.
        {R"({"Type": "GET", "RspBody": {"${Statements/B()}": 1},
            "Statements": {"A": {"Steps": [{"Formula": "${Statements/B()}"}]}, "B": {"Input": "${Statements/A()}"}}})",
         {}},
        // No parentheses or no closing brace does not count; a hyphen never can.
        {R"j({"Type": "GET", "RspBody": {"Id": "${Statements/A}", "Ip": "${Statements/B()", "X": "${Statements/C-D()}"},
            "Statements": {"A": {}, "B": {}, "C-D": {}}})j",
         {unreferenced("A, B, C-D")}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 062 ----

TEST(RuleIntfMapping062Test, FlowArrayAndStepTypes) {
    const RuleIntfMapping062 rule(config({{4, 4}, {1, 0}, {1, 1}, {2, 1}}));
    // A missing array passes, an explicit null does not. In the four-step row the second step
    // lacks its type, and the third and fourth have wrong ones, giving "2" and then "3, 4" with
    // the values "property" and 3. An item that is no object is skipped but keeps its place: after
    // the 7, the next step is number 2. Rule 044 differs here and lists such an item as a step
    // without a type.
    const Case cases[] = {
        {R"({"Type": "GET"})", {}},
        {R"({"Type": "GET", "ProcessingFlow": []})", {}},
        {R"({"Type": "GET", "ProcessingFlow": {}})", {intfIssue({e(1, {"对象"})}, {s(1)})}},
        {R"({"Type": "GET", "ProcessingFlow": null})", {intfIssue({e(1, {"NULL"})}, {s(1)})}},
        {R"({"Type": "GET", "ProcessingFlow": 2})", {intfIssue({e(1, {"整数"})}, {s(1)})}},
        {R"({"Type": "GET", "ProcessingFlow": 2.5})", {intfIssue({e(1, {"浮点数"})}, {s(1)})}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "Method"}, {"Path": "/x"}, {"Type": "property"}, {"Type": 3}]})",
         {intfIssue({e(2, {"2"}), e(3, {"3, 4", "\"property\", 3"})}, {s(2, {"2"}), s(3, {"3, 4"})})}},
        {R"({"Type": "GET", "ProcessingFlow": [7, {"Path": "/x"}]})", {intfIssue({e(2, {"2"})}, {s(2, {"2"})})}},
        {R"({"Type": "GET", "ProcessingFlow": [{"Type": "Property"}, {"Type": "Task"}, {"Type": "List"},
            {"Type": "Paging"}]})",
         {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(file.interface(rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 064 ----

TEST(RuleIntfMapping064Test, RequiredKeysAndOneOfDestinationSource) {
    const RuleIntfMapping064 rule(config({{5, 5}, {1, 1}, {0, 0}, {0, 0}}));
    const Case cases[] = {
        {R"({})", {flowIssue("1", {e(1, {"Path, Interface"}), e(2)}, {s(1, {"Path, Interface"}), s(2)})}},
        {R"({"Path": null, "Interface": 1, "Source": 5})", {}},
        {R"({"Path": "/a", "Destination": {}})", {flowIssue("1", {e(1, {"Interface"})}, {s(1, {"Interface"})})}},
        {R"({"Path": "/a", "Interface": "i", "Destination": {}, "Source": {}})", {flowIssue("1", {e(3)}, {s(3)})}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onFlow(file, rule, c.fragment), c.expected) << c.fragment;
    }
    // The step number counts every item of "ProcessingFlow".
    EXPECT_EQ(onFlow(file, rule, R"({"Path": "/a", "Interface": "i"})", 2), Lines{flowIssue("2", {e(2)}, {s(2)})});
}

// ---- 076 ----

TEST(RuleIntfMapping076Test, CallIf) {
    const RuleIntfMapping076 rule(config({{5, 5}, {1, 0}, {1, 0}, {1, 0}}));
    // A string must be exactly "CheckUri". In an object the member names are checked: each needs a
    // "${...}" reference, which may sit inside other text as in "a${Uri/Id}b". "Enabled" has none
    // and "${a$b}" has a second dollar sign inside, so these two are listed while "${Uri/Id}"
    // passes. An empty object gives no issue.
    const Case cases[] = {
        {R"({"Type": "Property"})", {}},
        {R"({"CallIf": "CheckUri"})", {}},
        {R"({"CallIf": "checkUri"})", {flowIssue("1", {e(2, {"checkUri"})}, {s(2)})}},
        {R"({"CallIf": {}})", {}},
        {R"({"CallIf": {"${ReqBody/Enabled}": true, "a${Uri/Id}b": 1}})", {}},
        {R"({"CallIf": {"Enabled": true, "${Uri/Id}": 1, "${a$b}": 2}})",
         {flowIssue("1", {e(3, {"Enabled, ${a$b}"})}, {s(3)})}},
        {R"({"CallIf": true})", {flowIssue("1", {e(1, {"布尔"})}, {s(1)})}},
        {R"({"CallIf": []})", {flowIssue("1", {e(1, {"数组"})}, {s(1)})}},
        {R"({"CallIf": null})", {flowIssue("1", {e(1, {"NULL"})}, {s(1)})}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onFlow(file, rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 077 ----

TEST(RuleIntfMapping077Test, Foreach) {
    const RuleIntfMapping077 rule(config({{5, 5}, {1, 0}, {0, 0}}));
    const Case cases[] = {
        {R"({"Type": "Property"})", {}},
        {R"({"Foreach": 3})", {}},
        {R"({"Foreach": []})", {}},
        {R"({"Foreach": 0})", {flowIssue("1", {e(1, {"0"})}, {s(1)})}},
        {R"({"Foreach": -1})", {flowIssue("1", {e(1, {"-1"})}, {s(1)})}},
        {R"({"Foreach": 2.0})", {flowIssue("1", {e(1, {"2.0"})}, {s(1)})}},
        {R"({"Foreach": null})", {flowIssue("1", {e(1, {"null"})}, {s(1)})}},
        {R"({"Foreach": {"a": 1}})", {flowIssue("1", {e(1, {R"({"a":1})"})}, {s(1)})}},
        {R"({"Foreach": "${ReqBody/Members}"})", {}},
        {R"({"Foreach": "x ${Statements/GetList()} y"})", {}},
        {R"({"Foreach": "${ProcessingFlow[1]/Destination/List}"})", {}},
        {R"({"Foreach": "${ReqBody}"})", {flowIssue("1", {e(1, {"\"${ReqBody}\""})}, {s(1)})}},
        {R"({"Foreach": "${Uri/Id}"})", {flowIssue("1", {e(1, {"\"${Uri/Id}\""})}, {s(1)})}},
        {R"({"Foreach": "Members"})", {flowIssue("1", {e(1, {"\"Members\""})}, {s(1)})}},
        {R"({"Type": "Task", "Foreach": 3})", {flowIssue("1", {e(2)}, {s(2)})}},
        {R"({"Type": "Task", "Foreach": 0})", {flowIssue("1", {e(1, {"0"}), e(2)}, {s(1), s(2)})}},
        {R"({"Type": "task", "Foreach": 3})", {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onFlow(file, rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 079 ----

TEST(RuleIntfMapping079Test, PostTaskProcess) {
    const RuleIntfMapping079 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {2, 1}, {2, 1}}));
    const Case cases[] = {
        {R"({"Type": "Task"})", {}},
        {R"({"Type": "Task", "PostTaskProcess": []})", {}},
        {R"({"Type": "Method", "PostTaskProcess": []})", {flowIssue("1", {e(1)}, {s(1)})}},
        {R"({"Type": "Property", "PostTaskProcess": "x"})", {flowIssue("1", {e(1), e(2, {"字符串"})}, {s(1), s(2)})}},
        {R"({"Type": "Task", "PostTaskProcess": {}})", {flowIssue("1", {e(2, {"对象"})}, {s(2)})}},
        {R"({"Type": "Task", "PostTaskProcess": [{"Type": "ChangeOwner", "Params": []}]})", {}},
        {R"({"Type": "Task", "PostTaskProcess": [{"Type": "ChangeOwner"}]})",
         {flowIssue("1", {e(4, {"1"})}, {s(4, {"1"})})}},
        {R"({"Type": "Task", "PostTaskProcess": [{}]})",
         {flowIssue("1", {e(3, {"1"}), e(4, {"1"})}, {s(3, {"1"}), s(4, {"1"})})}},
        {R"({"Type": "Task", "PostTaskProcess": [7, {"Type": "changeowner", "Params": {}}]})",
         {flowIssue("1", {e(5, {"2", "\"changeowner\""}), e(6, {"2", "对象"})}, {s(5, {"2"}), s(6, {"2"})})}},
        {R"({"Type": "Task", "PostTaskProcess": [{"Type": 5, "Params": null}, {"Type": "ChangeOwner", "Params": []},
            {"Type": "x", "Params": []}]})",
         {flowIssue("1", {e(5, {"1, 3", "5, \"x\""}), e(6, {"1", "NULL"})}, {s(5, {"1, 3"}), s(6, {"1"})})}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onFlow(file, rule, c.fragment), c.expected) << c.fragment;
    }
}

// ---- 080 ----

TEST(RuleIntfMapping080Test, IndexPlaceholderNeedsForeach) {
    // As with rule 045, the error comes from the main template and the suggestion from template 0,
    // each with five values.
    const RuleIntfMapping080 rule(config({{5, 5}}, 5));
    const auto step = [](const std::string& index) {
        const Lines args{"redfish", "Test.json", "2", "GET", index};
        return issue(joined("M", args), s(0, args));
    };
    // "#INDEX" is found inside longer text, in nested arrays and in member names, but "#index" is
    // not the placeholder. A "Foreach" of null is enough to silence the rule, since its presence
    // counts here and not its value.
    const Case cases[] = {
        {R"({"Type": "Property", "Destination": {"Id": "Item#INDEX"}})", {step("1")}},
        {R"({"Type": "Property", "Destination": {"Id": "Item#INDEX"}, "Foreach": null})", {}},
        {R"({"Params": [["a", "#INDEX"]]})", {step("1")}},
        {R"({"Destination": {"#INDEX": "a"}})", {step("1")}},
        {R"({"Destination": {"Id": "#index"}})", {}},
    };
    MappingFile file;
    for (const Case& c : cases) {
        EXPECT_EQ(onFlow(file, rule, c.fragment), c.expected) << c.fragment;
    }
    // Uses step 2 to show that the reported number follows the published index.
    EXPECT_EQ(onFlow(file, rule, R"({"Params": ["#INDEX"]})", 2), Lines{step("2")});
}

// ---- one object, many runs ----

TEST(MappingFlowRulesTest, RulesKeepNothingBetweenCalls) {
    const RuleIntfMapping079 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {2, 1}, {2, 1}}));
    MappingFile file;
    // The same rule object and file are used twice. Positions kept from the first run would show
    // up in the second, for example as "1, 1" instead of "1".
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(onFlow(file, rule, R"({"Type": "Task", "PostTaskProcess": [{}]})"),
                  Lines{flowIssue("1", {e(3, {"1"}), e(4, {"1"})}, {s(3, {"1"}), s(4, {"1"})})});
    }
}

// A template without the placeholder for a value makes the call fail.
TEST(MappingFlowRulesTest, TemplateMissingAPlaceholderFailsTheCall) {
    // Template 1 is declared without placeholders, but a "CallIf" of the wrong type hands it the
    // type name. The usual shape in the test of rule 076 has {1, 0} there.
    const RuleIntfMapping076 rule(config({{5, 5}, {0, 0}, {1, 0}, {1, 0}}));
    MappingFile file;
    // The exception passes through onFlow, whose Params object still pops the published parameters
    // on the way out.
    EXPECT_THROW(onFlow(file, rule, R"({"CallIf": 1})"), std::exception);
}

}  // namespace
