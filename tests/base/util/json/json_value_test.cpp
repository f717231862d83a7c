#include "base/util/json/json_value.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/util/json/json_pruning.h"
#include "base/util/json/json_writer.h"

namespace base::util::json {
namespace {

std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

// `count` items made by `item` (given their number), joined by commas between `open` and `close`.
template <class F>
std::string listOf(const char* open, int count, F item, const char* close) {
    std::string s(open);
    for (int i = 0; i < count; ++i) {
        s += i > 0 ? "," : "";
        s += item(i);
    }
    s += close;
    return s;
}

TEST(JsonValueParse, NumbersKeepTheirKindAndDigits) {
    struct Case {
        const char* text;
        JsonKind kind;
        const char* compact;  // what the value writes back
    };
    const Case cases[] = {
        {"0", JsonKind::Integer, "0"},
        {"-0", JsonKind::Integer, "0"},
        {"1.0", JsonKind::Float, "1.0"},
        {"1e2", JsonKind::Float, "100.0"},
        {"9223372036854775807", JsonKind::Integer, "9223372036854775807"},
        {"-9223372036854775808", JsonKind::Integer, "-9223372036854775808"},
        // Above INT64_MAX but within 64 bits: still an exact integer.
        {"9223372036854775808", JsonKind::Integer, "9223372036854775808"},
        {"18446744073709551615", JsonKind::Integer, "18446744073709551615"},
        // Beyond 64 bits: a float.
        {"18446744073709551616", JsonKind::Float, "1.8446744073709552e+19"},
        {"-9223372036854775809", JsonKind::Float, "-9.223372036854776e+18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = JsonValue::parse(c.text);
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v.dump(), c.compact);
    }
}

TEST(JsonValueParse, IntegerReadsAtTheBoundaries) {
    EXPECT_EQ(JsonValue::parse("9223372036854775807").asInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(JsonValue::parse("-9223372036854775808").asInt(), std::numeric_limits<std::int64_t>::min());

    JsonValue big = JsonValue::parse("18446744073709551615");
    EXPECT_TRUE(big.isBigUnsigned());
    EXPECT_EQ(big.asUnsigned(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW(big.asInt(), std::overflow_error);
    EXPECT_DOUBLE_EQ(big.asFloat(), 18446744073709551615.0);
    EXPECT_THROW(JsonValue(-1).asUnsigned(), std::overflow_error);

    // Built in code, an unsigned above INT64_MAX is kept the same way.
    EXPECT_EQ(JsonValue(std::uint64_t{9223372036854775808ULL}).dump(), "9223372036854775808");
    EXPECT_FALSE(JsonValue(std::uint64_t{5}).isBigUnsigned());
}

TEST(JsonValueParse, RejectsBadTextWithParseError) {
    const char* cases[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1} x",
        "{'a':1}",
        "\"a\x01\"",         // raw control character in a string
        "\"\xC3\x28\"",      // invalid UTF-8 continuation
        "\"\xED\xA0\x80\"",  // encoded surrogate
        "\"\xC0\xAF\"",      // overlong form
        "\"\\uD800\"",       // lone surrogate escape
        "NaN",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonValue::parse(text), JsonParseError);
    }
}

// The reader for large texts reads what parse reads, and refuses what parse refuses.
TEST(JsonValueParseTaking, AgreesWithParse) {
    const std::string big(4096, 'x');
    const std::vector<std::string> texts = {
        "0",
        "-0",
        "1.0",
        "1e2",
        "-1.5E-3",
        "9223372036854775807",
        "-9223372036854775808",
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775809",
        "true",
        "false",
        "null",
        "\"\"",
        "\" \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u20AC \\uD83D\\uDE00 \"",
        "\"\xC3\xA9\xE2\x82\xAC\"",
        " \t\r\n{ \"a\" : [ 1 , 2.5 , \"x\" , { } , [ ] , null ] , \"b\" : { \"c\" : true } } \n",
        "{\"a\":1,\"b\":2,\"a\":3}",
        "\xEF\xBB\xBF{\"bom\":1}",
        // A string that fills most of the text, where it may stand.
        "{\"content\":\"" + big + "\"}",
        "[1,\"" + big + "\\n\\u00e9\",2]",
        "\"" + big + "\\t\"",
        "{\"a\":\"" + big + "\",\"a\":7}",
        "{\"a\":{\"b\":[0,\"" + big + "\"]},\"c\":\"d\"}",
        // Large arrays and objects, made at their size: nested in small ones and the other way round, keys
        // written twice, strings that share a node, the taken string deep inside.
        listOf(
            "[", 3000, [](int i) { return std::to_string(i); }, "]"),
        listOf(
            "{\"k\":[", 1500, [](int i) { return i % 2 ? "{}" : "[]"; }, "],\"z\":1}"),
        listOf(
            "{", 2500, [](int i) { return "\"k" + std::to_string(i % 2000) + "\":" + std::to_string(i); }, "}"),
        listOf(
            "[", 1200,
            [](int i) {
                return listOf(
                    "{", i % 3 == 0 ? 1100 : 2,
                    [i](int j) { return "\"m" + std::to_string(j) + "\":" + std::to_string(i); }, "}");
            },
            "]"),
        listOf(
            "[", 2000, [](int i) { return i % 7 ? "\"unit\"" : "\"u\\u006eit" + std::to_string(i) + "\""; }, "]"),
        listOf(
            "[", 1500, [&big](int i) { return i == 1234 ? "{\"c\":\"" + big + big + big + "\"}" : "0"; }, "]"),
        listOf(
            "{", 1100, [](int i) { return "\"" + std::string(60, 'k') + std::to_string(i) + "\":[[],{}]"; }, "}"),
        listOf(
            "[", 1024, [](int) { return "1"; }, "") +
            "]x",
        listOf(
            "[", 1024, [](int) { return "1"; }, "") +
            ",]",
        // Refused.
        "",
        " ",
        "{",
        "[1,]",
        "{\"a\":1} x",
        "{'a':1}",
        "\"a\x01\"",
        "\"\xC3\x28\"",
        "\"\xED\xA0\x80\"",
        "\"\xC0\xAF\"",
        "\"\\uD800\"",
        "\"\\uDC00\"",
        "\"\\uD800\\u0041\"",
        "\"\\x\"",
        "\"\\u12\"",
        "NaN",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "1e400",
        "tru",
        "nul",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "\"open",
        "\xEF\xBB",
        "{\"content\":\"" + big + "\"",
        "{\"content\":\"" + big + "\\q\"}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        std::optional<std::string> expected;
        try {
            expected = JsonValue::parse(text).dump();
        } catch (const JsonParseError&) {
        }
        std::string copy = text;
        if (expected) {
            EXPECT_EQ(JsonValue::parseTaking(copy).dump(), *expected);
        } else {
            EXPECT_THROW(JsonValue::parseTaking(copy), JsonParseError);
        }
    }
    EXPECT_THROW(
        {
            std::string deep(200000, '[');
            JsonValue::parseTaking(deep);
        },
        JsonParseError);
}

// The string that fills most of the text takes the text's buffer instead of a copy of its own.
TEST(JsonValueParseTaking, LargestStringTakesTheTextsBuffer) {
    std::string text = "{\"id\":\"a\",\"content\":\"" + std::string(1 << 20, 'x') + "\\n\"}";
    const char* buffer = text.data();
    const JsonValue v = JsonValue::parseTaking(text);
    const std::string& content = v.asObject()->find("content")->asString();
    EXPECT_EQ(content.size(), (1u << 20) + 1);
    EXPECT_EQ(content.back(), '\n');
    EXPECT_EQ(content.data(), buffer);
    EXPECT_EQ(v.asObject()->find("id")->asString(), "a");
    // Small strings are copies; the text is kept.
    std::string small = "{\"id\":\"a\",\"other\":\"bb\"}";
    EXPECT_EQ(JsonValue::parseTaking(small).dump(), "{\"id\":\"a\",\"other\":\"bb\"}");
    EXPECT_EQ(small, "{\"id\":\"a\",\"other\":\"bb\"}");
}

// A text whose tree would pass the limit is refused before anything of it is built, the text left as it
// was; within the limit it reads as without one. A long string that takes the text's buffer costs the
// tree nothing.
TEST(JsonValueParseTaking, TreePastTheLimitIsRefused) {
    const std::size_t limit = 1024 * 1024;
    const std::string many = listOf(
        "[", 100000, [](int) { return "{}"; }, "]");
    std::string text = many;
    try {
        JsonValue::parseTaking(text, limit);
        FAIL() << "expected JsonTooLargeError";
    } catch (const JsonTooLargeError& e) {
        EXPECT_EQ(e.limit(), limit);
        EXPECT_STREQ(e.what(), "the JSON text would take more than 1048576 bytes of memory once read");
    }
    EXPECT_EQ(text, many);
    EXPECT_EQ(JsonValue::parseTaking(text).dump(), JsonValue::parse(many).dump());

    std::string few = listOf(
        "[", 1000, [](int) { return "{}"; }, "]");
    EXPECT_EQ(JsonValue::parseTaking(few, limit).dump(), JsonValue::parse(few).dump());
    std::string content = "{\"content\":\"" + std::string(4 * limit, 'x') + "\"}";
    EXPECT_EQ(JsonValue::parseTaking(content, limit).asObject()->find("content")->asString().size(), 4 * limit);
    // Bad text is refused as bad whatever the limit.
    std::string bad = "[{},{}";
    EXPECT_THROW(JsonValue::parseTaking(bad, limit), JsonParseError);
}

// Bytes the process holds from malloc (in use, in its arenas and mapped of their own).
std::size_t allocatedBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What parseTaking weighs the tree of `text` at: the least limit it reads it within.
std::size_t weighed(const std::string& text) {
    std::size_t low = 0;
    std::size_t high = 100 * text.size() + 4096;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        std::string copy = text;
        try {
            JsonValue::parseTaking(copy, mid);
            high = mid;
        } catch (const JsonTooLargeError&) {
            low = mid + 1;
        }
    }
    return low;
}

// The weight covers what the tree takes of the heap, and is not far above it: strings and keys that the
// tree shares count once, the rest as the allocator hands out their room.
TEST(JsonValueParseTaking, WeightCoversWhatTheTreeTakes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own books";
#endif
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"integers", listOf(
                         "[", 200000, [](int i) { return std::to_string(i); }, "]")},
        {"empty objects", listOf(
                              "[", 100000, [](int) { return "{}"; }, "]")},
        {"small objects", listOf(
                              "[", 50000, [](int i) { return "{\"a\":" + std::to_string(i) + ",\"b\":[]}"; }, "]")},
        {"one short string", listOf(
                                 "[", 100000, [](int) { return "\"unit\""; }, "]")},
        {"distinct strings", listOf(
                                 "[", 50000, [](int i) { return numbered("\"value number ", i) + "\""; }, "]")},
        {"escaped strings",
         listOf(
             "[", 20000, [](int i) { return numbered("\"\\u00e9\\n", i) + std::string(40, 'e') + "\""; }, "]")},
        {"long keys",
         listOf(
             "{", 20000, [](int i) { return "\"" + std::string(50, 'k') + std::to_string(i) + "\":true"; }, "}")},
        {"nested", listOf(
                       "[", 2000,
                       [](int i) {
                           return listOf(
                               "{", 12, [i](int j) { return numbered("\"f", j) + "\":" + std::to_string(i); }, "}");
                       },
                       "]")},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        // The keys become the process's shared ones on a first read, as on every read after it.
        JsonValue::parse(text);
        const std::size_t weight = weighed(text);
        std::string copy = text;
        const std::size_t before = allocatedBytes();
        const JsonValue tree = JsonValue::parseTaking(copy);
        const std::size_t taken = allocatedBytes() - before;
        EXPECT_GE(weight + 64 * 1024, taken);
        EXPECT_LE(weight, taken + taken / 4 + 64 * 1024);
    }
}

TEST(JsonValueParse, NestingLimit) {
    auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_NO_THROW(JsonValue::parse(nested(JSON_MAX_DEPTH, '[', ']')));
    try {
        JsonValue::parse(nested(JSON_MAX_DEPTH + 1, '[', ']'));
        FAIL() << "expected a parse error";
    } catch (const JsonParseError& e) {
        EXPECT_STREQ(e.what(), "JSON nesting deeper than 512 levels");
    }
    // A hostile body far beyond the limit fails cleanly instead of overflowing the stack.
    EXPECT_THROW(JsonValue::parse(nested(200000, '[', ']')), JsonParseError);
    std::string objects;
    for (std::size_t i = 0; i <= JSON_MAX_DEPTH; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(JSON_MAX_DEPTH + 1, '}');
    EXPECT_THROW(JsonValue::parse(objects), JsonParseError);
}

// The keys of an object text without its values: the same texts refused as by parse, every key of the
// outermost object in text order, none of a nested one.
TEST(JsonValueParse, ObjectKeysAnswerWhatParseWouldHold) {
    const std::string deep = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> keys;
    };
    const Case cases[] = {
        {R"({"a": 1, "b": {"c": [1, {"d": 2}]}, "e": "x"})", std::vector<std::string>{"a", "b", "e"}},
        {R"({"a": 1, "a": 2})", std::vector<std::string>{"a", "a"}},
        {"{}", std::vector<std::string>{}},
        {R"({"\u00e9t\u00e9": null})", std::vector<std::string>{"\xc3\xa9t\xc3\xa9"}},
        {"[1, 2]", std::nullopt},
        {R"("text")", std::nullopt},
        {"3", std::nullopt},
        {R"({"a": )", std::nullopt},
        {R"({"a": 1} trailing)", std::nullopt},
        {"{\"a\": \"\xff\"}", std::nullopt},
        {R"({"a": )" + deep + "}", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonValue::objectKeys(c.text), c.keys) << c.text.substr(0, 40);
        bool parsedObject = false;
        try {
            parsedObject = JsonValue::parse(c.text).isObject();
        } catch (const JsonParseError&) {
        }
        EXPECT_EQ(parsedObject, c.keys.has_value()) << c.text.substr(0, 40);
    }
}

TEST(JsonValueParse, UnicodeEscapesBecomeUtf8) {
    JsonValue v = JsonValue::parse(R"("\u00e9\u4e2d\ud83d\ude00\/")");
    EXPECT_EQ(v.asString(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80/");
}

TEST(JsonValueParse, DuplicateKeyKeepsFirstPlaceAndLastValue) {
    JsonValue v = JsonValue::parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(v.dump(), R"({"a":3,"b":2})");
}

// Containers at one level, one after another and nested in each other, each get exactly their own members,
// and a large object repeating a key finds every key.
TEST(JsonValueParse, SiblingAndNestedContainersKeepTheirOwnMembers) {
    const std::string text = R"([{"a":1,"n":{"x":[1,[2,{"y":3}]],"z":{}}},{"b":2},[],[1,2],[3,{"c":[4]}],{}])";
    EXPECT_EQ(JsonValue::parse(text).dump(), text);

    std::string big = "{";
    for (int i = 0; i < 3000; ++i) {
        big += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
    }
    big += R"("k7":"again","last":{"k1":1}})";
    const JsonValue v = JsonValue::parse(big);
    const JsonObject& obj = v.objectRef();
    EXPECT_EQ(obj.size(), 3001u);
    for (int i = 0; i < 3000; ++i) {
        const JsonValue* member = obj.find("k" + std::to_string(i));
        ASSERT_NE(member, nullptr) << i;
        if (i == 7) {
            EXPECT_EQ(member->asString(), "again");
        } else {
            EXPECT_EQ(member->arrayRef()[0].asInt(), i);
        }
    }
    EXPECT_EQ(obj.keys()[7], "k7");
    EXPECT_EQ(obj.keys().back(), "last");
    EXPECT_EQ(obj.find("last")->dump(), R"({"k1":1})");
}

TEST(JsonValueKinds, WrongKindThrowsKindError) {
    JsonValue s("x");
    EXPECT_THROW(s.asInt(), JsonKindError);
    EXPECT_THROW(s.asBool(), JsonKindError);
    EXPECT_THROW(s.asObject(), JsonKindError);
    EXPECT_THROW(JsonValue(1.5).asInt(), JsonKindError);
    EXPECT_THROW(JsonValue().asString(), JsonKindError);
    try {
        JsonValue(5).asString();
        FAIL();
    } catch (const JsonKindError& e) {
        EXPECT_STREQ(e.what(), "type must be string, but is integer");
    }
    // The two failure types are distinct.
    static_assert(!std::is_base_of_v<JsonParseError, JsonKindError>);
    static_assert(!std::is_base_of_v<JsonKindError, JsonParseError>);
}

TEST(JsonValueSharing, CopiesShareContainersDeepCopyDoesNot) {
    JsonValue parent = JsonValue::newObject();
    JsonValue child = JsonValue::newArray();
    parent.asObject()->put("list", child);
    child.asArray()->push_back(JsonValue(1));
    EXPECT_EQ(parent.dump(), R"({"list":[1]})");

    JsonValue copy = parent.deepCopy();
    child.asArray()->push_back(JsonValue(2));
    EXPECT_EQ(parent.dump(), R"({"list":[1,2]})");
    EXPECT_EQ(copy.dump(), R"({"list":[1]})");
    EXPECT_TRUE(parent.sameNode(parent));
    EXPECT_FALSE(parent.sameNode(copy));
}

TEST(JsonValueKinds, ScalarsSurviveCopiesMovesAndAssignmentsAcrossKinds) {
    const std::vector<JsonValue> values = {
        JsonValue(),
        JsonValue(true),
        JsonValue(false),
        JsonValue(0),
        JsonValue(-1),
        JsonValue(std::numeric_limits<std::int64_t>::min()),
        JsonValue(std::numeric_limits<std::uint64_t>::max()),
        JsonValue(-0.0),
        JsonValue(0.1),
        JsonValue(std::numeric_limits<double>::denorm_min()),
        JsonValue("text"),
        JsonValue::parse(R"({"a":[1,2.5,"x"]})"),
        JsonValue::parse("[null,false]"),
    };
    std::vector<std::string> texts;
    for (const JsonValue& v : values) {
        texts.push_back(v.dump());
    }
    EXPECT_EQ(texts[6], "18446744073709551615");
    EXPECT_EQ(texts[7], "-0.0");
    EXPECT_TRUE(values[6].isBigUnsigned());
    EXPECT_EQ(values[5].asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(values[9].asFloat(), std::numeric_limits<double>::denorm_min());
    // Every value assigned over every other, by copy and by move, reads as itself.
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            SCOPED_TRACE(texts[i] + " over " + texts[j]);
            JsonValue target = values[j];
            target = values[i];
            EXPECT_EQ(target.kind(), values[i].kind());
            EXPECT_EQ(target.isBigUnsigned(), values[i].isBigUnsigned());
            EXPECT_EQ(target.dump(), texts[i]);
            JsonValue moved = values[j];
            JsonValue source = values[i];
            moved = std::move(source);
            EXPECT_EQ(moved.dump(), texts[i]);
            JsonValue constructed(std::move(moved));
            EXPECT_EQ(constructed.dump(), texts[i]);
        }
    }
    // A value assigned a member of the object it holds keeps that member alive.
    JsonValue holder = JsonValue::parse(R"({"inner":{"k":[7]}})");
    holder = *holder.objectRef().find("inner");
    EXPECT_EQ(holder.dump(), R"({"k":[7]})");
    holder = std::move(*holder.objectRef().find("k"));
    EXPECT_EQ(holder.dump(), "[7]");
}

TEST(JsonValueParse, EqualShortStringsOfALargeDocumentShareOneNode) {
    std::string text = "[";
    for (int i = 0; i < 2000; ++i) {
        text += i == 0 ? "" : ",";
        text += R"({"baseType":")" + std::string(i % 2 == 0 ? "U8" : "String") + R"(","description":")" +
                numbered("a description longer than the strings that are shared, number ", i % 3) + "\"}";
    }
    text += "]";
    const JsonValue doc = JsonValue::parse(text);
    const JsonArray& items = doc.arrayRef();
    ASSERT_EQ(items.size(), 2000U);
    const auto field = [&items](std::size_t i, const char* key) -> const std::string& {
        return items[i].objectRef().find(key)->asString();
    };
    // Far into the document the short values are one node each; long ones stay apart.
    EXPECT_EQ(&field(1000, "baseType"), &field(1998, "baseType"));
    EXPECT_EQ(&field(1001, "baseType"), &field(1999, "baseType"));
    EXPECT_EQ(field(1000, "baseType"), "U8");
    EXPECT_EQ(field(1999, "baseType"), "String");
    EXPECT_NE(&field(1000, "description"), &field(1003, "description"));
    EXPECT_EQ(field(1000, "description"), field(1003, "description"));
    EXPECT_EQ(doc.dump(), text);
}

TEST(JsonObjectKeys, EqualKeysShareOneTextLongKeysAreTheirOwn) {
    const JsonValue a = JsonValue::parse(R"({"baseType":"U8"})");
    JsonObject b;
    b.put("baseType", JsonValue(1));
    const auto firstKey = [](const JsonObject& o) -> const std::string& { return (*o.begin()).first; };
    EXPECT_EQ(&firstKey(a.objectRef()), &firstKey(b));

    // Keys beyond the shared length: put, replaced, removed, their slot reused, moved in.
    const std::string longKey(200, 'k');
    JsonObject c;
    c.put(longKey, JsonValue(1));
    c.put(std::string(longKey + "2"), JsonValue(2));
    c.put(longKey, JsonValue(3));
    EXPECT_EQ(c.find(longKey)->asInt(), 3);
    ASSERT_TRUE(c.remove(longKey).has_value());
    c.put(std::string(300, 'n'), JsonValue(4));
    EXPECT_EQ(c.keys(), (std::vector<std::string>{std::string(300, 'n'), longKey + "2"}));
    JsonObject d;
    d.put(longKey, JsonValue(5));
    EXPECT_NE(&firstKey(c), &firstKey(d));
    EXPECT_EQ(JsonValue::parse("{\"" + longKey + "\":1}").dump(), "{\"" + longKey + "\":1}");
}

// Member order and lookups, on small objects (linear search) and large ones (hash index).
class JsonObjectOrder : public ::testing::TestWithParam<int> {};

TEST_P(JsonObjectOrder, SlotReuseOrderAndLookups) {
    const int n = GetParam();
    JsonObject obj;
    for (int i = 0; i < n; ++i) {
        obj.put(numbered("k", i), JsonValue(i));
    }
    ASSERT_EQ(obj.size(), static_cast<std::size_t>(n));

    // Free k1 then k3: the next new key takes k3's place, the one after takes k1's.
    ASSERT_TRUE(obj.remove("k1").has_value());
    ASSERT_TRUE(obj.remove("k3").has_value());
    EXPECT_FALSE(obj.remove("k3").has_value());
    obj.put("x", JsonValue(100));
    obj.put("y", JsonValue(101));
    obj.put("z", JsonValue(102));
    obj.put("k0", JsonValue(-1));  // replacing keeps the place

    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
        expected.push_back(i == 1 ? "y" : i == 3 ? "x" : numbered("k", i));
    }
    expected.push_back("z");
    EXPECT_EQ(obj.keys(), expected);
    EXPECT_EQ(obj.size(), static_cast<std::size_t>(n + 1));

    for (int i = 0; i < n; ++i) {
        const std::string k = numbered("k", i);
        const JsonValue* v = obj.find(k);
        if (i == 1 || i == 3) {
            EXPECT_EQ(v, nullptr) << k;
        } else {
            ASSERT_NE(v, nullptr) << k;
            EXPECT_EQ(v->asInt(), i == 0 ? -1 : i);
        }
    }
    EXPECT_EQ(obj.find("y")->asInt(), 101);
    EXPECT_FALSE(obj.contains("missing"));

    // Removing everything and refilling keeps lookups right (index deletions leave no stale entries).
    for (const auto& k : obj.keys()) {
        obj.remove(k);
    }
    EXPECT_TRUE(obj.empty());
    for (int i = 0; i < n; ++i) {
        obj.put(numbered("r", i), JsonValue(i));
    }
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(obj.find(numbered("r", i)), nullptr);
    }
}

TEST(JsonObjectIterate, GrowingDuringAWalkStaysSafe) {
    JsonObject obj;
    obj.put("a", JsonValue(1));
    std::vector<std::string> seen;
    for (auto [key, value] : obj) {
        seen.push_back(key);
        value = JsonValue(0);  // values are writable through the walk
        if (seen.size() == 1) {
            for (int i = 0; i < 100; ++i) {  // forces the slot storage to move
                obj.put(numbered("n", i), JsonValue(i));
            }
        }
    }
    EXPECT_EQ(seen.size(), 101u);
    EXPECT_EQ(obj.find("a")->asInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JsonObjectOrder, ::testing::Values(5, 8, 9, 40, 3000));

}  // namespace
// The pruned member keeps only what leads to the kept key (item places stay, the member keeps its kind);
// everything else of the document is read whole; what parse refuses is refused.
TEST(JsonValueParsePruning, KeepsOnlyWhatLeadsToTheKeptKey) {
    struct Case {
        std::string text;
        const char* compact;  // nullptr: refused as parse refuses it
    };
    const std::string deep = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
    const Case cases[] = {
        {R"({"p": "f", "c": {"a": null, "b": {"x": null}}})", R"({"p":"f","c":{}})"},
        {R"({"c": {"a": {"k": ["x", 1], "z": null}, "b": null}, "p": [1, {"q": 2}]})",
         R"({"c":{"a":{"k":["x",1]}},"p":[1,{"q":2}]})"},
        {R"({"c": [[null, [{"k": ["a"]}]], null, {}]})", R"({"c":[[null,[{"k":["a"]}]],null,null]})"},
        {R"({"c": [null, {}]})", R"({"c":[null,null]})"},
        {R"({"c": "text", "d": {"k": 1}})", R"({"c":"text","d":{"k":1}})"},
        {R"({"c": {"k": {"deep": {"x": [1]}}}})", R"({"c":{"k":{"deep":{"x":[1]}}}})"},
        // of a key written twice the first place and the last value count
        {R"({"c": {"a": {"k": [1]}, "b": {"k": [2]}, "a": null}})", R"({"c":{"a":null,"b":{"k":[2]}}})"},
        {R"({"c": {"a": null, "a": {"k": [1]}}})", R"({"c":{"a":{"k":[1]}}})"},
        {R"([{"c": {"a": null}}])", R"([{"c":{"a":null}}])"},
        {R"({"x": {"c": {"a": null}}})", R"({"x":{"c":{"a":null}}})"},
        {"\xEF\xBB\xBF{\"c\": {\"k\": 1}}", R"({"c":{"k":1}})"},
        {R"({"c": {"a": )", nullptr},
        {R"({"c": {"a": )" + deep + "}}", nullptr},
        {R"({"c": {}} {})", nullptr},
        {"{\"c\": {\"k\": \"\xC3\x28\"}}", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Read from a stream as it comes, the answer is the text's.
        std::istringstream in(c.text);
        if (c.compact == nullptr) {
            EXPECT_THROW(parsePruning(c.text, "c", "k"), JsonParseError) << c.text.substr(0, 40);
            EXPECT_THROW(parsePruning(in, "c", "k"), JsonParseError) << c.text.substr(0, 40);
            continue;
        }
        EXPECT_EQ(toCompactJson(parsePruning(c.text, "c", "k")), c.compact) << c.text;
        EXPECT_EQ(toCompactJson(parsePruning(in, "c", "k")), c.compact) << c.text;
    }
}

}  // namespace base::util::json
