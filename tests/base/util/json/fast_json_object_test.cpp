/*
 * Exercises FastJsonObject, a wrapper that shares its underlying JSON object, from construction
 * through reads, writes, iteration and tree walks. Many tests parse a small literal, act on the
 * wrapper and compare the compact text from toString, which pins member order and number form
 * along with the values. Two helpers serve them: one builds an object with a member of each kind,
 * the other turns a thrown exception into its text. Sharing is shown by changing one wrapper and
 * reading through another. The closing test overrides operator[] in a subclass and expects the
 * required getters to pass through it.
 */
#include "base/util/json/fast_json_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/util/regex.h"
#include "support/test_env.h"

namespace base::util::json {
namespace {

using Strings = std::vector<std::string>;

// A call that returns normally yields the marker "<no exception>", so comparing with an expected
// message fails instead of passing unnoticed. Exceptions not derived from std::exception pass
// through to the caller.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

// Every member kind once: s string, i integer, f float, b bool, n null, o object, a array.
FastJsonObject sample() {
    // Each call parses the text afresh, so changes made in one test cannot reach another. Tests
    // depend on the 7 members, on the 5 mixed array items, and on 1.0 being a float although it is
    // a whole number.
    return FastJsonObject(R"({"s":"text","i":5,"f":1.0,"b":true,"n":null,"o":{"x":1},"a":["p",1,"q",null,{"y":2}]})");
}

TEST(FastJsonObjectConstruct, FromTextAndFailures) {
    EXPECT_EQ(FastJsonObject("{}").size(), 0);
    EXPECT_EQ(FastJsonObject(std::string(R"({"a":1})")).getInt("a"), 1);
    EXPECT_EQ(FastJsonObject(std::string_view(R"({"a":1})")).getInt("a"), 1);
    // Text that is not JSON gives JsonParseError; well-formed JSON whose root is not an object,
    // such as [1], gives JsonKindError.
    EXPECT_THROW(FastJsonObject("{"), JsonParseError);
    EXPECT_THROW(FastJsonObject(""), JsonParseError);
    EXPECT_THROW(FastJsonObject("[1]"), JsonKindError);
    // A value built in code gets the same root check as parsed text.
    EXPECT_THROW(FastJsonObject(JsonValue(3)), JsonKindError);
    // Kind failures and parse failures are general failures too.
    EXPECT_THROW(FastJsonObject("[1]"), std::runtime_error);
    EXPECT_THROW(FastJsonObject("nope"), std::runtime_error);
}

TEST(FastJsonObjectConstruct, FromFieldLists) {
    std::vector<std::pair<std::string, JsonValue>> fields{
        {"b", JsonValue(1)}, {"a", JsonValue("x")}, {"b", JsonValue(2)}};
    // The key b is given twice: its later value 2 wins, but it keeps the first place, ahead of a.
    EXPECT_EQ(FastJsonObject(fields).toString(), R"({"b":2,"a":"x"})");

    std::vector<std::pair<std::string, std::string>> texts{{"z", "1"}, {"y", "2"}};
    EXPECT_EQ(FastJsonObject(texts).toString(), R"({"z":"1","y":"2"})");

    std::map<std::string, std::string> map{{"m2", "b"}, {"m1", "a"}};
    // std::map iterates in key order, so m1 comes first although m2 was written first. The vector
    // above keeps its own order, z before y.
    EXPECT_EQ(FastJsonObject(map).toString(), R"({"m1":"a","m2":"b"})");

    FastJsonObject listed{{"k", 1}, {"t", "v"}, {"n", nullptr}};
    EXPECT_EQ(listed.toString(), R"({"k":1,"t":"v","n":null})");

    // Values are shared, not copied.
    JsonValue arr = JsonValue::newArray();
    // The caller keeps its own handle on the array, and the push below must show up inside the
    // holder.
    FastJsonObject holder(std::vector<std::pair<std::string, JsonValue>>{{"arr", arr}});
    arr.asArray()->push_back(JsonValue(7));
    EXPECT_EQ(holder.toString(), R"({"arr":[7]})");
}

TEST(FastJsonObjectConstruct, FromFiles) {
    test::TempDir dir;
    auto good = dir.write("good.json", R"({"a":[1,2]})");
    auto array = dir.write("y.json", "[1]");
    auto broken = dir.write("broken.json", "{\"a\":");
    auto missing = dir.path() / "missing.json";

    // The second argument only decides what a missing file means: true throws, false gives an
    // empty object. It does not excuse bad content, as broken.json with false shows below.
    EXPECT_EQ(FastJsonObject(good, true).toString(), R"({"a":[1,2]})");
    EXPECT_TRUE(FastJsonObject(missing, false).isEmpty());
    // The message for a missing file carries the whole path, while the one for bad content names
    // the file alone.
    EXPECT_EQ(messageOf([&] { FastJsonObject(missing, true); }), missing.string() + " file does not exist.");

    std::string msg = messageOf([&] { FastJsonObject(array, true); });
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The detail after the prefix is not pinned; the next check only wants it to be
    // non-empty.
    EXPECT_EQ(msg.rfind("Invalid json object in file 'y.json': ", 0), 0u) << msg;
    EXPECT_GT(msg.size(), std::string("Invalid json object in file 'y.json': ").size());
    msg = messageOf([&] { FastJsonObject(broken, false); });
    EXPECT_EQ(msg.rfind("Invalid json object in file 'broken.json': ", 0), 0u) << msg;

    auto [ok1, obj1] = FastJsonObject::tryParse(good);
    EXPECT_TRUE(ok1);
    EXPECT_EQ(obj1.getFastJsonArray("a").size(), 2);
    // A missing file that is allowed counts as success with an empty object. Bad content is
    // reported through the flag instead, and a missing file that is not allowed still throws.
    auto [ok2, obj2] = FastJsonObject::tryParse(missing, false);
    EXPECT_TRUE(ok2);
    EXPECT_TRUE(obj2.isEmpty());
    auto [ok3, obj3] = FastJsonObject::tryParse(array);
    EXPECT_FALSE(ok3);
    EXPECT_TRUE(obj3.isEmpty());
    EXPECT_THROW(FastJsonObject::tryParse(missing), std::runtime_error);
}

TEST(FastJsonObjectConstruct, TryParseText) {
    struct Case {
        const char* text;
        bool ok;
        const char* compact;
    };
    const Case cases[] = {
        {"[1]", false, "{}"},      {"{", false, "{}"}, {"", false, "{}"},
        {"\"\xFF\"", false, "{}"}, {"{}", true, "{}"}, {R"({"a":{"b":null}})", true, R"({"a":{"b":null}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto [ok, obj] = FastJsonObject::tryParse(c.text);
        EXPECT_EQ(ok, c.ok);
        // A failed parse must still hand back a usable empty object, hence "{}" in the rows marked
        // false.
        EXPECT_EQ(obj.toString(), c.compact);
    }
}

TEST(FastJsonObjectAccess, KeyTestsAndLookup) {
    FastJsonObject obj = sample();
    EXPECT_TRUE(obj.hasKey("n"));
    // Given a kind, hasKey wants an exact match: 5 is not a Float and 1.0 is not an Integer.
    // Without one, presence is enough, so a null member counts.
    EXPECT_FALSE(obj.hasKey("n", JsonKind::String));
    EXPECT_TRUE(obj.hasKey("n", JsonKind::Null));
    EXPECT_TRUE(obj.hasKey("i", JsonKind::Integer));
    EXPECT_FALSE(obj.hasKey("i", JsonKind::Float));
    EXPECT_FALSE(obj.hasKey("f", JsonKind::Integer));
    EXPECT_FALSE(obj.hasKey("zz"));

    EXPECT_EQ(obj["s"].asString(), "text");
    EXPECT_EQ(messageOf([&] { obj["zz"]; }), "Missing key 'zz' in json object");
    EXPECT_EQ(messageOf([&] { obj.getJsonVal("zz"); }), "Missing key 'zz' in json object");
    EXPECT_FALSE(obj.get("zz").has_value());
    // An absent key gives an empty optional, whereas a null member gives an optional that holds a
    // null value. Callers can tell the two apart.
    EXPECT_TRUE(obj.get("n")->isNull());
    EXPECT_THROW(obj.getJsonObj("a"), JsonKindError);
    EXPECT_THROW(obj.getArray("o"), JsonKindError);
    EXPECT_EQ(obj.getArray("a")->size(), 5u);
    EXPECT_EQ(obj.getKeys(), (Strings{"s", "i", "f", "b", "n", "o", "a"}));
    EXPECT_EQ(obj.size(), 7);
}

TEST(FastJsonObjectGetters, RequiredAndOptionalReads) {
    FastJsonObject obj = sample();
    const std::string missing = "Missing key 'zz' in json object";

    // getString over every kind: required fails on other kinds, optional gives "".
    EXPECT_EQ(obj.getString("s"), "text");
    for (const char* k : {"i", "f", "b", "n", "o", "a"}) {
        SCOPED_TRACE(k);
        EXPECT_THROW(obj.getString(k), JsonKindError);
        EXPECT_EQ(obj.getString(k, false), "");
        // A string literal converts to bool more readily than to std::string, so a fallback could
        // be mistaken for the required flag. Both the literal and the std::string form are
        // therefore checked.
        EXPECT_EQ(obj.getString(k, "fb"), "fb");
        EXPECT_EQ(obj.getString(k, std::string("fb2")), "fb2");
    }
    EXPECT_EQ(messageOf([&] { obj.getString("zz"); }), missing);
    EXPECT_EQ(obj.getString("zz", false), "");
    EXPECT_EQ(obj.getString("s", "fb"), "text");

    EXPECT_TRUE(obj.getBool("b"));
    EXPECT_THROW(obj.getBool("s"), JsonKindError);
    EXPECT_FALSE(obj.getBool("s", false));
    EXPECT_EQ(messageOf([&] { obj.getBool("zz"); }), missing);

    EXPECT_EQ(obj.getInt("i"), 5);
    EXPECT_THROW(obj.getInt("f"), JsonKindError);
    // The fallback covers a wrong kind as well as an absent key: 1.0 is not cut down to 1 but
    // replaced by 7. A readable integer wins over the fallback, as the read of i shows.
    EXPECT_EQ(obj.getInt("f", 7), 7);
    EXPECT_EQ(obj.getInt("zz", 7), 7);
    EXPECT_EQ(obj.getInt("i", 7), 5);
    EXPECT_EQ(messageOf([&] { obj.getInt("zz"); }), missing);

    EXPECT_DOUBLE_EQ(obj.getFloat("f"), 1.0);
    // Integers widen to double here, while the opposite read, getInt on the float member, throws.
    EXPECT_DOUBLE_EQ(obj.getFloat("i"), 5.0);
    EXPECT_THROW(obj.getFloat("s"), JsonKindError);
    EXPECT_THROW(obj.getFloat("n"), JsonKindError);

    // Items of other kinds are skipped, not treated as errors: of "p", 1, "q", null and {"y":2},
    // two strings remain here and one object in getObjectArray. Only a member that is not an array
    // at all throws.
    EXPECT_EQ(obj.getStringArray("a"), (Strings{"p", "q"}));
    EXPECT_THROW(obj.getStringArray("s"), JsonKindError);
    EXPECT_TRUE(obj.getStringArray("s", false).empty());
    EXPECT_EQ(obj.getObjectArray("a").size(), 1u);
    EXPECT_EQ(obj.getObjectArray("a")[0].getInt("y"), 2);
    EXPECT_TRUE(obj.getObjectArray("o", false).empty());
    EXPECT_EQ(obj.getFastJsonArray("a").size(), 5);
    EXPECT_THROW(obj.getFastJsonArray("o"), JsonKindError);
    EXPECT_EQ(messageOf([&] { obj.getFastJsonArray("zz"); }), missing);
    EXPECT_THROW(obj.getChild("a"), JsonKindError);
}

TEST(FastJsonObjectGetters, BigIntegers) {
    // The first number is INT64_MAX and the second is one more, so it fits 64 unsigned bits but
    // not int64_t.
    FastJsonObject obj(R"({"max":9223372036854775807,"big":9223372036854775808})");
    EXPECT_EQ(obj.getInt("max"), INT64_MAX);
    // The read must fail rather than wrap round to a negative number. With a fallback, as in the
    // next check, overflow is handled like a wrong kind.
    EXPECT_THROW(obj.getInt("big"), std::overflow_error);
    EXPECT_EQ(obj.getInt("big", -1), -1);
    EXPECT_DOUBLE_EQ(obj.getFloat("big"), 9223372036854775808.0);
    EXPECT_TRUE(obj.hasKey("big", JsonKind::Integer));
    // Writing back keeps the exact digits of both numbers, which a detour through double would
    // lose for the first.
    EXPECT_EQ(obj.toString(), R"({"max":9223372036854775807,"big":9223372036854775808})");
}

TEST(FastJsonObjectSharing, ChildrenAreSharedNotCopied) {
    FastJsonObject obj = sample();
    FastJsonObject child = obj.getChild("o");
    child.put("added", 1);
    EXPECT_EQ(obj.getChild("o").getInt("added"), 1);

    // Not required and not an object: a detached new object.
    const std::string before = obj.toString();
    FastJsonObject detached = obj.getChild("a", false);
    detached.put("x", 1);
    EXPECT_EQ(obj.toString(), before);

    FastJsonArray arr = obj.getFastJsonArray("a");
    arr.add("new");
    // Five items from the sample plus the one added through the wrapper. The later add goes to a
    // detached array, because o holds an object, so the count stays at six.
    EXPECT_EQ(obj.getArray("a")->size(), 6u);
    FastJsonArray detachedArr = obj.getFastJsonArray("o", false);
    detachedArr.add(1);
    EXPECT_EQ(obj.getArray("a")->size(), 6u);

    // A child put into a parent and changed afterwards is changed in the parent.
    FastJsonObject parent;
    FastJsonObject later;
    parent.put("c", later);
    later.put("k", "v");
    FastJsonArray laterArr;
    parent.put("l", laterArr);
    laterArr.add(1);
    EXPECT_EQ(parent.toString(), R"({"c":{"k":"v"},"l":[1]})");

    // Wrappers of one object see each other's changes; the live field map too.
    FastJsonObject alias(parent.asObject());
    alias.remove("c");
    EXPECT_FALSE(parent.hasKey("c"));
    parent.getFields().put("viaFields", JsonValue(true));
    EXPECT_TRUE(alias.getBool("viaFields"));

    // Object items from getObjectArray share their item.
    FastJsonObject holder(R"({"list":[{"a":1}]})");
    // The returned vector is a temporary that ends with this statement. The change lasts because
    // its wrapper refers to the item held in the list.
    holder.getObjectArray("list")[0].put("b", 2);
    EXPECT_EQ(holder.toString(), R"({"list":[{"a":1,"b":2}]})");
}

TEST(FastJsonObjectNested, GetNestedChild) {
    FastJsonObject obj(R"({"a":{"b":{"c":1},"i":3},"n":4})");
    EXPECT_EQ(obj.getNestedChild({"a", "b"}).getInt("c"), 1);
    // A path that cannot be followed gives an empty object instead of throwing: here n holds 4 and
    // has no members, next the last step ends on the integer 3, then the key is absent.
    EXPECT_TRUE(obj.getNestedChild({"n", "b"}).isEmpty());
    EXPECT_TRUE(obj.getNestedChild({"a", "i"}).isEmpty());
    EXPECT_TRUE(obj.getNestedChild({"zz"}).isEmpty());
    // An empty path takes no step and gives the object itself, shared, so a member put through it
    // appears in the original.
    FastJsonObject same = obj.getNestedChild({});
    same.put("new", 1);
    EXPECT_TRUE(obj.hasKey("new"));
    obj.getNestedChild({"a", "b"}).put("d", 2);
    EXPECT_EQ(obj.getNestedChild({"a", "b"}).toString(), R"({"c":1,"d":2})");
}

TEST(FastJsonObjectSetters, KindsStoredAndOrder) {
    FastJsonObject obj;
    obj.put("null");
    obj.put("bool", false);
    obj.put("int", 42);
    obj.put("i64", std::int64_t{-9});
    obj.put("u16", std::uint16_t{65535});
    obj.put("float", 2.0);
    obj.put("cstr", "c");
    obj.put("str", std::string("s"));
    obj.put("view", std::string_view("v"));
    obj.put("values", std::vector<JsonValue>{JsonValue(1), JsonValue("x")});
    obj.put("texts", std::list<std::string>{"t1", "t2"});
    // The set iterates in sorted order, so {"b", "a"} is stored as ["a","b"].
    obj.put("texts2", std::set<std::string>{"b", "a"});
    obj.put("ints", std::vector<std::int64_t>{3, 4});
    obj.put("value", JsonValue(1.5));
    obj.put("objs", std::vector<FastJsonObject>{FastJsonObject("{\"a\":1}"), FastJsonObject()});
    // One comparison covers the order of insertion and the stored kinds: 2.0 keeps its ".0", and
    // the C string becomes text rather than a boolean.
    EXPECT_EQ(obj.toString(),
              R"({"null":null,"bool":false,"int":42,"i64":-9,"u16":65535,"float":2.0,"cstr":"c","str":"s",)"
              R"("view":"v","values":[1,"x"],"texts":["t1","t2"],"texts2":["a","b"],"ints":[3,4],"value":1.5,)"
              R"("objs":[{"a":1},{}]})");
    EXPECT_TRUE(obj.hasKey("int", JsonKind::Integer));
    EXPECT_TRUE(obj.hasKey("float", JsonKind::Float));
    EXPECT_TRUE(obj.hasKey("u16", JsonKind::Integer));
}

TEST(FastJsonObjectSetters, ReplaceKeepsPlaceRemovalSlotIsReused) {
    FastJsonObject ab(R"({"a":"x","b":1})");
    // Replacing a value, even with one of another kind, leaves the key where it was.
    ab.put("a", 1);
    EXPECT_EQ(ab.getKeys(), (Strings{"a", "b"}));

    FastJsonObject abc(R"({"a":1,"b":2,"c":3})");
    EXPECT_EQ(abc.remove("a")->asInt(), 1);
    EXPECT_FALSE(abc.remove("a").has_value());
    // The new key fills the place that a left at the front instead of going to the end, giving d,
    // b, c.
    abc.put("d", 4);
    EXPECT_EQ(abc.getKeys(), (Strings{"d", "b", "c"}));
    EXPECT_EQ(abc.toJsonString(), "{\n    \"d\": 4,\n    \"b\": 2,\n    \"c\": 3\n}");

    // Places are freed in the order listed, b then c, and the absent zz is passed over. The place
    // freed last is used first, so e lands third and f second.
    abc.removeAll({"b", "zz", "c"});
    EXPECT_EQ(abc.getKeys(), (Strings{"d"}));
    abc.put("e", 5);  // takes c's place (freed last), then b's
    abc.put("f", 6);
    EXPECT_EQ(abc.getKeys(), (Strings{"d", "f", "e"}));
}

TEST(FastJsonObjectSetters, PutNullAndPutIfAbsent) {
    FastJsonObject obj;
    obj.put("k");
    EXPECT_EQ(obj.toJsonString(), "{\n    \"k\": null\n}");
    obj.put("z", nullptr);
    // A null C string is stored as JSON null, like nullptr. Building a std::string from it would
    // be undefined behaviour.
    const char* none = nullptr;
    obj.put("z2", none);
    EXPECT_EQ(obj.toString(), R"({"k":null,"z":null,"z2":null})");
    obj.removeAll({"z", "z2"});

    FastJsonObject child(R"({"c":1})");
    // The test is for the key, not for a useful value: k is present with null, so nothing is
    // stored.
    obj.putIfAbsent("k", child);
    EXPECT_TRUE(obj.get("k")->isNull());
    obj.putIfAbsent("k2", child);
    child.put("d", 2);
    EXPECT_EQ(obj.getChild("k2").getInt("d"), 2);
    FastJsonArray arr;
    obj.putIfAbsent("k", arr);
    obj.putIfAbsent("k3", arr);
    EXPECT_TRUE(obj.get("k")->isNull());
    EXPECT_TRUE(obj.hasKey("k3", JsonKind::Array));
}

TEST(FastJsonObjectIterate, ObjectMembersOnlyInOrder) {
    FastJsonObject obj(R"({"i":1,"o1":{"a":1},"arr":[{}],"o2":{},"s":"x"})");
    Strings seen;
    // Only members that are themselves objects are visited. The array is skipped even though it
    // contains an object.
    for (const auto& [key, child] : obj) {
        seen.push_back(key);
        child.asObject();
    }
    EXPECT_EQ(seen, (Strings{"o1", "o2"}));

    FastJsonObjectIterator it = obj.iterator();
    auto first = it.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first, "o1");
    first->second.put("b", 2);  // shares the member
    EXPECT_EQ(obj.getChild("o1").getInt("b"), 2);
    EXPECT_EQ(it.next()->first, "o2");
    // Once the members run out, next gives an empty optional, and a further call does so again.
    EXPECT_FALSE(it.next().has_value());
    EXPECT_FALSE(it.next().has_value());

    int count = 0;
    // The temporary is bound directly as the loop's range, so it lives until the loop ends.
    for (const auto& member : FastJsonObject()) {
        (void)member;
        ++count;
    }
    EXPECT_EQ(count, 0);
}

TEST(FastJsonObjectConvert, StringMapAndFilter) {
    FastJsonObject obj(R"({"s":"x","i":1,"n":null,"t":"y"})");
    // Members that are not strings are left out, not converted to text, so 1 and null do not
    // appear and the order of the rest is kept.
    auto map = obj.toStringMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0], (std::pair<std::string, std::string>{"s", "x"}));
    EXPECT_EQ(map[1], (std::pair<std::string, std::string>{"t", "y"}));

    FastJsonObject withArr(R"({"a":[1],"b":2,"c":3})");
    // The result follows the order of the requested keys, c before a, and leaves out the absent
    // zz. The values are shared, as the add below shows.
    FastJsonObject filtered = withArr.filterByKeys({"c", "zz", "a"});
    EXPECT_EQ(filtered.toString(), R"({"c":3,"a":[1]})");
    filtered.getFastJsonArray("a").add(2);
    EXPECT_EQ(withArr.toString(), R"({"a":[1,2],"b":2,"c":3})");
}

TEST(FastJsonObjectWalk, FindString) {
    struct Case {
        const char* json;
        const char* target;
        bool onlyKeys;
        bool found;
    };
    // A match is a substring test on string values, or on keys at any depth when onlyKeys is set.
    // Numbers are not turned into text, so 123 does not contain "1". An empty target matches any
    // string, yet fails on {} because there is none to match.
    const Case cases[] = {
        {R"({"x":"abc"})", "ab", true, false},
        {R"({"x":"abc"})", "ab", false, true},
        {R"({"xab":1})", "ab", true, true},
        {R"({"x":["zabz"]})", "ab", false, true},
        {R"({"x":["zabz"]})", "ab", true, false},
        {R"({"x":[{"kab":1}]})", "ab", true, true},
        {R"({"x":{"y":{"z":"deep ab"}}})", "ab", false, true},
        {R"({"x":123,"y":true,"z":null})", "1", false, false},
        {"{}", "", false, false},
        {R"({"a":1})", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " / " + c.target);
        EXPECT_EQ(FastJsonObject(c.json).findString(c.target, c.onlyKeys), c.found);
    }
}

TEST(FastJsonObjectWalk, Traverse) {
    auto collect = [](const FastJsonObject& obj, JsonDataType type) {
        Strings out;
        obj.traverse(type, [&](const JsonValue& v) { out.push_back(v.dump()); });
        return out;
    };
    FastJsonObject tree(R"({"a":"x","b":{"c":1}})");
    // Keys are reported as strings too, each before its value. The quotes come from dump, and the
    // integer 1 is left out.
    EXPECT_EQ(collect(tree, JsonDataType::string), (Strings{"\"a\"", "\"x\"", "\"b\"", "\"c\""}));
    // The root itself is reported, before the objects inside it.
    EXPECT_EQ(collect(tree, JsonDataType::object), (Strings{R"({"a":"x","b":{"c":1}})", R"({"c":1})"}));

    FastJsonObject nums(R"({"i":1,"f":2.5,"s":"3","l":[4,{"j":5.5}]})");
    // number takes both integers and floats, integer only the former, and the string "3" is
    // neither.
    EXPECT_EQ(collect(nums, JsonDataType::number), (Strings{"1", "2.5", "4", "5.5"}));
    EXPECT_EQ(collect(nums, JsonDataType::integer), (Strings{"1", "4"}));
    EXPECT_EQ(collect(nums, JsonDataType::array), (Strings{R"([4,{"j":5.5}])"}));
    EXPECT_EQ(collect(FastJsonObject(R"({"n":null,"m":[null]})"), JsonDataType::null), (Strings{"null", "null"}));

    // A failing callback ends the walk and reaches the caller.
    int calls = 0;
    EXPECT_THROW(tree.traverse(JsonDataType::string,
                               [&](const JsonValue&) {
                                   ++calls;
                                   throw std::logic_error("stop");
                               }),
                 std::logic_error);
    // The key "a" is the first string met, so the throw there keeps "x", "b" and "c" from reaching
    // the callback.
    EXPECT_EQ(calls, 1);
}

TEST(FastJsonObjectWalk, RegexFindAllAndCapture) {
    FastJsonObject obj(R"({"k1":"a2b3","o":{"x9":["no digits","7"]}})");
    std::vector<Strings> calls;
    auto record = [&](const std::vector<std::string>& groups) { calls.push_back(groups); };
    obj.regexFindAllAndCapture("(\\d)", record);
    // One call per match, keys before their values: 1 from k1, 2 and 3 from its value, 9 from x9,
    // and 7 from the array. The key o and "no digits" give none.
    EXPECT_EQ(calls, (std::vector<Strings>{{"1"}, {"2"}, {"3"}, {"9"}, {"7"}}));

    calls.clear();
    // The last argument fixes the number of entries at 3. The first group gives "a", the optional
    // z does not match and gives "", and a third group that the pattern lacks gives "" too. The
    // whole match is not passed.
    FastJsonObject("{\"ab\":\"\"}").regexFindAllAndCapture("(a)(z)?", record, 3);
    EXPECT_EQ(calls, (std::vector<Strings>{{"a", "", ""}}));

    EXPECT_THROW(obj.regexFindAllAndCapture("(", record), RegexError);
    // A bad pattern goes unreported when there is no key or value to search, so the empty object
    // does not throw where obj does.
    EXPECT_NO_THROW(FastJsonObject().regexFindAllAndCapture("(", record));
}

TEST(FastJsonObjectCopy, CopyToSharesAndRespectsOverwrite) {
    FastJsonObject src(R"({"a":1,"b":2,"o":{}})");
    FastJsonObject keep(R"({"a":0})");
    // With overwrite off, the existing a stays 0 and only b and o are added. The default, used
    // below, replaces it with 1.
    src.copyTo(keep, false);
    EXPECT_EQ(keep.toString(), R"({"a":0,"b":2,"o":{}})");
    FastJsonObject over(R"({"a":0})");
    src.copyTo(over);
    EXPECT_EQ(over.toString(), R"({"a":1,"b":2,"o":{}})");
    over.getChild("o").put("shared", true);
    EXPECT_TRUE(src.getChild("o").getBool("shared"));
}

TEST(FastJsonValueReads, FreeFunctions) {
    EXPECT_EQ(getJsonStringValue(JsonValue("s")), "s");
    EXPECT_EQ(getJsonIntValue(JsonValue(-3)), -3);
    EXPECT_DOUBLE_EQ(getJsonFloatValue(JsonValue(2)), 2.0);
    // Only the float read accepts two kinds, integer and float. The others are exact, so 1.0 is
    // refused as an integer and null is refused as a boolean.
    EXPECT_DOUBLE_EQ(getJsonFloatValue(JsonValue(2.5)), 2.5);
    EXPECT_TRUE(getJsonBoolValue(JsonValue(true)));
    EXPECT_THROW(getJsonStringValue(JsonValue(1)), JsonKindError);
    EXPECT_THROW(getJsonIntValue(JsonValue(1.0)), JsonKindError);
    EXPECT_THROW(getJsonFloatValue(JsonValue("1")), JsonKindError);
    EXPECT_THROW(getJsonBoolValue(JsonValue()), JsonKindError);
}

// A subclass that answers missing keys its own way, as the request body object does.
class StrictBody : public FastJsonObject {
  public:
    using FastJsonObject::FastJsonObject;
    const JsonValue& operator[](std::string_view key) const override {
        if (!hasKey(key)) {
            throw std::invalid_argument("Missing '" + std::string(key) + "' in request body");
        }
        // The qualified name skips virtual dispatch; a plain lookup on this object would call the
        // override again without end.
        return FastJsonObject::operator[](key);
    }
};

TEST(FastJsonObjectSubclass, RequiredReadsGoThroughTheVirtualLookup) {
    StrictBody body(R"({"a":"x","i":"not int"})");
    const std::string expected = "Missing 'b' in request body";
    // One entry for each getter that must fail on an absent key, so a getter that bypasses
    // operator[] shows up by its different exception.
    std::vector<std::function<void()>> reads{
        [&] { body.getString("b"); },      [&] { body.getBool("b"); },        [&] { body.getInt("b"); },
        [&] { body.getFloat("b"); },       [&] { body.getChild("b"); },       [&] { body.getFastJsonArray("b"); },
        [&] { body.getStringArray("b"); }, [&] { body.getObjectArray("b"); }, [&] { body.getJsonVal("b"); },
        [&] { body.getJsonObj("b"); },     [&] { body.getArray("b"); },
    };
    for (const auto& read : reads) {
        EXPECT_THROW(read(), std::invalid_argument);
        // Each read runs a second time here, once for the type and once for the text, so the reads
        // must not change the body.
        EXPECT_EQ(messageOf(read), expected);
    }
    EXPECT_EQ(body.getString("b", false), "");
    // Optional reads must not let the subclass's exception out: the absent key gives the fallback.
    EXPECT_EQ(body.getInt("b", 3), 3);
    // The key is present, so the override lets it through and the usual kind check still applies.
    EXPECT_THROW(body.getInt("i"), JsonKindError);
    const FastJsonObject& base = body;
    // Called through a base reference, the lookup must still reach the override.
    EXPECT_THROW(base["b"], std::invalid_argument);
}

}  // namespace
}  // namespace base::util::json
