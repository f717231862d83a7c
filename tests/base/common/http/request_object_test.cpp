/*
 * Pins how request bodies, arrays, parameters and cookies are turned into values, and how bad
 * input becomes a RequestException with a status, a message and a data value. The tests build an
 * httplib::Request in memory, so no server runs, and pass each failing read to requestFailure,
 * which hands back the caught exception for its fields to be compared. The tables pair a lambda or
 * an input with the text expected, so a changed wording breaks them. Bodies and parameters are
 * refused with 400, cookies with 401.
 */
#include "base/common/http/request_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"

namespace base::common::http {
namespace {

// Builds a POST whose Content-Length agrees with its body. The length counts bytes, not
// characters: the text "h\xc3\xa9llo" gives 6.
httplib::Request requestWithBody(const std::string& body) {
    httplib::Request req;
    req.method = "POST";
    req.body = body;
    req.headers.emplace("Content-Length", std::to_string(body.size()));
    return req;
}

// Runs fn and returns the RequestException it throws; fails the test otherwise.
template <typename Fn>
RequestException requestFailure(Fn&& fn) {
    // Handlers are tried from the top, so the specific type has to stand before std::exception;
    // the other way round, a RequestException that is also a std::exception would be reported as a
    // plain failure.
    try {
        fn();
    } catch (const RequestException& e) {
        // Returned by value, because the caught object ends with the handler while the callers
        // read code, what() and data later.
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "plain failure instead of a request exception: " << e.what();
        // ADD_FAILURE records the failure without leaving the function, so something must be
        // returned. The code 0 matches no expected status, so the caller's own checks fail as
        // well.
        return RequestException("", 0);
    }
    ADD_FAILURE() << "no failure";
    return RequestException("", 0);
}

TEST(RequestObjectTest, MissingRequiredKeyIsBadRequestNamingTheKey) {
    RequestObject body(requestWithBody(R"({"a":"x","n":null})"));
    EXPECT_EQ(body.getString("a"), "x");
    // The getters return different types; wrapping each in a void() function drops the result and
    // lets one loop check that they all fail alike.
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { body.getString("b"); },
             [&] { body.getInt("b"); },
             [&] { body.getChild("b"); },
             [&] { body.getFastJsonArray("b"); },
             [&] { (void)body["b"]; },
         }) {
        const auto e = requestFailure(read);
        EXPECT_EQ(e.code, 400);
        EXPECT_STREQ(e.what(), "Missing 'b' in request body");
        // dump() gives JSON text, so an empty string value shows as two quotes, not as nothing.
        EXPECT_EQ(e.data.dump(), R"("")");
    }
    // Not required: the getter's empty value, no failure.
    EXPECT_EQ(body.getString("b", false), "");
    // The second argument is the value to fall back on here, not a required flag as in getString,
    // so 7 comes back for the absent key.
    EXPECT_EQ(body.getInt("b", 7), 7);
    // A null member is present for the lookup; the string getter then refuses its kind, naming it.
    EXPECT_TRUE(body["n"].isNull());
    const auto e = requestFailure([&] { body.getString("n"); });
    EXPECT_EQ(e.code, 400);
    EXPECT_STREQ(e.what(), "Invalid 'n' in request body: type must be string, but is null");
}

TEST(RequestObjectTest, IllTypedKeysAreRefusedNamingThem) {
    RequestObject body(requestWithBody(R"({"s":1,"b":"x","i":"1","f":true,"o":[],"a":{},"big":18446744073709551615,)"
                                       R"("child":{"k":1}})"));
    // A child object remembers the path that led to it: reading "k" from the child "child" fails
    // under the name 'child.k', so the message points at the place in the whole body.
    const std::vector<std::pair<std::function<void()>, std::string>> reads = {
        {[&] { body.getString("s"); }, "Invalid 's' in request body: type must be string, but is integer"},
        {[&] { body.getBool("b"); }, "Invalid 'b' in request body: type must be boolean, but is string"},
        {[&] { body.getInt("i"); }, "Invalid 'i' in request body: type must be integer, but is string"},
        {[&] { body.getFloat("f"); }, "Invalid 'f' in request body: type must be float, but is boolean"},
        {[&] { body.getChild("o"); }, "Invalid 'o' in request body: type must be object, but is array"},
        {[&] { body.getFastJsonArray("a"); }, "Invalid 'a' in request body: type must be array, but is object"},
        {[&] { body.getStringArray("a"); }, "Invalid 'a' in request body: type must be array, but is object"},
        {[&] { body.getChild("child").getString("k"); },
         "Invalid 'child.k' in request body: type must be string, but is integer"},
        {[&] { body.getChild("child").getString("none"); }, "Missing 'child.none' in request body"},
    };
    for (const auto& [read, message] : reads) {
        const auto e = requestFailure(read);
        EXPECT_EQ(e.code, 400);
        EXPECT_EQ(std::string(e.what()), message);
    }
    // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer. It must be refused
    // instead of wrapping round; just the status is pinned, not the wording.
    EXPECT_EQ(requestFailure([&] { body.getInt("big"); }).code, 400);
    // A plain object of the same text keeps the reader's own failure.
    const util::json::FastJsonObject plain(R"({"s":1})");
    // The naming of keys and the status 400 thus come from RequestObject and not from the JSON
    // reader beneath it.
    EXPECT_THROW(plain.getString("s"), util::json::JsonKindError);
}

TEST(RequestObjectTest, ArrayItemsAreReadAsTheBodyIs) {
    RequestObject body(requestWithBody(R"({"files":[{"id":"a"},{"n":1}],"ids":["a",2],"mixed":[{},3]})"));
    // Each item is a RequestObject that knows its zero-based index, which is how a later read of
    // the second item fails as 'files[1].id'.
    const std::vector<RequestObject> files = body.getObjectItems("files");
    // An ASSERT, as the reads of files[0] and files[1] below would go out of bounds on a shorter
    // list.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].getString("id"), "a");
    // One item of the wrong kind refuses the whole array: in "mixed" the item 0 is an object, but
    // the 3 at index 1 makes getObjectItems fail before it returns a list.
    const std::vector<std::pair<std::function<void()>, std::string>> reads = {
        {[&] { files[1].getString("id"); }, "Missing 'files[1].id' in request body"},
        {[&] { files[1].getString("n"); }, "Invalid 'files[1].n' in request body: type must be string, but is integer"},
        {[&] { body.getObjectItems("mixed"); },
         "Invalid 'mixed[1]' in request body: type must be object, but is integer"},
        {[&] { body.getStringItems("ids"); }, "Invalid 'ids[1]' in request body: type must be string, but is integer"},
        {[&] { body.getObjectItems("none"); }, "Missing 'none' in request body"},
    };
    for (const auto& [read, message] : reads) {
        const auto e = requestFailure(read);
        EXPECT_EQ(e.code, 400);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(RequestObjectTest, BodyThatIsNoJsonObjectIsRefused) {
    // Each input is paired with the start of its message. White space alone counts as empty. The
    // byte 0xff never occurs in UTF-8, and ed a0 80 would encode the surrogate U+D800, which UTF-8
    // forbids, so both fail the encoding check although the JSON around them is well formed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Invalid JSON body: the body is empty, a JSON object is needed"},
        {" \r\n", "Invalid JSON body: the body is empty, a JSON object is needed"},
        {"[1,2]", "Invalid JSON body: a JSON object is needed, not array"},
        {"5", "Invalid JSON body: a JSON object is needed, not integer"},
        {"{\"a\":", "Invalid JSON body: parse error"},
        {"not json", "Invalid JSON body: parse error"},
        {std::string("{\"a\":\"\xff\"}"), "Invalid JSON body: it is not valid UTF-8"},
        {std::string("{\"a\":\"\xed\xa0\x80\"}"), "Invalid JSON body: it is not valid UTF-8"},
        {std::string(100000, '[') + std::string(100000, ']'), "Invalid JSON body: "},  // nested far too deep
    };
    for (const auto& [body, start] : cases) {
        // The trace is cut to 20 bytes because the last body is 200000 bytes long.
        SCOPED_TRACE(body.substr(0, 20));
        // The body is parsed by the constructor, so building the object is enough to fail; no
        // getter has to be called.
        const auto e = requestFailure([&] { RequestObject obj(requestWithBody(body)); });
        EXPECT_EQ(e.code, 400);
        // rfind with position 0 can only match at the start, so this tests for a prefix and leaves
        // room for the parser's own detail after it.
        EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
    }
}

TEST(RequestObjectTest, ReqBodyRefusesInvalidUtf8) {
    // Sequences of two, three and four bytes come back unchanged.
    EXPECT_EQ(getReqBody(requestWithBody("h\xc3\xa9llo \xe4\xb8\xad \xf0\x9f\x98\x80")),
              "h\xc3\xa9llo \xe4\xb8\xad \xf0\x9f\x98\x80");
    // In turn: a continuation byte with no lead, '/' encoded overlong in two and in three bytes,
    // U+110000 just past the last code point U+10FFFF, and a three-byte sequence cut off after
    // two.
    for (const std::string bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xf4\x90\x80\x80", "ab\xe4\xb8"}) {
        const auto e = requestFailure([&] { getReqBody(requestWithBody(bad)); });
        EXPECT_EQ(e.code, 400);
        EXPECT_STREQ(e.what(), "Request body is not valid UTF-8");
    }
}

TEST(RequestObjectTest, ReqArray) {
    const auto items = getReqArray(R"([1,"a",{"k":true}])");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].asInt(), 1);
    EXPECT_EQ(items[1].asString(), "a");
    EXPECT_TRUE(items[2].isObject());
    EXPECT_TRUE(getReqArray(requestWithBody("[]")).empty());

    // Cut-off, empty and far too deeply nested text all end in the same answer, so the nesting
    // must be stopped as a parse error and not exhaust the stack.
    for (const std::string& bad : std::vector<std::string>{"[1,", "", std::string(100000, '[')}) {
        const auto e = requestFailure([&] { getReqArray(bad); });
        EXPECT_EQ(e.code, 400);
        EXPECT_EQ(e.data.dump(), R"("Invalid JsonArray")");
        // The fixed part for the client is in data, while the message carries the parser's words
        // after this prefix.
        EXPECT_EQ(std::string(e.what()).rfind("JsonParseError: ", 0), 0u) << e.what();
    }
    // Well-formed but no array: refused naming the kind.
    const auto e = requestFailure([&] { getReqArray("{}"); });
    EXPECT_EQ(e.code, 400);
    EXPECT_STREQ(e.what(), "Invalid JSON body: a JSON array is needed, not object");
    EXPECT_EQ(e.data.dump(), R"("Invalid JsonArray")");
}

TEST(RequestObjectTest, PathParam) {
    httplib::Request req;
    req.params.emplace("k", "a");
    req.params.emplace("e", "");
    req.params.emplace("u", "A");
    const std::vector<std::string> range{"a", "b"};

    EXPECT_EQ(getPathParam(req, "k"), "a");
    EXPECT_EQ(getPathParam(req, "e"), "");
    EXPECT_EQ(getPathParam(req, "e", range), "");  // the empty value passes any range
    EXPECT_EQ(getPathParam(req, "k", range), "a");
    EXPECT_EQ(getPathParam(req, "x", false), "");
    EXPECT_EQ(getPathParam(req, "x", range, false), "");

    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // The message for a value outside the range names the parameter but not the value. The
    // comparison is case-sensitive: 'u' holds "A", and the range has just "a" and "b".
    const Case cases[] = {
        {[&] { getPathParam(req, "x"); }, "Missing 'x' in request parameter"},
        {[&] { getPathParam(req, "x", range); }, "Missing 'x' in request parameter"},
        {[&] { getPathParam(req, "u", range); }, "Invalid value for 'u' parameter"},
    };
    for (const auto& c : cases) {
        const auto e = requestFailure(c.read);
        EXPECT_EQ(e.code, 400);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(RequestObjectTest, CookieValue) {
    httplib::Request req;
    // The second cookie shows the parsing rules. Cut at '=', it gives "Session ", " xyz" and "tail
    // ": the name is trimmed and compared without regard to case, while the value is the middle
    // piece with its leading blank kept. The last entry has no '=' and so counts as absent.
    req.headers.emplace("Cookie", "a=1; Session = xyz=tail ;b");
    EXPECT_EQ(getCookieValue(req, "a"), "1");
    EXPECT_EQ(getCookieValue(req, "SESSION"), " xyz");
    for (const char* key : {"b", "zz"}) {
        const auto e = requestFailure([&] { getCookieValue(req, key); });
        EXPECT_EQ(e.code, 401);
        EXPECT_STREQ(e.what(), "Unauthorized Access");
        EXPECT_EQ(e.data.dump(), R"("UnauthorizedAccess")");
    }
    // A request with no Cookie header at all is answered like one that lacks the key.
    const auto e = requestFailure([&] { getCookieValue(httplib::Request(), "a"); });
    EXPECT_EQ(e.code, 401);
}

}  // namespace
}  // namespace base::common::http
