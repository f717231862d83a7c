/*
 * Pins the bytes and headers that RspController puts on the wire for JSON envelopes and file
 * downloads. The tests with a server register one route per table row on an HttpTestServer, fetch
 * it with a real client and compare status, body and headers; the others call the controller on a
 * bare request and response. Envelopes go out chunked and downloads with a Content-Length. In
 * these tables successful answers keep the connection alive and failed envelopes close it.
 */
#include "base/common/http/rsp_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/http/http_test_server.h"
#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_env.h"

namespace base::common::http {
namespace {

using test::headerValues;
using ::testing::ElementsAre;

// Envelopes are JSON text but are sent under this type. A download whose extension has no type of
// its own keeps it too.
constexpr char TEXT_PLAIN[] = "text/plain; charset=utf-8";

// One route and the answer it must give. The body is compared byte for byte, so the member order
// code, msg, data and the absence of blanks are part of what clients get; connection is the one
// Connection header expected.
struct EnvelopeCase {
    const char* path;
    std::function<void(HttpContext&)> write;
    int status;
    std::string body;
    const char* connection;
};

TEST(RspControllerTest, EnvelopeAnswers) {
    const EnvelopeCase cases[] = {
        {"/ok", [](HttpContext& c) { RspController::OK(c); }, 200, R"({"code":200,"msg":"success","data":""})",
         "keep-alive"},
        {"/ok-msg", [](HttpContext& c) { RspController::OK(c, "pushed"); }, 200,
         R"({"code":200,"msg":"pushed","data":""})", "keep-alive"},
        {"/ok-array", [](HttpContext& c) { RspController::OK(c, util::json::JsonValue::parse(R"([1,"a"])")); }, 200,
         R"({"code":200,"msg":"success","data":[1,"a"]})", "keep-alive"},
        {"/ok-object",
         [](HttpContext& c) {
             util::json::FastJsonObject o;
             o.put("k", "v");
             RspController::OK(c, o, "m");
         },
         200, R"({"code":200,"msg":"m","data":{"k":"v"}})", "keep-alive"},
        {"/ok-fast-array",
         [](HttpContext& c) {
             util::json::FastJsonArray a;
             a.add(std::int64_t{2});
             RspController::OK(c, a);
         },
         200, R"({"code":200,"msg":"success","data":[2]})", "keep-alive"},
        {"/ok-utf8", [](HttpContext& c) { RspController::OK(c, util::json::JsonValue("中文")); }, 200,
         "{\"code\":200,\"msg\":\"success\",\"data\":\"中文\"}", "keep-alive"},
        {"/fail", [](HttpContext& c) { RspController::Fail(c, "boom"); }, 500, R"({"code":500,"msg":"boom","data":""})",
         "close"},
        {"/fail-code", [](HttpContext& c) { RspController::Fail(c, "gone", 410); }, 410,
         R"({"code":410,"msg":"gone","data":""})", "close"},
        {"/fail-data", [](HttpContext& c) { RspController::Fail(c, "m", 409, "d"); }, 409,
         R"({"code":409,"msg":"m","data":"d"})", "close"},
        {"/fail-exception",
         [](HttpContext& c) {
             // Status, message and data are all taken from the exception, so a handler can pass on
             // what it caught.
             RspController::Fail(c, RequestException("m", 422, util::json::JsonValue::parse(R"({"x":1})")));
         },
         422, R"({"code":422,"msg":"m","data":{"x":1}})", "close"},
        {"/exception", [](HttpContext& c) { RspController::Exception(c, std::logic_error("raw")); }, 500,
         R"({"code":500,"msg":"raw","data":""})", "close"},
        // A control byte of a message is shown escaped: a client printing the message prints none.
        {"/fail-escaped", [](HttpContext& c) { RspController::Fail(c, "a\"b\\c\n\x1b中"); }, 500,
         "{\"code\":500,\"msg\":\"a\\\"b\\\\c\\\\u000a\\\\u001b中\",\"data\":\"\"}", "close"},
        {"/ok-written",
         [](HttpContext& c) {
             // The callback appends its text straight into the envelope as the value of "data". It
             // shows up unchanged in the body, so the callback has to write one complete JSON
             // value.
             RspController::okWithData(
                 c, [](std::string& out) { out += R"({"a":[1,"x"]})"; }, "m");
         },
         200, R"({"code":200,"msg":"m","data":{"a":[1,"x"]}})", "keep-alive"},
    };
    // The table is declared before the server and therefore outlives it, which matters because the
    // handlers run on later requests.
    test::HttpTestServer server([&](httplib::Server& s) {
        for (const auto& c : cases) {
            test::HttpTestServer::route(s, c.path, RequestMethod::GET, c.write);
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = server.client()->Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_THAT(headerValues(res->headers, "Content-Type"), ElementsAre(TEXT_PLAIN));
        // HTTP does not allow a chunked answer to state a Content-Length as well, so the next
        // check belongs to this one.
        EXPECT_THAT(headerValues(res->headers, "Transfer-Encoding"), ElementsAre("chunked"));
        EXPECT_FALSE(res->has_header("Content-Length"));
        EXPECT_THAT(headerValues(res->headers, "Connection"), ElementsAre(c.connection));
    }
}

TEST(RspControllerTest, LibraryClosingTheConnectionLeavesOneConnectionHeader) {
    test::HttpTestServer server([](httplib::Server& s) {
        test::HttpTestServer::route(s, "/ok", RequestMethod::GET, [](HttpContext& c) { RspController::OK(c); });
    });
    // The client asks for the close, so the library wants to write a Connection header of its own;
    // it must replace the controller's keep-alive, not stand beside it.
    auto res = server.client()->Get("/ok", httplib::Headers{{"Connection", "close"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_THAT(headerValues(res->headers, "Connection"), ElementsAre("close"));

    // The library ends a kept-alive connection after a number of requests.
    auto client = server.client();
    // All ten requests go through one client. The list has to contain both values, so the
    // library's limit on requests per connection must be reached within these ten; a higher limit
    // would need a longer loop.
    std::vector<std::string> seen;
    for (int i = 0; i < 10; ++i) {
        res = client->Get("/ok");
        ASSERT_TRUE(res);
        const auto values = headerValues(res->headers, "Connection");
        // Checked before front(), which is undefined on an empty list; more than one value would
        // mean contradicting headers.
        ASSERT_EQ(values.size(), 1u);
        seen.push_back(values.front());
    }
    EXPECT_THAT(seen, ::testing::Contains("close"));
    EXPECT_THAT(seen, ::testing::Contains("keep-alive"));
}

// 70000 lies above 65535 and -1 below 0. Without the check a narrowing to 16 bits would turn 70000
// into the status 4464. With no server in between, the exception reaches the test directly.
TEST(RspControllerTest, CodeOutsideSixteenBitsOverflows) {
    httplib::Request req;
    httplib::Response res;
    HttpContext ctx{req, res};
    EXPECT_THROW(RspController::Fail(ctx, "m", 70000), std::overflow_error);
    EXPECT_THROW(RspController::Fail(ctx, "m", -1, "d"), std::overflow_error);
}

// The text an answer written outside a response carries (the socket loop's 431) is the envelope the
// writers put in a body, a long message cut alike.
TEST(RspControllerTest, EnvelopeTextIsTheBodyTheWritersPut) {
    // Ten bytes over the limit, so that the cut is exercised; the short message next to it
    // exercises the escaping of quotes and newline.
    const std::string huge(constant::ANSWER_MESSAGE_MAX_BYTES + 10, 'x');
    for (const std::string& msg : {std::string("Too \"Large\"\n"), huge}) {
        httplib::Request req;
        req.version = "HTTP/1.0";  // the body stays in the response, not in a chunked provider
        httplib::Response res;
        HttpContext ctx{req, res};
        RspController::Fail(ctx, msg, 431);
        EXPECT_EQ(RspController::envelope(431, msg), res.body) << msg.size();
    }
    EXPECT_EQ(RspController::envelope(431, "m"), R"({"code":431,"msg":"m","data":""})");
    EXPECT_EQ(RspController::envelope(200, "m", util::json::JsonValue::parse("[1]")),
              R"({"code":200,"msg":"m","data":[1]})");
}

TEST(RspControllerTest, DownloadContentTypeByExtension) {
    struct Case {
        const char* path;
        std::vector<std::string> types;
    };
    // Just the last extension counts, so "d.tar.gz" is looked up as .gz and not as .tar. The
    // lookup is case-sensitive, and a dot in a folder name is no extension. Where nothing matches,
    // the old header stays.
    const Case cases[] = {
        {"/x/a.json", {"application/json"}},
        {"/x/p.zpk", {"application/octet-stream"}},
        {"b.bin", {"application/octet-stream"}},
        {"c.tar", {"application/x-compressed-tar"}},
        {"d.tar.gz", {"old/type"}},
        {"e.JSON", {"old/type"}},
        {"/dir.json/noext", {"old/type"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        httplib::Headers headers{{"Content-Type", "old/type"}};
        RspController::setDownloadContentType(headers, c.path);
        // The whole list is compared, so a new type has to replace the old header and not be added
        // as a second one.
        EXPECT_EQ(headerValues(headers, "Content-Type"), c.types);
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder.
class DownloadTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

TEST_F(DownloadTest, FilesAreSentWithTheirHeaders) {
    // 20 MiB plus 123 bytes, so the size is no round multiple of a block and the last piece sent
    // is a short one.
    std::string big(20 * 1024 * 1024 + 123, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The product alone repeats every 256 bytes; the shifted index changes the pattern every
        // 512. Byte 0 is 0 and byte 512 is 1, so a neighbouring block that is sent twice or left
        // out changes the body.
        big[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    dir_.write("a.json", R"({"k":1})");
    dir_.write("pkg.zpk", big);
    dir_.write("logs.tar.gz", "gz");
    dir_.write("empty.bin", "");
    dir_.write("quote.bin", "q");

    // file is the name on disk and name the one told to the client; they differ in the quote case.
    // byAttachment decides where the client's name goes: into Content-Disposition with quotes and
    // backslashes escaped, or into a separate "file-name" header beside a bare "attachment".
    struct Case {
        const char* route;
        std::string file;
        std::string name;
        bool byAttachment;
        std::string body;
        std::vector<std::string> disposition;
        std::vector<std::string> fileNameHeader;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"/json", "a.json", "a.json", false, R"({"k":1})", {"attachment"}, {"a.json"}, {"application/json"}},
        {"/big",
         "pkg.zpk",
         "pkg.zpk",
         true,
         big,
         {"attachment; filename=\"pkg.zpk\""},
         {},
         {"application/octet-stream"}},
        {"/targz", "logs.tar.gz", "logs.tar.gz", false, "gz", {"attachment"}, {"logs.tar.gz"}, {TEXT_PLAIN}},
        {"/empty", "empty.bin", "empty.bin", false, "", {"attachment"}, {"empty.bin"}, {"application/octet-stream"}},
        {"/quote",
         "quote.bin",
         "a\"b\\c.bin",
         true,
         "q",
         {R"(attachment; filename="a\"b\\c.bin")"},
         {},
         {"application/octet-stream"}},
    };
    test::HttpTestServer server([&](httplib::Server& s) {
        for (const auto& c : cases) {
            // Captures by reference, as the handler runs when the request comes in; cases and dir_
            // both live longer than the server.
            test::HttpTestServer::route(s, c.route, RequestMethod::GET, [&](HttpContext& ctx) {
                RspController::download(c.name, dir_.path() / c.file, ctx, c.byAttachment);
            });
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        auto res = server.client()->Get(c.route);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // EXPECT_TRUE on the comparison instead of EXPECT_EQ, which would print both 20 MiB bodies
        // on a failure.
        EXPECT_TRUE(res->body == c.body) << "body of " << res->body.size() << " bytes differs";
        EXPECT_THAT(headerValues(res->headers, "Content-Length"), ElementsAre(std::to_string(c.body.size())));
        EXPECT_FALSE(res->has_header("Transfer-Encoding"));
        EXPECT_EQ(headerValues(res->headers, "Content-Disposition"), c.disposition);
        EXPECT_EQ(headerValues(res->headers, "file-name"), c.fileNameHeader);
        EXPECT_EQ(headerValues(res->headers, "Content-Type"), c.types);
        EXPECT_THAT(headerValues(res->headers, "Connection"), ElementsAre("keep-alive"));
    }
}

TEST_F(DownloadTest, UnreadableFileOrUnsafeNameIsInternalError) {
    dir_.write("ok.bin", "data");
    struct Case {
        const char* route;
        std::string name;
        std::string file;
    };
    // A missing file and a folder cannot be sent. In the other rows the file is readable but the
    // name holds a line break, which would end the header line and let the rest of the name pass
    // as a header of its own.
    const Case cases[] = {
        {"/missing", "m.bin", "missing.bin"},
        {"/folder", "d", "."},
        {"/crlf", "ok.bin\r\nSet-Cookie: x=1", "ok.bin"},
        {"/lf", "ok\n.bin", "ok.bin"},
    };
    test::HttpTestServer server([&](httplib::Server& s) {
        for (const auto& c : cases) {
            test::HttpTestServer::route(s, c.route, RequestMethod::GET, [&](HttpContext& ctx) {
                RspController::download(c.name, dir_.path() / c.file, ctx, true);
            });
        }
    });
    auto client = server.client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        auto res = client->Get(c.route);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 500);
        // The text is the same for all four causes, so neither the path nor the name reaches the
        // client.
        EXPECT_EQ(res->body, R"({"code":500,"msg":"Internal Error","data":""})");
        // The failure must leave no header of the download behind on the error answer.
        EXPECT_FALSE(res->has_header("Content-Disposition"));
        EXPECT_FALSE(res->has_header("Set-Cookie"));
    }
}

TEST(ConnectStatusTest, WireTexts) {
    EXPECT_EQ(ConnectStatus(ConnectStatus::KEEP_ALIVE).toString(), "keep-alive");
    EXPECT_EQ(ConnectStatus(ConnectStatus::CLOSE).toString(), "close");
    // The wrapper compares directly with a bare constant, so callers need not wrap the right-hand
    // side.
    EXPECT_TRUE(ConnectStatus(ConnectStatus::CLOSE) == ConnectStatus::CLOSE);
    EXPECT_FALSE(ConnectStatus(ConnectStatus::CLOSE) == ConnectStatus::KEEP_ALIVE);
}

}  // namespace
}  // namespace base::common::http
