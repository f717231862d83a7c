// The built server's reading of request heads and bodies, byte by byte as clients, scripts and proxies
// send them: a body is never read as a request, header lines are taken as sent or refused, HTTP/1.0
// gets answers it can frame, 100 Continue only comes for a body that will be read, and compressed
// bodies are refused unread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "server/request_framing.h"
#include "support/raw_connection.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

using std::chrono::milliseconds;
using test::server::Answer;
using test::server::RawConnection;
using test::server::ServerProcess;
using test::server::toAnswer;

const std::string HOST = "Host: 127.0.0.1\r\n";

std::string envelope(int code, const std::string& msg) {
    return "{\"code\":" + std::to_string(code) + ",\"msg\":" + nlohmann::json(msg).dump() + ",\"data\":\"\"}";
}

// Status lines in what a connection received.
std::size_t answerCount(const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) {
        if (at == 0 || bytes.compare(at - 2, 2, "\r\n") == 0) {
            ++count;
        }
    }
    return count;
}

// The value of a header of the first answer's head, "" without one.
std::string headerOf(const std::string& answer, const std::string& name) {
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
}

class RequestFraming : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<ServerProcess>(); }
    static void TearDownTestSuite() { server_.reset(); }

    static std::string workspaceList() {
        return toAnswer(server_->client()->Get("/toolyard/workspace")).data()["workspaces"].dump();
    }

    static std::unique_ptr<ServerProcess> server_;
};
std::unique_ptr<ServerProcess> RequestFraming::server_;

// Whatever the method, route and answer, the bytes of a body are consumed by its length or the
// connection ends after the answer: a request inside a body never runs.
TEST_F(RequestFraming, BodiesAreNeverReadAsRequests) {
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    struct Case {
        std::string name;
        std::string head;  // without the body's framing and the blank line
        int status;
        bool chunked = false;
    };
    const std::vector<Case> cases = {
        {"GET of a route", "GET /toolyard/workspace HTTP/1.1\r\n" + HOST, 200},
        {"GET asking for keep-alive", "GET /toolyard/workspace HTTP/1.1\r\n" + HOST + "Connection: keep-alive\r\n",
         200},
        {"HTTP/1.0 GET asking for keep-alive", "GET /toolyard/workspace HTTP/1.0\r\nConnection: keep-alive\r\n", 200},
        {"GET with a chunked body", "GET /toolyard/workspace HTTP/1.1\r\n" + HOST, 200, true},
        {"HEAD", "HEAD /toolyard/workspace HTTP/1.1\r\n" + HOST, 405},
        {"preflight",
         "OPTIONS /toolyard/workspace/set-default HTTP/1.1\r\n" + HOST +
             "Origin: http://127.0.0.1:5173\r\nAccess-Control-Request-Method: POST\r\n",
         204},
        {"GET of an unknown path", "GET /no/such/path HTTP/1.1\r\n" + HOST, 404},
        {"GET the guard refuses", "GET /toolyard/workspace HTTP/1.1\r\n" + HOST + "Origin: http://evil.example\r\n",
         403},
        {"POST to an unknown path", "POST /no/such/path HTTP/1.1\r\n" + HOST, 404},
        {"PUT the path does not serve", "PUT /toolyard/workspace HTTP/1.1\r\n" + HOST, 405},
        {"PRI, which no route serves", "PRI /toolyard/workspace HTTP/1.1\r\n" + HOST, 405},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // No Origin: the guard would take it for a plain client.
        const std::string json = R"({"workName":"smug)" + std::to_string(i) + R"("})";
        const std::string inner = "POST /toolyard/workspace HTTP/1.1\r\n" + HOST +
                                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
                                  "\r\n\r\n" + json;
        const std::string request =
            c.chunked ? c.head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + inner
                      : c.head + "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner;
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(request)) << c.name;
        const std::string answer = conn.receive(milliseconds(10000));
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        EXPECT_EQ(answerCount(answer), 1u) << c.name << ": " << answer;
        EXPECT_EQ(headerOf(answer, "Connection"), "close") << c.name << ": " << answer;
        EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / ("smug" + std::to_string(i)))) << c.name;
    }
    EXPECT_EQ(workspaceList().find("smug"), std::string::npos) << workspaceList();

    // A body read by its length leaves the connection to the next request.
    const std::string query = R"({"pageSize":10,"currentPage":1})";
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send("POST /toolyard-tool/consistency-check/checkResult HTTP/1.1\r\n" + HOST +
                          "Content-Length: " + std::to_string(query.size()) + "\r\n\r\n" + query +
                          "GET /toolyard/workspace HTTP/1.1\r\n" + HOST + "Connection: close\r\n\r\n"));
    const std::string answers = conn.receive(milliseconds(10000));
    EXPECT_EQ(answerCount(answers), 2u) << answers;
    EXPECT_EQ(answers.rfind("HTTP/1.1 200 ", 0), 0u) << answers;
    EXPECT_NE(answers.find("\r\nHTTP/1.1 200 "), std::string::npos) << answers;
}

// A header value a refusal names is shown up to 256 characters, then its length in bytes, in the answer and
// in the log: a client cannot make either carry what it sent whole.
TEST_F(RequestFraming, HeaderValuesARefusalNamesAreCut) {
    ASSERT_TRUE(server_->listening());
    const std::string value(5000, 'v');
    const std::string shown = std::string(256, 'v') + "… (5000 bytes)";
    const std::string post = "POST /toolyard/workspace HTTP/1.1\r\n";
    struct Case {
        std::string name;
        std::string head;  // without the blank line
        int status;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {"Host", "GET /toolyard/workspace HTTP/1.1\r\nHost: " + value + "\r\n", 403,
         "Forbidden: the Host '" + shown + "' is not a loopback name"},
        {"Origin", "GET /toolyard/workspace HTTP/1.1\r\n" + HOST + "Origin: " + value + "\r\n", 403,
         "Forbidden: the Origin '" + shown + "' is not allowed"},
        {"Content-Length", post + HOST + "Content-Length: " + value + "\r\n", 400,
         "Bad Request: the Content-Length '" + shown + "' is not a decimal number of bytes"},
        {"Content-Encoding", post + HOST + "Content-Encoding: " + value + "\r\nContent-Length: 2\r\n", 415,
         "Unsupported Media Type: the Content-Encoding '" + shown + "' is not accepted, send the body uncompressed"},
    };
    for (const Case& c : cases) {
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.head + "\r\n")) << c.name;
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        EXPECT_NE(answer.find(envelope(c.status, c.msg)), std::string::npos) << c.name << ": " << answer;
    }
    EXPECT_EQ(test::readFile(server_->debugLog()).find(std::string(300, 'v')), std::string::npos);
}

// Header lines are taken as they were sent: no percent-decoding before the guard, and a line two
// readers could take differently is refused.
TEST_F(RequestFraming, HeadLinesAreReadAsSent) {
    ASSERT_TRUE(server_->listening());
    const std::string get = "GET /toolyard/workspace HTTP/1.1\r\n";
    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string msg;  // of a refusal
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 without Host", get + "\r\n", 400, "Bad Request: an HTTP/1.1 request needs a Host header"},
        {"empty Host", get + "Host:\r\n\r\n", 400, "Bad Request: the Host header is empty"},
        {"Host of blanks", get + "Host:  \t \r\n\r\n", 400, "Bad Request: the Host header is empty"},
        {"HTTP/1.0 without Host", "GET /toolyard/workspace HTTP/1.0\r\n\r\n", 200, ""},
        {"a line without a colon", get + HOST + "Bogus\r\n\r\n", 400,
         "Bad Request: the header line 'Bogus' has no colon"},
        {"a bare CR", get + HOST + "X-A: a\rb\r\n\r\n", 400,
         R"(Bad Request: the header line 'X-A: a\x0db' holds a bare CR (a carriage return without a line feed))"},
        {"a NUL", get + HOST + "X-A: a" + std::string(1, '\0') + "b\r\n\r\n", 400,
         R"(Bad Request: the header line 'X-A: a\x00b' holds a NUL byte)"},
        {"an obs-fold continuation", get + HOST + "X-A: a\r\n  folded\r\n\r\n", 400,
         "Bad Request: the header line '  folded' continues the line before it (obs-fold), which is not accepted: "
         "send each header on one line"},
        {"a bare LF", get + HOST + "Content-Length: 5\n\r\n", 400,
         "Bad Request: the header line 'Content-Length: 5' ends in a bare LF (a line feed without a carriage return)"},
        {"a percent-encoded NUL in the Host", get + "Host: 127.0.0.1%00.evil.com\r\n\r\n", 403,
         "Forbidden: the Host '127.0.0.1%00.evil.com' is not a loopback name"},
        {"a percent-encoded NUL in the Origin", get + HOST + "Origin: http://127.0.0.1%00.evil.com\r\n\r\n", 403,
         "Forbidden: the Origin 'http://127.0.0.1%00.evil.com' is not allowed"},
        {"a percent-encoded loopback Host", get + "Host: %6cocalhost\r\n\r\n", 403,
         "Forbidden: the Host '%6cocalhost' is not a loopback name"},
    };
    for (const Case& c : cases) {
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        if (c.status != 200) {
            EXPECT_NE(answer.find(envelope(c.status, c.msg)), std::string::npos) << c.name << ": " << answer;
            EXPECT_EQ(headerOf(answer, "Connection"), "close") << c.name;
            EXPECT_NE(test::readFile(server_->debugLog()).find(c.msg), std::string::npos) << c.name;
        }
    }
}

// RFC 9112 section 6.1: no chunked answer to an HTTP/1.0 request, whose connection is kept only when
// it asks for that.
TEST_F(RequestFraming, Http10AnswersCarryTheirLength) {
    ASSERT_TRUE(server_->listening());
    const std::string list = toAnswer(server_->client()->Get("/toolyard/workspace")).body;
    ASSERT_FALSE(list.empty());
    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string body;
        std::string connection;
    };
    const std::vector<Case> cases = {
        {"plain", "GET /toolyard/workspace HTTP/1.0\r\n\r\n", 200, list, "close"},
        {"with a Host", "GET /toolyard/workspace HTTP/1.0\r\n" + HOST + "\r\n", 200, list, "close"},
        {"a range is not applied", "GET /toolyard/workspace HTTP/1.0\r\nRange: bytes=0-3\r\n\r\n", 200, list, "close"},
        {"asking to close", "GET /toolyard/workspace HTTP/1.0\r\nConnection: close\r\n\r\n", 200, list, "close"},
        {"asking for keep-alive", "GET /toolyard/workspace HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, list,
         "keep-alive"},
        {"asking for Keep-Alive", "GET /toolyard/workspace HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 200, list,
         "keep-alive"},
        {"an unknown path", "GET /no/such/path HTTP/1.0\r\n\r\n", 404, envelope(404, "Not Found"), "close"},
        {"a refused body", "POST /toolyard/workspace/set-default HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}", 400,
         envelope(400, "Missing 'workspace' in request body"), "close"},
    };
    for (const Case& c : cases) {
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        EXPECT_EQ(headerOf(answer, "Transfer-Encoding"), "") << c.name << ": " << answer;
        EXPECT_EQ(headerOf(answer, "Content-Length"), std::to_string(c.body.size())) << c.name << ": " << answer;
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body) << c.name;
        EXPECT_EQ(headerOf(answer, "Connection"), c.connection) << c.name << ": " << answer;
        if (c.connection == "close") {
            EXPECT_TRUE(conn.waitClosed(milliseconds(10000))) << c.name;
            continue;
        }
        // Kept: the next request on it is served, and one that does not ask again ends it.
        ASSERT_TRUE(conn.send("GET /toolyard/workspace HTTP/1.0\r\n\r\n")) << c.name;
        const std::string next = conn.receiveAnswer();
        EXPECT_EQ(next.rfind("HTTP/1.1 200 ", 0), 0u) << c.name << ": " << next;
        EXPECT_EQ(headerOf(next, "Connection"), "close") << c.name << ": " << next;
        EXPECT_TRUE(conn.waitClosed(milliseconds(10000))) << c.name;
    }
}

// 100 Continue is sent once the request has passed every check that can refuse it from its head, just
// before its body is read; a refusal comes instead of it, with the body unread.
TEST_F(RequestFraming, ContinueComesOnlyForABodyThatIsRead) {
    ASSERT_TRUE(server_->listening());
    // The expectation is compared without regard to case (RFC 9110 section 10.1.1).
    const std::vector<std::string> expectations = {"Expect: 100-continue\r\n", "Expect: 100-Continue\r\n"};
    for (const std::string& expect : expectations) {
        RawConnection accepted(server_->port());
        ASSERT_TRUE(accepted.send("POST /toolyard/workspace/set-default HTTP/1.1\r\n" + HOST + expect +
                                  "Content-Length: 2\r\n\r\n"));
        EXPECT_EQ(accepted.receiveUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n") << expect;
        ASSERT_TRUE(accepted.send("{}"));
        const std::string answer = accepted.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
        EXPECT_NE(answer.find(envelope(400, "Missing 'workspace' in request body")), std::string::npos) << answer;
    }

    struct Case {
        std::string name;
        std::string head;  // without the Expect and the blank line
        int status;
    };
    const std::string setDefault = "POST /toolyard/workspace/set-default HTTP/1.1\r\n" + HOST;
    const std::vector<Case> cases = {
        {"a body past the limit", setDefault + "Content-Length: 104857601\r\n", 413},
        {"a foreign origin", setDefault + "Origin: http://evil.example\r\nContent-Length: 2\r\n", 403},
        {"a chunked body", setDefault + "Transfer-Encoding: chunked\r\n", 411},
        {"a method the path does not serve",
         "PUT /toolyard/workspace/set-default HTTP/1.1\r\n" + HOST + "Content-Length: 2\r\n", 405},
        {"an unknown path", "POST /no/such/path HTTP/1.1\r\n" + HOST + "Content-Length: 2\r\n", 404},
        {"a compressed body", setDefault + "Content-Encoding: gzip\r\nContent-Length: 2\r\n", 415},
        {"two lengths", setDefault + "Content-Length: 2\r\nContent-Length: 3\r\n", 400},
        {"a method no route serves", "PRI /toolyard/workspace HTTP/1.1\r\n" + HOST + "Content-Length: 2\r\n", 405},
        {"a method no route serves, a body past the limit",
         "PRI / HTTP/1.1\r\n" + HOST + "Content-Length: 104857601\r\n", 405},
        {"a method no route serves, a compressed body",
         "PRI / HTTP/1.1\r\n" + HOST + "Content-Encoding: gzip\r\nContent-Length: 2\r\n", 405},
    };
    for (const Case& c : cases) {
        for (const std::string& expectation : expectations) {
            RawConnection conn(server_->port());
            // The head alone: the client waits for the 100 before it sends the body.
            ASSERT_TRUE(conn.send(c.head + expectation + "\r\n")) << c.name;
            const std::string refusal = conn.receiveAnswer();
            EXPECT_EQ(refusal.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << refusal;
            EXPECT_EQ(refusal.find("100 Continue"), std::string::npos) << c.name << ": " << refusal;
            EXPECT_EQ(headerOf(refusal, "Connection"), "close") << c.name;
        }
    }
}

// Compressed bodies are not inflated: the library would inflate them without bound.
TEST_F(RequestFraming, CompressedBodiesAreRefusedUnread) {
    ASSERT_TRUE(server_->listening());
    // {"workName":"zipped"}, gzip and deflate.
    const std::string gzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\xcf\x2f\xca\xf6\x4b\xcc\x4d\x55\xb2\x52\xaa\xca\x2c"
        "\x28\x48\x4d\x51\xaa\x05\x00\x36\xc8\x7d\xce\x15\x00\x00\x00",
        41);
    const std::string deflate(
        "\x78\x9c\xab\x56\x2a\xcf\x2f\xca\xf6\x4b\xcc\x4d\x55\xb2\x52\xaa\xca\x2c\x28\x48\x4d\x51\xaa\x05\x00\x53\xca"
        "\x07\x8b",
        29);
    struct Case {
        std::string encoding;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"gzip", gzip}, {"deflate", deflate}, {"GZIP", gzip}, {"br", gzip}, {"gzip, identity", gzip}, {"x-zip", gzip},
    };
    for (const Case& c : cases) {
        const Answer a = toAnswer(server_->client()->Post("/toolyard/workspace", {{"Content-Encoding", c.encoding}},
                                                          c.body, "application/json"));
        EXPECT_EQ(a.status, 415) << c.encoding << ": " << a.body;
        EXPECT_EQ(a.msg(), "Unsupported Media Type: the Content-Encoding '" + c.encoding +
                               "' is not accepted, send the body uncompressed")
            << c.encoding;
    }
    EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / "zipped"));
    EXPECT_EQ(workspaceList().find("zipped"), std::string::npos) << workspaceList();

    // Refused from the head: a body of any size is never held.
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send("POST /toolyard/workspace HTTP/1.1\r\n" + HOST +
                          "Content-Encoding: gzip\r\nContent-Length: 104857600\r\n\r\n" + gzip));
    const std::string answer = conn.receiveAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 415 ", 0), 0u) << answer;

    // Identity is no compression.
    const Answer plain = toAnswer(server_->client()->Post(
        "/toolyard/workspace/set-default", {{"Content-Encoding", "identity"}}, "{}", "application/json"));
    EXPECT_EQ(plain.status, 400) << plain.body;
    EXPECT_EQ(plain.msg(), "Missing 'workspace' in request body");
}

// A method no route serves is answered 405 from its head, whatever its case and whether the HTTP library knows
// it (RFC 9110 section 9.1: a method is a token, compared with its case): its body is never read, and a request
// inside it never runs. A method that is no token is a malformed request line.
TEST_F(RequestFraming, MethodsNoRouteServesAre405) {
    ASSERT_TRUE(server_->listening());
    const std::string smuggled =
        "POST /toolyard/workspace HTTP/1.1\r\n" + HOST + "Content-Length: 20\r\n\r\n{\"workName\":\"evil\"}";
    const std::string path = " /toolyard/workspace/inactive HTTP/1.1\r\n" + HOST;
    for (const std::string method : {"get", "Get", "post", "FOO", "MKCOL", "PROPFIND", "PRI", "TRACE", "M-SEARCH"}) {
        for (const std::string& body : {std::string(), smuggled}) {
            RawConnection conn(server_->port());
            const std::string length = body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
            ASSERT_TRUE(conn.send(method + path + length + "\r\n" + body)) << method;
            const std::string answer = conn.receiveAnswer();
            EXPECT_EQ(answer.rfind("HTTP/1.1 405 ", 0), 0u) << method << ": " << answer;
            EXPECT_NE(answer.find(envelope(405, "net/http: The request method does not match.")), std::string::npos)
                << method << ": " << answer;
            EXPECT_EQ(headerOf(answer, "Connection"), "close") << method;
            EXPECT_TRUE(conn.waitClosed(milliseconds(10000))) << method;
        }
        EXPECT_NE(test::readFile(server_->debugLog()).find(method + " HTTP/1.1 /toolyard/workspace/inactive 405"),
                  std::string::npos)
            << method;
    }
    EXPECT_EQ(workspaceList().find("evil"), std::string::npos) << workspaceList();
    for (const std::string method : {"G@T", "GE(T"}) {
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(method + path + "\r\n"));
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << method << ": " << answer;
    }
}

// The debug log names the method a request sent: cut as a value a request sent is, and the request's own (not
// the one the library was handed in its place) when the library answers the head itself.
TEST_F(RequestFraming, LogLinesNameTheMethodTheRequestSent) {
    ASSERT_TRUE(server_->listening());
    struct Case {
        std::string name;
        std::string head;
        int status;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"a long method", std::string(5000, 'M') + " /toolyard/workspace/inactive HTTP/1.1\r\n" + HOST, 405,
         "method no route serves: " + std::string(256, 'M') + "… (5000 bytes)\n"},
        {"a target too long", "MKCOL /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + HOST, 414, "] MKCOL "},
        {"a target too long, a method the library reads", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + HOST,
         414, "] GET "},
        {"a malformed Range", "MKCOL /toolyard/workspace HTTP/1.1\r\n" + HOST + "Range: bytes=x\r\n", 416,
         "] MKCOL HTTP/1.1 /toolyard/workspace 416\n"},
        {"an unknown version", "MKCOL /toolyard/workspace HTTP/2.0\r\n" + HOST, 400, "] MKCOL "},
    };
    for (const Case& c : cases) {
        const std::size_t before = test::readFile(server_->debugLog()).size();
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.head + "\r\n")) << c.name;
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        // Written before the answer is.
        const std::string log = test::readFile(server_->debugLog()).substr(before);
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("] PRI "), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find(std::string(300, 'M')), std::string::npos) << c.name;
    }
}

// A query value is everything after the first "=" of its piece, decoded; a piece without a name is dropped.
TEST(RequestFramingQuery, ValuesAreEverythingAfterTheFirstEquals) {
    const struct {
        std::string target;
        std::vector<std::pair<std::string, std::string>> params;
    } cases[] = {
        {"/p?remoteUrl=/nonexistent=/r/m.git", {{"remoteUrl", "/nonexistent=/r/m.git"}}},
        {"/p?branch=x=master&a=1", {{"a", "1"}, {"branch", "x=master"}}},
        {"/p?a==&b", {{"a", "="}, {"b", ""}}},
        {"/p?=x&&a%3Db=c%3Dd+e", {{"a=b", "c=d e"}}},
        {"/p?a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"/p", {}},
        {"/p?", {}},
    };
    for (const auto& c : cases) {
        const httplib::Params params = server::RequestFraming::queryParams(c.target);
        const std::vector<std::pair<std::string, std::string>> read(params.begin(), params.end());
        EXPECT_EQ(read, c.params) << c.target;
    }
}

}  // namespace
