// The built server's reading of request bodies, byte by byte as clients, scripts and proxies send
// them: compressed bodies are refused unread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

class RequestFraming : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new ServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static std::string workspaceList() {
        return toAnswer(server_->client()->Get("/toolyard/workspace")).data()["workspaces"].dump();
    }

    static ServerProcess* server_;
};
ServerProcess* RequestFraming::server_ = nullptr;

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

}  // namespace
