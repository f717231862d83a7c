// The built server under clients that hold connections: idle keep-alive connections, clients that
// send their request heads a byte at a time, and chunked bodies past the body limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/bounded_server.h"
#include "server/http_server.h"
#include "support/raw_connection.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::server::Answer;
using test::server::RawConnection;
using test::server::ServerProcess;
using test::server::toAnswer;

constexpr int HELD = 64;
// Only guards against a hang: the waits below are for the server's own deadlines to end connections.
constexpr std::chrono::seconds GUARD{60};

const std::string GET_WORKSPACES = "GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Peak resident memory of a process, in KiB (VmHWM).
long peakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class HttpConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }

    // The status of a GET of the workspace list on a fresh connection.
    int freshRequest() const {
        auto client = server_->client();
        return toAnswer(client->Get("/toolyard/workspace")).status;
    }
    // How many of the connections the server has let go.
    static int closed(const std::vector<std::unique_ptr<RawConnection>>& connections) {
        int n = 0;
        for (const auto& c : connections) {
            n += c->stillOpen() ? 0 : 1;
        }
        return n;
    }

    std::unique_ptr<ServerProcess> server_;
};

TEST_F(HttpConnections, IdleConnectionsDoNotHoldUpRequests) {
    // Half of them idle after an answer (keep-alive), half idle before their first request.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < HELD; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(held.back()->connected());
    }
    for (int i = 0; i < HELD; i += 2) {
        ASSERT_TRUE(held[i]->send(GET_WORKSPACES));
    }
    for (int i = 0; i < HELD; i += 2) {
        EXPECT_EQ(held[i]->receiveAnswer(GUARD).rfind("HTTP/1.1 200 ", 0), 0u) << i;
    }
    // Answered while every idle connection is still held: a request that needed a worker one of them
    // holds would be served only once the server had let that one go.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(freshRequest(), 200);
        EXPECT_EQ(closed(held), 0) << "round " << round;
    }
    // The server lets idle connections go after its keep-alive wait.
    const auto bound = server::BoundedServer::KEEP_ALIVE_WAIT + GUARD;
    for (auto& connection : held) {
        EXPECT_TRUE(connection->waitClosed(std::chrono::duration_cast<milliseconds>(bound)));
    }
}

TEST_F(HttpConnections, TricklingHeadsAreCutOffAndStallNobody) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < HELD; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(slow.back()->send("GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<bool> dripping{true};
    std::vector<std::atomic<bool>> refused(HELD);
    std::thread drip([&] {
        // One byte each per 100 ms, until stopped (or the guard has passed).
        while (!stop && Clock::now() - start < GUARD) {
            for (int i = 0; i < HELD; ++i) {
                if (!refused[i] && !slow[i]->send("a")) {
                    refused[i] = true;
                }
            }
            ++rounds;
            std::this_thread::sleep_for(milliseconds(100));
        }
        dripping = false;
    });
    ASSERT_TRUE(test::waitFor([&rounds] { return rounds > 0; }));
    // Answered while every trickling connection is still held.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(freshRequest(), 200);
        EXPECT_EQ(closed(slow), 0) << "round " << round;
    }
    // Each one is dropped, unanswered, once its head is past its deadline: while it still trickles.
    const auto bound = server::BoundedServer::HEAD_DEADLINE + GUARD;
    for (int i = 0; i < HELD; ++i) {
        const auto left = std::chrono::duration_cast<milliseconds>(start + bound - Clock::now());
        EXPECT_TRUE(slow[i]->waitClosed(std::max(left, milliseconds(0)))) << i;
    }
    const auto closedAfter = Clock::now() - start;
    EXPECT_TRUE(dripping);
    stop = true;
    drip.join();
    // Not before its deadline (the first byte went before `start`; a lower bound load cannot break).
    EXPECT_GE(closedAfter, server::BoundedServer::HEAD_DEADLINE - milliseconds(500));
    EXPECT_EQ(freshRequest(), 200);
}

// A body that keeps coming, a byte at a time and each well inside the read time-out, is cut off
// once its deadline has passed: answered 408, its connection closed.
TEST_F(HttpConnections, TrickledBodyIsAnswered408) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(
        conn.send("POST /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 1000\r\n\r\n{"));
    const auto start = Clock::now();
    std::string answer;
    // Bounded, so that a server without the deadline fails here instead of taking 500 s.
    while (answer.empty() && Clock::now() - start < server::BoundedServer::BODY_DEADLINE + GUARD) {
        conn.send(" ");
        answer = conn.receiveAnswer(milliseconds(500));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":408,"msg":"Request Timeout: the request body did not arrive within 10 seconds",)"
                          R"("data":""})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(conn.waitClosed(GUARD));
    EXPECT_EQ(freshRequest(), 200);
}

// Answered 431, whether the head grows by its header lines or by a request line that never ends, and
// closed; the server serves on.
TEST_F(HttpConnections, HeadLargerThanItsLimitIsAnswered431) {
    const std::string header = "X-Pad: " + std::string(4000, 'p') + "\r\n";
    std::string lines = "GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (lines.size() <= server::BoundedServer::HEAD_MAX_BYTES) {
        lines += header;
    }
    const std::string requestLine = "GET /" + std::string(server::BoundedServer::HEAD_MAX_BYTES + 1000, 'a');
    for (const std::string& head : {lines, requestLine}) {
        RawConnection conn(server_->port());
        conn.send(head);
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find(R"({"code":431,"msg":"Request Header Fields Too Large: the request line and headers are )"
                              R"(larger than 65536 bytes","data":""})"),
                  std::string::npos)
            << answer;
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
        EXPECT_TRUE(conn.waitClosed(GUARD));
    }
    EXPECT_EQ(freshRequest(), 200);
}

// One deadline for a body, whether it trickles or stalls: a body that stops coming is answered 408
// at the body's deadline, not refused as cut short by a read's time-out.
TEST_F(HttpConnections, StalledBodyIsAnswered408) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(
        conn.send("POST /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 1000\r\n\r\n{"));
    const std::string answer = conn.receiveAnswer(
        std::chrono::duration_cast<milliseconds>(server::BoundedServer::BODY_DEADLINE + std::chrono::seconds(20)));
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":408,"msg":"Request Timeout: the request body did not arrive within 10 seconds",)"
                          R"("data":""})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(conn.waitClosed(GUARD));
}

// A Content-Length past the limit is refused from the head: the answer does not wait for a body that
// keeps coming (a byte at a time, each well inside the read time-out).
TEST_F(HttpConnections, LengthPastTheLimitIsRefusedFromTheHead) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send("POST /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(server::HttpServer::PAYLOAD_MAX_LENGTH + 1) + "\r\n\r\n"));
    const auto start = Clock::now();
    std::string answer;
    while (answer.empty() && Clock::now() - start < server::BoundedServer::BODY_DEADLINE + std::chrono::seconds(5)) {
        conn.send(" ");
        answer = conn.receiveAnswer(milliseconds(200));
    }
    answer += conn.receiveAnswer(GUARD);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":413,"msg":"Payload Too Large: the request body is larger than 104857600 bytes",)"
                          R"("data":""})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
}

// The server's socket loop stands in for the library's: requests sent together are all answered on
// one connection, each kept alive, until the library's count of requests per connection ends it.
TEST_F(HttpConnections, PipelinedRequestsAreAllAnswered) {
    RawConnection conn(server_->port());
    std::string requests;
    for (int i = 0; i < 5; ++i) {
        requests += GET_WORKSPACES;
    }
    ASSERT_TRUE(conn.send(requests));
    const std::string answers = conn.receive(GUARD);
    std::vector<std::string> connection;
    for (std::size_t at = answers.find("HTTP/1.1 200 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 200 ", at + 1)) {
        const std::size_t value = answers.find("Connection: ", at) + 12;
        connection.push_back(answers.substr(value, answers.find("\r\n", value) - value));
    }
    EXPECT_EQ(connection, (std::vector<std::string>{"keep-alive", "keep-alive", "keep-alive", "keep-alive", "close"}))
        << answers;
    EXPECT_TRUE(conn.waitClosed(GUARD));
}

// A body of unknown length is refused without being read, so nothing of it is held; the client still
// gets the answer after sending it all.
TEST_F(HttpConnections, ChunkedBodyIsRefusedWithoutBeingHeld) {
    const std::size_t total = server::HttpServer::PAYLOAD_MAX_LENGTH + 1;
    const std::string block(1024 * 1024, 'x');
    auto client = server_->client();
    const auto res = client->Post(
        "/toolyard/workspace",
        [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), std::min(block.size(), total - offset));
        },
        "application/json");
    const Answer a = toAnswer(res);
    EXPECT_EQ(a.status, 411) << a.body;
    EXPECT_EQ(a.msg(),
              "Length Required: chunked request bodies are not accepted, send the body with a Content-Length header");
    // Far below the body's 100 MiB.
    const long peak = peakResidentKib(server_->pid());
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 60 * 1024);
    // Nothing was created, and the server serves on.
    const Answer list = toAnswer(server_->client()->Get("/toolyard/workspace"));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.data()["workspaces"], nlohmann::json::array());
}

// A body at the limit is held once: its text while it is read, then what the JSON reader makes of
// it, which for a body of one long string reuses the text's memory. Blanks cost nothing more.
TEST_F(HttpConnections, LargeBodiesAreHeldOnce) {
    const std::size_t size = server::HttpServer::PAYLOAD_MAX_LENGTH;
    const std::string prefix = R"({"unread":")";
    std::string longString = prefix + std::string(size - prefix.size() - 2, 'a') + "\"}";
    const long base = peakResidentKib(server_->pid());
    ASSERT_GT(base, 0);
    const long allowed = base + static_cast<long>(size * 3 / 2 / 1024);
    const Answer a =
        toAnswer(server_->client()->Post("/toolyard/workspace/set-default", longString, "application/json"));
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.msg(), "Missing 'workspace' in request body");
    EXPECT_LT(peakResidentKib(server_->pid()), allowed);
    longString.clear();
    const Answer blanks = toAnswer(
        server_->client()->Post("/toolyard/workspace/set-default", std::string(size, ' '), "application/json"));
    EXPECT_NE(blanks.status, 200) << blanks.body;  // read whole, then refused as no JSON
    EXPECT_LT(peakResidentKib(server_->pid()), allowed);
}

// The same limit as for a Content-Length body: 104857600 bytes pass, one more is refused.
TEST_F(HttpConnections, BodyLimitHoldsAtItsByte) {
    const std::string atLimit(server::HttpServer::PAYLOAD_MAX_LENGTH, ' ');
    const Answer held = toAnswer(server_->client()->Post("/toolyard/workspace", atLimit, "application/json"));
    EXPECT_EQ(held.status, 400) << held.body;  // read whole, then not JSON
    EXPECT_EQ(held.msg(), "Invalid JSON body: the body is empty, a JSON object is needed");
    const Answer past = toAnswer(server_->client()->Post("/toolyard/workspace", atLimit + " ", "application/json"));
    EXPECT_EQ(past.status, 413) << past.body;
    EXPECT_EQ(past.msg(), "Payload Too Large: the request body is larger than 104857600 bytes");
}

}  // namespace
