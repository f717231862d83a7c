// The port choice, the request guard and the server's start-up as the built program shows them.
#include "server/http_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/util/files/kestrel_path.h"
#include "server/request_guard.h"
#include "support/raw_connection.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using server::HttpServer;
using server::RequestGuard;
using test::TempDir;
using test::server::Answer;
using test::server::RawConnection;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;
using test::server::toAnswer;

// Tests the server on two levels: the first cases call static functions of HttpServer and
// RequestGuard in process, the later ones start the built program and watch it from outside
// through HTTP answers, raw sockets, its standard output and error, and its debug log. The
// ServerEntry tests share one process with a fixed list of allowed origins, so what one test
// creates or logs is still there in the next. The ServerStart tests start processes of their own,
// since they vary the start conditions. Tables carry a name per row that is printed on failure,
// and checks on fresh log lines compare the log before and after a request.
struct PortCase {
    std::string name;
    std::vector<std::string> args;
    std::uint32_t uid;
    // Handed over beside uid. The row "root ignores the file" holds a line that names uid 0 with
    // port 9000, so its 8000 shows that the file plays no part for root.
    bool root;
    // An empty string is a different case from nullptr: the file is then written with no lines.
    // Both end at port 8000.
    const char* conf;  // nullptr: no ports.conf
    std::uint16_t port;
};

TEST(ParseServerPort, Table) {
    // The rows fit one reading of a line: split at blanks and tabs, find the user id as a whole
    // field, and take the field two places after it as the port. In "7 8 1000 3 9003 5" the id
    // 1000 is the third field, so the fifth, 9003, is the port. A line whose port does not parse
    // is passed over and the search goes on: 70000 is dropped and the next line gives 9002.
    const std::vector<PortCase> cases = {
        {"no argument, no file", {}, 1000, false, nullptr, 8000},
        {"argument wins over file", {"8080"}, 1000, false, "1 1000 2 9000\n", 8080},
        {"argument wins for root", {"8080"}, 0, true, nullptr, 8080},
        {"zero is a port", {"0"}, 1000, false, "1 1000 2 9000\n", 0},
        {"65535 is a port", {"65535"}, 1000, false, nullptr, 65535},
        {"abc ignored", {"abc"}, 1000, false, "1 1000 2 9000\n", 9000},
        {"70000 ignored", {"70000"}, 1000, false, "1 1000 2 9000\n", 9000},
        {"-1 ignored", {"-1"}, 1000, false, "1 1000 2 9000\n", 9000},
        {"empty ignored", {""}, 1000, false, "1 1000 2 9000\n", 9000},
        {"second argument never read", {"x", "8081"}, 1000, false, nullptr, 8000},
        {"root ignores the file", {}, 0, true, "1 0 2 9000\n", 8000},
        {"first matching line", {}, 1000, false, "1 1001 2 9001\n1 1000 2 9000\n", 9000},
        {"unparsable port passed over", {}, 1000, false, "1 1000 2 70000\n1 1000 2 9002\n", 9002},
        {"no line for the user", {}, 1000, false, "1 1001 2 9001\n", 8000},
        {"whole field: 21000 is not 1000", {}, 1000, false, "1 21000 2 9000\n", 8000},
        {"whole field: 1000 is not 100", {}, 100, false, "1 1000 2 9000\n", 8000},
        {"more fields: first fit", {}, 1000, false, "7 8 1000 3 9003 5\n", 9003},
        {"empty lines skipped", {}, 1000, false, "\n\n1  1000\t2 9004\n", 9004},
        {"empty file", {}, 1000, false, "", 8000},
    };
    for (const PortCase& c : cases) {
        // A new folder for each row, so that a ports.conf written for one row cannot be found by a
        // later row that expects none.
        const TempDir dir;
        const std::string conf = (dir.path() / "ports.conf").string();
        if (c.conf != nullptr) {
            dir.write("ports.conf", c.conf);
        }
        // The path is passed even when no file was written, which is how the rows with nullptr
        // exercise the missing file.
        EXPECT_EQ(HttpServer::parseServerPort(c.args, c.uid, c.root, conf), c.port) << c.name;
    }
}

TEST(ParseServerPort, UnreadableFileCountsAsMissing) {
    // A folder in its place cannot be read.
    const TempDir other;
    // On Linux a folder can be opened for reading and fails only at the read itself, so this
    // covers a failure that checking the open alone would not notice.
    std::filesystem::create_directories(other.path() / "ports.conf");
    EXPECT_EQ(HttpServer::parseServerPort({}, 1000, false, (other.path() / "ports.conf").string()), 8000);
    if (geteuid() == 0) {
        return;  // root reads a file without permissions
    }
    const TempDir dir;
    const auto conf = dir.write("ports.conf", "1 1000 2 9000\n");
    // The file holds a line that fits user 1000 and would give 9000, so an answer of 8000 shows
    // that its content was not used.
    chmod(conf.c_str(), 0);
    EXPECT_EQ(HttpServer::parseServerPort({}, 1000, false, conf.string()), 8000);
}

// A port argument that is dropped is named on standard error; a valid one says nothing.
TEST(ParseServerPort, DroppedArgumentIsNamedOnStandardError) {
    // No ports.conf is written and the calls run with root set, so the file is not consulted and
    // the captured text can hold just the message about the argument.
    const TempDir dir;
    const std::string conf = (dir.path() / "ports.conf").string();
    // Each literal becomes a std::string here, which the concatenation in the expected message
    // needs. "80 80" starts with a valid number and must still be dropped: the whole argument has
    // to be the number.
    for (const std::string arg : {"abc", "70000", "-1", "", "80 80"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(HttpServer::parseServerPort({arg}, 0, true, conf), 8000) << arg;
        // The captured text is compared as a whole, so a second line or a repeated message fails
        // too. For the empty argument the message shows two quotes with nothing between them.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Ignoring the port argument '" + arg + "': a port is a decimal number from 0 to 65535\n");
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(HttpServer::parseServerPort({"8080"}, 0, true, conf), 8080);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A user without ports.conf is the usual case: an INFO line, no error.
TEST(ParseServerPort, MissingFileIsAnInfoLine) {
    const TempDir dir;
    const std::string conf = (dir.path() / "ports.conf").string();
    ::testing::internal::CaptureStdout();  // log lines are echoed there
    // A user who is not root, because for root the file is not looked for and the line about it
    // would have no cause.
    EXPECT_EQ(HttpServer::parseServerPort({}, 1000, false, conf), 8000);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("[INFO] [http_server]"), std::string::npos) << lines;
    EXPECT_NE(lines.find("No port config file " + conf + ", using port 8000"), std::string::npos) << lines;
    // npos means not found: a missing file must not be reported at error level.
    EXPECT_EQ(lines.find("[ERROR]"), std::string::npos) << lines;
}

// A Host passes when it is, as a whole, one of the loopback names, in any case of letters, with an
// optional port of digits. An Origin adds a scheme of http or https in front of such a host.
TEST(RequestGuard, HostAndOriginForms) {
    EXPECT_TRUE(RequestGuard::isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(RequestGuard::isLoopbackHost("localhost:8000"));
    EXPECT_TRUE(RequestGuard::isLoopbackHost("LOCALHOST"));
    // A test by prefix would accept this name, since it begins with "localhost".
    EXPECT_FALSE(RequestGuard::isLoopbackHost("localhost.evil.com"));
    // A colon promises a port, so one with nothing after it is refused, as is "80x", which merely
    // starts with digits.
    EXPECT_FALSE(RequestGuard::isLoopbackHost("127.0.0.1:"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("127.0.0.1:80x"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("evil.com"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("http://127.0.0.1:3000"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("http://localhost"));
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("https://localhost.evil.com"));
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("null"));
    // originOf cuts a URL after its host and port and does not judge whether the host is allowed.
    // The guard can then treat the page named in a Referer like an Origin.
    EXPECT_EQ(RequestGuard::originOf("http://ui.example.com:81/page?x=1"), "http://ui.example.com:81");
    EXPECT_EQ(RequestGuard::originOf("https://a.b"), "https://a.b");
    // The empty string stands for "has no origin", so a caller has to handle it as a value of its
    // own.
    EXPECT_EQ(RequestGuard::originOf("/relative"), "");
    EXPECT_EQ(RequestGuard::originOf(""), "");
    EXPECT_TRUE(RequestGuard::isLoopbackHost("[::1]"));
    EXPECT_TRUE(RequestGuard::isLoopbackHost("[::1]:8000"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("[::1]x"));
    // An IPv6 address in a Host header needs its brackets; without them its colons could not be
    // told from the one before a port.
    EXPECT_FALSE(RequestGuard::isLoopbackHost("::1"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("https://localhost"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("https://127.0.0.1:8443"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("http://[::1]:5173"));
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("http://[::1].evil.com"));
    // What stands before the @ is user information, so the host of this URL is evil.com although
    // "localhost" comes first.
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("http://localhost@evil.com"));
}

// Origins compared as a browser writes them.
TEST(RequestGuard, NormalOriginTable) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"http://ui.test", "http://ui.test"},
        {"http://ui.test:80", "http://ui.test"},
        {"https://ui.test:443", "https://ui.test"},
        {"http://ui.test:443", "http://ui.test:443"},
        {"HTTP://UI.Test:8080/", "http://ui.test:8080"},
        {"http://[::1]:5173", "http://[::1]:5173"},
        {"http://[::ABCD]", "http://[::abcd]"},
        {"null", "null"},
        {"ui.test", std::nullopt},
        {"http://", std::nullopt},
        {"http://ui.test/app", std::nullopt},
        {"http://ui.test?x", std::nullopt},
        {"http://user@ui.test", std::nullopt},
        {"http://ui.test:70000", std::nullopt},
        {"http://ui.test:8x", std::nullopt},
        {"http://[::1", std::nullopt},
        {"1http://ui.test", std::nullopt},
    };
    // Both sides are optionals, so an empty result equals nullopt alone and is not confused with
    // an empty string.
    for (const auto& [text, normal] : cases) {
        EXPECT_EQ(RequestGuard::normalOrigin(text), normal) << text;
    }
}

// One server for the black-box cases of this file.
class ServerEntry : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite. Whether the server came up is
    // not checked here, so each test begins by asserting listening().
    static void SetUpTestSuite() {
        ServerOptions options;
        // The first four entries are origins, two of them spelled with capitals, a default port or
        // a trailing slash to show that the list is normalised. The last three are not accepted as
        // origins. The tables below rely on these exact entries, so a change here changes their
        // expected results.
        options.env = {
            {"KESTREL_ALLOWED_ORIGINS",
             "http://ui.example.com:8443, http://other.example, HTTP://UI3.Example:80, https://ui4.example/, "
             "ui5.example, http://ui6.example/app, null"}};
        server_ = std::make_unique<ServerProcess>(options);
    }
    // Ends the server while the test program is still running its teardown, instead of leaving it
    // to static destruction after main.
    static void TearDownTestSuite() { server_.reset(); }
    // Static because GoogleTest builds a new fixture object for each test, while the process has
    // to outlive them.
    static std::unique_ptr<ServerProcess> server_;
};
std::unique_ptr<ServerProcess> ServerEntry::server_;

TEST_F(ServerEntry, BannerAfterBindAndListeningLine) {
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    const std::string out = server_->out();
    const auto banner = out.find("BMC Kestrel started.");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_NE(out.find("Listening on 127.0.0.1:" + std::to_string(server_->port())), std::string::npos);
    // The same text is expected in the log file, because at the default log level the line is
    // logged as well as printed.
    EXPECT_NE(test::readFile(server_->debugLog()).find("Listening on 127.0.0.1:" + std::to_string(server_->port())),
              std::string::npos);
}

// Sends one GET per row to a path that answers 200 when the guard lets it through, so the status
// shows the guard's decision.
TEST_F(ServerEntry, GuardTable) {
    ASSERT_TRUE(server_->listening());
    struct Case {
        std::string name;
        httplib::Headers headers;
        int status;
        std::string msg;  // of a refusal: which check refused it, and the value
    };
    // The port differs from run to run, and a Host with a port has to carry the real one to look
    // like a browser's request.
    const std::string port = std::to_string(server_->port());
    const std::vector<Case> cases = {
        {"no headers (curl)", {}, 200, ""},
        {"localhost host with port", {{"Host", "localhost:" + port}}, 200, ""},
        {"IPv6 loopback host", {{"Host", "[::1]"}}, 200, ""},
        {"IPv6 loopback host with port", {{"Host", "[::1]:" + port}}, 200, ""},
        {"rebinding host",
         {{"Host", "evil.example.com"}},
         403,
         "Forbidden: the Host 'evil.example.com' is not a loopback name"},
        {"rebinding host with port",
         {{"Host", "evil.example.com:8000"}},
         403,
         "Forbidden: the Host 'evil.example.com:8000' is not a loopback name"},
        {"IPv6 look-alike host",
         {{"Host", "[::2]:8000"}},
         403,
         "Forbidden: the Host '[::2]:8000' is not a loopback name"},
        {"evil origin",
         {{"Origin", "http://evil.example.com"}},
         403,
         "Forbidden: the Origin 'http://evil.example.com' is not allowed"},
        {"null origin, listed but no origin", {{"Origin", "null"}}, 403, "Forbidden: the Origin 'null' is not allowed"},
        {"listed origin", {{"Origin", "http://ui.example.com:8443"}}, 200, ""},
        {"listed origin, other port",
         {{"Origin", "http://ui.example.com:8444"}},
         403,
         "Forbidden: the Origin 'http://ui.example.com:8444' is not allowed"},
        {"listed with its default port and in capitals", {{"Origin", "http://ui3.example"}}, 200, ""},
        {"listed with a trailing slash", {{"Origin", "https://ui4.example"}}, 200, ""},
        {"listed for http, not for https",
         {{"Origin", "https://ui3.example"}},
         403,
         "Forbidden: the Origin 'https://ui3.example' is not allowed"},
        {"loopback UI on another port", {{"Origin", "http://127.0.0.1:5173"}}, 200, ""},
        {"localhost UI", {{"Origin", "http://localhost:3000"}}, 200, ""},
        {"https localhost UI", {{"Origin", "https://localhost"}}, 200, ""},
        {"https loopback UI with port", {{"Origin", "https://127.0.0.1:8443"}}, 200, ""},
        {"IPv6 loopback UI", {{"Origin", "http://[::1]:5173"}}, 200, ""},
        {"loopback name in another scheme",
         {{"Origin", "ftp://localhost"}},
         403,
         "Forbidden: the Origin 'ftp://localhost' is not allowed"},
        {"cross-site navigation, allowed referer",
         {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://other.example/page"}},
         200,
         ""},
        {"cross-site navigation, foreign referer",
         {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://evil.example.com/x"}},
         403,
         "Forbidden: the Referer 'http://evil.example.com/x' is not from an allowed origin"},
        {"IPv6 loopback referer", {{"Referer", "http://[::1]:5173/app"}}, 200, ""},
        {"cross-site without referer",
         {{"Sec-Fetch-Site", "cross-site"}},
         403,
         "Forbidden: the fetch metadata Sec-Fetch-Site 'cross-site' marks a cross-site request that names no Origin "
         "or Referer"},
        {"same-origin fetch without origin", {{"Sec-Fetch-Site", "same-origin"}}, 200, ""},
    };
    auto client = server_->client();
    for (const Case& c : cases) {
        // The length of this copy marks where the new lines begin. Cutting there keeps a message
        // logged for an earlier row from satisfying this one; it relies on the log just growing
        // between the two reads.
        const std::string before = test::readFile(server_->debugLog());
        const Answer a = toAnswer(client->Get("/toolyard/workspace", c.headers));
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        if (c.status == 403) {
            // The envelope is built as text because the order of its keys is part of the
            // comparison; a default nlohmann object would sort them and put data before msg. Only
            // the message goes through dump(), for its quotes and escapes.
            EXPECT_EQ(a.body, "{\"code\":403,\"msg\":" + nlohmann::json(c.msg).dump() + ",\"data\":\"\"}") << c.name;
            // The debug log says why as well.
            const std::string lines = test::readFile(server_->debugLog()).substr(before.size());
            EXPECT_NE(lines.find("[WARN] [http_server] "), std::string::npos) << c.name << ": " << lines;
            EXPECT_NE(lines.find(c.msg), std::string::npos) << c.name << ": " << lines;
        }
    }
    // Unknown paths are guarded too.
    EXPECT_EQ(toAnswer(client->Get("/no/such/path", {{"Host", "evil.example.com"}})).status, 403);
}

// Control characters of a refused value are written escaped, in the answer and in the log.
TEST_F(ServerEntry, RefusedValueIsShownEscaped) {
    ASSERT_TRUE(server_->listening());
    // A raw connection puts the bytes on the wire as written, which an HTTP client library need
    // not do for control characters.
    RawConnection conn(server_->port());
    // The Origin holds two control characters, sent as they are.
    ASSERT_TRUE(
        conn.send("GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://e\x01v\x1bil\r\n\r\n"));
    const std::string answer = conn.receiveAnswer();
    // rfind with position 0 can match just at the start of the text, so this is a test for a
    // prefix.
    EXPECT_EQ(answer.rfind("HTTP/1.1 403 ", 0), 0u) << answer;
    // A raw string: \x01 is four visible characters here, whereas the request held the single
    // byte.
    const std::string msg = R"(Forbidden: the Origin 'http://e\x01v\x1bil' is not allowed)";
    // In the JSON answer each backslash of the message is itself escaped and so doubled, which
    // dump() reproduces. The log holds the message with single backslashes, hence the search for
    // the plain text after this.
    EXPECT_NE(answer.find(nlohmann::json(msg).dump()), std::string::npos) << answer;
    EXPECT_NE(test::readFile(server_->debugLog()).find(msg), std::string::npos);
}

// A list entry that is no origin is named on the log when the server starts, and ignored.
TEST_F(ServerEntry, AllowedOriginThatIsNoOriginIsLogged) {
    ASSERT_TRUE(server_->listening());
    // The whole log is read, without a mark for new lines, because these messages are written once
    // at start, before any test runs.
    const std::string log = test::readFile(server_->debugLog());
    // "null" is what sandboxed frames and data: pages of any site send: no UI is served from it.
    for (const std::string entry : {"ui5.example", "http://ui6.example/app", "null"}) {
        EXPECT_NE(log.find("KESTREL_ALLOWED_ORIGINS: '" + entry + "' is no origin"), std::string::npos) << entry;
    }
    // The counterpart: entries that are origins are not complained about, even when written in
    // capitals and with a default port.
    EXPECT_EQ(log.find("KESTREL_ALLOWED_ORIGINS: 'http://ui.example.com:8443'"), std::string::npos);
    EXPECT_EQ(log.find("KESTREL_ALLOWED_ORIGINS: 'HTTP://UI3.Example:80'"), std::string::npos);
    auto client = server_->client();
    EXPECT_EQ(toAnswer(client->Get("/toolyard/workspace", {{"Origin", "http://ui6.example"}})).status, 403);
    // Kept as a Result, not turned into an Answer, because the headers are checked too.
    const httplib::Result opaque = client->Get("/toolyard/workspace", {{"Origin", "null"}});
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->status, 403) << opaque->body;
    // If "null" were echoed here, a browser would let any page with an opaque origin read the
    // answer.
    EXPECT_FALSE(opaque->has_header("Access-Control-Allow-Origin"));
    // With both an Origin and a requested method this is a CORS preflight, which has to be refused
    // just like the request it asks about.
    const httplib::Result preflight = client->Options("/toolyard/workspace/set-default",
                                                      {{"Origin", "null"}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 403) << preflight->body;
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
}

// Heads whose length or target two readers could take differently (RFC 9112) are answered 400 at
// once, their bodies unread; a second Origin, Referer or Sec-Fetch-Site is refused by the guard.
TEST_F(ServerEntry, AmbiguousHeadsAreRefusedUnread) {
    ASSERT_TRUE(server_->listening());
    // A valid Host in every row, so that a refusal comes from the header under test and not from a
    // missing or foreign Host.
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string create = "POST /toolyard/workspace HTTP/1.1\r\n";
    // Would create a workspace if it were read.
    const std::string body = R"({"workName":"smuggled"})";
    // The true length of the body, 23 bytes. With it the request is complete apart from the
    // doubtful header, and the row with the list "23, 4000" spells the same number out.
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct Case {
        std::string name;
        std::string head;
        int status;
        std::string msg;
    };
    // In the rows with doubled headers the first value is harmless, so code that looks at the
    // first one alone would let them pass. The message quotes header lines one by one, as in
    // ('23', '4000'), but a list within one line as a single value, ('23, 4000'). Doubts about
    // length or target give 400; doubled headers that name the source of a request give 403.
    const std::vector<Case> cases = {
        {"loopback Host, then a foreign one", create + host + "Host: evil.example.com\r\n" + length, 400,
         "Bad Request: more than one Host header ('127.0.0.1', 'evil.example.com')"},
        {"two loopback Hosts", create + host + "Host: localhost\r\n" + length, 400,
         "Bad Request: more than one Host header ('127.0.0.1', 'localhost')"},
        {"two Content-Length values", create + host + length + "Content-Length: 4000\r\n", 400,
         "Bad Request: the Content-Length values differ ('" + std::to_string(body.size()) + "', '4000')"},
        {"a Content-Length list that differs", create + host + "Content-Length: 23, 4000\r\n", 400,
         "Bad Request: the Content-Length values differ ('23, 4000')"},
        {"Content-Length abc", create + host + "Content-Length: abc\r\n", 400,
         "Bad Request: the Content-Length 'abc' is not a decimal number of bytes"},
        {"Content-Length 0x10", create + host + "Content-Length: 0x10\r\n", 400,
         "Bad Request: the Content-Length '0x10' is not a decimal number of bytes"},
        {"Content-Length -1", create + host + "Content-Length: -1\r\n", 400,
         "Bad Request: the Content-Length '-1' is not a decimal number of bytes"},
        {"blank before the colon", create + host + "Transfer-Encoding : chunked\r\n" + length, 400,
         "Bad Request: the header name 'Transfer-Encoding ' is not a token (no blank may stand before its colon)"},
        {"Transfer-Encoding beside Content-Length", create + host + "Transfer-Encoding: chunked\r\n" + length, 400,
         "Bad Request: a request may not carry both Transfer-Encoding and Content-Length"},
        {"two Origins, the second foreign",
         create + host + "Origin: http://localhost:3000\r\nOrigin: http://evil.example\r\n" + length, 403,
         "Forbidden: more than one Origin header ('http://localhost:3000', 'http://evil.example')"},
        {"two Referers",
         create + host + "Referer: http://localhost:3000/\r\nReferer: http://evil.example/\r\n" + length, 403,
         "Forbidden: more than one Referer header ('http://localhost:3000/', 'http://evil.example/')"},
        {"two Sec-Fetch-Site", create + host + "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n" + length,
         403, "Forbidden: more than one Sec-Fetch-Site header ('same-origin', 'cross-site')"},
    };
    for (const Case& c : cases) {
        // One connection per row, since the server closes it after each of these refusals.
        RawConnection conn(server_->port());
        // The head alone: an answer that waited for a body would not come.
        ASSERT_TRUE(conn.send(c.head + "\r\n")) << c.name;
        const std::string answer = conn.receiveAnswer(std::chrono::milliseconds(3000));
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        // Searched for, not compared, because the raw answer holds the status line and headers as
        // well.
        const std::string envelope =
            "{\"code\":" + std::to_string(c.status) + ",\"msg\":" + nlohmann::json(c.msg).dump() + ",\"data\":\"\"}";
        EXPECT_NE(answer.find(envelope), std::string::npos) << c.name << ": " << answer;
        // The body was left unread, so the connection must not be reused: the bytes that still
        // arrive would be taken for the next request.
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
        // The result is not checked, as the server may have closed the connection by now. The body
        // is sent to show that it has no effect even when it does arrive.
        conn.send(body);
    }
    // Looks at both the folder on disk and the list the server gives, so a workspace that reached
    // just one of them is noticed as well.
    EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / "smuggled"));
    EXPECT_EQ(toAnswer(server_->client()->Get("/toolyard/workspace")).data()["workspaces"].dump().find("smuggled"),
              std::string::npos);

    // One length given twice alike is no ambiguity; nor is one Host.
    RawConnection same(server_->port());
    // Two equal lengths count as one, and the body "{}" is then read.
    ASSERT_TRUE(same.send("POST /toolyard/workspace/set-default HTTP/1.1\r\n" + host +
                          "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"));
    const std::string answer = same.receiveAnswer();
    // The status is 400 here too, so the message is what matters: it comes from the handler, which
    // shows that the head was accepted and the body parsed.
    EXPECT_NE(answer.find(R"({"code":400,"msg":"Missing 'workspace' in request body","data":""})"), std::string::npos)
        << answer;
}

// Browsers that send no fetch metadata still send the page they come from.
TEST_F(ServerEntry, RefererTable) {
    ASSERT_TRUE(server_->listening());
    const std::string self = "http://127.0.0.1:" + std::to_string(server_->port());
    struct Case {
        std::string name;
        httplib::Headers headers;
        int status;
    };
    // The Referer is judged by itself: neither an allowed Origin nor a Sec-Fetch-Site of
    // "same-origin" or "none" makes up for a foreign one. An empty Referer counts as absent and
    // passes, whereas "/toolyard/workspace" is present but has no origin and is refused. The port
    // belongs to the origin, so ui.example.com passes with 8443 and fails with 8444.
    const std::vector<Case> cases = {
        {"no referer (curl)", {}, 200},
        {"empty referer", {{"Referer", ""}}, 200},
        {"foreign referer, no fetch metadata", {{"Referer", "http://evil.example/page.html"}}, 403},
        {"foreign referer, same-origin claimed",
         {{"Referer", "http://evil.example/page.html"}, {"Sec-Fetch-Site", "same-origin"}},
         403},
        {"foreign referer, none claimed", {{"Referer", "http://evil.example/"}, {"Sec-Fetch-Site", "none"}}, 403},
        {"foreign referer with an allowed origin",
         {{"Referer", "http://evil.example/page.html"}, {"Origin", "http://127.0.0.1:5173"}},
         403},
        {"loopback look-alike referer", {{"Referer", "http://127.0.0.1.evil.example/x"}}, 403},
        {"referer without an origin", {{"Referer", "/toolyard/workspace"}}, 403},
        {"the server's own page", {{"Referer", self + "/index.html"}}, 200},
        {"loopback UI page", {{"Referer", "http://localhost:3000/app?x=1"}}, 200},
        {"listed UI page", {{"Referer", "http://ui.example.com:8443/app/"}}, 200},
        {"listed host on another port", {{"Referer", "http://ui.example.com:8444/app/"}}, 403},
        {"cross-site with a listed referer",
         {{"Referer", "http://other.example/p"}, {"Sec-Fetch-Site", "cross-site"}},
         200},
    };
    auto client = server_->client();
    for (const Case& c : cases) {
        const Answer a = toAnswer(client->Get("/toolyard/workspace", c.headers));
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    }
    // The branch switch of the manifest checkout is never reached.
    const std::string before = test::readFile(server_->debugLog());
    // A plain GET that would change something on the server. A browser sends such a request
    // without a preflight, so the Referer is what gives the foreign page away.
    const Answer a = toAnswer(
        client->Get("/toolyard-tool/manifest/product-list?branch=dev", {{"Referer", "http://evil.example/page.html"}}));
    EXPECT_EQ(a.status, 403);
    // The only trace is the refusal's request line.
    const std::string lines = test::readFile(server_->debugLog()).substr(before.size());
    const std::string refusal = "/toolyard-tool/manifest/product-list?branch=dev 403";
    // The first mention of the route in the new lines. The checks below require it to lie inside
    // the refusal's own line and to be the last one as well.
    const auto first = lines.find("product-list");
    ASSERT_NE(lines.find(refusal), std::string::npos) << lines;
    // The route name starts 24 characters into the refusal text, so the first mention must be 24
    // characters after the place where that text was found. An earlier log line from the handler
    // would move it forward and fail here.
    EXPECT_EQ(first, lines.find(refusal) + refusal.find("product-list")) << lines;
    EXPECT_EQ(lines.find("product-list", first + 1), std::string::npos) << lines;
}

TEST_F(ServerEntry, AllowedOriginsMayReadAnswers) {
    ASSERT_TRUE(server_->listening());
    struct Case {
        std::string name;
        std::string method;
        std::string path;
        httplib::Headers headers;
        int status;
        std::string allowOrigin;  // "": no Access-Control-Allow-Origin
    };
    // An allowed origin gets its own value back on failures and unknown paths too, so that its
    // page can read the error. A 403 carries no such header, even when the Origin is allowed and
    // it was the Referer that led to the refusal.
    const std::vector<Case> cases = {
        {"loopback UI",
         "GET",
         "/toolyard/workspace",
         {{"Origin", "http://127.0.0.1:5173"}},
         200,
         "http://127.0.0.1:5173"},
        {"listed UI",
         "GET",
         "/toolyard/workspace",
         {{"Origin", "http://ui.example.com:8443"}},
         200,
         "http://ui.example.com:8443"},
        {"no origin", "GET", "/toolyard/workspace", {}, 200, ""},
        {"refused origin", "GET", "/toolyard/workspace", {{"Origin", "http://evil.example.com"}}, 403, ""},
        {"allowed origin, foreign referer",
         "GET",
         "/toolyard/workspace",
         {{"Origin", "http://localhost:3000"}, {"Referer", "http://evil.example.com/"}},
         403,
         ""},
        {"failure answer",
         "POST",
         "/toolyard/workspace/set-default",
         {{"Origin", "http://localhost:3000"}},
         400,
         "http://localhost:3000"},
        {"unknown path", "GET", "/no/such/path", {{"Origin", "http://localhost:3000"}}, 404, "http://localhost:3000"},
    };
    for (const Case& c : cases) {
        auto client = server_->client();
        // The table uses GET and POST alone; any other method written in a row would be sent as a
        // POST. The body "not json" makes the handler itself fail with 400 once the guard has
        // passed the request.
        const httplib::Result res = c.method == "GET"
                                        ? client->Get(c.path.c_str(), c.headers)
                                        : client->Post(c.path.c_str(), c.headers, "not json", "application/json");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        // get_header_value gives an empty string for a missing header, which is why "" in the
        // table can mean absent.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), c.allowOrigin) << c.name;
        // Vary has to be present exactly when the origin is echoed. It tells caches that the
        // answer depends on the Origin, so one origin's copy is not handed to another.
        EXPECT_EQ(res->has_header("Vary"), !c.allowOrigin.empty()) << c.name;
        if (!c.allowOrigin.empty()) {
            EXPECT_EQ(res->get_header_value("Vary"), "Origin") << c.name;
        }
        // Without this header a browser does not let a page read the answer to a request it sent
        // with credentials.
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Credentials")) << c.name;
    }
}

TEST_F(ServerEntry, PreflightTable) {
    ASSERT_TRUE(server_->listening());
    struct Case {
        std::string name;
        std::string path;
        httplib::Headers headers;
        int status;
        std::string methods;  // expected Access-Control-Allow-Methods of a 204
    };
    // An OPTIONS request counts as a preflight when it has both an Origin and a requested method;
    // with one of them missing it is an ordinary method that the path does not serve, hence 405.
    // An unknown path gives 404 even to an allowed origin. The methods are compared as one string,
    // so their order matters: "GET, PATCH, DELETE, POST".
    const std::vector<Case> cases = {
        {"JSON POST from a loopback UI",
         "/toolyard/workspace/set-default",
         {{"Origin", "http://127.0.0.1:5173"},
          {"Access-Control-Request-Method", "POST"},
          {"Access-Control-Request-Headers", "content-type"}},
         204,
         "POST"},
        {"a path of four methods",
         "/toolyard/workspace",
         {{"Origin", "http://ui.example.com:8443"}, {"Access-Control-Request-Method", "PATCH"}},
         204,
         "GET, PATCH, DELETE, POST"},
        {"refused origin",
         "/toolyard/workspace/set-default",
         {{"Origin", "http://evil.example.com"}, {"Access-Control-Request-Method", "POST"}},
         403,
         ""},
        {"unknown path",
         "/toolyard/no-such-route",
         {{"Origin", "http://127.0.0.1:5173"}, {"Access-Control-Request-Method", "POST"}},
         404,
         ""},
        {"OPTIONS without a requested method",
         "/toolyard/workspace/set-default",
         {{"Origin", "http://127.0.0.1:5173"}},
         405,
         ""},
        {"OPTIONS without an origin",
         "/toolyard/workspace/set-default",
         {{"Access-Control-Request-Method", "POST"}},
         405,
         ""},
    };
    for (const Case& c : cases) {
        const httplib::Result res = server_->client()->Options(c.path.c_str(), c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        // A preflight that fails must not list methods. The remaining checks describe a 204 and
        // are skipped.
        if (c.status != 204) {
            EXPECT_FALSE(res->has_header("Access-Control-Allow-Methods")) << c.name;
            continue;
        }
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Methods"), c.methods) << c.name;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Headers"), "Content-Type") << c.name;
        // In seconds: a browser may reuse the permission for ten minutes.
        EXPECT_EQ(res->get_header_value("Access-Control-Max-Age"), "600") << c.name;
        // The iterator is used without a check, so a row that expects 204 has to contain an
        // Origin.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), c.headers.find("Origin")->second) << c.name;
        EXPECT_EQ(res->get_header_value("Vary"), "Origin") << c.name;
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Credentials")) << c.name;
        EXPECT_TRUE(res->body.empty()) << c.name;
    }
}

// Answers the HTTP library would make itself, and refusals of bodies it cannot read, as envelopes.
TEST_F(ServerEntry, LibraryLevelErrorsAreEnvelopes) {
    ASSERT_TRUE(server_->listening());
    const std::string host = "Host: 127.0.0.1\r\n";
    // The part begins properly and holds one byte, but the closing boundary "--b--" is missing.
    // Content-Length is computed from this text, so the request itself is complete and the fault
    // lies in the form alone.
    const std::string multipart =
        "--b\r\nContent-Disposition: form-data; name=\"Content\"; filename=\"a.bin\"\r\n\r\nx";
    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string msg;
    };
    // BREW is a well-formed method that no route serves, so it gets 405, while the @ in BR@W is
    // not allowed in a token and makes the request line malformed. The long target has 9001
    // characters, above the limit of 8192. The chunk size 14 is hexadecimal, 20 bytes, exactly the
    // length of {"workspace":"main"}: the chunked body is valid and is refused for being chunked.
    const std::vector<Case> cases = {
        {"unknown path", "GET /no/such/path HTTP/1.1\r\n" + host + "\r\n", 404, "Not Found"},
        {"unknown path with a body", "POST /no/such/path HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", 404,
         "Not Found"},
        {"malformed request line", "GARBAGE\r\n\r\n", 400,
         "Bad Request: the request line or its headers are malformed"},
        {"unknown method", "BREW /toolyard/workspace HTTP/1.1\r\n" + host + "\r\n", 405,
         "net/http: The request method does not match."},
        {"a method that is no token", "BR@W /toolyard/workspace HTTP/1.1\r\n" + host + "\r\n", 400,
         "Bad Request: the request line or its headers are malformed"},
        {"target too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414,
         "URI Too Long: the request target is longer than 8192 bytes"},
        {"bad range", "GET /toolyard/workspace HTTP/1.1\r\n" + host + "Range: bytes=x\r\n\r\n", 416,
         "Range Not Satisfiable: the Range header is malformed"},
        {"malformed multipart",
         "POST /toolyard-tool/csr/oem HTTP/1.1\r\n" + host +
             "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(multipart.size()) +
             "\r\n\r\n" + multipart,
         400, "Invalid multipart/form-data"},
        {"POST without a length", "POST /toolyard/workspace/set-default HTTP/1.1\r\n" + host + "\r\n", 411,
         "Length Required: a POST or PUT request needs a Content-Length header (send a body, an empty one at least)"},
        {"PUT without a length", "PUT /toolyard-tool/dds/file HTTP/1.1\r\n" + host + "\r\n", 411,
         "Length Required: a POST or PUT request needs a Content-Length header (send a body, an empty one at least)"},
        {"chunked body",
         "POST /toolyard/workspace/set-default HTTP/1.1\r\n" + host +
             "Transfer-Encoding: chunked\r\n\r\n14\r\n{\"workspace\":\"main\"}\r\n0\r\n\r\n",
         411, "Length Required: chunked request bodies are not accepted, send the body with a Content-Length header"},
    };
    for (const Case& c : cases) {
        // Answered at once, not after the library's read time-out: while a connection opened beside it,
        // which the server lets go after its shorter keep-alive wait, is still open.
        RawConnection beside(server_->port());
        // Opened after the idle connection, so that one's keep-alive wait began no later. If it is
        // still open when the answer arrives, the answer took less time than that wait.
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        // The limit is generous so that a slow machine does not fail the test. Promptness is
        // judged by the connection beside it, which is why that is checked before anything else.
        const std::string answer = conn.receiveAnswer(std::chrono::seconds(60));
        EXPECT_TRUE(beside.stillOpen()) << c.name;
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        // The envelope is JSON text but is declared as plain text, and the test fixes that.
        EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << c.name;
        const std::string envelope =
            "{\"code\":" + std::to_string(c.status) + ",\"msg\":" + nlohmann::json(c.msg).dump() + ",\"data\":\"\"}";
        EXPECT_NE(answer.find(envelope), std::string::npos) << c.name << ": " << answer;
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
        // A Keep-Alive header would contradict the Connection: close required above.
        EXPECT_EQ(answer.find("Keep-Alive"), std::string::npos) << c.name;
    }
    // The chunked set-default changed nothing.
    EXPECT_EQ(toAnswer(server_->client()->Get("/toolyard/workspace")).data()["defaultWorkspace"], "");

    // A PATCH or DELETE without a length has no body: answered at once by its handler.
    RawConnection beside(server_->port());
    RawConnection patch(server_->port());
    // No Content-Length and no body. For POST and PUT this gives 411, but here the request has to
    // get through to the handler.
    ASSERT_TRUE(patch.send("PATCH /toolyard/workspace HTTP/1.1\r\n" + host + "\r\n"));
    const std::string answer = patch.receiveAnswer(std::chrono::seconds(60));
    EXPECT_TRUE(beside.stillOpen());
    // The handler's own message about an empty body is expected, which shows that the request was
    // neither refused earlier nor left waiting for data.
    EXPECT_NE(
        answer.find(R"({"code":400,"msg":"Invalid JSON body: the body is empty, a JSON object is needed","data":""})"),
        std::string::npos)
        << answer;

    // One byte past the body limit.
    const std::string tooLarge(HttpServer::PAYLOAD_MAX_LENGTH + 1, ' ');
    // The body has 104857601 bytes, one more than 100 MiB. The message states the limit, not the
    // size sent, and has it written out, so a new PAYLOAD_MAX_LENGTH needs a new text here as
    // well.
    const Answer big = toAnswer(server_->client()->Post("/toolyard/workspace", tooLarge, "application/json"));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.msg(), "Payload Too Large: the request body is larger than 104857600 bytes");
}

TEST_F(ServerEntry, RefusedPostCreatesNothing) {
    ASSERT_TRUE(server_->listening());
    auto client = server_->client();
    // The body is valid and would create a workspace if the guard let it through, so the missing
    // folder afterwards is the guard's doing.
    const Answer a = toAnswer(client->Post("/toolyard/workspace", {{"Origin", "http://evil.example.com"}},
                                           R"({"workName":"planted"})", "application/json"));
    EXPECT_EQ(a.status, 403);
    EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / "planted"));
    // Sent without an Origin, so that the guard passes it and the list can be read.
    const Answer list = toAnswer(client->Get("/toolyard/workspace"));
    EXPECT_EQ(list.data()["workspaces"].dump().find("planted"), std::string::npos);
}

TEST_F(ServerEntry, UnservedMethodIs405) {
    ASSERT_TRUE(server_->listening());
    auto client = server_->client();
    // The body "{}" gives the request a Content-Length. Without one a PUT is answered 411 before
    // the question of the method comes up.
    const Answer a = toAnswer(client->Put("/toolyard/workspace", "{}", "application/json"));
    EXPECT_EQ(a.status, 405);
    EXPECT_EQ(a.msg(), "net/http: The request method does not match.");
}

TEST(ServerStart, PortInUseExitsWithoutBanner) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    ServerOptions options;
    // The port of the running server is passed as the argument, so the second one cannot bind it.
    options.args = {std::to_string(first.port())};
    // No home is set in the options, unlike in the test of the shared data folder below, because
    // the clash wanted here is about the port.
    ServerProcess second(options);
    EXPECT_FALSE(second.listening());
    EXPECT_EQ(second.waitExit(), 1);
    const std::string expected =
        "Failed to listen on 127.0.0.1:" + std::to_string(first.port()) + ": Address already in use";
    EXPECT_NE(second.err().find(expected), std::string::npos) << second.err();
    EXPECT_EQ(second.out().find("BMC Kestrel started."), std::string::npos);
    // The failure has to be found in the second server's log too, not just on its standard error.
    EXPECT_NE(test::readFile(second.debugLog()).find(expected), std::string::npos);
    // The first server still answers.
    EXPECT_EQ(toAnswer(first.client()->Get("/toolyard/workspace")).status, 200);
}

// One server per data folder: a second one on the same HOME exits at once, naming the folder and the
// server that holds it, without a banner or a port; the first serves on, and kestrel-check runs beside it.
// Once the holder has ended, killed or stopped, a server starts there again.
TEST(ServerStart, SecondServerOnTheSameDataFolderExits) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    ServerOptions options;
    // The same HOME means the same data folder; this is the one option in which the second server
    // is told to match the first.
    options.home = first.home();
    const std::string expected = "The data folder " + first.dataRoot().string() +
                                 " is in use by another kestrel-server (pid " + std::to_string(first.pid()) +
                                 "): one server per data folder";
    {
        ServerProcess second(options);
        EXPECT_FALSE(second.listening()) << second.out();
        EXPECT_EQ(second.waitExit(), 1);
        // Compared as a whole: this one line is all that may appear on standard error.
        EXPECT_EQ(second.err(), expected + "\n");
        EXPECT_EQ(second.out().find("BMC Kestrel started."), std::string::npos) << second.out();
    }
    EXPECT_EQ(toAnswer(first.client()->Get("/toolyard/workspace")).status, 200);

    const TempDir product;
    // kestrel-check is given a copy, so whatever it does to its input cannot alter the fixtures
    // other tests use.
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", product.path(), fs::copy_options::recursive);
    {
        // The child process inherits this variable, which points the tool at the data folder in
        // use. The block ends the change before further servers are started.
        const test::ScopedEnv home("HOME", first.home().c_str());
        const auto [checked, output] =
            test::server::run({(fs::path(KESTREL_BIN_DIR) / "kestrel-check").string(), "check", "-r",
                               (product.path() / "vpd").string(), "-d", product.str()});
        EXPECT_TRUE(checked) << output;
    }

    ::kill(first.pid(), SIGKILL);
    // kill returns before the process is gone, so the exit is awaited; a server started too early
    // could still find the folder held. A killed process cannot clean up after itself, so its hold
    // on the folder must end with it.
    ASSERT_TRUE(first.waitExit().has_value());
    ServerProcess third(options);
    ASSERT_TRUE(third.listening()) << third.out() << third.err();
    // The other way to end a holder, by an ordinary stop. The fourth server shows that this frees
    // the folder too.
    third.stop();
    ServerProcess fourth(options);
    EXPECT_TRUE(fourth.listening()) << fourth.out() << fourth.err();
}

// Standard output carries one "Listening on" line whatever the debug log's level: the log's own line,
// which the logger echoes there, or a plain one when the level drops it.
TEST(ServerStart, ListeningIsPrintedOnceAtEveryLogLevel) {
    struct Case {
        const char* level;  // nullptr: the default (INFO)
        bool logged;        // the debug log holds the line
    };
    // WARN and OFF lie above the level of the line, so the log drops it and the plain print has to
    // take its place.
    for (const Case c : {Case{nullptr, true}, Case{"DEBUG", true}, Case{"WARN", false}, Case{"OFF", false}}) {
        SCOPED_TRACE(c.level == nullptr ? "default" : c.level);
        ServerOptions options;
        // For the default case the variable is left unset, not set to an empty value.
        if (c.level != nullptr) {
            options.env = {{"DEBUG_LOG_LEVEL", c.level}};
        }
        ServerProcess server(options);
        ASSERT_TRUE(server.listening()) << server.out() << server.err();
        const std::string out = server.out();
        // The newline is part of the text, so that a port cannot match as the beginning of a
        // longer number.
        const std::string line = "Listening on 127.0.0.1:" + std::to_string(server.port()) + "\n";
        std::size_t count = 0;
        // Searches for the words without the port, so that a second line with any other address
        // would be counted too.
        for (std::size_t at = out.find("Listening on"); at != std::string::npos;
             at = out.find("Listening on", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << out;
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // The banner has to come first. If it were missing, find would return npos, the largest
        // value, and the comparison would fail as well.
        EXPECT_LT(out.find("BMC Kestrel started.\n"), out.find(line)) << out;
        EXPECT_EQ(test::readFile(server.debugLog()).find(line) != std::string::npos, c.logged);
    }
}

// A debug log over its limit that ends in one line longer than the kept third (a request value an older
// program logged whole) keeps its other lines at the first trim: 32,044 lines were cut to 1.
TEST(ServerStart, DebugLogEndingInAHugeLineKeepsItsLines) {
    const TempDir home;
    // Laid out by hand as the server expects it under its HOME, so that it finds an old log at its
    // first start.
    const fs::path logDir = home.path() / "bmc_kestrel" / "var" / "log";
    fs::create_directories(logDir);
    // The running number makes the first and the last entry recognisable after the trim.
    const auto entry = [](int i) { return "[2026-01-01T00:00:00Z] [INFO] [old] [1] entry " + std::to_string(i); };
    {
        std::ofstream log(logDir / "debug.log", std::ios::binary);
        // Numbers 0 to 32043, about 1.66 million bytes in total: small beside the limit, so it is
        // the long line that takes the file past it.
        for (int i = 0; i < 32044; ++i) {
            log << entry(i) << '\n';
        }
        // 1 MiB. Written 50 times without a newline it makes one line of 52,428,800 bytes, the
        // number the shortened line has to state below.
        const std::string block(1 << 20, 'v');
        for (int i = 0; i < 50; ++i) {
            log << block;  // 50 MiB on one line: with the lines above, past the 50 MiB limit
        }
        log << '\n';
    }
    ServerOptions options;
    options.home = home.path();
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const std::string log = test::readFile(server.debugLog());
    // 4 MiB leaves room for the 1.66 million bytes of entries plus a shortened remnant of the long
    // line, but not for the line itself.
    EXPECT_LT(log.size(), 4u << 20);
    EXPECT_TRUE(log.starts_with(entry(0) + "\n")) << log.substr(0, 200);
    // The last entry must be followed directly by the long line, which keeps at least its first
    // 1000 characters.
    EXPECT_NE(log.find(entry(32043) + "\n" + std::string(1000, 'v')), std::string::npos);
    // The cut is marked by an ellipsis and the line's former length in bytes.
    EXPECT_NE(log.find("v… (52428800 bytes)\n"), std::string::npos);
    EXPECT_NE(log.find("Listening on 127.0.0.1:" + std::to_string(server.port())), std::string::npos);
}

// A debug log replaced by a folder while the server runs ends nothing: every request is answered, and standard
// error says once, not once per line, that the file cannot be written.
TEST(ServerStart, ALogFileThatCannotBeOpenedIsSaidOnceAndTheServerServesOn) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    // The file has to go first, since a folder cannot be created under a name that a file holds.
    // The folder inside makes it non-empty, so a plain remove would not clear it away.
    fs::remove(server.debugLog());
    fs::create_directories(server.debugLog() / "inside");
    auto client = server.client();
    // Several requests, so that a complaint repeated for each failed write would appear more than
    // once.
    for (int i = 0; i < 3; ++i) {
        const Answer a = request(*client, "GET", "/toolyard/workspace");
        EXPECT_EQ(a.status, 200) << i << " " << a.body << server.err();
    }
    // A wait of zero just asks whether the process has ended; an empty result means it is still
    // running.
    EXPECT_FALSE(server.waitExit(std::chrono::milliseconds(0)).has_value()) << server.err();
    const std::string err = server.err();
    const std::string said = "the log file " + server.debugLog().string() + " cannot be written";
    const std::size_t first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    // Searches again from just after the first hit, so a second message anywhere later fails.
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << err;
}

TEST(ServerStart, PortsConfReadFromStartDirectory) {
    // Run as another user id, so that ports.conf is consulted (root never reads it).
    if (geteuid() != 0 || !test::server::run({"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", "test", "-x",
                                              test::server::serverProgram().string()})
                               .first) {
        // GTEST_SKIP also leaves the test, so nothing below runs without the change of user.
        GTEST_SKIP() << "needs root and setpriv, and a program other users may run";
    }
    ServerOptions options;
    // Emptied because a port argument would win over the file this test is about.
    options.args = {};
    options.wrapper = {"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups"};
    options.openPermissions = true;
    // The file names a port that was free a moment ago; another program may take it before the server
    // binds it, and then the server is started again with another one.
    int freePort = 0;
    // Works on the outer variables by reference: after the call freePort holds the port of the
    // last attempt, and the checks compare the server's port with that.
    const auto startWithFile = [&options, &freePort](const std::vector<std::string>& args) {
        std::unique_ptr<ServerProcess> server;
        for (int attempt = 0; attempt < 20; ++attempt) {
            freePort = test::server::freeLoopbackPort();
            options.args = args;
            // The line for user 1000 stands first and names port 1, so code that took the first
            // line whatever its user would not end up on freePort.
            options.startFiles = {{"ports.conf", "1 1000 2 1\n1 4321 2 " + std::to_string(freePort) + "\n"}};
            server = std::make_unique<ServerProcess>(options);
            // Another attempt is made just for a port that is taken. On any other failure the loop
            // stops, so that the assertions after the call show the server's real error instead of
            // twenty retries.
            if (server->listening() || server->err().find("Address already in use") == std::string::npos) {
                break;
            }
        }
        return server;
    };
    const std::unique_ptr<ServerProcess> server = startWithFile({});
    ASSERT_GT(freePort, 0);
    ASSERT_TRUE(server->listening()) << server->out() << server->err();
    // The log and the file are printed on failure, since they show which line the server read and
    // which port it chose.
    EXPECT_EQ(server->port(), freePort) << test::readFile(server->debugLog())
                                        << test::readFile(server->startDir() / "ports.conf");
    EXPECT_EQ(server->err(), "");

    // A port argument that is no port is dropped, and the server says so before it takes the file's.
    server->stop();
    // 70000 is above the highest port, 65535, so the argument is dropped and the file decides. The
    // call picks a new free port and rewrites the file, so freePort below is no longer the earlier
    // server's.
    const std::unique_ptr<ServerProcess> dropped = startWithFile({"70000"});
    ASSERT_TRUE(dropped->listening()) << dropped->out() << dropped->err();
    EXPECT_EQ(dropped->port(), freePort);
    // The whole of standard error, so falling back to the file adds no message of its own there.
    EXPECT_EQ(dropped->err(), "Ignoring the port argument '70000': a port is a decimal number from 0 to 65535\n");
}

}  // namespace
