// The memory of large answers, against the built server on the generated product: what the listings of a
// UI that polls them leave behind on the workers that made them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "../../bench/parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "base/common/http/request_handler.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

using test::server::ServerProcess;
using test::server::toAnswer;

// Resident memory of a process, in KiB (VmRSS).
long residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class AnswerMemory : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        test::server::ServerOptions options;
        // It says when it gave memory back.
        options.env = {{"DEBUG_LOG_LEVEL", "DEBUG"}};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        ASSERT_EQ(call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})").status, 200);
        parserbench::generateParserWorkspace(workspace());
        ASSERT_EQ(call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})").status, 200);
    }

    // A listing of every CSR file on a connection of its own, then a small request on the same connection: the
    // server serves that one once it is done with the listing. The listing's size.
    std::size_t listThenAsk() const {
        auto client = server_->client();
        client->set_keep_alive(true);
        const auto listing = client->Get("/toolyard-tool/csr");
        EXPECT_TRUE(listing && listing->status == 200);
        EXPECT_EQ(toAnswer(client->Get("/toolyard/workspace")).status, 200);
        return listing ? listing->body.size() : 0;
    }
};

// A listing of some MB (its files read and parsed on the worker and on the threads that read ahead for it)
// leaves the server about where it was: eight at once, each on a worker and threads of its own, leave it near
// where one did, not eight answers' making larger.
TEST_F(AnswerMemory, LargeAnswersGiveTheirMemoryBack) {
    const std::size_t size = listThenAsk();
    ASSERT_GT(size, 10u * 1024 * 1024);
    const long afterOne = residentKib(server_->pid());
    ASSERT_GT(afterOne, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([this] { listThenAsk(); });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    const long afterEight = residentKib(server_->pid());
    // Well below one answer's size: each of the eight would have kept several times that.
    EXPECT_LT(afterEight - afterOne, static_cast<long>(size / 1024))
        << "after one: " << afterOne / 1024 << " MB, after eight: " << afterEight / 1024
        << " MB, the answer: " << size / 1024 << " KiB";
}

// A check run in the background leaves the server about where a trim would: the trees and rows the run made on
// its threads are given back once it ends, where they stayed until some large answer or body happened to give
// them back (some 20 MB of the generated product at 1x, 75 MB at 4x).
TEST_F(AnswerMemory, ACheckRunGivesItsMemoryBack) {
    const std::string check = "/toolyard-tool/consistency-check/";
    ASSERT_EQ(call("POST", check + "checkStart", "").status, 200);
    ASSERT_TRUE(test::waitFor([&] {
        const std::string status = call("GET", check + "checkStatus").data()["status"];
        return status == "DONE" || status == "ERROR";
    }));
    EXPECT_EQ(call("GET", check + "checkStatus").data()["status"], "DONE");
    ASSERT_TRUE(test::waitFor([this] {
        return test::readFile(server_->debugLog()).find("Gave the memory of a check run back") != std::string::npos;
    }));
    const long afterRun = residentKib(server_->pid());
    // An answer of some hundred KB gives back what is free once it is written, before the next request on its
    // connection is served.
    auto client = server_->client();
    client->set_keep_alive(true);
    const auto listing = client->Get("/toolyard-tool/mds");
    ASSERT_TRUE(listing && listing->status == 200);
    ASSERT_GE(listing->body.size(), base::common::http::RELEASE_ANSWER_FROM);
    EXPECT_EQ(toAnswer(client->Get("/toolyard/workspace")).status, 200);
    const long afterTrim = residentKib(server_->pid());
    EXPECT_LT(afterRun - afterTrim, 8 * 1024L)
        << "after the run: " << afterRun / 1024 << " MB, after a trim: " << afterTrim / 1024 << " MB";
}

}  // namespace
