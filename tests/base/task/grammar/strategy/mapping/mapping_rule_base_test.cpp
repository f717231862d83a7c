// The views of a resource, an interface and a flow, the three bases that build them from the node and
// the parameters of the walk, and the shared kind tests.
#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarIssue;
using base::util::json::FastJsonObject;
using base::util::json::JsonDataType;
using base::util::json::JsonKind;
using base::util::json::JsonValue;
using mappingtest::MappingFile;

TEST(MappingViewsTest, ResourceViewKeepsObjectItemsAndStrings) {
    // Items of the wrong kind are dropped one by one: the 3 among the etags and the 1 among the
    // interfaces vanish, and their neighbours stay.
    const MappingResource resource(
        FastJsonObject(R"({"Uri": "/a", "IgnoreEtags": ["A", 3, "B"], "Interfaces": [1, {"Type": "GET"}]})"), 4);
    EXPECT_EQ(resource.uri, "/a");
    EXPECT_EQ(resource.ignoreEtags, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(resource.interfaces.size(), 1u);
    EXPECT_EQ(resource.interfaces[0].methodType, "GET");
    // The interface's JSON has neither a resource number nor a Uri; both are handed down from the
    // resource that builds it.
    EXPECT_EQ(resource.interfaces[0].resourceIndex, 4);
    EXPECT_EQ(resource.interfaces[0].uri, "/a");

    // Members of the wrong kind read as absent instead of failing. The string "Status" is not
    // turned into a list of one etag, and an object under Interfaces gives no interfaces.
    const MappingResource odd(FastJsonObject(R"({"Uri": 5, "IgnoreEtags": "Status", "Interfaces": {}})"), 1);
    EXPECT_EQ(odd.uri, "");
    EXPECT_TRUE(odd.ignoreEtags.empty());
    EXPECT_TRUE(odd.interfaces.empty());
}

TEST(MappingViewsTest, InterfaceViewCountsEveryFlowItemAndSharesItsJson) {
    const FastJsonObject data(R"({"Type": 5, "ReqBody": {"Type": "object"}, "RspBody": "text",
        "ProcessingFlow": [1, {"Type": "Property", "Destination": {"A": "x", "B": 1, "C": {"D": "y"}}}, {"Type": "Method"}]})");
    const MappingInterface intf(data, 3, "/u");
    // A Type that is no string reads as empty text. A body that is no object and a member that is
    // missing both read as an empty object, so a rule can look into them without a test of its
    // own.
    EXPECT_EQ(intf.methodType, "");
    EXPECT_TRUE(intf.rspBody.isEmpty());
    EXPECT_TRUE(intf.statements.isEmpty());
    // The view shares the parsed file: a change shows through.
    data.getChild("ReqBody").put("Seen", true);
    EXPECT_TRUE(intf.reqBody.hasKey("Seen"));
    // Two views but positions 2 and 3: the number in front gets no view, yet it still takes
    // position 1. An index is therefore not the place in processingFlow plus one.
    ASSERT_EQ(intf.processingFlow.size(), 2u);
    EXPECT_EQ(intf.processingFlow[0].index, 2);
    EXPECT_EQ(intf.processingFlow[1].index, 3);
    EXPECT_EQ(intf.processingFlow[0].flowType, "Property");
    EXPECT_EQ(intf.processingFlow[0].resourceIndex, 3);
    // Destination keeps its string values alone, so "B" with a number and "C" with an object are
    // gone. The lookup below compares values, which is why "x" is found and the key "A" is not.
    EXPECT_EQ(intf.processingFlow[0].destination, (std::vector<std::pair<std::string, std::string>>{{"A", "x"}}));
    EXPECT_TRUE(intf.processingFlow[0].hasDestinationValue("x"));
    EXPECT_FALSE(intf.processingFlow[0].hasDestinationValue("A"));

    // A single flow object in place of the array is not taken as a list of one.
    const MappingInterface noFlows(FastJsonObject(R"({"Type": "GET", "ProcessingFlow": {"Type": "Property"}})"), 1, "");
    EXPECT_TRUE(noFlows.processingFlow.empty());
    // An empty object still counts as a flow, or reading item 0 would be out of range. Its method
    // comes from the interface's Type.
    EXPECT_EQ(MappingInterface(FastJsonObject(R"({"Type": "PATCH", "ProcessingFlow": [{}]})"), 1, "")
                  .processingFlow[0]
                  .methodType,
              "PATCH");
}

// Building a flow's view never fails on its path: a path beyond the patterns' match budget fails only the
// rules that read what the patterns work out of it, as they would fail on their own.
TEST(MappingViewsTest, APathThePatternsFailOnFailsOnlyTheRulesThatReadIt) {
    // The long run of letters is there to exhaust the matching; the direct call to
    // isPathWhiteListed below confirms that this path really makes it throw.
    const std::string path = "/bmc/vireo/" + std::string(300000, 'a') + "/Tasks";
    FastJsonObject data;
    data.put("Type", "Property");
    data.put("Path", path);
    // Held by pointer so that the construction can stand inside ASSERT_NO_THROW while the flow
    // stays usable afterwards.
    std::unique_ptr<ProcessingFlow> flow;
    ASSERT_NO_THROW(flow = std::make_unique<ProcessingFlow>(data, 1, 1, "GET"));
    EXPECT_THROW(base::task::shared_checks::MdbCheckCommon::isPathWhiteListed(path), base::util::RegexError);
    // The failure surfaces when a rule asks for the white list, not when the view is built.
    EXPECT_THROW(flow->requireWhiteList(), base::util::RegexError);
    // The two results are worked out apart from each other: the regex path can still be had after
    // the white list has failed. regexPath is read after this call.
    EXPECT_NO_THROW(flow->requireRegexPath());
    EXPECT_EQ(flow->regexPath, base::task::shared_checks::MappingCheckCommon::getRegexPath(path));

    // With Type "List" the same path no longer throws, so the white list patterns are not run on
    // it and pathWhiteListed stays false.
    data.put("Type", "List");
    const ProcessingFlow list(data, 1, 1, "GET");
    EXPECT_NO_THROW(list.requireWhiteList());
    EXPECT_FALSE(list.pathWhiteListed);
}

TEST(MappingViewsTest, CheckAndGetTypeNamesTheValuesOwnKind) {
    struct Case {
        const char* json;
        std::vector<JsonKind> kinds;
        bool ok;
        const char* name;
    };
    // The name tells what the value is, whether or not its kind was accepted. Integer and Float
    // are separate kinds: 3 is refused where Float alone is allowed and is called "integer", while
    // 3.5 is called "number". An empty list of kinds accepts nothing.
    const Case cases[] = {
        {"3", {JsonKind::Float}, false, "integer"},
        {"3.5", {JsonKind::Integer, JsonKind::Float}, true, "number"},
        {"null", {}, false, "null"},
        {R"({"a": 1})", {JsonKind::Object}, true, "object"},
        {"[]", {JsonKind::Object}, false, "array"},
        {"\"x\"", {JsonKind::String}, true, "string"},
        {"true", {JsonKind::Array}, false, "boolean"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkAndGetType(JsonValue::parse(c.json), c.kinds), std::make_pair(c.ok, std::string(c.name)))
            << c.json;
    }
}

TEST(MappingViewsTest, CheckDataTypeAddsTheChineseNameOfAWrongType) {
    base::task::grammar::base::RuleCheckResult result;
    // The type number does not cover whole numbers: 5 is refused as an integer, and its name
    // replaces "1%" in the error text. Further down 5.0 passes because it is written as a
    // fraction.
    EXPECT_FALSE(checkDataType("E:1%", "S", result, JsonValue::parse("5"), {JsonDataType::number}));
    EXPECT_EQ(result.error.toString(), "E:整数");
    EXPECT_EQ(result.sug.toString(), "S");
    // A fresh result, since the first one already holds an error and its ok() would prove nothing
    // about the passing call.
    base::task::grammar::base::RuleCheckResult clean;
    EXPECT_TRUE(checkDataType("E:1%", "S", clean, JsonValue::parse("5.0"), {JsonDataType::number}));
    EXPECT_TRUE(clean.ok());
    // A template without the placeholder fails.
    EXPECT_THROW(checkDataType("E", "S", clean, JsonValue::parse("null"), {JsonDataType::string}), std::exception);
}

TEST(MappingViewsTest, GetObjByValidatorTypeTakesTheFirstObjectOfTheType) {
    // The bare string "Range" must be passed over although its text equals the type sought. Of the
    // two Range objects just the first has a Formula, so that key shows which one was returned.
    const std::vector<JsonValue> validators{JsonValue::parse(R"({"Type": "Enum"})"), JsonValue::parse("\"Range\""),
                                            JsonValue::parse(R"({"Type": "Range", "Formula": [1, 2]})"),
                                            JsonValue::parse(R"({"Type": "Range"})")};
    EXPECT_TRUE(getObjByValidatorType(validators, "Range").hasKey("Formula"));
    // No match gives an empty object, not a failure.
    EXPECT_TRUE(getObjByValidatorType(validators, "Regex").isEmpty());
}

// Test-only rules that report what their view holds.
class EchoResource : public MappingResourceCheck {
  public:
    explicit EchoResource(const FastJsonObject& config) : MappingResourceCheck("echo_resource", config) {}
    // Adds an issue whatever the view holds, so each call yields exactly one line to compare. No
    // suggestion is set, which is why the expected texts end in " => ".
    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override {
        GrammarIssue issue;
        issue.err(mappingtest::cat("index=", num(resource.index), " interfaces=", num(resource.interfaces.size())));
        appendIssue(context, issue);
    }
};
// Shows the two values an interface view cannot read from its own node, the resource number and
// the Uri.
class EchoInterface : public MappingInterfaceCheck {
  public:
    explicit EchoInterface(const FastJsonObject& config) : MappingInterfaceCheck("echo_interface", config) {}
    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override {
        GrammarIssue issue;
        issue.err(mappingtest::cat("resource=", num(intf.resourceIndex), " uri=", intf.uri));
        appendIssue(context, issue);
    }
};
// Shows the flow's position, its resource and its method, all three of which come from outside the
// flow's own JSON.
class EchoFlow : public ProcessingFlowCheck {
  public:
    explicit EchoFlow(const FastJsonObject& config) : ProcessingFlowCheck("echo_flow", config) {}
    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override {
        GrammarIssue issue;
        issue.err(mappingtest::cat("flow=", num(flow.index), " resource=", num(flow.resourceIndex),
                                   " method=", flow.methodType));
        appendIssue(context, issue);
    }
};
// Leaves handleValidate as inherited; the last check of the next test relies on that default
// reporting nothing.
class SilentInterface : public MappingInterfaceCheck {
  public:
    explicit SilentInterface(const FastJsonObject& config) : MappingInterfaceCheck("silent", config) {}
};

TEST(MappingBasesTest, ViewsTakeTheirNumbersFromTheWalkParameters) {
    MappingFile file;
    const FastJsonObject config = mappingtest::echoConfig({});
    const EchoResource resource(config);
    EXPECT_EQ(file.resource(resource, R"({"Interfaces": [7, {}]})", 3),
              (std::vector<std::string>{"index=3 interfaces=1 => "}));
    // MappingFile::run publishes no parameters, unlike resource(), so the position falls back to
    // 0.
    EXPECT_EQ(file.run(resource, "{}"), (std::vector<std::string>{"index=0 interfaces=0 => "}));
    // A position that is not a number also reads as 0 instead of failing the call.
    file.context().params.push("ArrayIndexOneBased", "abc");
    EXPECT_EQ(file.run(resource, "{}"), (std::vector<std::string>{"index=0 interfaces=0 => "}));
    file.context().params.pop("ArrayIndexOneBased");

    const EchoInterface intf(config);
    EXPECT_EQ(file.interface(intf, "{}", 2, "/x"), (std::vector<std::string>{"resource=2 uri=/x => "}));
    EXPECT_EQ(file.run(intf, "{}"), (std::vector<std::string>{"resource=0 uri= => "}));

    const EchoFlow flow(config);
    // For a flow, ArrayIndexOneBased is the position within ProcessingFlow, so the resource number
    // has to come under a key of its own.
    file.context().params.push("ResourceIndex", "5");
    file.context().params.push("MethodType", "PATCH");
    file.context().params.push("ArrayIndexOneBased", "2");
    EXPECT_EQ(file.run(flow, R"({"Type": "Property"})"),
              (std::vector<std::string>{"flow=2 resource=5 method=PATCH => "}));

    EXPECT_TRUE(file.interface(SilentInterface(config), R"({"Type": "GET"})").empty());
}

// The rules of one node share one view, and a child's view may come from its parent's; the same node
// under other parameters, a child whose parent was viewed with other values, or another node with the
// same parameters each get a view of their own.
TEST(MappingBasesTest, ViewsAreSharedOnlyForTheSameNodeAndValues) {
    using Lines = std::vector<std::string>;
    MappingFile file;
    GrammarFileContext& context = file.context();
    const FastJsonObject config = mappingtest::echoConfig({});
    const EchoResource resource(config);
    const EchoInterface intf(config);
    const EchoFlow flow(config);
    // Runs a rule on a node that already exists. MappingFile::run parses its text anew on each
    // call, which would give a different node every time and never reach the sharing under test.
    const auto lines = [&](const base::task::grammar::ComplexCheckRule& rule, const JsonValue& node) {
        const std::size_t before = context.issues().size();
        rule.validate(node, context);
        return file.since(before);
    };
    // Has to outlive the whole test, because intfNode and flowNode are references into it.
    const JsonValue resourceNode = JsonValue::parse(
        R"({"Uri": "/r", "Interfaces": [{"Type": "GET", "ProcessingFlow": [{"Type": "Property"}]}, {}]})");
    const JsonValue& intfNode = resourceNode.objectRef().find("Interfaces")->arrayRef()[0];
    const JsonValue& flowNode = intfNode.objectRef().find("ProcessingFlow")->arrayRef()[0];

    context.params.push("ArrayIndexOneBased", "1");
    EXPECT_EQ(lines(resource, resourceNode), Lines{"index=1 interfaces=2 => "});
    // Same position but another node: a view kept by parameters alone would wrongly report two
    // interfaces here.
    EXPECT_EQ(lines(resource, JsonValue::parse(R"({"Interfaces": []})")), Lines{"index=1 interfaces=0 => "});
    // Same node, new position: a view kept by node alone would still say index=1.
    context.params.push("ArrayIndexOneBased", "4");
    EXPECT_EQ(lines(resource, resourceNode), Lines{"index=4 interfaces=2 => "});

    // These values agree with the resource view built just before, number 4 and Uri "/r", so the
    // interface may be taken from that view. The repeated call must give the same line.
    context.params.push("ResourceIndex", "4");
    context.params.push("ResourceUri", "/r");
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=4 uri=/r => "});
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=4 uri=/r => "});
    // The parent was viewed with "/r", so its ready-made interface no longer fits and must not be
    // used.
    context.params.push("ResourceUri", "/other");
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=4 uri=/other => "});

    // The key now stands for the flow's position. Its values are stacked 1, 4, 1 from here on, and
    // the pops further down uncover them in reverse.
    context.params.push("ArrayIndexOneBased", "1");
    context.params.push("MethodType", "GET");
    EXPECT_EQ(lines(flow, flowNode), Lines{"flow=1 resource=4 method=GET => "});
    context.params.push("MethodType", "POST");
    EXPECT_EQ(lines(flow, flowNode), Lines{"flow=1 resource=4 method=POST => "});
    context.params.push("ArrayIndexOneBased", "3");
    EXPECT_EQ(lines(flow, flowNode), Lines{"flow=3 resource=4 method=POST => "});

    // Values taken back, or changed in between two rules of a node, are read again.
    context.params.pop("ArrayIndexOneBased");
    // Popping the 3 uncovers the 1 pushed for the flow, so the view must follow the value now on
    // top and not the last one it saw.
    EXPECT_EQ(lines(flow, flowNode), Lines{"flow=1 resource=4 method=POST => "});
    context.params.pop("MethodType");
    EXPECT_EQ(lines(flow, flowNode), Lines{"flow=1 resource=4 method=GET => "});
    context.params.pop("ResourceUri");
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=4 uri=/r => "});
    context.params.pop("ResourceUri");
    context.params.pop("ResourceIndex");
    // With the last Uri and resource number gone, the view falls back to 0 and empty text even
    // though the parent's view once supplied 4 and "/r".
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=0 uri= => "});
    context.params.pop("ArrayIndexOneBased");
    // The top is the 4 pushed for the resource earlier, so the resource is seen at that position
    // again.
    EXPECT_EQ(lines(resource, resourceNode), Lines{"index=4 interfaces=2 => "});

    // Another file's context at the same node has values of its own.
    MappingFile other;
    other.context().params.push("ResourceIndex", "9");
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=0 uri= => "});
    const std::size_t before = other.context().issues().size();
    // Called directly because the lines helper is bound to the first file's context; the issue
    // count is likewise taken from the other context.
    intf.validate(intfNode, other.context());
    EXPECT_EQ(other.since(before), Lines{"resource=9 uri= => "});
    // Going back to the first context must not bring along the 9 just read from the other one.
    EXPECT_EQ(lines(intf, intfNode), Lines{"resource=0 uri= => "});
}

// An array, a string and a number each make validate throw instead of yielding an empty view. The
// file can be reused between the calls because MappingFile takes its pushed parameters back in a
// destructor, which also runs when an exception passes through.
TEST(MappingBasesTest, ANodeThatIsNoObjectFailsTheCall) {
    MappingFile file;
    const FastJsonObject config = mappingtest::echoConfig({});
    EXPECT_THROW(file.resource(EchoResource(config), "[1]"), std::exception);
    EXPECT_THROW(file.interface(EchoInterface(config), "\"GET\""), std::exception);
    EXPECT_THROW(file.run(EchoFlow(config), "5"), std::exception);
}

}  // namespace
