/*
 * Exercises the request dispatcher: which registered function runs, what it receives, and which
 * envelope the client gets when something fails. The first tests call RequestMethod and
 * AuthHandler directly on requests built by hand; the rest use DispatchTest, which registers small
 * routes on a real local server, sends requests and compares status, headers and body text. Every
 * DispatchTest has a server of its own, but the debug log and the default user's workspace path
 * lie outside the fixture. The log test therefore looks only at text appended during it, and the
 * workspace tests set the path before their first request.
 */
#include "base/common/http/request_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/common/http/http_test_server.h"
#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/http/rsp_controller.h"
#include "base/common/users/session_controller.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/document_store.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "support/raw_connection.h"
#include "support/test_env.h"

namespace base::common::http {
namespace {

using test::headerValues;
using ::testing::ElementsAre;

// Bodies are compared as whole text, so key order, the absence of spaces and the empty-string data
// are part of what is checked.
constexpr char METHOD_ERROR_BODY[] = R"({"code":405,"msg":"net/http: The request method does not match.","data":""})";
// Expected where the failure's own text must stay out of the answer, whatever was thrown.
constexpr char INTERNAL_ERROR_BODY[] = R"({"code":500,"msg":"Internal Error","data":""})";

TEST(RequestMethodTest, WireTextsBothWays) {
    const std::vector<std::pair<RequestMethod, const char*>> cases{
        {RequestMethod::GET, "GET"},       {RequestMethod::PUT, "PUT"},         {RequestMethod::POST, "POST"},
        {RequestMethod::HEAD, "HEAD"},     {RequestMethod::PATCH, "PATCH"},     {RequestMethod::TRACE, "TRACE"},
        {RequestMethod::DELETE, "DELETE"}, {RequestMethod::CONNECT, "CONNECT"}, {RequestMethod::OPTIONS, "OPTIONS"},
    };
    for (const auto& [method, text] : cases) {
        EXPECT_EQ(method.toString(), text);
        ASSERT_TRUE(RequestMethod::parse(text).has_value());
        EXPECT_EQ(*RequestMethod::parse(text), method);
    }
    // Parsing is exact, and an unknown or empty text gives an empty optional instead of an
    // exception.
    EXPECT_FALSE(RequestMethod::parse("get").has_value());
    EXPECT_FALSE(RequestMethod::parse("").has_value());
}

// The library refuses lower-case method names before routing, so the method match is also
// checked on a request built by hand.
// Each request reads through a store of its own: a file it writes is read anew by its next listing, even
// with the size and time it had, and the next request reads every file again.
TEST(RequestHandlerTest, EachRequestHasItsOwnDocumentStore) {
    namespace fs = std::filesystem;
    using util::json::DocumentStore;
    test::TempDir dir;
    const fs::path file = dir.write("m.json", R"({"v":1})");
    // Size and time are taken from the disk at each call. A file rewritten at the same length,
    // with its time put back, therefore looks unchanged by both.
    auto list = [&file] { return DocumentStore::read(file, fs::file_size(file), fs::last_write_time(file), true); };
    std::vector<std::shared_ptr<const util::json::StoredDocument>> seen;
    std::vector<DocumentStore*> stores;
    AuthHandler handler(
        [&](HttpContext& c) {
            stores.push_back(DocumentStore::current());
            seen.push_back(list());
            // Compares the shared pointers, not the contents: a second read of an untouched file
            // within one request must return the very same document.
            EXPECT_EQ(list(), seen.back());
            const auto time = fs::last_write_time(file);
            // The number stays at one digit, so the length does not change, and the next line
            // restores the time. Only a store that takes note of the write itself can tell that
            // its document is out of date.
            util::files::FileOperate::writeFileReplacing(file, R"({"v":)" + std::to_string(seen.size() + 1) + "}");
            fs::last_write_time(file, time);
            seen.push_back(list());
            RspController::OK(c);
        },
        RequestMethod::GET);
    for (int i = 0; i < 2; ++i) {
        httplib::Request req;
        req.method = "GET";
        httplib::Response res;
        handler(req, res);
    }
    // The store lasts no longer than the request: outside a handler there is no current one.
    EXPECT_EQ(DocumentStore::current(), nullptr);
    ASSERT_EQ(seen.size(), 4U);
    // The first request reads 1, writes 2 (one document seen, plus one) and reads 2. The second
    // reads that 2 from the disk, writes 4 (three seen, plus one) and reads 4.
    EXPECT_EQ(seen[0]->json.getInt("v", 0), 1);
    EXPECT_EQ(seen[1]->json.getInt("v", 0), 2);
    // The second request does not get the first one's document, though size and time are unchanged.
    EXPECT_NE(seen[2], seen[1]);
    EXPECT_EQ(seen[2]->json.getInt("v", 0), 2);
    EXPECT_EQ(seen[3]->json.getInt("v", 0), 4);
    ASSERT_EQ(stores.size(), 2U);
    // The two stores are checked for null but not against each other, because a new object may get
    // the address of one already destroyed.
    EXPECT_NE(stores[0], nullptr);
    EXPECT_NE(stores[1], nullptr);
}

TEST(RequestHandlerTest, MethodMatchIsCaseSensitive) {
    bool ran = false;
    AuthHandler handler(
        [&](HttpContext& c) {
            ran = true;
            RspController::OK(c);
        },
        RequestMethod::GET);
    httplib::Request req;
    req.method = "get";
    httplib::Response res;
    HttpContext ctx{req, res};
    try {
        // tryHandle lets the exception out, while handle, called below on the same context, turns
        // the same mismatch into a response. The function must run in neither case.
        handler.tryHandle(ctx);
        FAIL() << "expected 405";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 405);
        EXPECT_STREQ(e.what(), "net/http: The request method does not match.");
    }
    handler.handle(ctx);
    EXPECT_FALSE(ran);
    EXPECT_EQ(res.status, 405);
    // headerValues returns repeated headers too, so this demands exactly one Connection header;
    // setting it twice would fail.
    EXPECT_THAT(headerValues(res.headers, "Connection"), ElementsAre("close"));
}

class DispatchTest : public ::testing::Test {
  protected:
    static void setup(httplib::Server& s) {
        using RM = RequestMethod;
        // A read that waits for bytes outlasts every test, so a request held for a body that never comes
        // gets no answer at all instead of a late one.
        s.set_read_timeout(600);
        test::HttpTestServer::route(s, "/get-only", RM::GET, [](HttpContext& c) { RspController::OK(c, "got"); });
        // Two functions serve GET, so the order of the list decides and "second" must never be
        // seen. OPTIONS has a function too, which takes precedence over the automatic preflight
        // answer.
        registerRoute(s, "/multi",
                      std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                          {[](HttpContext& c) { RspController::OK(c, "first"); }, RM::GET},
                          {[](HttpContext& c) { RspController::OK(c, "second"); }, RM::GET},
                          {[](HttpContext& c) { RspController::OK(c, "posted"); }, RM::POST},
                          {[](HttpContext& c) { RspController::OK(c, "options"); }, RM::OPTIONS},
                      }));
        test::HttpTestServer::route(s, "/a.b", RM::GET, [](HttpContext& c) { RspController::OK(c); });
        test::HttpTestServer::route(s, "/bad", RM::GET,
                                    [](HttpContext&) { throw BadRequestException("File 1% missing", {"x"}); });
        // The data is a JSON array, which has to appear in the envelope as JSON and not as quoted
        // text.
        test::HttpTestServer::route(s, "/custom", RM::GET, [](HttpContext&) {
            throw RequestException("conflict", 409, util::json::JsonValue::parse(R"(["a"])"));
        });
        test::HttpTestServer::route(s, "/plain", RM::GET,
                                    [](HttpContext&) { throw std::runtime_error("secret detail"); });
        // An int is no std::exception, so the dispatcher can only answer this with a handler that
        // catches everything.
        test::HttpTestServer::route(s, "/odd", RM::GET, [](HttpContext&) { throw 42; });
        // Fails after the response has been partly filled. Both the header and the body set here
        // must be gone from the error answer.
        test::HttpTestServer::route(s, "/half", RM::GET, [](HttpContext& c) {
            c.response.set_header("X-Partial", "1");
            c.response.body = "partial";
            throw std::runtime_error("late failure");
        });
        // "name" is required; the false passed for "tag" makes it optional, and an absent one
        // reads as an empty string.
        test::HttpTestServer::route(s, "/echo", RM::POST, [](HttpContext& c) {
            RequestObject body(c.request);
            util::json::FastJsonObject out;
            out.put("name", body.getString("name"));
            out.put("tag", body.getString("tag", false));
            RspController::OK(c, out);
        });
        test::HttpTestServer::route(s, "/array", RM::POST, [](HttpContext& c) {
            util::json::FastJsonArray out;
            for (const auto& item : getReqArray(getReqBody(c.request))) {
                out.add(item);
            }
            RspController::OK(c, out);
        });
        test::HttpTestServer::route(s, "/query", RM::GET, [](HttpContext& c) {
            RspController::OK(c, util::json::JsonValue(getPathParam(c.request, "mode", {"a", "b"})));
        });
        // What the handler got: body size, query parameters and multipart parts.
        const HandlerFunction seen = [](HttpContext& c) {
            util::json::FastJsonObject out;
            out.put("body", static_cast<std::int64_t>(c.request.body.size()));
            out.put("params", static_cast<std::int64_t>(c.request.params.size()));
            out.put("parts", static_cast<std::int64_t>(c.request.files.size()));
            RspController::OK(c, out);
        };
        // The order of the methods matters: the preflight test expects them listed in just this
        // order.
        registerRoute(s, "/seen",
                      std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                          {seen, RM::POST}, {seen, RM::PUT}, {seen, RM::PATCH}, {seen, RM::DELETE}}));
        // No disk is filled and no file is touched: the error is built by hand, and the "where"
        // parameter selects the path it carries. The workspace path has to agree with the one
        // FullDiskIsNamed sets for the default user.
        test::HttpTestServer::route(s, "/full", RM::POST, [](HttpContext& c) {
            const std::string where = getPathParam(c.request, "where");
            std::filesystem::path file = "/elsewhere/f.txt";
            if (where == "workspace") {
                file = "/tmp/full-disk-workspace/vpd/a.sr";
            } else if (where == "data") {
                file = util::files::KestrelPath::oemDir() / "x.bin";
            }
            // "denied" keeps the path of the last resort but changes the error code, which shows
            // that the telling message belongs to ENOSPC and not to filesystem errors in general.
            const int code = where == "denied" ? EACCES : ENOSPC;
            throw std::filesystem::filesystem_error("cannot write file", file,
                                                    std::error_code(code, std::generic_category()));
        });
        test::HttpTestServer::route(s, "/too-large", RM::GET, [](HttpContext& c) {
            const std::string where = getPathParam(c.request, "where");
            std::filesystem::path file = "/elsewhere/f.txt";
            if (where == "workspace") {
                file = "/tmp/too-large-workspace/vpd/a.sr";
            } else if (where == "deep") {
                file = "/tmp/too-large-workspace/vpd/" + std::string(300, 'd') + "/a.sr";
            } else if (where == "data") {
                file = util::files::KestrelPath::kestrelDir() / "var" / "data" / "x.json";
            }
            // The size is one byte above the limit of 67108864 that the expected messages name.
            // Again no such file exists.
            throw util::files::FileTooLargeError(file.string(), 67108865);
        });
        registerFallback(s);
    }

    // The setup function is static, so it can be handed over while the fixture is still being
    // built. The server's constructor returns only once it is running, so test bodies can connect
    // at once.
    test::HttpTestServer server_{setup};
};

TEST_F(DispatchTest, WrongMethodGetsTheMethodEnvelope) {
    auto client = server_.client();
    // Results can be moved but not copied, which rules out an initializer list; hence the lambda
    // that fills the vector one by one.
    const std::vector<std::pair<const char*, httplib::Result>> results = [&] {
        std::vector<std::pair<const char*, httplib::Result>> r;
        r.emplace_back("POST", client->Post("/get-only", "{}", "application/json"));
        r.emplace_back("PUT", client->Put("/get-only", "{}", "application/json"));
        r.emplace_back("DELETE", client->Delete("/get-only"));
        r.emplace_back("PATCH", client->Patch("/get-only", "{}", "application/json"));
        r.emplace_back("OPTIONS", client->Options("/get-only"));
        r.emplace_back("PUT multi", client->Put("/multi", "", "text/plain"));
        return r;
    }();
    for (const auto& [label, res] : results) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 405);
        EXPECT_EQ(res->body, METHOD_ERROR_BODY);
        EXPECT_THAT(headerValues(res->headers, "Connection"), ElementsAre("close"));
    }
    // The library hands HEAD to the GET route; no HEAD function is registered there.
    auto head = client->Head("/get-only");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 405);
    // An answer to HEAD carries no body, so the envelope is missing here and only the status tells
    // of the refusal.
    EXPECT_TRUE(head->body.empty());
}

TEST_F(DispatchTest, FirstMatchingFunctionRuns) {
    auto client = server_.client();
    struct Case {
        httplib::Result res;
        const char* msg;
    };
    Case cases[] = {
        {client->Get("/multi"), "first"},
        {client->Post("/multi", "", "text/plain"), "posted"},
        {client->Options("/multi"), "options"},
        {client->Get("/get-only"), "got"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.res);
        EXPECT_EQ(c.res->status, 200);
        // A text passed to OK becomes the msg and leaves data empty. A JSON value, as on /echo,
        // becomes the data under the msg "success".
        EXPECT_EQ(c.res->body, std::string(R"({"code":200,"msg":")") + c.msg + R"(","data":""})");
    }
}

TEST_F(DispatchTest, PathsMatchLiterally) {
    auto client = server_.client();
    // In a regular expression the dot would match any character, and /axb below would then reach
    // this route. /get-only/x likewise shows that a matching beginning is not enough.
    auto exact = client->Get("/a.b");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->status, 200);
    // Unknown paths are answered by the library itself, as an envelope.
    for (const char* path : {"/axb", "/get-only/x", "/nowhere"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body, R"({"code":404,"msg":"Not Found","data":""})") << path;
    }
}

TEST_F(DispatchTest, FailuresBecomeEnvelopes) {
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"/bad", 400, R"({"code":400,"msg":"File x missing","data":""})"},
        {"/custom", 409, R"({"code":409,"msg":"conflict","data":["a"]})"},
        {"/plain", 500, INTERNAL_ERROR_BODY},
        {"/odd", 500, INTERNAL_ERROR_BODY},
        {"/half", 500, INTERNAL_ERROR_BODY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = server_.client()->Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_FALSE(res->has_header("X-Partial"));
        // The library's own handling of an exception puts its text into this header, which would
        // hand "secret detail" to the client.
        EXPECT_FALSE(res->has_header("EXCEPTION_WHAT"));
        EXPECT_THAT(headerValues(res->headers, "Content-Type"), ElementsAre("text/plain; charset=utf-8"));
        EXPECT_THAT(headerValues(res->headers, "Connection"), ElementsAre("close"));
    }
}

TEST_F(DispatchTest, FailuresAreLoggedBeforeTheRequestLine) {
    const std::string log = util::logging::debugLogger().getLogPath();
    // The log may already hold lines of earlier tests, so its size is noted first and only what
    // follows is searched.
    const auto before = test::readFile(log).size();
    ASSERT_TRUE(server_.client()->Get("/bad"));
    ASSERT_TRUE(server_.client()->Get("/plain?q=1"));
    // Read as soon as both answers have arrived, so the test also depends on the request lines
    // being in the file by then.
    const std::string lines = test::readFile(log).substr(before);
    const auto error = lines.find("[ERROR]");
    const auto missing = lines.find("File x missing");
    const auto requestLine = lines.find("GET HTTP/1.1 /bad 400");
    ASSERT_NE(error, std::string::npos) << lines;
    ASSERT_NE(missing, std::string::npos) << lines;
    ASSERT_NE(requestLine, std::string::npos) << lines;
    // Both positions count from the same start, so a smaller one means written earlier: the reason
    // for the failure stands above the line of the request it belongs to.
    EXPECT_LT(missing, requestLine);
    // The plain failure's text reaches the log only.
    EXPECT_NE(lines.find("secret detail"), std::string::npos) << lines;
    EXPECT_NE(lines.find("GET HTTP/1.1 /plain?q=1 500"), std::string::npos) << lines;
}

// Method names the library does not know, or does not route, never reach a handler: it answers
// 400 itself, as an envelope.
TEST_F(DispatchTest, LibraryRefusesUnroutedMethodNames) {
    // TRACE and CONNECT are names that RequestMethod does parse, yet they fare no better here than
    // the made-up BREW or a name in the wrong case.
    for (const char* method : {"get", "Post", "TRACE", "CONNECT", "BREW"}) {
        SCOPED_TRACE(method);
        httplib::Request req;
        req.method = method;
        req.path = "/get-only";
        auto res = server_.client()->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        if (std::string(method) != "CONNECT") {  // the client reads no body after a CONNECT
            EXPECT_EQ(res->body,
                      R"({"code":400,"msg":"Bad Request: the request line or its headers are malformed","data":""})");
        }
        EXPECT_THAT(headerValues(res->headers, "Content-Type"), ElementsAre("text/plain; charset=utf-8"));
    }
}

// A browser's preflight is answered by the route with its methods; whether the page may read the
// answers is left to the server's own hook, which this test server has not.
TEST_F(DispatchTest, PreflightListsTheRouteMethods) {
    struct Case {
        const char* path;
        httplib::Headers headers;
        int status;
        const char* methods;
    };
    // A preflight needs both Origin and Access-Control-Request-Method. With either one missing,
    // the request is an ordinary OPTIONS and gets the 405 of any method without a function.
    const Case cases[] = {
        {"/get-only", {{"Origin", "http://127.0.0.1:1"}, {"Access-Control-Request-Method", "GET"}}, 204, "GET"},
        {"/seen",
         {{"Origin", "http://127.0.0.1:1"}, {"Access-Control-Request-Method", "PUT"}},
         204,
         "POST, PUT, PATCH, DELETE"},
        // A route that serves OPTIONS itself keeps it.
        {"/multi", {{"Origin", "http://127.0.0.1:1"}, {"Access-Control-Request-Method", "GET"}}, 200, ""},
        {"/get-only", {{"Origin", "http://127.0.0.1:1"}}, 405, ""},
        {"/get-only", {{"Access-Control-Request-Method", "GET"}}, 405, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        auto res = server_.client()->Options(c.path, c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // An absent header reads as empty text, so rows with "" expect no list of methods.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Methods"), c.methods);
        if (c.status == 204) {
            EXPECT_EQ(res->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
            EXPECT_EQ(res->get_header_value("Access-Control-Max-Age"), "600");
            EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
            EXPECT_TRUE(res->body.empty());
        }
    }
}

// Bodies as the handlers get them, and the requests whose bodies cannot be read.
TEST_F(DispatchTest, RequestBodies) {
    // The message itself contains a closing parenthesis followed by a quote, which would end a
    // plain raw string too early; the x delimiter prevents that.
    const std::string lengthRequired =
        R"x({"code":411,"msg":"Length Required: a POST or PUT request needs a Content-Length header (send a body, an empty one at least)","data":""})x";
    const std::string chunkedRefused =
        R"({"code":411,"msg":"Length Required: chunked request bodies are not accepted, send the body with a Content-Length header","data":""})";
    // One file part named "Content" holding the two bytes "xy", with "b" as the boundary that the
    // Content-Type header has to repeat.
    const std::string multipart =
        "--b\r\nContent-Disposition: form-data; name=\"Content\"; filename=\"a.bin\"\r\n\r\nxy\r\n--b--\r\n";
    struct Case {
        const char* label;
        std::string method;
        std::string target;
        httplib::Headers headers;
        std::string body;
        int status;
        std::string answer;
    };
    const std::string seen = R"({"code":200,"msg":"success","data":{"body":)";
    // The first body has 6 bytes before the value, 20000 in it and 2 after it, hence 20008; its
    // single parameter comes from "?a=1" and not from the body. Multipart content is the other way
    // round: the body is empty and the part is counted. A missing length is refused for POST and
    // PUT only, while PATCH and DELETE go through with an empty body. The chunked request to an
    // unknown path expects 411 and not 404, so that refusal comes before the path is judged.
    const Case cases[] = {
        // A form body stays the body: larger than the library's form limit, and no query parameters.
        {"form-encoded JSON",
         "POST",
         "/seen?a=1",
         {{"Content-Type", "application/x-www-form-urlencoded"}},
         "{\"k\":\"" + std::string(20000, 'v') + "\"}",
         200,
         seen + R"(20008,"params":1,"parts":0}})"},
        {"multipart parts",
         "PUT",
         "/seen",
         {{"Content-Type", "multipart/form-data; boundary=b"}},
         multipart,
         200,
         seen + R"(0,"params":0,"parts":1}})"},
        {"malformed multipart",
         "POST",
         "/seen",
         {{"Content-Type", "multipart/form-data; boundary=b"}},
         "--x",
         400,
         R"({"code":400,"msg":"Invalid multipart/form-data","data":""})"},
        {"POST without a length", "POST", "/seen", {}, "", 411, lengthRequired},
        {"PUT without a length", "PUT", "/seen", {}, "", 411, lengthRequired},
        {"PATCH without a length", "PATCH", "/seen", {}, "", 200, seen + R"(0,"params":0,"parts":0}})"},
        {"DELETE without a length", "DELETE", "/seen", {}, "", 200, seen + R"(0,"params":0,"parts":0}})"},
        {"chunked",
         "POST",
         "/seen",
         {{"Transfer-Encoding", "chunked"}},
         "5\r\nhello\r\n0\r\n\r\n",
         411,
         chunkedRefused},
        {"chunked to an unknown path",
         "PUT",
         "/nowhere",
         {{"Transfer-Encoding", "chunked"}},
         "5\r\nhello\r\n0\r\n\r\n",
         411,
         chunkedRefused},
        {"unknown path",
         "POST",
         "/nowhere",
         {{"Content-Length", "2"}},
         "{}",
         404,
         R"({"code":404,"msg":"Not Found","data":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Sent by hand: the client library fills in lengths itself.
        std::string request = c.method + " " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : c.headers) {
            request += name + ": " + value + "\r\n";
        }
        // A length is added only if the row has a body and does not frame it itself. An empty body
        // gets none, which is what the "without a length" rows depend on.
        if (c.headers.count("Transfer-Encoding") == 0 && !c.body.empty() && c.headers.count("Content-Length") == 0) {
            request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
        }
        request += "\r\n" + c.body;
        test::server::RawConnection conn(server_.port());
        ASSERT_TRUE(conn.send(request));
        // Answered without waiting for more bytes: the server's reads would wait longer than this guard.
        const std::string answer = conn.receiveAnswer(std::chrono::seconds(60));
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // beginning of the status line. The answer is the raw text with its headers, so the
        // envelope is searched for within it.
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
}

// A write refused for want of space says so, naming the file where the user can find it.
TEST_F(DispatchTest, FullDiskIsNamed) {
    // The server runs as a thread of this process, so the path set here is the one the dispatcher
    // sees.
    users::SessionController::defaultUser().setCurrentWorkspacePath("/tmp/full-disk-workspace");
    // A file in the workspace is named relative to it, so /tmp/full-disk-workspace/vpd/a.sr
    // becomes vpd/a.sr. The server's own data file is named from "var" on, and a file outside both
    // by its last part alone, which keeps the foreign folder out of the answer.
    const struct {
        const char* where;
        std::string msg;
    } cases[] = {
        {"workspace", "No space left on device: vpd/a.sr"},
        {"data", "No space left on device: var/data/oem_files/x.bin"},
        {"elsewhere", "No space left on device: f.txt"},
        {"denied", "Internal Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto res = server_.client()->Post((std::string("/full?where=") + c.where).c_str(), "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 500);
        EXPECT_EQ(res->body, R"({"code":500,"msg":")" + c.msg + R"(","data":""})");
    }
}

// A file of the workspace too large to read is the request's mistake, named below the workspace and cut as
// a value is; the server's own files, in its data folder or elsewhere, are its own fault.
TEST_F(DispatchTest, FileTooLargeIsTheRequestsMistakeOnlyInTheWorkspace) {
    users::SessionController::defaultUser().setCurrentWorkspacePath("/tmp/too-large-workspace");
    const std::string over = "' is 67108865 bytes, over the limit of 67108864 bytes";
    // The deep path is 4 + 300 + 5 = 309 bytes long below the workspace: "vpd/", the run of d's
    // and "/a.sr". The message keeps the first 256 bytes, which are "vpd/" and 252 d's, and then
    // gives the full length.
    const struct {
        const char* where;
        int status;
        std::string msg;
    } cases[] = {
        {"workspace", 400, "File 'vpd/a.sr" + over},
        {"deep", 400, "File 'vpd/" + std::string(252, 'd') + "… (309 bytes)" + over},
        {"data", 500, "Internal Error"},
        {"elsewhere", 500, "Internal Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto res = server_.client()->Get((std::string("/too-large?where=") + c.where).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, R"({"code":)" + std::to_string(c.status) + R"(,"msg":")" + c.msg + R"(","data":""})");
    }
}

TEST_F(DispatchTest, JsonBodies) {
    struct Case {
        const char* label;
        const char* path;
        std::string body;
        int status;
        std::string answer;
    };
    // In "name=n" the parser takes the n for the start of null and stops at the a, hence column 2.
    // In the UTF-8 row, c3 opens a two-byte character that 28 cannot complete; it is an ordinary
    // literal because raw strings do not process such escapes.
    const Case cases[] = {
        {"all keys", "/echo", R"({"name":"n","tag":"t"})", 200,
         R"({"code":200,"msg":"success","data":{"name":"n","tag":"t"}})"},
        {"optional key absent", "/echo", R"({"name":"中"})", 200,
         "{\"code\":200,\"msg\":\"success\",\"data\":{\"name\":\"中\",\"tag\":\"\"}}"},
        {"required key absent", "/echo", R"({"tag":"t"})", 400,
         R"({"code":400,"msg":"Missing 'name' in request body","data":""})"},
        {"required key of another kind", "/echo", R"({"name":1})", 400,
         R"({"code":400,"msg":"Invalid 'name' in request body: type must be string, but is integer","data":""})"},
        {"not JSON", "/echo", "name=n", 400,
         R"({"code":400,"msg":"Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'na'","data":""})"},
        {"empty body", "/echo", "", 400,
         R"({"code":400,"msg":"Invalid JSON body: the body is empty, a JSON object is needed","data":""})"},
        {"JSON array instead of object", "/echo", R"([{"name":"n"}])", 400,
         R"({"code":400,"msg":"Invalid JSON body: a JSON object is needed, not array","data":""})"},
        {"invalid UTF-8", "/echo", "{\"name\":\"\xc3\x28\"}", 400,
         R"({"code":400,"msg":"Invalid JSON body: it is not valid UTF-8","data":""})"},
        {"array items", "/array", R"([1,"a",{"k":null}])", 200,
         R"({"code":200,"msg":"success","data":[1,"a",{"k":null}]})"},
        {"unterminated array", "/array", "[1,", 400, ""},
        {"object instead of array", "/array", "{}", 400,
         R"({"code":400,"msg":"Invalid JSON body: a JSON array is needed, not object","data":"Invalid JsonArray"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto res = server_.client()->Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // An empty answer means that the body is not compared. Only the unterminated array uses
        // this, and it is looked at piece by piece after the loop.
        if (!c.answer.empty()) {
            EXPECT_EQ(res->body, c.answer);
        }
    }
    auto res = server_.client()->Post("/array", "[1,", "application/json");
    ASSERT_TRUE(res);
    const util::json::FastJsonObject answer(res->body);
    EXPECT_EQ(answer.getInt("code"), 400);
    EXPECT_EQ(answer.getString("data"), "Invalid JsonArray");
    // Only the prefix is fixed, so the parser's own wording after it may change without failing
    // the test.
    EXPECT_EQ(answer.getString("msg").rfind("JsonParseError: ", 0), 0u) << answer.getString("msg");
}

TEST_F(DispatchTest, HugeDeeplyNestedBodyIsRefusedWithoutCrashing) {
    // Every byte opens another array, so a parser that recursed once per level would run out of
    // stack. At exactly the limit, the library still lets the body through to the handlers.
    const std::string body(test::HttpTestServer::PAYLOAD_LIMIT, '[');  // 100 MB, exactly the limit
    auto client = server_.client();
    for (const char* path : {"/echo", "/array"}) {
        SCOPED_TRACE(path);
        auto res = client->Post(path, body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
    }
    // The server still answers afterwards.
    auto after = client->Get("/get-only");
    // A crash would have ended this process as well, since the server shares it. What remains to
    // be shown is that the route still works after two such bodies.
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(DispatchTest, BodyOverTheLimitIsRefusedByTheLibrary) {
    // One byte more than the body of the test above. Spaces alone are no JSON object, so a 400
    // here would mean that the body had reached the handler.
    const std::string body(test::HttpTestServer::PAYLOAD_LIMIT + 1, ' ');
    auto res = server_.client()->Post("/echo", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body,
              R"({"code":413,"msg":"Payload Too Large: the request body is larger than 104857600 bytes","data":""})");
}

TEST_F(DispatchTest, QueryParameters) {
    struct Case {
        const char* target;
        int status;
        std::string body;
    };
    // The route accepts "a" and "b". An empty value passes although it is not in that list,
    // whereas a missing parameter is refused with a message of its own; the comparison respects
    // case, so "A" is invalid.
    const Case cases[] = {
        {"/query?mode=a", 200, R"({"code":200,"msg":"success","data":"a"})"},
        {"/query?mode=", 200, R"({"code":200,"msg":"success","data":""})"},
        {"/query?other=1", 400, R"({"code":400,"msg":"Missing 'mode' in request parameter","data":""})"},
        {"/query?mode=A", 400, R"({"code":400,"msg":"Invalid value for 'mode' parameter","data":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = server_.client()->Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
    }
}

}  // namespace
}  // namespace base::common::http
