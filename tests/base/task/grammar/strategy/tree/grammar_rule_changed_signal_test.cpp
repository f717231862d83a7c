/*
 * Checks the default of a property against its baseType by running the device-tree rule on
 * generated property JSON. A default of the wrong JSON kind is expected under template 0, one of
 * the right kind but outside its limits under template 1. The helpers build both the input and the
 * expected lines, so a table row holds little more than type, default and limits. Further tests
 * tie the map of checkers to the list of types and cover calls that throw.
 */
#include "base/task/grammar/strategy/tree/grammar_rule_changed_signal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::tree::GrammarRuleChangedSignal;
using base::task::grammar::strategy::tree::GrammarRuleDeviceTree02;
using test::echoConfig;
using test::echoLine;
using test::MdsFile;

const test::TemplateShape SHAPE{{2, 2}, {3, 3}};

std::vector<std::string> kind(const std::string& expected, const std::string& actual) {
    return {echoLine(0, {"P", expected}, {"P", actual})};
}
// The suggestion takes the value before the limits, the reverse of the error. For String,
// rangeText is the length limit and data the length found, not the text itself.
std::vector<std::string> range(const std::string& rangeText, const std::string& data) {
    return {echoLine(1, {"P", rangeText, data}, {"P", data, rangeText})};
}

struct Case {
    const char* name;
    std::string property;
    std::vector<std::string> lines;
};

// Test names instead of byte dumps in the test list.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// defaultJson is inserted as raw JSON, so a string default has to bring its own quotes, while
// null, 1.0 and false go in as they are.
std::string prop(const std::string& baseType, const std::string& defaultJson) {
    return R"({"baseType": ")" + baseType + R"(", "default": )" + defaultJson + "}";
}

// Parentheses matter: braces would choose the initializer-list constructor and give two characters
// instead of 64.
const std::string STRING_64(64, 'a');
const std::string STRING_65(65, 'a');
std::string chinese(int count) {
    std::string text;
    // The character takes three bytes in UTF-8, so 22 of them make 66, over the limit of 64:
    // length is counted in bytes, not characters.
    for (int i = 0; i < count; ++i) {
        text += "中";
    }
    return text;
}

// Kinds are strict: 1.0 is no integer for U8 and 1 is no float for Double. An explicit null is
// reported, but a missing default or a type such as Enum or U8[] is skipped. 18446744073709551615
// must appear with its own digits; read as a signed 64-bit number it would print as -1. The S64
// limits lie 1000 inside those of int64, so the largest and smallest int64 values are reported.
const Case CASES[] = {
    {"u8_top", prop("U8", "255"), {}},
    {"u8_above", prop("U8", "256"), range("[0, 255]", "256")},
    {"u8_negative", prop("U8", "-1"), range("[0, 255]", "-1")},
    {"u16_above", prop("U16", "65536"), range("[0, 65535]", "65536")},
    {"u32_above", prop("U32", "4294967296"), range("[0, 4294967295]", "4294967296")},
    {"u32_null", prop("U32", "null"), kind("integer", "null")},
    {"u64_negative", prop("U64", "-1"), range("[0, 18446744073709551615]", "-1")},
    {"u64_top", prop("U64", "18446744073709551615"), {}},
    {"u8_above_int64_own_digits", prop("U8", "18446744073709551615"), range("[0, 255]", "18446744073709551615")},
    {"s8_above", prop("S8", "200"), range("[-128, 127]", "200")},
    {"s8_bottom", prop("S8", "-128"), {}},
    {"s16_below", prop("S16", "-32769"), range("[-32768, 32767]", "-32769")},
    {"s32_above", prop("S32", "2147483648"), range("[-2147483648, 2147483647]", "2147483648")},
    {"s64_int64_max", prop("S64", "9223372036854775807"),
     range("[-9223372036854774808, 9223372036854774807]", "9223372036854775807")},
    {"s64_bound", prop("S64", "9223372036854774807"), {}},
    {"s64_low_bound", prop("S64", "-9223372036854774808"), {}},
    {"s64_int64_min", prop("S64", "-9223372036854775808"),
     range("[-9223372036854774808, 9223372036854774807]", "-9223372036854775808")},
    {"integer_float", prop("U8", "1.0"), kind("integer", "number")},
    {"double_integer", prop("Double", "1"), kind("float", "integer")},
    {"double_float", prop("Double", "1.0"), {}},
    {"bool_string", prop("Boolean", R"("true")"), kind("bool", "string")},
    {"bool_ok", prop("Boolean", "false"), {}},
    {"string_number", prop("String", "5"), kind("string", "integer")},
    {"string_64", prop("String", "\"" + STRING_64 + "\""), {}},
    {"string_65", prop("String", "\"" + STRING_65 + "\""), range("64", "65")},
    {"string_chinese_bytes", prop("String", "\"" + chinese(22) + "\""), range("64", "66")},
    {"array_type_unchecked", prop("U8[]", "\"x\""), {}},
    {"enum_unchecked", prop("Enum", "\"x\""), {}},
    {"no_base_type", R"({"default": "x"})", {}},
    {"no_default", R"({"baseType": "U8"})", {}},
};

class ChangedSignalTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChangedSignalTest, ReportsExpectedLines) {
    MdsFile file;
    const GrammarRuleDeviceTree02 rule(echoConfig(SHAPE));
    EXPECT_EQ(file.run(rule, GetParam().property, "P"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Defaults, ChangedSignalTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangedSignalRuleTest, EveryListedTypeHasAChecker) {
    const auto& actions = GrammarRuleChangedSignal::getActionMap();
    // Equal sizes plus the membership loop below mean that the map holds no type outside the list,
    // as long as the list has no repeats.
    EXPECT_EQ(actions.size(), GrammarRuleChangedSignal::DEFAULT_TYPE_LIST().size());
    for (const std::string& type : GrammarRuleChangedSignal::DEFAULT_TYPE_LIST()) {
        EXPECT_TRUE(actions.contains(type)) << type;
    }
}

TEST(ChangedSignalRuleTest, FailingCalls) {
    MdsFile file;
    const GrammarRuleDeviceTree02 rule(echoConfig(SHAPE));
    const GrammarRuleDeviceTree02 kindOnly(echoConfig({{2, 2}}));
    EXPECT_ANY_THROW(file.run(rule, "[]", "P"));
    EXPECT_ANY_THROW(file.run(rule, prop("U8", "\"x\"")));
    // 300 is an integer but above 255, so the report needs the second template, which kindOnly
    // lacks.
    EXPECT_ANY_THROW(file.run(kindOnly, prop("U8", "300"), "P"));
    // Nothing to report needs no object key.
    EXPECT_TRUE(file.run(rule, prop("U8", "3")).empty());
    EXPECT_TRUE(file.context().issues().empty());
    EXPECT_EQ(rule.ruleId, "grammar_rule_device_tree_02");
}

}  // namespace
