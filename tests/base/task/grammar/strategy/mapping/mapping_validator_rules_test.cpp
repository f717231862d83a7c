// Per rule a table of (request-body properties -> issue texts) with echoing templates: the Validator list
// shape (032), validator types by property type (033), and the Enum, Length, Range, Regex and Script
// formulas (034-037, 039).
#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"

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

// Wraps the text, unquoted, as the Properties of a PATCH request body. Because it is raw JSON,
// callers can also pass a value of the wrong kind, such as "[]".
std::string intf(const std::string& properties) {
    return R"({"Type": "PATCH", "ReqBody": {"Type": "object", "Properties": )" + properties + "}}";
}

// One property "P" of the type with the validator list.
std::string prop(const std::string& type, const std::string& validators) {
    // Both arguments are raw JSON, so a type name has to bring its own quotes, as in
    // R"("string")", and a row can equally pass a list of types or a validator value that is no
    // list.
    return intf(R"({"P": {"Type": )" + type + R"(, "Validator": )" + validators + "}}");
}

// Builds the expected issue from (error, suggestion) pairs. Rule serves only to reach the heading
// constants of the rule under test, so naming the wrong rule here compares against the wrong
// headings.
template <typename Rule>
std::string issue(const std::string& property, const std::vector<std::pair<std::string, std::string>>& lines) {
    // The same five values fill both headings. All but the property are fixed, so this fits
    // interfaces built by intf() and run through the default MappingFile.
    const Lines head{"redfish", "Test.json", "2", "PATCH", property};
    Lines errs;
    Lines sugs;
    // Errors and suggestions are split into two lists that are numbered separately; a pair thus
    // keeps the same position in both.
    for (const auto& [err, sug] : lines) {
        errs.push_back(err);
        sugs.push_back(sug);
    }
    return mappingtest::numbered(mappingtest::fill(Rule::ERROR_HEADING, head), errs) + " => " +
           mappingtest::numbered(mappingtest::fill(Rule::SUGGESTION_HEADING, head), sugs);
}

// The walk all validator rules share: nothing without properties, non-object properties skipped, nested
// validators never visited.
TEST(ValidatorRulesTest, NothingOutsideDirectPropertyValidators) {
    MappingFile file;
    const RuleIntfMapping032 r032(mappingtest::echoConfig({{1, 0}, {0, 0}, {1, 1}, {2, 1}}));
    const RuleIntfMapping033 r033(mappingtest::echoConfig({{0, 0}, {1, 2}}));
    const RuleIntfMapping034 r034(mappingtest::echoConfig({{0, 0}, {1, 0}, {2, 1}}));
    const RuleIntfMapping035 r035(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 0}}));
    const RuleIntfMapping036 r036(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 0}}));
    const RuleIntfMapping037 r037(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}}));
    const RuleIntfMapping039 r039(mappingtest::echoConfig({{0, 0}, {1, 1}}));
    // The nested property Q is a boolean with one validator of each checked type, none with a
    // Formula, plus an item without a Type, and the array items carry an empty list. A rule that
    // descended into them would have something to report. "Name" holds a string where a property
    // definition belongs and has to be skipped.
    const std::string nested =
        R"({"O": {"Type": "object", "Properties": {"Q": {"Type": "boolean", "Validator": [{"Type":
        "Enum"}, {"Type": "Length"}, {"Type": "Range"}, {"Type": "Regex"}, {"Type": "Script"}, {"X": 1}]}}},
        "A": {"Type": "array", "Items": {"Validator": []}}, "Name": "x"})";
    // Run through the common base type, so one loop covers all seven rules; ruleId tells which one
    // failed.
    for (const base::task::grammar::ComplexCheckRule* rule :
         std::vector<const base::task::grammar::ComplexCheckRule*>{&r032, &r033, &r034, &r035, &r036, &r037, &r039}) {
        // The inputs go one step deeper each time: no body, a body without Properties, empty
        // Properties, Properties of the wrong kind, and finally the nested case.
        EXPECT_TRUE(file.interface(*rule, R"({"Type": "PATCH"})").empty()) << rule->ruleId;
        EXPECT_TRUE(file.interface(*rule, R"({"Type": "PATCH", "ReqBody": {"Type": "object"}})").empty());
        EXPECT_TRUE(file.interface(*rule, intf("{}")).empty());
        EXPECT_TRUE(file.interface(*rule, intf("[]")).empty());
        EXPECT_TRUE(file.interface(*rule, intf(nested)).empty()) << rule->ruleId;
    }
}

TEST(RuleIntfMapping032Test, ValidatorListShape) {
    // Template 0 names the kind of a value that is no array, 1 reports an empty list, 2 lists the
    // positions of items without a Type, and 3 gives one item's position with its unknown keys.
    const RuleIntfMapping032 rule(mappingtest::echoConfig({{1, 0}, {0, 0}, {1, 1}, {2, 1}}));
    MappingFile file;
    // Positions count from 1 and include items that are not objects: the 5 in the fourth row
    // raises no finding itself, yet the Enum after it is number 3. An item without a Type can be
    // reported for its keys as well, as {"Min": 1} shows.
    const struct {
        std::string validators;
        Lines expected;
    } cases[] = {
        {"{}", {issue<RuleIntfMapping032>("P", {{e(0, {"object"}), s(0)}})}},
        {"null", {issue<RuleIntfMapping032>("P", {{e(0, {"null"}), s(0)}})}},
        {"[]", {issue<RuleIntfMapping032>("P", {{e(1), s(1)}})}},
        {R"([{"Formula": [1]}, 5, {"Type": "Enum", "Min": 1, "Max": 2}])",
         {issue<RuleIntfMapping032>("P", {{e(2, {"1"}), s(2, {"1"})}, {e(3, {"3", "Min, Max"}), s(3, {"3"})}})}},
        {R"([{"Min": 1}])",
         {issue<RuleIntfMapping032>("P", {{e(2, {"1"}), s(2, {"1"})}, {e(3, {"1", "Min"}), s(3, {"1"})}})}},
        {R"([{"Type": "Enum", "Formula": [1]}, "x"])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.interface(rule, prop(R"("string")", c.validators)), c.expected) << c.validators;
    }
    // A property without the Validator key is fine, whereas an explicit null is reported above.
    EXPECT_TRUE(file.interface(rule, intf(R"({"P": {"Type": "string"}})")).empty());
}

TEST(RuleIntfMapping033Test, ValidatorTypesFitThePropertyType) {
    // Template 0 is for property types that take no validators, template 1 for validators that do
    // not suit the type; its suggestion names the type group and the allowed list.
    const RuleIntfMapping033 rule(mappingtest::echoConfig({{0, 0}, {1, 2}}));
    MappingFile file;
    // These texts are compared literally, so their order and separators have to match what the
    // rule writes.
    const std::string strings = "Enum, Length, Regex, IPFormat, Nonempty, Script";
    const std::string numbers = "Enum, Range, Script";
    // Misfits are joined without removing repeats, and an item without a Type adds an empty name:
    // Range, Range and "" become "Range, Range, " with the separator at the end. For a boolean or
    // object property a non-empty list is enough for an issue, even [5]. number and integer share
    // one label and one list. A type given as an array, and the type "null", are passed over.
    const struct {
        std::string type;
        std::string validators;
        Lines expected;
    } cases[] = {
        {R"("boolean")", R"([{"Type": "Enum"}])", {issue<RuleIntfMapping033>("P", {{e(0), s(0)}})}},
        {R"("object")", R"([5])", {issue<RuleIntfMapping033>("P", {{e(0), s(0)}})}},
        {R"("string")",
         R"([{"Type": "Range"}, {"Type": "Range"}, {"Formula": 1}])",
         {issue<RuleIntfMapping033>("P", {{e(1, {"Range, Range, "}), s(1, {"字符串", strings})}})}},
        {R"("number")",
         R"([{"Type": "Length"}])",
         {issue<RuleIntfMapping033>("P", {{e(1, {"Length"}), s(1, {"数字", numbers})}})}},
        {R"("integer")",
         R"([{"Type": "Regex"}, {"Type": "Range"}])",
         {issue<RuleIntfMapping033>("P", {{e(1, {"Regex"}), s(1, {"数字", numbers})}})}},
        {R"("string")", R"([{"Type": "IPFormat"}, {"Type": "Nonempty"}, {"Type": "Script"}])", {}},
        {R"(["string", "null"])", R"([{"Type": "Range"}])", {}},
        {R"("null")", R"([{"Type": "Range"}])", {}},
        {R"("boolean")", R"("x")", {}},
        {R"("boolean")", R"([])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.interface(rule, prop(c.type, c.validators)), c.expected) << c.type << " " << c.validators;
    }
}

TEST(RuleIntfMapping034Test, EnumFormulaItemsOfThePropertyType) {
    // Template 0 is a missing Formula, 1 a Formula that is no array, and 2 the items that do not
    // fit the property type.
    const RuleIntfMapping034 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {2, 1}}));
    MappingFile file;
    // In the first row the second Enum has a Formula of the wrong kind, yet the issue holds just
    // the missing one of the first. Items are printed as JSON, so the string "3" keeps its quotes.
    // 2.5 fits number but not integer, and an empty list passes. With a type given as an array,
    // the items are not compared.
    const struct {
        std::string type;
        std::string validators;
        Lines expected;
    } cases[] = {
        {R"("string")",
         R"([{"Type": "Enum"}, {"Type": "Enum", "Formula": 1}])",
         {issue<RuleIntfMapping034>("P", {{e(0), s(0)}})}},
        {R"("string")",
         R"([{"Type": "Enum", "Formula": "a"}])",
         {issue<RuleIntfMapping034>("P", {{e(1, {"string"}), s(1)}})}},
        {R"("number")",
         R"([{"Type": "Enum", "Formula": [1, 2.5, "3"]}])",
         {issue<RuleIntfMapping034>("P", {{e(2, {"\"3\"", "number"}), s(2, {"\"3\""})}})}},
        {R"("integer")",
         R"([{"Type": "Enum", "Formula": [1, 2.5, "x"]}])",
         {issue<RuleIntfMapping034>("P", {{e(2, {"2.5, \"x\"", "integer"}), s(2, {"2.5, \"x\""})}})}},
        {R"("number")", R"([{"Type": "Enum", "Formula": [1, 2.5]}])", {}},
        {R"("string")", R"([{"Type": "Enum", "Formula": []}])", {}},
        {R"(["string"])", R"([{"Type": "Enum", "Formula": [1]}])", {}},
        {R"("string")", R"([{"Type": "Length"}, {"Type": "Regex", "Formula": 1}])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.interface(rule, prop(c.type, c.validators)), c.expected) << c.validators;
    }
}

// Length and Range share the bounds check; each looks at its own validator only.
TEST(BoundsValidatorRulesTest, LengthAndRangeBounds) {
    // Both rules take the same shape: missing Formula, not an array, not two items, items that are
    // no integers, and lower bound above upper bound.
    const RuleIntfMapping035 r035(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 0}}));
    const RuleIntfMapping036 r036(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 0}}));
    MappingFile file;
    // The largest unsigned 64-bit value, which a signed 64-bit integer cannot hold.
    const std::string big = "18446744073709551615";
    // Each formula is run as a Length and as a Range, and both must give the same lines. null
    // leaves a side open. 2.0 is no integer here and is printed as written. The large pairs guard
    // the comparison: read as signed, the largest value would be -1 and [big, 5] would pass; read
    // as doubles, the two values that differ by one would be equal.
    const struct {
        std::string formula;
        std::vector<std::pair<std::string, std::string>> lines;
    } cases[] = {
        {"", {{e(0), s(0)}}},
        {R"("a")", {{e(1, {"string"}), s(1)}}},
        {"[1]", {{e(2, {"1"}), s(2)}}},
        {"[1, 2, 3]", {{e(2, {"3"}), s(2)}}},
        {R"([1, "a"])", {{e(3, {"2", "\"a\""}), s(3, {"2"})}}},
        {"[1.5, 3]", {{e(3, {"1", "1.5"}), s(3, {"1"})}}},
        {"[2.0, {}]", {{e(3, {"1, 2", "2.0, {}"}), s(3, {"1, 2"})}}},
        {"[5, 3]", {{e(4, {"5", "3"}), s(4)}}},
        {"[-1, -5]", {{e(4, {"-1", "-5"}), s(4)}}},
        {"[3, 3]", {}},
        {"[null, 3]", {}},
        {"[null, null]", {}},
        {"[0, " + big + "]", {}},
        {"[9223372036854775807, 9223372036854775808]", {}},
        {"[" + big + ", 5]", {{e(4, {big, "5"}), s(4)}}},
        {"[" + big + ", 18446744073709551614]", {{e(4, {big, "18446744073709551614"}), s(4)}}},
        {"[" + big + ", " + big + "]", {}},
    };
    for (const auto& c : cases) {
        // An empty formula drops the whole key, which is how the first row gets a validator
        // without a Formula.
        const std::string formula = c.formula.empty() ? "" : R"(, "Formula": )" + c.formula;
        const std::string length = R"([{"Type": "Length")" + formula + "}]";
        const std::string range = R"([{"Type": "Range")" + formula + "}]";
        const Lines noIssue;
        EXPECT_EQ(file.interface(r035, prop(R"("string")", length)),
                  c.lines.empty() ? noIssue : Lines{issue<RuleIntfMapping035>("P", c.lines)})
            << c.formula;
        EXPECT_EQ(file.interface(r036, prop(R"("number")", range)),
                  c.lines.empty() ? noIssue : Lines{issue<RuleIntfMapping036>("P", c.lines)})
            << c.formula;
        // With the validators swapped, each rule has to stay silent, even for formulas that are
        // broken, such as [5, 3].
        EXPECT_TRUE(file.interface(r035, prop(R"("string")", range)).empty());
        EXPECT_TRUE(file.interface(r036, prop(R"("string")", length)).empty());
    }
}

TEST(RuleIntfMapping037Test, RegexFormulaText) {
    const RuleIntfMapping037 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}}));
    MappingFile file;
    // 43 characters of three bytes each give 129 bytes, one over the limit. Counted in characters
    // the text would pass, so this row pins the length to bytes.
    std::string threeByte;
    for (int i = 0; i < 43; ++i) {
        threeByte += "中";
    }
    // Lengths from 1 to 128 bytes are accepted, and an empty Formula is reported with length 0.
    // The last row shows that the text is not compiled: a lone "(" gives no issue.
    const struct {
        std::string validators;
        Lines expected;
    } cases[] = {
        {R"([{"Type": "Regex"}])", {issue<RuleIntfMapping037>("P", {{e(0), s(0)}})}},
        {R"([{"Type": "Regex", "Formula": 5}])", {issue<RuleIntfMapping037>("P", {{e(1, {"integer"}), s(1)}})}},
        {R"([{"Type": "Regex", "Formula": ""}])", {issue<RuleIntfMapping037>("P", {{e(2, {"0"}), s(2)}})}},
        {R"([{"Type": "Regex", "Formula": ")" + std::string(129, 'a') + "\"}]",
         {issue<RuleIntfMapping037>("P", {{e(2, {"129"}), s(2)}})}},
        {R"([{"Type": "Regex", "Formula": ")" + threeByte + "\"}]",
         {issue<RuleIntfMapping037>("P", {{e(2, {"129"}), s(2)}})}},
        {R"([{"Type": "Regex", "Formula": ")" + std::string(128, 'a') + "\"}]", {}},
        {R"([{"Type": "Regex", "Formula": "("}])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.interface(rule, prop(R"("string")", c.validators)), c.expected) << c.validators;
    }
}

TEST(RuleIntfMapping039Test, FilePathForms) {
    const RuleIntfMapping039 rule(mappingtest::echoConfig({{0, 0}, {1, 1}}));
    // A path needs a last part with text on both sides of a dot, and no spaces. Either slash
    // separates directories, but a leading backslash is refused where a leading "/" is accepted,
    // and a drive letter must be followed by a separator: "C:/x/y.lua" is a path, "C:x.lua" is
    // not.
    const struct {
        const char* text;
        bool path;
    } cases[] = {
        {"scripts/get_data.lua", true},
        {"scripts\\get_data.lua", true},
        {"/a/b.lua", true},
        {"\\a\\b.lua", false},
        {"C:/x/y.lua", true},
        {"C:\\x\\y.lua", true},
        {"../a.lua", true},
        {"get.lua", true},
        {"my.script.lua", true},
        {"a-b.c.d", true},
        {"get_data", false},
        {"return 1", false},
        {"dir/", false},
        {"a b.lua", false},
        {".lua", false},
        {"x.", false},
        {"C:x.lua", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rule.isFilePath(c.text), c.path) << c.text;
    }
}

TEST(RuleIntfMapping039Test, PathLikeFormulasNameAScriptOfTheFileType) {
    const RuleIntfMapping039 rule(mappingtest::echoConfig({{0, 0}, {1, 1}}));
    MappingFile file;
    // The rule looks scripts up in this context entry, so it has to be filled before the runs
    // below. It is grouped by file type: sensor/other.lua exists for cli only and is therefore
    // missing for the redfish file.
    file.context().modelContext.dataMap.put(
        "scriptFiles", base::util::json::FastJsonObject(
                           R"({"redfish": {"sensor/reading.lua": true}, "cli": {"sensor/other.lua": true}})"));
    // The formula is pasted as a further JSON member with its own leading comma, or left out when
    // empty. The Enum in front makes the rule look past the first validator.
    auto script = [](const std::string& formula) {
        return prop(R"("string")", R"([{"Type": "Enum"}, {"Type": "Script")" + formula + "}]");
    };
    // Only formulas that look like a path are looked up. Lua code, an empty text and a number pass
    // without an issue; a Script without a Formula does not.
    const struct {
        std::string formula;
        Lines expected;
    } cases[] = {
        {"", {issue<RuleIntfMapping039>("P", {{e(0), s(0)}})}},
        {R"(, "Formula": "sensor/missing.lua")",
         {issue<RuleIntfMapping039>("P", {{e(1, {"sensor/missing.lua"}), s(1, {"sensor/missing.lua"})}})}},
        {R"(, "Formula": "sensor/other.lua")",
         {issue<RuleIntfMapping039>("P", {{e(1, {"sensor/other.lua"}), s(1, {"sensor/other.lua"})}})}},
        {R"(, "Formula": "sensor/reading.lua")", {}},
        {R"(, "Formula": "return value ~= nil")", {}},
        {R"(, "Formula": "")", {}},
        {R"(, "Formula": 5)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.interface(rule, script(c.formula)), c.expected) << c.formula;
    }
}

TEST(RuleIntfMapping039Test, AContextOfAnotherModelFailsTheCall) {
    const RuleIntfMapping039 rule(mappingtest::echoConfig({{0, 0}, {1, 1}}));
    // This driver supplies a context that is not a mapping one, so the rule cannot reach its
    // model.
    test::MdsFile mds;
    try {
        mds.run(rule, prop(R"("string")", R"([{"Type": "Script", "Formula": "a/b.lua"}])"));
        // Reached when the run returns normally, which would mean that the wrong context went
        // unnoticed.
        FAIL() << "no failure";
    } catch (const std::exception& ex) {
        EXPECT_EQ(std::string(ex.what()), "Failed to convert to MappingModelContext");
    }
}

}  // namespace
