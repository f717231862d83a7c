/*
 * Checks that the basic data types parse from their exact wire text and print it back unchanged.
 * Each parsed value, not the table's constant, is then passed to the static isInteger and
 * isNumeric, so parsing and classification are tested together. Other texts must make fromStr
 * throw with the refused text in the message.
 */
#include "base/constant/basic_mds_data_type.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using base::constant::BasicMdsDataType;

TEST(BasicMdsDataTypeTest, MembersAndKinds) {
    struct Case {
        const char* wire;
        BasicMdsDataType type;
        bool integer;
        // Being an integer implies being numeric in this table; Double is the one row that is
        // numeric without being an integer.
        bool numeric;
    };
    const Case cases[] = {
        {"U8", BasicMdsDataType::U8, true, true},
        {"U16", BasicMdsDataType::U16, true, true},
        {"U32", BasicMdsDataType::U32, true, true},
        {"U64", BasicMdsDataType::U64, true, true},
        {"S8", BasicMdsDataType::S8, true, true},
        {"S16", BasicMdsDataType::S16, true, true},
        {"S32", BasicMdsDataType::S32, true, true},
        {"S64", BasicMdsDataType::S64, true, true},
        {"Double", BasicMdsDataType::Double, false, true},
        {"String", BasicMdsDataType::String, false, false},
        {"Boolean", BasicMdsDataType::Boolean, false, false},
        {"Binary", BasicMdsDataType::Binary, false, false},
    };
    for (const auto& c : cases) {
        const auto parsed = BasicMdsDataType::fromStr(c.wire);
        EXPECT_EQ(parsed, c.type) << c.wire;
        EXPECT_EQ(parsed.toString(), c.wire);
        EXPECT_EQ(BasicMdsDataType::isInteger(parsed), c.integer) << c.wire;
        EXPECT_EQ(BasicMdsDataType::isNumeric(parsed), c.numeric) << c.wire;
    }
}

TEST(BasicMdsDataTypeTest, RejectsOtherTexts) {
    // Complex types, wrong case and near-misses are no basic types.
    for (const std::string text : {"u8", "Enum", "Struct", "Bool", "Float", "", "U8[]", "double"}) {
        try {
            BasicMdsDataType::fromStr(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& e) {
            // The refused text is appended as it came, so for "" the message ends right after the
            // colon and blank.
            EXPECT_EQ(std::string(e.what()), "Invalid json data type: " + text);
        }
    }
}
