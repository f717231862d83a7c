// The port choice, the request guard and the server's start-up as the built program shows them.
#include "server/http_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/util/kestrel_path.h"
#include "server/request_guard.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

using server::HttpServer;
using server::RequestGuard;
using test::TempDir;
using test::server::Answer;
using test::server::ServerOptions;
using test::server::ServerProcess;
using test::server::toAnswer;

struct PortCase {
    std::string name;
    std::vector<std::string> args;
    std::uint32_t uid;
    bool root;
    const char* conf;  // nullptr: no ports.conf
    std::uint16_t port;
};

TEST(ParseServerPort, Table) {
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
        const TempDir dir;
        const std::string conf = (dir.path() / "ports.conf").string();
        if (c.conf != nullptr) {
            dir.write("ports.conf", c.conf);
        }
        EXPECT_EQ(HttpServer::parseServerPort(c.args, c.uid, c.root, conf), c.port) << c.name;
    }
}

TEST(ParseServerPort, UnreadableFileCountsAsMissing) {
    // A folder in its place cannot be read.
    const TempDir other;
    std::filesystem::create_directories(other.path() / "ports.conf");
    EXPECT_EQ(HttpServer::parseServerPort({}, 1000, false, (other.path() / "ports.conf").string()), 8000);
    if (geteuid() == 0) {
        return;  // root reads a file without permissions
    }
    const TempDir dir;
    const auto conf = dir.write("ports.conf", "1 1000 2 9000\n");
    chmod(conf.c_str(), 0);
    EXPECT_EQ(HttpServer::parseServerPort({}, 1000, false, conf.string()), 8000);
}

TEST(RequestGuard, HostAndOriginForms) {
    EXPECT_TRUE(RequestGuard::isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(RequestGuard::isLoopbackHost("localhost:8000"));
    EXPECT_TRUE(RequestGuard::isLoopbackHost("LOCALHOST"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("localhost.evil.com"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("127.0.0.1:"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("127.0.0.1:80x"));
    EXPECT_FALSE(RequestGuard::isLoopbackHost("evil.com"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("http://127.0.0.1:3000"));
    EXPECT_TRUE(RequestGuard::isLoopbackOrigin("http://localhost"));
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("https://localhost.evil.com"));
    EXPECT_FALSE(RequestGuard::isLoopbackOrigin("null"));
    EXPECT_EQ(RequestGuard::originOf("http://ui.example.com:81/page?x=1"), "http://ui.example.com:81");
    EXPECT_EQ(RequestGuard::originOf("https://a.b"), "https://a.b");
    EXPECT_EQ(RequestGuard::originOf("/relative"), "");
    EXPECT_EQ(RequestGuard::originOf(""), "");
}

// One server for the black-box cases of this file.
class ServerEntry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ServerOptions options;
        options.env = {{"KESTREL_ALLOWED_ORIGINS", "http://ui.example.com:8443, http://other.example"}};
        server_ = new ServerProcess(options);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static ServerProcess* server_;
};
ServerProcess* ServerEntry::server_ = nullptr;

TEST_F(ServerEntry, BannerAfterBindAndListeningLine) {
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    const std::string out = server_->out();
    const auto banner = out.find("BMC Kestrel started.");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_NE(out.find("Listening on 127.0.0.1:" + std::to_string(server_->port())), std::string::npos);
    EXPECT_NE(test::readFile(server_->debugLog()).find("Listening on 127.0.0.1:" + std::to_string(server_->port())),
              std::string::npos);
}

TEST_F(ServerEntry, GuardTable) {
    ASSERT_TRUE(server_->listening());
    struct Case {
        std::string name;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no headers (curl)", {}, 200},
        {"localhost host with port", {{"Host", "localhost:" + std::to_string(server_->port())}}, 200},
        {"rebinding host", {{"Host", "evil.example.com"}}, 403},
        {"rebinding host with port", {{"Host", "evil.example.com:8000"}}, 403},
        {"evil origin", {{"Origin", "http://evil.example.com"}}, 403},
        {"null origin not listed", {{"Origin", "null"}}, 403},
        {"listed origin", {{"Origin", "http://ui.example.com:8443"}}, 200},
        {"listed origin, other port", {{"Origin", "http://ui.example.com:8444"}}, 403},
        {"loopback UI on another port", {{"Origin", "http://127.0.0.1:5173"}}, 200},
        {"localhost UI", {{"Origin", "http://localhost:3000"}}, 200},
        {"cross-site navigation, allowed referer",
         {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://other.example/page"}},
         200},
        {"cross-site navigation, foreign referer",
         {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://evil.example.com/x"}},
         403},
        {"cross-site without referer", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same-origin fetch without origin", {{"Sec-Fetch-Site", "same-origin"}}, 200},
    };
    auto client = server_->client();
    for (const Case& c : cases) {
        const Answer a = toAnswer(client->Get("/toolyard/workspace", c.headers));
        EXPECT_EQ(a.status, c.status) << c.name;
        if (c.status == 403) {
            EXPECT_EQ(a.body, R"({"code":403,"msg":"Forbidden","data":""})") << c.name;
        }
    }
    // Unknown paths are guarded too.
    EXPECT_EQ(toAnswer(client->Get("/no/such/path", {{"Host", "evil.example.com"}})).status, 403);
}

TEST_F(ServerEntry, RefusedPostCreatesNothing) {
    ASSERT_TRUE(server_->listening());
    auto client = server_->client();
    const Answer a = toAnswer(client->Post("/toolyard/workspace", {{"Origin", "http://evil.example.com"}},
                                           R"({"workName":"planted"})", "application/json"));
    EXPECT_EQ(a.status, 403);
    EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / "planted"));
    const Answer list = toAnswer(client->Get("/toolyard/workspace"));
    EXPECT_EQ(list.data()["workspaces"].dump().find("planted"), std::string::npos);
}

TEST_F(ServerEntry, UnservedMethodIs405) {
    ASSERT_TRUE(server_->listening());
    auto client = server_->client();
    const Answer a = toAnswer(client->Put("/toolyard/workspace", "{}", "application/json"));
    EXPECT_EQ(a.status, 405);
    EXPECT_EQ(a.msg(), "net/http: The request method does not match.");
}

TEST(ServerStart, PortInUseExitsWithoutBanner) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    ServerOptions options;
    options.args = {std::to_string(first.port())};
    ServerProcess second(options);
    EXPECT_FALSE(second.listening());
    EXPECT_EQ(second.waitExit(), 1);
    const std::string expected = "Failed to listen on 127.0.0.1:" + std::to_string(first.port());
    EXPECT_NE(second.err().find(expected), std::string::npos) << second.err();
    EXPECT_EQ(second.out().find("BMC Kestrel started."), std::string::npos);
    EXPECT_NE(test::readFile(second.debugLog()).find(expected), std::string::npos);
    // The first server still answers.
    EXPECT_EQ(toAnswer(first.client()->Get("/toolyard/workspace")).status, 200);
}

TEST(ServerStart, PortsConfReadFromStartDirectory) {
    // Run as another user id, so that ports.conf is consulted (root never reads it).
    if (geteuid() != 0 || !test::server::run({"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", "test",
                                               "-x", test::server::serverProgram().string()})
                               .first) {
        GTEST_SKIP() << "needs root and setpriv, and a program other users may run";
    }
    const int freePort = test::server::freeLoopbackPort();
    ASSERT_GT(freePort, 0);
    ServerOptions options;
    options.args = {};
    options.wrapper = {"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups"};
    options.openPermissions = true;
    options.startFiles = {{"ports.conf", "1 1000 2 1\n1 4321 2 " + std::to_string(freePort) + "\n"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    EXPECT_EQ(server.port(), freePort) << test::readFile(server.debugLog()) << test::readFile(server.startDir() / "ports.conf");
}

}  // namespace
