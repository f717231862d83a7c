/*
 * Compares what FastJsonArray gives back for fixed inputs, mostly as compact or indented text,
 * with literal results. The array and the objects put into it share their content with the
 * caller's handles, so several tests change a value after handing it over and expect the array's
 * text to show the change. Small helpers turn a thrown exception into its message and a literal
 * into an array. The final test takes toJsonString as the reference and holds the text built from
 * ranges and the text written to disk against it. No state passes between tests, and files live in
 * a TempDir local to each test that needs one.
 */
#include "base/util/json/fast_json_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace base::util::json {
namespace {

using Strings = std::vector<std::string>;

// Returning a marker when nothing is thrown makes a missing exception fail the caller's text
// comparison, with the marker shown in the output. Only types derived from std::exception are
// caught; anything else leaves the helper and fails the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

// The check does not stop the test: on bad text the failure is recorded with that text and the
// array from tryParse is still returned, so later checks in the caller run and may fail too.
FastJsonArray parsed(const char* text) {
    auto [ok, arr] = FastJsonArray::tryParse(text);
    EXPECT_TRUE(ok) << text;
    return arr;
}

TEST(FastJsonArrayConstruct, FromValuesTextsAndObjects) {
    EXPECT_TRUE(FastJsonArray().isEmpty());
    EXPECT_THROW(FastJsonArray(JsonValue::newObject()), JsonKindError);

    // The wrapper works on the caller's array: adding 1 through it makes the untouched handle dump
    // as [1].
    JsonValue shared = JsonValue::newArray();
    FastJsonArray wrapper(shared);
    wrapper.add(1);
    EXPECT_EQ(shared.dump(), "[1]");

    EXPECT_EQ(FastJsonArray(Strings{"a", "b"}).toString(), R"(["a","b"])");
    EXPECT_EQ(FastJsonArray(std::list<std::string>{"c"}).toString(), R"(["c"])");
    EXPECT_EQ(FastJsonArray({"x", "y"}).toString(), R"(["x","y"])");

    FastJsonObject o1("{\"a\":1}");
    // The object is changed only after the array was built, and its new member still appears.
    // Copying a FastJsonObject into the vector and then into the array therefore keeps the link to
    // the same content.
    FastJsonArray objs(std::vector<FastJsonObject>{o1, FastJsonObject()});
    o1.put("b", 2);
    EXPECT_EQ(objs.toString(), R"([{"a":1,"b":2},{}])");
}

TEST(FastJsonArrayConstruct, TryParseAndFiles) {
    struct Case {
        const char* text;
        bool ok;
        const char* compact;
    };
    // Valid JSON of another kind, such as {}, fails just as broken or empty text does, and in each
    // failing case the returned array is usable and empty.
    const Case cases[] = {
        {"[]", true, "[]"}, {"[1,\"a\",null]", true, R"([1,"a",null])"}, {"{}", false, "[]"}, {"[1", false, "[]"},
        {"", false, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto [ok, arr] = FastJsonArray::tryParse(c.text);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(arr.toString(), c.compact);
    }

    test::TempDir dir;
    auto good = dir.write("list.json", "[1,2]");
    auto object = dir.write("obj.json", "{}");
    auto missing = dir.path() / "missing.json";
    EXPECT_EQ(FastJsonArray(good, true).size(), 2);
    // For a missing file the flag decides between an empty array and an exception.
    EXPECT_TRUE(FastJsonArray(missing, false).isEmpty());
    EXPECT_EQ(messageOf([&] { FastJsonArray(missing, true); }), missing.string() + " file does not exist.");
    std::string msg = messageOf([&] { FastJsonArray(object, true); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the parser's own detail after the colon stays free. The message names just the file, while
    // the one for a missing file carries the full path.
    EXPECT_EQ(msg.rfind("Invalid json array in file 'obj.json': ", 0), 0u) << msg;
    EXPECT_TRUE(FastJsonArray::tryParse(missing, false).first);
    EXPECT_FALSE(FastJsonArray::tryParse(object).first);
    EXPECT_EQ(FastJsonArray::tryParse(good).second.size(), 2);
}

TEST(FastJsonArrayItems, IndexingAndBounds) {
    FastJsonArray arr = parsed("[10,\"x\",null]");
    EXPECT_EQ(arr[0].asInt(), 10);
    EXPECT_EQ(arr.get(1)->asString(), "x");
    EXPECT_TRUE(arr.get(2)->isNull());
    EXPECT_FALSE(arr.get(3).has_value());
    EXPECT_FALSE(arr.get(-1).has_value());
    // Indexing throws for a position outside the array, where get returns an empty optional; a
    // negative index is not counted from the end.
    EXPECT_EQ(messageOf([&] { arr[3]; }), "Index '3' out of bound in json array");
    EXPECT_EQ(messageOf([&] { arr[-1]; }), "Index '-1' out of bound in json array");

    arr.getItems().pop_back();  // live
    EXPECT_EQ(arr.size(), 2);

    std::vector<std::string> kinds;
    for (const JsonValue& v : arr) {
        kinds.push_back(jsonKindName(v.kind()));
    }
    EXPECT_EQ(kinds, (Strings{"integer", "string"}));
    FastJsonArrayIterator it = arr.iterator();
    EXPECT_EQ(it.next()->asInt(), 10);
    EXPECT_EQ(it.next()->asString(), "x");
    EXPECT_FALSE(it.next().has_value());
}

TEST(FastJsonArrayItems, AddKindsAndNesting) {
    FastJsonArray arr;
    FastJsonObject obj;
    arr.add(JsonValue()).add(true).add(7).add(std::uint16_t{9}).add(1.0).add("c").add(std::string("s"));
    // A vector of values becomes one nested item, [1], and the object is added before it receives
    // its member, which must still show up.
    arr.add(std::string_view("v")).add(obj).add(std::vector<JsonValue>{JsonValue(1)});
    obj.put("late", 1);
    EXPECT_EQ(arr.toString(), R"([null,true,7,9,1.0,"c","s","v",{"late":1},[1]])");

    // The same two strings give size 1 through add, as a nested array, but size 2 through
    // appendAll.
    FastJsonArray nested;
    nested.add(Strings{"a", "b"});
    EXPECT_EQ(nested.size(), 1);
    EXPECT_EQ(nested.toString(), R"([["a","b"]])");
    FastJsonArray flat;
    flat.appendAll(Strings{"a", "b"});
    EXPECT_EQ(flat.size(), 2);
    EXPECT_EQ(flat.toString(), R"(["a","b"])");
}

TEST(FastJsonArrayItems, TypedViews) {
    // The typed views skip items of other kinds and look at the top level only: {"z":0} sits
    // inside an inner array, so just one object is returned. Writing to that object changes the
    // array itself.
    FastJsonArray arr = parsed(R"(["a",1,{"k":1},"b",[{"z":0}]])");
    EXPECT_EQ(arr.toStringArray(), (Strings{"a", "b"}));
    EXPECT_EQ(arr.toStringArrayList(), (Strings{"a", "b"}));
    auto objs = arr.toObjectArrayList();
    ASSERT_EQ(objs.size(), 1u);
    objs[0].put("k", 2);
    EXPECT_EQ(arr.toString(), R"(["a",1,{"k":2},"b",[{"z":0}]])");
}

TEST(FastJsonArrayWalk, FindStringAndFindInValues) {
    // With true, only object keys are searched: "xyz" as an item is no hit for "x", while the key
    // "kx" two levels down is. Both modes match parts of a string, and the number 1 is not found
    // by the text "1".
    FastJsonArray strings = parsed(R"(["xyz","abc"])");
    EXPECT_FALSE(strings.findString("x", true));
    EXPECT_TRUE(strings.findString("x"));
    EXPECT_FALSE(strings.findString("q"));
    EXPECT_TRUE(parsed(R"([1,[{"kx":1}]])").findString("x", true));
    EXPECT_FALSE(parsed(R"([1,true,null])").findString("1"));

    struct Case {
        const char* array;
        JsonValue target;
        bool found;
    };
    // Equality here is strict about kind, so 1.0 and "1" do not match the integer 1, and about
    // member order, so the same two members swapped do not match.
    const Case cases[] = {
        {"[1.0]", JsonValue(1), false},
        {"[1]", JsonValue(1), true},
        {"[\"1\"]", JsonValue(1), false},
        {"[]", JsonValue(1), false},
        {R"([{"a":1,"b":2}])", JsonValue::parse(R"({"a":1,"b":2})"), true},
        {R"([{"a":1,"b":2}])", JsonValue::parse(R"({"b":2,"a":1})"), false},
        {"[null]", JsonValue(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.array) + " / " + c.target.dump());
        EXPECT_EQ(parsed(c.array).findInValues(c.target), c.found);
    }
}

TEST(FastJsonArrayWalk, Traverse) {
    auto collect = [](const FastJsonArray& arr, JsonDataType type) {
        Strings out;
        arr.traverse(type, [&](const JsonValue& v) { out.push_back(v.dump()); });
        return out;
    };
    FastJsonArray arr = parsed("[1,[[2]]]");
    // The array itself is visited first, then the inner ones from the outside in.
    EXPECT_EQ(collect(arr, JsonDataType::array), (Strings{"[1,[[2]]]", "[[2]]", "[2]"}));
    EXPECT_EQ(collect(arr, JsonDataType::integer), (Strings{"1", "2"}));
    FastJsonArray mixed = parsed(R"([{"k":"v"},"s",2.5])");
    // Object keys are visited as strings too, each ahead of its value.
    EXPECT_EQ(collect(mixed, JsonDataType::string), (Strings{"\"k\"", "\"v\"", "\"s\""}));
    EXPECT_EQ(collect(mixed, JsonDataType::object), (Strings{R"({"k":"v"})"}));
    EXPECT_EQ(collect(mixed, JsonDataType::number), (Strings{"2.5"}));
}

TEST(FastJsonArrayWrite, IndentedText) {
    FastJsonArray arr = parsed(R"([1,{"a":[]},"x"])");
    EXPECT_EQ(arr.toJsonString(), "[\n    1,\n    {\n        \"a\": []\n    },\n    \"x\"\n]");
    EXPECT_EQ(FastJsonArray().toJsonString(), "[]");
}

// The parts of consecutive ranges of items make the indented text of their array, at the top level and as a
// member of an object; written by writeIndented in parts, with text before and after, as the whole would be.
TEST(FastJsonArrayText, IndentedPartsOfRangesMakeTheIndentedText) {
    // The quotes, the newline and the non-ASCII text exercise escaping, and the nested object in
    // every third item exercises deeper indentation.
    auto items = [](std::size_t n) {
        std::vector<FastJsonObject> out;
        for (std::size_t i = 0; i < n; ++i) {
            FastJsonObject item;
            item.put("rule", "规则" + std::to_string(i));
            item.put("errorMessage", std::string("say \"") + std::to_string(i) + "\"\n");
            item.put("ciEnabled", i % 2 == 0);
            if (i % 3 == 0) {
                item.put("nested", FastJsonObject{{"a", "b"}});
            }
            out.push_back(item);
        }
        return out;
    };
    auto arrayOf = [](const std::vector<FastJsonObject>& list) {
        FastJsonArray arr;
        for (const FastJsonObject& item : list) {
            arr.add(item);
        }
        return arr;
    };
    for (const std::size_t n : {0, 1, 3, 300}) {
        const std::vector<FastJsonObject> list = items(n);
        FastJsonObject wrapped;
        wrapped.put("issues", arrayOf(list));
        const std::string whole = wrapped.toJsonString();
        // With n = 3 the cuts are 0, 1 and 3, giving ranges such as [0,1) and [1,3). A cut at
        // either end leaves one range empty, which must add nothing when the list has items.
        for (const std::size_t cut : {std::size_t{0}, n / 2, n}) {
            std::string top;
            std::string member = "{\n    \"issues\": ";
            for (const auto& [begin, end] : {std::pair{std::size_t{0}, cut}, std::pair{cut, n}}) {
                // The second argument is the nesting depth: 0 for an array standing alone, 1 for
                // the value of a member, whose lines sit one indent deeper.
                for (const std::string& part : FastJsonArray::indentedParts(list, 0, begin, end)) {
                    top += part;
                }
                for (const std::string& part : FastJsonArray::indentedParts(list, 1, begin, end)) {
                    member += part;
                }
            }
            if (n == 0) {
                // Each range of no items at all stands for the whole: "[]" twice.
                continue;
            }
            EXPECT_EQ(top, arrayOf(list).toJsonString()) << n << " " << cut;
            EXPECT_EQ(member + "\n}", whole) << n << " " << cut;
        }
    }
    test::TempDir dir;
    // Here the empty list is checked as well, since a single call covers the whole array and must
    // write "[]".
    for (const std::size_t n : {0, 1, 9000}) {
        const std::vector<FastJsonObject> list = items(n);
        FastJsonArray::writeIndented(dir.path() / "top.json", list);
        EXPECT_EQ(files::FileOperate::readFile(dir.path() / "top.json"), arrayOf(list).toJsonString()) << n;
        FastJsonArray::writeIndented(dir.path() / "member.json", list, 1, "{\n    \"issues\": ", "\n}");
        FastJsonObject wrapped;
        wrapped.put("issues", arrayOf(list));
        EXPECT_EQ(files::FileOperate::readFile(dir.path() / "member.json"), wrapped.toJsonString()) << n;
    }
}

}  // namespace
}  // namespace base::util::json
