// The built server under clients that hold connections: idle keep-alive connections, clients that
// send their request heads a byte at a time, and chunked bodies past the body limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/common/http/body_memory_budget.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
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
using test::server::ServerOptions;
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

// The answer to a body that did not arrive within its deadline: 408, and the connection closed.
void expectBodyTimedOut(const std::string& answer, RawConnection& conn) {
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":408,"msg":"Request Timeout: the request body did not arrive within 10 seconds",)"
                          R"("data":""})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(conn.waitClosed(GUARD));
}

class HttpConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>(serverOptions());
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }

    virtual ServerOptions serverOptions() const { return {}; }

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

// A server that writes its debug lines too.
class LoggedHttpConnections : public HttpConnections {
  protected:
    ServerOptions serverOptions() const override {
        ServerOptions options;
        options.env = {{"DEBUG_LOG_LEVEL", "DEBUG"}};
        return options;
    }
};

// A server whose wait for an idle connection's next request and whose head deadline outlast any test:
// what holds while every connection is still held then holds whatever the load.
class HeldHttpConnections : public HttpConnections {
  protected:
    static constexpr char AN_HOUR_MS[] = "3600000";

    ServerOptions serverOptions() const override {
        ServerOptions options;
        options.env = {{server::BoundedServer::KEEP_ALIVE_WAIT_ENV, AN_HOUR_MS},
                       {server::BoundedServer::HEAD_DEADLINE_ENV, AN_HOUR_MS}};
        return options;
    }
};

// A server whose request bodies may take 1 MiB together, and whose requests wait `waitMs` for room.
class BudgetedHttpConnections : public HttpConnections {
  protected:
    virtual std::string waitMs() const = 0;

    ServerOptions serverOptions() const override {
        ServerOptions options;
        options.env = {{base::common::http::BodyMemoryBudget::BYTES_ENV, "1"},
                       {base::common::http::BodyMemoryBudget::WAIT_ENV, waitMs()}};
        return options;
    }

    // A connection whose body of HOLDER_LENGTH bytes the server has read past the budget, and which sends no
    // more: what it sent is held (its share follows what came of it; past the budget, taken when nothing else
    // was held) until the rest comes.
    std::unique_ptr<RawConnection> holdBudget() const {
        auto holder = std::make_unique<RawConnection>(server_->port());
        EXPECT_TRUE(
            holder->send(SET_DEFAULT + "Content-Length: " + std::to_string(HOLDER_LENGTH) + "\r\n\r\n" + HOLDER_START));
        EXPECT_TRUE(test::waitFor([&holder] { return holder->allReadByPeer(); }, GUARD));
        return holder;
    }
    // The rest of the holder's body; its answer.
    static std::string release(RawConnection& holder) {
        EXPECT_TRUE(holder.send(std::string(HOLDER_LENGTH - HOLDER_START.size() - 2, 'a') + "\"}"));
        return holder.receiveAnswer(GUARD);
    }

    static constexpr std::size_t HOLDER_LENGTH = 2 * 1024 * 1024;
    // Past the budget by more than the server reads at once, which it may hold unread yet.
    inline static const std::string HOLDER_START = "{\"a\":\"" + std::string(1024 * 1024 + 64 * 1024, 'a');
    inline static const std::string SET_DEFAULT =
        "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    inline static const std::string MISSING = R"({"code":400,"msg":"Missing 'workspace' in request body","data":""})";
};

class WaitingBudgetedHttpConnections : public BudgetedHttpConnections {
  protected:
    std::string waitMs() const override { return "60000"; }
};

class RefusingBudgetedHttpConnections : public BudgetedHttpConnections {
  protected:
    std::string waitMs() const override { return "0"; }
};

// A server whose request bodies may take 64 MiB together: room for one body of TAKE_BODY_FROM (its text and
// the most its tree may take, 49 MiB), not for two, and for small bodies beside it. Its requests wait a minute
// for room, and it logs when it gives a read body's memory back.
class RoomyBudgetedHttpConnections : public BudgetedHttpConnections {
  protected:
    std::string waitMs() const override { return "60000"; }

    ServerOptions serverOptions() const override {
        ServerOptions options;
        options.env = {{base::common::http::BodyMemoryBudget::BYTES_ENV, "64"},
                       {base::common::http::BodyMemoryBudget::WAIT_ENV, waitMs()},
                       {"DEBUG_LOG_LEVEL", "DEBUG"}};
        return options;
    }

    // The head of a set-default request whose body of `length` bytes the client sends once told to continue.
    static std::string expecting(std::size_t length) {
        return "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
               "Content-Length: " +
               std::to_string(length) + "\r\n\r\n";
    }
    // A set-default request with a body of `size` bytes, whole.
    static std::string whole(std::size_t size) {
        return "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               std::to_string(size) + "\r\n\r\n" + body(size);
    }
    static std::string body(std::size_t size) {
        return size == 2 ? "{}" : R"({"unread":")" + std::string(size - 13, 'a') + "\"}";
    }
    // The debug log holds `count` lines of a body waiting for `share` bytes.
    bool waiting(std::size_t share, std::size_t count = 1) const {
        const std::string log = test::readFile(server_->debugLog());
        const std::string line = "waits for the memory it may take (" + std::to_string(share) + " bytes)";
        std::size_t found = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++found;
        }
        return found >= count;
    }
    // Where the debug log says the memory of a read body of `size` bytes was given back (its share is given
    // back after that), npos when it does not.
    std::size_t givenBackAt(std::size_t size) const {
        return test::readFile(server_->debugLog())
            .find("Gave the memory of a request body of " + std::to_string(size) + " bytes back");
    }
};

// A server whose request bodies may take 2 MiB together, and whose requests wait for no room.
class SmallBudgetedHttpConnections : public BudgetedHttpConnections {
  protected:
    std::string waitMs() const override { return "0"; }

    ServerOptions serverOptions() const override {
        ServerOptions options;
        options.env = {{base::common::http::BodyMemoryBudget::BYTES_ENV, "2"},
                       {base::common::http::BodyMemoryBudget::WAIT_ENV, waitMs()}};
        return options;
    }
};

// HELD connections, half of them idle after an answer (keep-alive), half idle before their first
// request; the answers.
std::vector<std::string> openIdle(int port, std::vector<std::unique_ptr<RawConnection>>& held) {
    for (int i = 0; i < HELD; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
        EXPECT_TRUE(held.back()->connected()) << i;
    }
    for (int i = 0; i < HELD; i += 2) {
        EXPECT_TRUE(held[i]->send(GET_WORKSPACES)) << i;
    }
    std::vector<std::string> answers;
    for (int i = 0; i < HELD; i += 2) {
        answers.push_back(held[i]->receiveAnswer(GUARD));
        EXPECT_EQ(answers.back().rfind("HTTP/1.1 200 ", 0), 0u) << i;
    }
    return answers;
}

// HELD connections that send a request head a byte each per 100 ms, until stopped or `guard` after
// start(); a connection the server has let go gets no more.
class Trickle {
  public:
    Trickle(int port, Clock::duration guard) {
        for (int i = 0; i < HELD; ++i) {
            if (i == HELD - 1) {
                // The last head's deadline starts after this.
                start_ = Clock::now();
            }
            slow_.push_back(std::make_unique<RawConnection>(port));
            EXPECT_TRUE(slow_.back()->send("GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) << i;
        }
        drip_ = std::thread([this, guard] {
            while (!stop_ && Clock::now() - start_ < guard) {
                for (int i = 0; i < HELD; ++i) {
                    if (!refused_[i] && !slow_[i]->send("a")) {
                        refused_[i] = true;
                    }
                }
                ++rounds_;
                std::this_thread::sleep_for(milliseconds(100));
            }
            dripping_ = false;
        });
    }
    ~Trickle() { stop(); }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    void stop() {
        stop_ = true;
        if (drip_.joinable()) {
            drip_.join();
        }
    }
    // A byte has gone to each since the heads began.
    bool started() const { return rounds_ > 0; }
    // Not stopped, and the guard has not passed.
    bool dripping() const { return dripping_; }
    Clock::time_point start() const { return start_; }
    std::vector<std::unique_ptr<RawConnection>>& connections() { return slow_; }

  private:
    std::vector<std::unique_ptr<RawConnection>> slow_;
    Clock::time_point start_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::atomic<bool> dripping_{true};
    std::vector<std::atomic<bool>> refused_ = std::vector<std::atomic<bool>>(HELD);
    std::thread drip_;
};

TEST_F(HeldHttpConnections, IdleConnectionsDoNotHoldUpRequests) {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const std::string& answer : openIdle(server_->port(), held)) {
        // The wait this server was given.
        EXPECT_NE(answer.find("Keep-Alive: timeout=3600, "), std::string::npos) << answer;
    }
    // Answered while every idle connection is still held: a request that needed a worker one of them
    // holds would be served only once the server had let that one go.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(freshRequest(), 200);
        EXPECT_EQ(closed(held), 0) << "round " << round;
    }
}

// The server lets idle connections go after its keep-alive wait.
TEST_F(HttpConnections, IdleConnectionsAreLetGoAfterTheKeepAliveWait) {
    std::vector<std::unique_ptr<RawConnection>> held;
    openIdle(server_->port(), held);
    const auto bound = std::chrono::duration_cast<milliseconds>(server::BoundedServer::KEEP_ALIVE_WAIT + GUARD);
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i]->waitClosed(bound)) << i;
    }
    EXPECT_EQ(freshRequest(), 200);
}

TEST_F(HeldHttpConnections, TricklingHeadsStallNobody) {
    // Trickles until stopped: a stalled head would be let go after the read time-out.
    Trickle trickle(server_->port(), std::chrono::hours(1));
    ASSERT_TRUE(test::waitFor([&trickle] { return trickle.started(); }));
    // Answered while every trickling connection is still held.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(freshRequest(), 200);
        EXPECT_EQ(closed(trickle.connections()), 0) << "round " << round;
    }
}

TEST_F(HttpConnections, TricklingHeadsAreCutOff) {
    const auto bound = server::BoundedServer::HEAD_DEADLINE + GUARD;
    // Trickles on past the time the closes are waited for.
    Trickle trickle(server_->port(), bound + GUARD);
    ASSERT_TRUE(test::waitFor([&trickle] { return trickle.started(); }));
    // Each one is dropped, unanswered, once its head is past its deadline: while it still trickles.
    auto& slow = trickle.connections();
    for (std::size_t i = 0; i < slow.size(); ++i) {
        const auto left = std::chrono::duration_cast<milliseconds>(trickle.start() + bound - Clock::now());
        EXPECT_TRUE(slow[i]->waitClosed(std::max(left, milliseconds(0)))) << i;
    }
    const auto closedAfter = Clock::now() - trickle.start();
    EXPECT_TRUE(trickle.dripping());
    trickle.stop();
    // Not before its deadline, which for the last connection began after start(): a lower bound load
    // cannot break.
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
    expectBodyTimedOut(answer, conn);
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
    expectBodyTimedOut(answer, conn);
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

// A length sent as a list of equal values, or on two lines, is the one length it repeats: the body is
// read to its end (the connection then serves on), and held once, read into room made for its length.
TEST_F(HttpConnections, RepeatedContentLengthIsTheOneLength) {
    const std::string page = R"({"pageSize":10,"currentPage":1})";
    // Just past a doubling of a string grown from 4 KiB chunks: a body read without its room made
    // first would take twice its size while it is read.
    const std::size_t size = 65 * 1024 * 1024;
    const std::string prefix = R"({"unread":")";
    const std::string longString = prefix + std::string(size - prefix.size() - 2, 'a') + "\"}";
    const std::vector<std::string> forms = {"N", "N, N", "N,N", " N ,  N ", "N\r\nContent-Length: N"};
    const auto lengthLines = [](const std::string& form, std::size_t n) {
        std::string lines = "Content-Length: " + form + "\r\n";
        for (std::size_t at = lines.find('N'); at != std::string::npos; at = lines.find('N', at)) {
            lines.replace(at, 1, std::to_string(n));
        }
        return lines;
    };
    const std::string clearRefs = "/proc/" + std::to_string(server_->pid()) + "/clear_refs";
    for (const std::string& form : forms) {
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send("POST /toolyard-tool/consistency-check/checkResult HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                              lengthLines(form, page.size()) + "\r\n" + page));
        const std::string answer = conn.receiveAnswer(GUARD);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << form << ": " << answer;
        EXPECT_NE(answer.find("Connection: keep-alive\r\n"), std::string::npos) << form << ": " << answer;
        ASSERT_TRUE(conn.send(GET_WORKSPACES)) << form;
        EXPECT_EQ(conn.receiveAnswer(GUARD).rfind("HTTP/1.1 200 ", 0), 0u) << form;

        // A new peak from here on.
        std::ofstream(clearRefs) << "5";
        const long base = peakResidentKib(server_->pid());
        ASSERT_GT(base, 0);
        RawConnection big(server_->port());
        const std::string head = "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 lengthLines(form, longString.size()) + "\r\n";
        // The head with the body's first 16 KiB, which the server reads in one read.
        const std::size_t first = 16 * 1024 - head.size();
        ASSERT_TRUE(big.send(head + longString.substr(0, first))) << form;
        ASSERT_TRUE(big.send(std::string_view(longString).substr(first))) << form;
        const std::string refused = big.receiveAnswer(GUARD);
        EXPECT_NE(refused.find(R"({"code":400,"msg":"Missing 'workspace' in request body","data":""})"),
                  std::string::npos)
            << form << ": " << refused;
        EXPECT_LT(peakResidentKib(server_->pid()), base + static_cast<long>(size * 3 / 2 / 1024)) << form;
    }
}

// The memory a body's reading freed is given back once a body was read, from RELEASE_BODY_FROM on: a body
// refused from its head was never read, and a smaller one frees too little to repay the trim of every
// worker's arena.
TEST_F(LoggedHttpConnections, ReadBodiesFromTheirTakeOverSizeAreGivenBack) {
    const std::string setDefault = "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const auto bodyOf = [](std::size_t size) {
        const std::string prefix = R"({"unread":")";
        return prefix + std::string(size - prefix.size() - 2, 'a') + "\"}";
    };
    const auto length = [](std::size_t size) { return "Content-Length: " + std::to_string(size) + "\r\n"; };
    const std::size_t from = base::common::http::RELEASE_BODY_FROM;
    const std::size_t twoMib = 2 * 1024 * 1024;
    struct Case {
        std::string name;
        std::string request;
        int status;
        // The body size the line names, or nothing when no line is due.
        std::optional<std::size_t> givenBack;
    };
    const std::vector<Case> cases = {
        {"just below", setDefault + length(from - 1) + "\r\n" + bodyOf(from - 1), 400, std::nullopt},
        {"at the size", setDefault + length(from) + "\r\n" + bodyOf(from), 400, from},
        {"a list of one length",
         setDefault + "Content-Length: " + std::to_string(twoMib) + ", " + std::to_string(twoMib) + "\r\n\r\n" +
             bodyOf(twoMib),
         400, twoMib},
        {"past the limit, refused from its head",
         setDefault + length(server::HttpServer::PAYLOAD_MAX_LENGTH + 1) + "\r\n", 413, std::nullopt},
        {"compressed, refused from its head", setDefault + "Content-Encoding: gzip\r\n" + length(twoMib) + "\r\n", 415,
         std::nullopt},
    };
    const std::string line = "Gave the memory of a request body of ";
    for (const Case& c : cases) {
        const std::size_t logBefore = test::readFile(server_->debugLog()).size();
        RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        const std::string answer = conn.receiveAnswer(GUARD);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << ": " << answer;
        // Written before the answer is.
        const std::string log = test::readFile(server_->debugLog());
        std::vector<std::string> lines;
        for (std::size_t at = log.find(line, logBefore); at != std::string::npos; at = log.find(line, at + 1)) {
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        }
        const std::vector<std::string> expected =
            c.givenBack ? std::vector<std::string>{line + std::to_string(*c.givenBack) + " bytes back to the system"}
                        : std::vector<std::string>{};
        EXPECT_EQ(lines, expected) << c.name;
    }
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

// However many bodies come at once, what they take is bounded together: a body that finds the memory taken
// waits its turn, unread, and is read once the body before it is answered.
TEST_F(WaitingBudgetedHttpConnections, BodiesPastTheSharedBudgetWaitTheirTurn) {
    const std::unique_ptr<RawConnection> holder = holdBudget();
    RawConnection waiting(server_->port());
    ASSERT_TRUE(waiting.send(SET_DEFAULT + "Content-Length: 2\r\n\r\n{}"));
    ASSERT_TRUE(test::waitFor(
        [this] {
            return test::readFile(server_->debugLog()).find("waits for the memory it may take") != std::string::npos;
        },
        GUARD));
    EXPECT_EQ(waiting.receive(milliseconds(0)), "");
    const std::string first = release(*holder);
    EXPECT_NE(first.find(MISSING), std::string::npos) << first;
    const std::string second = waiting.receiveAnswer(GUARD);
    EXPECT_EQ(second.rfind("HTTP/1.1 400 ", 0), 0u) << second;
    EXPECT_NE(second.find(MISSING), std::string::npos) << second;
}

// A body that finds no room within the wait is refused 503 with a Retry-After, unread (no 100 Continue, and a
// request inside it never runs); once the memory is free again, bodies are read as before.
TEST_F(RefusingBudgetedHttpConnections, BodiesPastTheSharedBudgetAreRefusedWith503) {
    const std::unique_ptr<RawConnection> holder = holdBudget();
    const std::string smuggled =
        "POST /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 19\r\n\r\n"
        "{\"workName\":\"evil\"}";
    RawConnection refused(server_->port());
    ASSERT_TRUE(refused.send(
        SET_DEFAULT + "Expect: 100-continue\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n"));
    const std::string answer = refused.receiveAnswer(GUARD);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":503,"msg":"Service Unavailable: the request bodies being read take all the )"
                          R"(memory they may take together (1 MiB); send this one again in 5 seconds","data":""})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("\r\nRetry-After: 5\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    refused.send(smuggled);
    EXPECT_TRUE(refused.waitClosed(GUARD));

    const std::string first = release(*holder);
    EXPECT_NE(first.find(MISSING), std::string::npos) << first;
    const Answer after = toAnswer(server_->client()->Post("/toolyard/workspace/set-default", "{}", "application/json"));
    EXPECT_EQ(after.status, 400) << after.body;
    EXPECT_EQ(after.msg(), "Missing 'workspace' in request body");
    EXPECT_FALSE(std::filesystem::exists(server_->workspacesDir() / "evil"));
}

// A small body does not wait behind a large one that waits for more room than there is: the UI's requests are
// answered while a large body, whose tree would pass the budget beside the text being read, waits. A small
// body that does not fit waits in turn, behind the large one, and the shares never pass the budget.
TEST_F(RoomyBudgetedHttpConnections, SmallBodiesPassALargeOneThatWaits) {
    const std::size_t large = base::common::http::TAKE_BODY_FROM;
    // What its tree may take once its text is in.
    const std::size_t largeTree = base::common::http::jsonBodyMemoryBound(large) - large;
    // 50 MiB read of a longer body: that much held until the rest comes.
    const std::size_t holderLength = 52 * 1024 * 1024;
    const std::string holderStart = "{\"a\":\"" + std::string(50 * 1024 * 1024, 'a');
    RawConnection holder(server_->port());
    ASSERT_TRUE(holder.send("POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                            std::to_string(holderLength) + "\r\n\r\n" + holderStart));
    ASSERT_TRUE(test::waitFor([&holder] { return holder.allReadByPeer(); }, GUARD));
    RawConnection waiter(server_->port());
    ASSERT_TRUE(waiter.send(whole(large)));
    ASSERT_TRUE(test::waitFor([&] { return waiting(largeTree); }, GUARD));

    struct Case {
        std::string name;
        std::size_t size;
    };
    // Each within what the holder leaves of the budget.
    const std::vector<Case> passing = {{"two bytes", 2}, {"100 kB", 100'000}};
    for (const Case& c : passing) {
        const std::string text = body(c.size);
        ASSERT_EQ(text.size(), c.size) << c.name;
        const Answer a = toAnswer(server_->client()->Post("/toolyard/workspace/set-default", text, "application/json"));
        EXPECT_EQ(a.status, 400) << c.name << ": " << a.body;
        EXPECT_EQ(a.msg(), "Missing 'workspace' in request body") << c.name;
    }
    // Answered while the holder is still being read, not once its deadline ended it.
    EXPECT_EQ(holder.receive(milliseconds(0)), "");
    // Past what the holder leaves: it waits, behind the large one.
    const std::size_t tooMuch = 400'000;
    RawConnection small(server_->port());
    ASSERT_TRUE(small.send(whole(tooMuch)));
    ASSERT_TRUE(
        test::waitFor([&] { return waiting(base::common::http::jsonBodyMemoryBound(tooMuch) - tooMuch); }, GUARD));
    EXPECT_EQ(waiter.receive(milliseconds(0)), "");
    EXPECT_EQ(small.receive(milliseconds(0)), "");

    // The holder's body comes whole: the two that wait are read once it is done with its share.
    ASSERT_TRUE(holder.send(std::string(holderLength - holderStart.size() - 2, 'a') + "\"}"));
    EXPECT_NE(holder.receiveAnswer(GUARD).find(MISSING), std::string::npos);
    EXPECT_NE(waiter.receiveAnswer(GUARD).find(MISSING), std::string::npos);
    EXPECT_NE(small.receiveAnswer(GUARD).find(MISSING), std::string::npos);
    ASSERT_NE(givenBackAt(holderLength), std::string::npos);
    EXPECT_LT(givenBackAt(holderLength), givenBackAt(large));
    EXPECT_LT(givenBackAt(holderLength), givenBackAt(tooMuch));
}

// A body's share follows what it sent, not what it declared: beside 84 bodies that each declared most of a
// MiB (their trees alone would take 49 MiB each, 2,000 times the budget) and sent a byte, a small request is
// answered at once.
TEST_F(SmallBudgetedHttpConnections, StalledBodiesHoldUpNobody) {
    const std::size_t declared = base::common::http::TAKE_BODY_FROM - 1;
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 84; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(stalled.back()->send(SET_DEFAULT + "Content-Length: " + std::to_string(declared) + "\r\n\r\n{"))
            << i;
    }
    for (const auto& conn : stalled) {
        ASSERT_TRUE(test::waitFor([&conn] { return conn->allReadByPeer(); }, GUARD));
    }
    const Answer a = toAnswer(server_->client()->Post("/toolyard-tool/consistency-check/checkResult",
                                                      R"({"pageSize":10,"currentPage":1})", "application/json"));
    EXPECT_EQ(a.status, 200) << a.body;
    // Answered while every stalled one is still being read, none of them refused.
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        EXPECT_EQ(stalled[i]->receive(milliseconds(0)), "") << i;
    }
}

// Bodies read at once never take more than the budget together. The first holds part of a body whose text and
// tree fit in the budget and stalls; a large one beside it is read as far as it may (it sends more than the
// budget); the first's next piece comes, and then a small one waits: what the bodies hold, as each wait reports
// it, stays within the budget, where the first went past it, its tree would have followed, and the small one
// found 64.25 of 64 MiB taken.
TEST_F(RoomyBudgetedHttpConnections, BodiesReadAtOnceNeverPassTheBudget) {
    const std::size_t firstLength = base::common::http::TAKE_BODY_FROM - 1;
    const std::string first = body(firstLength);
    const std::size_t piece = 256 * 1024;
    RawConnection firstConn(server_->port());
    ASSERT_TRUE(firstConn.send(SET_DEFAULT + "Content-Length: " + std::to_string(firstLength) + "\r\n\r\n" +
                               first.substr(0, piece)));
    ASSERT_TRUE(test::waitFor([&firstConn] { return firstConn.allReadByPeer(); }, GUARD));
    const std::size_t largeLength = 66 * 1024 * 1024;
    RawConnection large(server_->port());
    std::thread sender([&large, this, largeLength] { large.send(whole(largeLength)); });
    // The large one waits for room: it has taken what it may.
    ASSERT_TRUE(test::waitFor([this] { return waiting(16 * 1024); }, GUARD));
    ASSERT_TRUE(firstConn.send(first.substr(piece, piece)));
    ASSERT_TRUE(test::waitFor([&firstConn] { return firstConn.allReadByPeer(); }, GUARD));
    const std::size_t smallLength = 10000;
    RawConnection small(server_->port());
    ASSERT_TRUE(small.send(whole(smallLength)));
    // It waits for its text's room or for its tree's.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return waiting(smallLength) || waiting(base::common::http::jsonBodyMemoryBound(smallLength) - smallLength);
        },
        GUARD));

    const std::string log = test::readFile(server_->debugLog());
    const std::string taking = "the bodies being read take ";
    std::size_t waits = 0;
    for (std::size_t at = log.find(taking); at != std::string::npos; at = log.find(taking, at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        std::size_t held = 0;
        std::size_t budget = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "the bodies being read take %zu of %zu bytes", &held, &budget), 2) << line;
        EXPECT_LE(held, budget) << line;
        ++waits;
    }
    EXPECT_GE(waits, 2u);

    // Every one is read in the end.
    ASSERT_TRUE(firstConn.send(first.substr(2 * piece)));
    EXPECT_NE(firstConn.receiveAnswer(GUARD).find(MISSING), std::string::npos);
    EXPECT_NE(small.receiveAnswer(GUARD).find(MISSING), std::string::npos);
    sender.join();
    EXPECT_NE(large.receiveAnswer(GUARD).find(MISSING), std::string::npos);
}

// A body whose connection was dropped while it came, and one answered 408, give their shares back: a body that
// needs the whole budget is then read.
TEST_F(RefusingBudgetedHttpConnections, BodiesThatNeverCameWholeGiveTheirShareBack) {
    struct Case {
        std::string name;
        bool dropped;
    };
    const std::vector<Case> cases = {{"dropped mid-body", true}, {"answered 408", false}};
    for (const Case& c : cases) {
        std::unique_ptr<RawConnection> holder = holdBudget();
        if (c.dropped) {
            holder.reset();
        } else {
            const std::string answer = holder->receiveAnswer(
                std::chrono::duration_cast<milliseconds>(server::BoundedServer::BODY_DEADLINE + GUARD));
            expectBodyTimedOut(answer, *holder);
        }
        // Its share is given back once its request is done, a moment after the close.
        const std::string whole = R"({"a":")" + std::string(HOLDER_LENGTH - 8, 'a') + "\"}";
        Answer after;
        EXPECT_TRUE(test::waitFor(
            [&] {
                after = toAnswer(server_->client()->Post("/toolyard/workspace/set-default", whole, "application/json"));
                return after.status != 503;
            },
            GUARD, milliseconds(20)))
            << c.name << ": " << after.body;
        EXPECT_EQ(after.status, 400) << c.name << ": " << after.body;
        EXPECT_EQ(after.msg(), "Missing 'workspace' in request body") << c.name;
    }
}

}  // namespace
