/*
 * Checks that AlarmLevel converts between its wire text, its Chinese display text and its number,
 * and that parsing accepts either text. It also covers ordering and both ways of refusing a text:
 * tryParse gives an empty optional, while fromStr throws std::runtime_error.
 */
#include "base/constant/alarm_level.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using base::constant::AlarmLevel;

TEST(AlarmLevelTest, TextsNumbersAndBothSpellings) {
    struct Case {
        AlarmLevel level;
        const char* wire;
        const char* display;
        std::int64_t number;
    };
    const Case cases[] = {
        {AlarmLevel::low, "low", "提示", 0},
        {AlarmLevel::medium, "medium", "一般", 1},
        {AlarmLevel::high, "high", "严重", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.level.toString(), c.wire);
        EXPECT_EQ(c.level.toStringCh(), c.display);
        EXPECT_EQ(c.level.toInt(), c.number);
        EXPECT_EQ(AlarmLevel::fromStr(c.wire), c.level);
        EXPECT_EQ(AlarmLevel::fromStr(c.display), c.level);
        EXPECT_EQ(AlarmLevel::tryParse(c.wire), c.level) << c.wire;
        EXPECT_EQ(AlarmLevel::tryParse(c.display), c.level) << c.display;
    }
}

TEST(AlarmLevelTest, OrderedByNumber) {
    const AlarmLevel low = AlarmLevel::low, medium = AlarmLevel::medium, high = AlarmLevel::high;
    EXPECT_TRUE(low < medium);
    EXPECT_TRUE(medium < high);
    EXPECT_TRUE(low < high);
    // Equal levels must not compare less, because std::sort and the ordered containers need a
    // strict ordering.
    EXPECT_FALSE(high < high);
    EXPECT_FALSE(high < low);
}

TEST(AlarmLevelTest, RejectsOtherTexts) {
    for (const std::string text : {"High", "LOW", "", "critical", " low"}) {
        EXPECT_FALSE(AlarmLevel::tryParse(text).has_value()) << "'" << text << "'";
        try {
            AlarmLevel::fromStr(text);
            // Reached only if fromStr returned; ADD_FAILURE records that and lets the loop go on
            // to the remaining texts.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid AlarmLevel: " + text);
        }
    }
}
