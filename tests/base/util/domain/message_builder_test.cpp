/*
 * Checks how numbered placeholders such as "1%" in a template are filled from a sequence, from a
 * map of numbers or from a single number and value, and how MessageBuilder gathers the finished
 * lines. The forms share their rules: a placeholder is the whole run of digits before the "%",
 * inserted text is not scanned again, and an argument without a placeholder is an error unless the
 * map form is told to ignore it. A placeholder without an argument simply stays in the text.
 * Errors are compared by their exact text through errorOf.
 */
#include "base/util/domain/message_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using base::util::domain::MessageArgMap;
using base::util::domain::MessageBuilder;

namespace {

// The sequence form reports this text; the map and single forms report the one below.
const std::string ARG_COUNT_ERROR = "Failed to format message, incorrect number of arguments";
const std::string PLACEHOLDER_ERROR = "Failed to format message, placeholder not found";

// Runs `fn` and returns the runtime_error text it throws, or "" when it does not throw.
template <typename Fn>
std::string errorOf(Fn fn) {
    // Other exception types are not caught and fail the test. Since both expected texts are
    // non-empty, "" can only mean that neither was thrown.
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(MessageBuilderTest, SequenceFormFillsPlaceholders) {
    struct Case {
        std::string msg;
        std::vector<std::string> args;
        std::string expected;
    };
    // The argument at index i fills the number i + 1: with {"a", "b"}, "2% before 1%" puts b
    // first.
    const Case cases[] = {
        {"a1%b2%", {}, "a1%b2%"},                    // no arguments: text unchanged
        {"1%-2%", {"x"}, "x-2%"},                    // fewer arguments leave the rest
        {"2% before 1%", {"a", "b"}, "b before a"},  // numbers, not positions, decide
        {"1%/1%", {"x"}, "x/x"},                     // every occurrence
        {"仓库'1%'拉取失败：2%", {"core", "denied"}, "仓库'core'拉取失败：denied"},
        {"1% 11% 21%", {"a"}, "a 11% 21%"},  // 11% is its own placeholder
        {"10% 1%", {"a"}, "10% a"},          // ... and so is 10%
        {"01% 1%", {"x"}, "01% x"},          // a leading zero names no argument
        {"%1% 5 % a%", {"x"}, "%x 5 % a%"},  // a lone "%" is kept
        {"1%2%3%4%5%6%7%8%9%10%", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "abcdefghij"},
        {"1%", {""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBuilder::formatMessage(c.msg, c.args), c.expected) << c.msg;
    }
}

TEST(MessageBuilderTest, ArgumentTextIsNeverRescanned) {
    struct Case {
        std::string msg;
        std::vector<std::string> args;
        std::string expected;
    };
    // The text is filled in one pass. Replacing one number after the other would turn "1% 2%" with
    // {"2%", "x"} into "2% 2%" and then "x x", instead of "2% x".
    const Case cases[] = {
        {"推送失败: 1%", {"Writing objects: 100% (3/3)"}, "推送失败: Writing objects: 100% (3/3)"},
        {"1% 2%", {"2%", "x"}, "2% x"},    // a later placeholder inside an argument stays
        {"1%: 2%", {"a", "1%"}, "a: 1%"},  // ... and so does an earlier one
        {"1%", {"1%1%"}, "1%1%"},
        {"文件 1% 不存在", {"/tmp/2%/a.json"}, "文件 /tmp/2%/a.json 不存在"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBuilder::formatMessage(c.msg, c.args), c.expected) << c.msg;
    }
}

TEST(MessageBuilderTest, SequenceFormRejectsArgumentsWithoutPlaceholder) {
    struct Case {
        std::string msg;
        std::vector<std::string> args;
    };
    // Eleven arguments are refused although the template below has a placeholder for each; ten, as
    // in the table further up, are accepted.
    const std::vector<std::string> eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const Case cases[] = {
        {"1%", {"a", "b"}}, {"1%", {"2%", "b"}},  // an argument cannot supply a missing placeholder
        {"11%", {"a"}},                           // 11% does not contain placeholder 1
        {"2%", {"a", "b"}}, {"文件已存在", {"x"}}, {"1%2%3%4%5%6%7%8%9%10%11%", eleven},  // more than ten arguments
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessage(c.msg, c.args); }), ARG_COUNT_ERROR) << c.msg;
        // The variant that shows empty arguments has to refuse the same input with the same text.
        EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessageCh(c.msg, c.args); }), ARG_COUNT_ERROR) << c.msg;
    }
}

TEST(MessageBuilderTest, MapFormFillsKeysInAnyOrder) {
    struct Case {
        std::string msg;
        MessageArgMap args;
        // When true, a key without a placeholder is passed over instead of raising.
        bool ignoreIndex;
        std::string expected;
    };
    const Case cases[] = {
        {"2% 1%", {{2, "a"}, {1, "b"}}, false, "a b"},
        {"1%-2%", {{2, "1%"}, {1, "x"}}, false, "x-1%"},  // value of 2 is not filled by 1
        {"3% 7%", {{7, "b"}, {3, "a"}}, false, "a b"},    // numbering need not be contiguous
        {"1% 11% 12%", {{11, "x"}, {12, "y"}}, false, "1% x y"},
        {"1% 2%", {{1, "a"}, {9, "z"}}, true, "a 2%"},  // missing placeholder ignored
        {"0% 10%", {{0, "z"}}, false, "z 10%"},
        {"1%", {}, false, "1%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBuilder::formatMessage(c.msg, c.args, c.ignoreIndex), c.expected) << c.msg;
    }
}

TEST(MessageBuilderTest, MapFormRejectsKeyWithoutPlaceholder) {
    // Key 1 has its placeholder in "1% 2%" but key 9 does not, and one such key is enough to fail
    // the whole call.
    const MessageArgMap args = {{1, "a"}, {9, "z"}};
    EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessage("1% 2%", args); }), PLACEHOLDER_ERROR);
    EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessage("11%", MessageArgMap{{1, "a"}}); }), PLACEHOLDER_ERROR);
    // The minus is no part of a placeholder, so a negative key never finds one.
    EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessage("-1%", MessageArgMap{{-1, "a"}}); }), PLACEHOLDER_ERROR);
}

TEST(MessageArgMapTest, PutReplacesValueAndKeepsPlace) {
    MessageArgMap args;
    // The second put of key 2 changes its value but not its place, so iteration still starts with
    // 2 and not with the smaller key 1.
    args.put(2, "a").put(1, "b").put(2, "c");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args.begin()->first, 2);
    EXPECT_EQ(args.begin()->second, "c");
    ASSERT_NE(args.find(1), nullptr);
    EXPECT_EQ(*args.find(1), "b");
    // find returns a pointer, null for an absent key, so callers have to test it before use.
    EXPECT_EQ(args.find(3), nullptr);
    EXPECT_EQ(MessageArgMap({{1, "a"}, {1, "b"}}).size(), 1u);
}

TEST(MessageBuilderTest, SingleForm) {
    EXPECT_EQ(MessageBuilder::formatMessage("2% and 2%", 2, "x"), "x and x");
    // The inserted "1%" stays as it is, next to the "1%" the template already had.
    EXPECT_EQ(MessageBuilder::formatMessage("1% 2%", 2, "1%"), "1% 1%");
    EXPECT_EQ(errorOf([] { MessageBuilder::formatMessage("1%", 2, "x"); }), PLACEHOLDER_ERROR);
    EXPECT_EQ(errorOf([] { MessageBuilder::formatMessage("21%", 1, "x"); }), PLACEHOLDER_ERROR);
}

TEST(MessageBuilderTest, FormatMessageChShowsEmptyArguments) {
    // An empty argument is shown as 空, Chinese for "empty", so that the gap in the message can be
    // seen.
    EXPECT_EQ(MessageBuilder::formatMessageCh("1%和2%", {"", "b"}), "空和b");
    EXPECT_EQ(MessageBuilder::formatMessageCh("[1%]", {" "}), "[ ]");  // a blank is not empty
    EXPECT_EQ(MessageBuilder::formatMessageCh("1% 2%", {"空"}), "空 2%");
}

TEST(MessageBuilderTest, CollectsLinesInOrder) {
    MessageBuilder builder;
    EXPECT_TRUE(builder.isEmpty());
    EXPECT_EQ(builder.toString(), "");

    builder.add("仓库'1%'已存在", {"a"});
    EXPECT_EQ(builder.toString(), "仓库'a'已存在");
    EXPECT_EQ(builder.toString("\n"), "仓库'a'已存在");

    // add returns the builder for chaining. The last call passes true, so key 3 is allowed to have
    // no placeholder in "x".
    builder.add("plain 1%").add("k=1%", MessageArgMap{{1, "v"}}).add("x", MessageArgMap{{3, "y"}}, true);
    EXPECT_FALSE(builder.isEmpty());
    EXPECT_EQ(builder.size(), 4);
    // The default separator is "; " and stands between lines, not after the last one.
    EXPECT_EQ(builder.toString(), "仓库'a'已存在; plain 1%; k=v; x");
    EXPECT_EQ(builder.toString("\n"), "仓库'a'已存在\nplain 1%\nk=v\nx");
    EXPECT_EQ(builder.toString(""), "仓库'a'已存在plain 1%k=vx");
}

TEST(MessageBuilderTest, FailedAddKeepsEarlierLines) {
    MessageBuilder builder;
    builder.add("first");
    // Formatting fails before a line is stored, so the builder keeps its one line and can still be
    // used.
    EXPECT_THROW(builder.add("no placeholder", {"x"}), std::runtime_error);
    EXPECT_THROW(builder.add("1%", MessageArgMap{{2, "x"}}), std::runtime_error);
    EXPECT_EQ(builder.size(), 1);
    EXPECT_EQ(builder.toString(), "first");
}

TEST(MessageBuilderTest, BracedListsPickTheSequenceForm) {
    // A bare {} could begin either an empty sequence or an empty map; this call has to compile
    // without ambiguity.
    EXPECT_EQ(MessageBuilder::formatMessage("1% 2%", {}), "1% 2%");
    EXPECT_EQ(MessageBuilder::formatMessage("1% 2%", {"a", "b"}), "a b");
    // The nested braces with a number in front select the map form, which fills 2 and leaves 1.
    EXPECT_EQ(MessageBuilder::formatMessage("1% 2%", {{2, "b"}}), "1% b");
    EXPECT_EQ(MessageBuilder().add("1%", {}).add("2%", {{2, "x"}}).add("1%", {"y"}).toString(), "1%; x; y");
}

TEST(MessageBuilderTest, AppendMessageAddsToTheTextAndLeavesItOnFailure) {
    std::string text = "head:";
    MessageBuilder::appendMessage(text, "1% and 2%", {"a", "b"});
    EXPECT_EQ(text, "head:a and b");
    MessageBuilder::appendMessage(text, "|1%", {});
    EXPECT_EQ(text, "head:a and b|1%");
    // One argument needs placeholder 1, which "2%" lacks. The text must not keep a half-written
    // piece when this throws.
    EXPECT_EQ(errorOf([&] { MessageBuilder::appendMessage(text, "2%", {"x"}); }), ARG_COUNT_ERROR);
    EXPECT_EQ(text, "head:a and b|1%");
}

// A template's placeholders are kept by its address between calls: a buffer rewritten with another
// template at the same address must be scanned anew.
TEST(MessageBuilderTest, ATemplateRewrittenInPlaceIsReadAnew) {
    std::string tpl = "1% then 2%  ";
    // Room for the later templates, so that assign keeps the same buffer.
    tpl.reserve(64);
    const char* address = tpl.data();
    EXPECT_EQ(MessageBuilder::formatMessage(tpl, {"a", "b"}), "a then b  ");
    tpl.assign("x 2% 1% yz");
    // The test rests on this: with the text at another address, the checks below would show
    // nothing about templates kept by address.
    ASSERT_EQ(tpl.data(), address);
    // The first template had 1% at offset 0 and 2% at offset 8; here 2% is at 2 and 1% at 5.
    // Reusing the old offsets would cut the text in the wrong places.
    EXPECT_EQ(MessageBuilder::formatMessage(tpl, {"a", "b"}), "x b a yz");
    tpl.assign("only 1%    ");
    // The template now has one placeholder; going by the earlier two would let the second argument
    // through.
    EXPECT_EQ(errorOf([&] { MessageBuilder::formatMessage(tpl, {"a", "b"}); }), ARG_COUNT_ERROR);
    EXPECT_EQ(MessageBuilder::formatMessage(tpl, {"a"}), "only a    ");
}
