#include "base/util/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/util/json/fast_json_object.h"

namespace base::util::json {
namespace {

TEST(JsonFloatToString, FixedFifteenDecimalsTrimmed) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {1e-7, "0.0000001"},
        {123456789.0, "123456789.0"},
        {-2.75, "-2.75"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},  // rounded, not cut
        {3.14159265358979, "3.14159265358979"},
        {1e20, "100000000000000000000.0"},
        {1e-16, "1e-16"},
        {4.9e-16, "4.9e-16"},
        {-4.9e-16, "-4.9e-16"},
        {-0.0, "-0.0"},
        {-42.0, "-42.0"},
        {42.0, "42.0"},
        {1e-15, "0.000000000000001"},
        {std::numeric_limits<double>::max(),
         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458"
         "953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304"
         "583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.0"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonFloatToString(c.value), c.text);
    }
}

TEST(JsonFloatToString, NeverChangesANumber) {
    struct Case {
        double value;
        const char* text;
    };
    // Below the fifteenth decimal the fixed form would lose the value: the shortest exact text.
    const Case cases[] = {
        {1e-20, "1e-20"},   {-1e-20, "-1e-20"},  {1.2345678901234568e-10, "1.2345678901234568e-10"},
        {5e-324, "5e-324"}, {1.5e300, nullptr},  // exact fixed digits, kept
        {0.1, "0.1"},       {1e-7, "0.0000001"},
    };
    for (const auto& c : cases) {
        const std::string text = jsonFloatToString(c.value);
        SCOPED_TRACE(text);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_EQ(text.find('e'), std::string::npos);
            EXPECT_EQ(text.substr(text.size() - 2), ".0");
        }
        FastJsonObject back("{\"v\":" + text + "}");
        EXPECT_EQ(back.getFloat("v"), c.value);
    }
}

TEST(JsonStringToString, EscapesExactly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x0b\x1b\x1f\x7f", 6), R"("\u0000\u0001\u000b\u001b\u001f\u007f")"},
        {"/<>&'=", R"("/<>&'=")"},
        {"\xC3\xA9\xE4\xB8\xAD", "\"\xC3\xA9\xE4\xB8\xAD\""},  // non-ASCII stays as UTF-8 bytes
        {"", R"("")"},
        {"\xFF\xC3(", "\"\xEF\xBF\xBD\xEF\xBF\xBD(\""},  // bytes that start no UTF-8 sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(jsonStringToString(c.in), c.out);
    }
}

TEST(JsonObjectToString, InvalidUtf8ReadsBack) {
    FastJsonObject obj;
    obj.put("vendor/\xFF.dds", "a\xC3(\xE4\xB8\xAD");
    const std::string text = obj.toJsonString();
    FastJsonObject back(text);
    EXPECT_EQ(back.getString("vendor/\xEF\xBF\xBD.dds"), "a\xEF\xBF\xBD(\xE4\xB8\xAD");
}

TEST(JsonObjectToString, WritesTheIndentedForm) {
    FastJsonObject inner;
    inner.put("k", FastJsonArray());
    FastJsonArray items;
    items.add(inner);
    FastJsonArray list;
    list.add(1).add(2.0).add("x");

    FastJsonObject obj;
    obj.put("name", "a\"b");
    obj.put("count", 3);
    obj.put("ratio", 0.5);
    obj.put("on", true);
    obj.put("none");
    obj.put("list", list);
    obj.put("empty", FastJsonObject());
    obj.put("items", items);

    const std::string expected = R"({
    "name": "a\"b",
    "count": 3,
    "ratio": 0.5,
    "on": true,
    "none": null,
    "list": [
        1,
        2.0,
        "x"
    ],
    "empty": {},
    "items": [
        {
            "k": []
        }
    ]
})";
    EXPECT_EQ(obj.toJsonString(), expected);
    EXPECT_EQ(jsonObjectToString(*obj.asObject()), expected);
}

TEST(JsonObjectToString, IndentDepthAndEmptyForms) {
    FastJsonObject obj(R"({"a":{"b":1},"\tk":[]})");
    EXPECT_EQ(jsonObjectToString(*obj.asObject(), 0), "{\n\"a\": {\n\"b\": 1\n},\n\"\\tk\": []\n}");
    EXPECT_EQ(jsonObjectToString(*obj.asObject(), -3), "{\n\"a\": {\n\"b\": 1\n},\n\"\\tk\": []\n}");
    EXPECT_EQ(jsonObjectToString(*obj.asObject(), 1, 2),
              "{\n    \"a\": {\n      \"b\": 1\n    },\n    \"\\tk\": []\n  }");
    EXPECT_EQ(jsonObjectToString(JsonObject()), "{}");
    EXPECT_EQ(jsonArrayToString(JsonArray()), "[]");
    EXPECT_EQ(jsonArrayToString(JsonArray(), 3, 4), "[]");

    JsonArray arr;
    arr.push_back(JsonValue(-42));
    arr.push_back(JsonValue(std::uint64_t{18446744073709551615ULL}));
    arr.push_back(JsonValue::newObject());
    EXPECT_EQ(jsonArrayToString(arr), "[\n    -42,\n    18446744073709551615,\n    {}\n]");
}

TEST(JsonObjectToString, RoundTripKeepsOrderAndReplacedLines) {
    const std::string text = "{\n    \"z\": 1,\n    \"a\": [\n        true,\n        null\n    ],\n    \"m\": \"x\"\n}";
    FastJsonObject obj(text);
    EXPECT_EQ(obj.toJsonString(), text);
    obj.put("a", "replaced");
    EXPECT_EQ(obj.toJsonString(), "{\n    \"z\": 1,\n    \"a\": \"replaced\",\n    \"m\": \"x\"\n}");
}

TEST(JsonWriters, RefuseTreesNestedTooDeeplyOrCyclic) {
    FastJsonObject root;
    FastJsonObject cur = root;
    for (std::size_t i = 1; i < JSON_MAX_DEPTH; ++i) {
        FastJsonObject next;
        cur.put("a", next);
        cur = next;
    }
    EXPECT_NO_THROW(root.toJsonString());  // exactly the limit
    EXPECT_NO_THROW(root.toString());
    cur.put("a", FastJsonObject());
    EXPECT_THROW(root.toJsonString(), std::runtime_error);
    EXPECT_THROW(root.toString(), std::runtime_error);

    FastJsonObject self;
    self.put("me", self);
    EXPECT_THROW(self.toJsonString(), std::runtime_error);
    EXPECT_THROW(self.toString(), std::runtime_error);
    self.remove("me");  // break the cycle so the object is freed
}

// A part of a document written on its own counts the levels around it, as the whole document does.
TEST(CompactJson, PartsCountTheLevelsAroundThem) {
    JsonValue nested = JsonValue::newArray();  // ten levels of arrays
    for (int i = 1; i < 10; ++i) {
        JsonValue outer = JsonValue::newArray();
        outer.arrayRef().push_back(nested);
        nested = outer;
    }
    std::string out;
    EXPECT_NO_THROW(appendCompactJson(out, nested, JSON_MAX_DEPTH - 10));  // the innermost at the last level
    EXPECT_EQ(out, "[[[[[[[[[[]]]]]]]]]]");
    EXPECT_THROW(appendCompactJson(out, nested, JSON_MAX_DEPTH - 9), std::runtime_error);
    EXPECT_NO_THROW(appendCompactJson(out, JsonValue("scalars have no level"), JSON_MAX_DEPTH));
    EXPECT_NO_THROW(checkJsonNesting(JSON_MAX_DEPTH - 1));
    EXPECT_THROW(checkJsonNesting(JSON_MAX_DEPTH), std::runtime_error);

    for (const std::string& text :
         {std::string("plain"), std::string("\"\\/\b\x7f\xC3\xA9\x01\t"), std::string("a\xFF\xC3("), std::string()}) {
        std::string part;
        appendCompactJsonString(part, text);
        EXPECT_EQ(part, toCompactJson(JsonValue(text)));
    }
}

TEST(CompactJson, LibraryLikeForm) {
    struct Case {
        JsonValue value;
        const char* text;
    };
    const Case cases[] = {
        {JsonValue(1.0), "1.0"},
        {JsonValue(0.1), "0.1"},
        {JsonValue(-0.0), "-0.0"},
        {JsonValue(1e14), "100000000000000.0"},
        {JsonValue(1e15), "1e+15"},
        {JsonValue(1e16), "1e+16"},
        {JsonValue(1.5e300), "1.5e+300"},
        {JsonValue(0.0001), "0.0001"},
        {JsonValue(1e-5), "1e-05"},
        {JsonValue(1.0 / 3.0), "0.3333333333333333"},
        {JsonValue(123.456), "123.456"},
        {JsonValue(std::nan("")), "null"},
        {JsonValue(std::string("\"\\/\b\x7f\xC3\xA9\x01", 8)), "\"\\\"\\\\/\\b\x7f\xC3\xA9\\u0001\""},
        // Invalid UTF-8 is replaced so the body stays valid JSON.
        {JsonValue(std::string("a\xFF\xC3(")), "\"a\xEF\xBF\xBD\xEF\xBF\xBD(\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toCompactJson(c.value), c.text);
    }
    FastJsonObject obj(R"( { "b" : [ 1 , {"c": null} ], "a": "x" } )");
    EXPECT_EQ(obj.toString(), R"({"b":[1,{"c":null}],"a":"x"})");
}

}  // namespace
}  // namespace base::util::json
