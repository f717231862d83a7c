/*
 * Checks how FormDataParser turns a multipart/form-data body into parts keyed by name, and which
 * status and message a request gets when that fails. The first tests give the constructor a
 * Content-Type, a body put together from part() and hand-written marker lines, and a buffer size,
 * then compare the parts or catch a RequestException. Later ones start from a request object, from
 * parts the HTTP library has already split, and from an upload to a running server. A body that
 * passes the buffer size is answered 413, the other request faults 400.
 */
#include "base/common/http/form_data_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/http/http_test_server.h"
#include "base/common/http/request_exception.h"

namespace base::common::http {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The bodies below spell their markers out as "--XyZ", so a change of the boundary here has to be
// made in them as well.
const std::string CT = "multipart/form-data; boundary=XyZ";
// Non-text bytes, a lone CR LF and a dash pair inside the data must survive.
const std::string BINARY("\x00\x01\xff\r\n--X\r\nz", 12);

// Builds one part without its marker line. `extraHeaders` must bring its own line ends, because
// the "\r\n" after it is the blank line that closes the headers. The last "\r\n" belongs to the
// next marker and not to the data: a part built with "one" is expected back as "one".
std::string part(const std::string& disposition, const std::string& extraHeaders, const std::string& data) {
    return "Content-Disposition: " + disposition + "\r\n" + extraHeaders + "\r\n" + data + "\r\n";
}

struct Expected {
    std::string name;
    std::string filename;
    std::string data;
    // The headers besides Content-Disposition: a part that has only that line is expected with an
    // empty map.
    std::map<std::string, std::string> headers;
};

struct ParseCase {
    const char* label;
    std::string body;
    // What is left after parsing, not what was sent. Two parts named "f" are one entry here, so
    // the size can be compared directly.
    std::vector<Expected> parts;
};

TEST(FormDataParserTest, SplitsWellFormedAndTruncatedBodies) {
    const ParseCase cases[] = {
        {"one file part with its headers",
         "--XyZ\r\n" +
             part(R"(form-data; name="Content"; filename="a.bin")", "Content-Type: application/octet-stream\r\n",
                  BINARY) +
             "--XyZ--\r\n",
         {{"Content", "a.bin", BINARY, {{"Content-Type", "application/octet-stream"}}}}},
        {"name only gives an empty file name; empty data",
         "--XyZ\r\n" + part(R"(form-data; name="f")", "", "") + "--XyZ--\r\n",
         {{"f", "", "", {}}}},
        {"two parts, same name keeps the second",
         "--XyZ\r\n" + part(R"(form-data; name="f")", "", "one") + "--XyZ\r\n" +
             part(R"(form-data; name="f"; filename="2.txt")", "", "two") + "--XyZ--\r\n",
         {{"f", "2.txt", "two", {}}}},
        {"no closing marker drops the text after the last marker",
         "--XyZ\r\n" + part(R"(form-data; name="a")", "", "kept") + "--XyZ\r\n" +
             part(R"(form-data; name="b")", "", "lost"),
         {{"a", "", "kept", {}}}},
        {"header lines: trimmed, last repeat wins, lines without colon ignored, unquoted parameters ignored",
         "--XyZ\r\n" +
             part(R"(form-data; name="a"; size=3; filename="x.y")", "X-A:  1 \r\nnot a header\r\nX-A: 2\r\n", "v") +
             "--XyZ--",
         {{"a", "x.y", "v", {{"X-A", "2"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FormDataParser parser(CT, c.body, 4096);
        // The loop below looks up expected names only, so an extra part, such as the one cut off
        // before its closing marker, would show up only in this count.
        ASSERT_EQ(parser.parts.size(), c.parts.size());
        for (const auto& want : c.parts) {
            const auto& got = parser.parts.at(want.name);
            EXPECT_EQ(got.filename, want.filename);
            EXPECT_EQ(got.data, want.data);
            // Compares the whole map, so a header that should have been dropped fails as much as a
            // missing one. "X-A" sent as 1 and then as 2 must leave the single entry 2.
            EXPECT_EQ(got.fileHeaders, want.headers);
        }
    }
}

TEST(FormDataParserTest, BufferLargerThanBodyParsesTheSame) {
    // The data holds "\r\n--X\r\n", which begins like the marker line "\r\n--XyZ" and then
    // differs, so a parser that stops at the first few matching bytes would cut it short.
    const std::string body = "--XyZ\r\n" + part(R"(form-data; name="c")", "", BINARY) + "--XyZ--\r\n";
    // A buffer of just the body's size is still enough; the limit is passed only by the next byte,
    // as the case of 4097 bytes against 4096 below shows.
    FormDataParser exact(CT, body, static_cast<std::int64_t>(body.size()));
    FormDataParser roomy(CT, body, 1 << 16);
    EXPECT_EQ(exact.parts.at("c").data, BINARY);
    EXPECT_EQ(roomy.parts.at("c").data, BINARY);
}

// Framing faults that come from the body: 400 "Invalid multipart/form-data".
TEST(FormDataParserTest, MalformedFramingIsBadRequest) {
    struct Case {
        const char* label;
        std::string contentType;
        std::string body;
    };
    const Case cases[] = {
        {"preamble before the first marker", CT, "hello\r\n--XyZ\r\n" + part(R"(form-data; name="a")", "", "x")},
        {"no marker at all", CT, "just text"},
        {"empty body", CT, ""},
        {"quoted boundary does not match the marker", R"(multipart/form-data; boundary="XyZ")",
         "--XyZ\r\n" + part(R"(form-data; name="a")", "", "x") + "--XyZ--"},
        {"headers run into the next marker", CT, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n--XyZ--\r\n"},
        {"header block without blank line before the next marker", CT,
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nno-colon\r\n--XyZ\r\n" +
             part(R"(form-data; name="b")", "", "x") + "--XyZ--"},
    };
    // In the case with the quoted boundary, the body would be well formed for plain XyZ. It fails
    // because the quotes in the header are not taken off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            FormDataParser parser(c.contentType, c.body, 4096);
            // FAIL returns from the test, so the first body that is wrongly accepted hides the
            // cases after it. It throws nothing, so the handler below does not see it.
            FAIL() << "expected 400";
        } catch (const RequestException& e) {
            EXPECT_EQ(e.code, 400);
            // The bare text, with no detail after it. Faults that can be named add a colon and the
            // reason, as the next test expects.
            EXPECT_STREQ(e.what(), "Invalid multipart/form-data");
            EXPECT_EQ(e.data.dump(), R"("")");
        }
    }
}

// Faults of the request are the client's, answered with what is wrong; the caller's own fault (a
// negative buffer) stays a plain failure, answered 500.
TEST(FormDataParserTest, RequestFaultsNameWhatIsWrong) {
    const std::string good = "--XyZ\r\n" + part(R"(form-data; name="a")", "", "x") + "--XyZ--";
    struct Case {
        const char* label;
        std::string contentType;
        std::string body;
        std::int64_t bufferSize;
        std::uint16_t code;
        std::string message;
    };
    const std::string unnamed =
        R"(Invalid multipart/form-data: a part has no name (Content-Disposition: form-data; name="..."))";
    // Some of these have more than one fault, and the expected answer fixes which is reported. The
    // 4097 dashes hold no marker either, yet must give 413, so size comes before framing; "{}" has
    // no marker either, but the missing boundary is what gets named.
    const Case cases[] = {
        {"no boundary parameter", "multipart/form-data", good, 4096, 400,
         "Invalid multipart/form-data: the Content-Type 'multipart/form-data' names no boundary"},
        {"a JSON body", "application/json", "{}", 4096, 400,
         "Invalid multipart/form-data: the Content-Type 'application/json' names no boundary"},
        {"body one byte over the buffer", CT, std::string(4097, '-'), 4096, 413,
         "Payload Too Large: the multipart/form-data body is larger than 4096 bytes"},
        {"Content-Disposition without name", CT, "--XyZ\r\n" + part(R"(form-data; filename="a")", "", "x") + "--XyZ--",
         4096, 400, unnamed},
        {"part without Content-Disposition", CT, "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--", 4096, 400,
         unnamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            FormDataParser parser(c.contentType, c.body, c.bufferSize);
            // ADD_FAILURE lets the loop go on, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const RequestException& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Set only by a std::exception that is not a RequestException. The order of the handlers
    // matters: the first one takes a RequestException and leaves this false, and so does a
    // constructor that does not throw.
    bool plain = false;
    try {
        FormDataParser parser(CT, good, -1);
    } catch (const RequestException&) {
    } catch (const std::exception&) {
        plain = true;
    }
    EXPECT_TRUE(plain);
}

TEST(FormDataParserTest, MissingPartIsNamed) {
    // The body is well formed and parses without a fault. The error comes only when part() is
    // asked for a name that is not there, and its message quotes that name.
    const FormDataParser parser(CT, "--XyZ\r\n" + part(R"(form-data; name="Other")", "", "x") + "--XyZ--", 4096);
    EXPECT_EQ(parser.part("Other").data, "x");
    try {
        (void)parser.part("Content");
        ADD_FAILURE() << "no failure";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 400);
        EXPECT_STREQ(e.what(), "Missing part 'Content' in multipart/form-data");
    }
}

TEST(FormDataParserTest, BufferSizedForALimitAcceptsAFileAtTheLimit) {
    const std::string file(4096, 'a');
    // The boundary has 70 characters, the longest the multipart standard allows. Markers, headers
    // and line ends add 262 bytes to the 4096 of the file, 4358 in all, so a buffer of the bare
    // file limit would refuse this body.
    const std::string body =
        "--" + std::string(70, 'b') + "\r\n" +
        part(R"(form-data; name="Content"; filename="oem.bin")", "Content-Type: application/octet-stream\r\n", file) +
        "--" + std::string(70, 'b') + "--\r\n";
    FormDataParser parser("multipart/form-data; boundary=" + std::string(70, 'b'), body,
                          FormDataParser::bufferSizeFor(4096));
    // Compares the content and not just the absence of a failure, so a file cut at the end of the
    // buffer would be noticed.
    EXPECT_EQ(parser.parts.at("Content").data, file);
}

TEST(FormDataParserTest, RequestWithRawBodyIsParsedAndNeedsContentType) {
    // Filled by hand and never sent, so the library has split nothing and the parser has to work
    // from the raw body.
    httplib::Request req;
    req.body = "--XyZ\r\n" + part(R"(form-data; name="a")", "", "x") + "--XyZ--";
    try {
        FormDataParser(req, 4096);
        FAIL() << "expected 400";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 400);
        EXPECT_STREQ(e.what(), "Invalid multipart/form-data: the request has no Content-Type header");
    }
    // The same request is used again with only the header added, which shows that the header was
    // the one thing missing.
    req.headers.emplace("Content-Type", CT);
    FormDataParser parser(req, 4096);
    EXPECT_EQ(parser.parts.at("a").data, "x");
}

TEST(FormDataParserTest, LibraryPartsMapToTheSameResult) {
    // This map is a multimap: both entries named "f" stay in it, in the order they were added. The
    // three entries become two parts, and the second "f" replaces the first with its file name
    // too.
    httplib::MultipartFormDataMap files;
    files.emplace("f", httplib::MultipartFormData{"f", "one", "1.txt", "text/plain"});
    files.emplace("Content", httplib::MultipartFormData{"Content", BINARY, "a.bin", ""});
    files.emplace("f", httplib::MultipartFormData{"f", "two", "", ""});
    const auto parts = FormDataParser::fromParsedParts(files, 4096);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.at("Content").data, BINARY);
    EXPECT_EQ(parts.at("Content").filename, "a.bin");
    // This part was given no content type, so no header is made up for it.
    EXPECT_TRUE(parts.at("Content").fileHeaders.empty());
    EXPECT_EQ(parts.at("f").data, "two");  // the later part wins
    EXPECT_EQ(parts.at("f").filename, "");

    try {
        // The limit holds for parts that are already split as well: the 12 bytes of "Content"
        // alone are more than 5.
        FormDataParser::fromParsedParts(files, 5);
        FAIL() << "expected 413";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 413);
    }
    httplib::MultipartFormDataMap unnamed;
    unnamed.emplace("", httplib::MultipartFormData{"", "x", "", ""});
    try {
        FormDataParser::fromParsedParts(unnamed, 4096);
        FAIL() << "expected 400";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 400);
        // rfind from position 0 compares only the start of the message; the hint that follows is
        // left open here.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid multipart/form-data: a part has no name", 0), 0u) << e.what();
    }
    try {
        // No parts at all is a bad request, the same status an empty raw body gets.
        FormDataParser::fromParsedParts({}, 4096);
        FAIL() << "expected 400";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 400);
    }
}

// Over a real server the library parses the body; the parser takes its parts.
TEST(FormDataParserTest, UploadThroughServer) {
    // Empty until the route has run, which tells a route that was never called from one that found
    // no parts. Declared before the server because the handler writes to it by reference, so it
    // has to outlive the server.
    std::optional<std::map<std::string, FormDataPart>> seen;
    test::HttpTestServer server([&](httplib::Server& s) {
        test::HttpTestServer::route(s, "/upload", RequestMethod::POST, [&](HttpContext& ctx) {
            FormDataParser parser(ctx.request, FormDataParser::bufferSizeFor(4096));
            // Copies the parts out, since the parser ends with the handler while the checks come
            // after the response.
            seen = parser.parts;
            RspController::OK(ctx);
        });
    });
    auto client = server.client();
    const httplib::MultipartFormDataItems items{{"Content", BINARY, "a.bin", "application/octet-stream"},
                                                {"note", "hi", "", ""}};
    auto res = client->Post("/upload", items);
    // A request that got no response has no status to read, so the test must stop here.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    ASSERT_TRUE(seen.has_value());
    const auto& content = seen->at("Content");
    EXPECT_EQ(content.data, BINARY);
    EXPECT_EQ(content.filename, "a.bin");
    // The library hands over the type as a field of its own; the parser has to turn it back into a
    // header so that such a part looks like one parsed from a raw body.
    EXPECT_THAT(content.fileHeaders, ElementsAre(Pair("Content-Type", "application/octet-stream")));
    EXPECT_EQ(seen->at("note").data, "hi");

    // A body the library cannot split never reaches the route: its own 400, without an envelope.
    seen.reset();
    res = client->Post("/upload", "--XyZ\r\nbroken", CT);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // Means something only because `seen` was reset before this request; otherwise the parts of
    // the first upload would still be in it.
    EXPECT_FALSE(seen.has_value());
}

}  // namespace
}  // namespace base::common::http
