/*
 * Checks JsonDataType, the set of schema-like type names, against JsonKind, the kind a JSON value
 * actually has. A table ties each type to its names, kind and basic flag, and the later tests
 * cover parsing of names and matching. The rule to keep in mind is that number accepts integers
 * when matching, while the free matchType on JsonKind compares exactly.
 */
#include "base/util/json/json_data_type.h"

#include <gtest/gtest.h>

#include <string>

namespace base::util::json {
namespace {

TEST(JsonDataType, NamesAndKinds) {
    struct Case {
        JsonDataType type;
        const char* name;
        const char* nameCh;
        JsonKind kind;
        bool basic;
    };
    // The names do not always follow the kinds: number stands for JsonKind::Float. Only object and
    // array are not basic.
    const Case cases[] = {
        {JsonDataType::object, "object", "对象", JsonKind::Object, false},
        {JsonDataType::array, "array", "数组", JsonKind::Array, false},
        {JsonDataType::string, "string", "字符串", JsonKind::String, true},
        {JsonDataType::boolean, "boolean", "布尔", JsonKind::Boolean, true},
        {JsonDataType::number, "number", "浮点数", JsonKind::Float, true},
        {JsonDataType::integer, "integer", "整数", JsonKind::Integer, true},
        {JsonDataType::null, "null", "NULL", JsonKind::Null, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type.toString(), c.name);
        EXPECT_EQ(c.type.toStringCh(), c.nameCh);
        EXPECT_EQ(c.type.toJsonKind(), c.kind);
        // Together with the check above, this requires the mapping to work both ways, so no two
        // rows may share a kind.
        EXPECT_EQ(JsonDataType::fromJsonKind(c.kind), c.type);
        EXPECT_EQ(JsonDataType::fromStr(c.name), c.type);
        EXPECT_EQ(c.type.isBasicType(), c.basic);
    }
}

TEST(JsonDataType, ParsingIsExact) {
    EXPECT_FALSE(JsonDataType::tryParse("Number").has_value());
    EXPECT_FALSE(JsonDataType::tryParse("").has_value());
    // A kind's name is not accepted in place of the type's: the float kind is called "number"
    // here. Case matters as well.
    EXPECT_FALSE(JsonDataType::tryParse("float").has_value());
    try {
        // If this returns, FAIL ends the test. Otherwise the message must repeat the rejected name
        // unchanged.
        JsonDataType::fromStr("Number");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid json data type: Number");
    }
}

TEST(JsonDataType, MatchType) {
    using T = JsonDataType;
    EXPECT_TRUE(T(T::number).matchType(T::integer));
    EXPECT_TRUE(T(T::number).matchType(T::number));
    // Matching is one-way: a number type accepts an integer, but an integer type does not accept a
    // number.
    EXPECT_FALSE(T(T::integer).matchType(T::number));
    EXPECT_TRUE(T(T::null).matchType(T::null));
    EXPECT_FALSE(T(T::string).matchType(T::null));
    EXPECT_FALSE(T(T::object).matchType(T::array));

    EXPECT_TRUE(T(T::number).matchType(JsonValue(2)));
    EXPECT_TRUE(T(T::number).matchType(JsonValue(2.0)));
    // The kind decides, not the numeric value, so 2.0 is no integer even though it is whole.
    EXPECT_FALSE(T(T::integer).matchType(JsonValue(2.0)));
    EXPECT_FALSE(T(T::number).matchType(JsonValue("2")));

    EXPECT_EQ(T::fromValue(JsonValue(2.0)), T::number);
    EXPECT_EQ(T::fromValue(JsonValue(2)), T::integer);
    // This is the largest unsigned 64-bit value, above INT64_MAX, and it still counts as an
    // integer rather than falling back to number.
    EXPECT_EQ(T::fromValue(JsonValue::parse("18446744073709551615")), T::integer);
    EXPECT_TRUE(T::isNumeric(JsonValue(2.0)));
    EXPECT_TRUE(T::isNumeric(JsonValue(2)));
    EXPECT_FALSE(T::isNumeric(JsonValue("2")));
    // Accepting integers when matching does not make the two types equal.
    EXPECT_NE(T(T::number), T(T::integer));
}

TEST(JsonKindMatch, ExactKindOnly) {
    EXPECT_TRUE(matchType(JsonValue(1), JsonKind::Integer));
    // There is no widening here, unlike the number type above: the integer 1 does not match Float,
    // nor 1.0 Integer.
    EXPECT_FALSE(matchType(JsonValue(1), JsonKind::Float));
    EXPECT_FALSE(matchType(JsonValue(1.0), JsonKind::Integer));
    EXPECT_TRUE(matchType(JsonValue(), JsonKind::Null));
    EXPECT_FALSE(matchType(JsonValue(), JsonKind::Object));
    EXPECT_TRUE(matchType(JsonValue::newArray(), JsonKind::Array));
}

}  // namespace
}  // namespace base::util::json
