#include "base/util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::util::isValidUtf8;
using base::util::unicodeLower;
using base::util::utf8SequenceLength;

struct SequenceCase {
    std::string text;
    std::size_t at;
    std::size_t length;
};

TEST(Utf8Test, SequenceLengthOfEachLeadAndItsLimits) {
    const SequenceCase cases[] = {
        {"a", 0, 0},                 // ASCII starts no multi-byte sequence
        {"\xC3\xA9", 0, 2},          // é
        {"\xC3\xA9", 1, 0},          // a continuation byte
        {"\xC0\x80", 0, 0},          // overlong NUL
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE4\xB8\xAD", 0, 3},      // 中
        {"\xE0\x9F\xBF", 0, 0},      // overlong three-byte form
        {"\xE0\xA0\x80", 0, 3},      // U+0800, the first three-byte value
        {"\xED\x9F\xBF", 0, 3},      // U+D7FF
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF0\x9F\x98\x80", 0, 4},  // U+1F600
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four-byte form
        {"\xF4\x8F\xBF\xBF", 0, 4},  // U+10FFFF
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},  // no such lead
        {"\xE4\xB8", 0, 0},          // cut short
        {"x\xF0\x9F\x98", 1, 0},     // cut short at the end
        {"\xE4\x41\xAD", 0, 0},      // not a continuation byte
        {std::string("\xC3\xA9\0", 3), 0, 2},
    };
    for (const SequenceCase& c : cases) {
        EXPECT_EQ(utf8SequenceLength(c.text, c.at), c.length) << c.text << " at " << c.at;
    }
}

TEST(Utf8Test, WholeTextValidity) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("plain ascii"));
    EXPECT_TRUE(isValidUtf8("温度 sensor é \xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUtf8(std::string("a\0b", 3)));
    EXPECT_FALSE(isValidUtf8("abc\xFF"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(isValidUtf8("ok \xE4\xB8"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));
}

TEST(Utf8Test, LowerCaseBeyondAscii) {
    EXPECT_EQ(unicodeLower("Fan SPEED"), "fan speed");
    EXPECT_EQ(unicodeLower("ÉCRAN Ä"), "écran ä");
    EXPECT_EQ(unicodeLower("温度"), "温度");
    EXPECT_EQ(unicodeLower(""), "");
    // A lead byte without room for its sequence stays as it is.
    EXPECT_EQ(unicodeLower("A\xC3"), "a\xC3");
    // Bytes that start no valid sequence stay, and the letters after them are still lowered one by one.
    EXPECT_EQ(unicodeLower("\xC3"
                           "A"),
              "\xC3"
              "a");
    EXPECT_EQ(unicodeLower("\xFF"
                           "AB"),
              "\xFF"
              "ab");
    EXPECT_EQ(unicodeLower("A\xF0\x9F\x98"), "a\xF0\x9F\x98");
}

}  // namespace
