// A small request answered beside stalled bodies: 84 connections to the built kestrel-server that each declare a
// body of just below 1 MiB (a body the server does not weigh, whose tree may take 48 times its text: together
// some 4 GB, four times the memory bodies may take) and send one byte of it, while a 31-byte
// POST /toolyard-tool/consistency-check/checkResult is timed, against the same request to a server of its own
// that no stalled body holds (the floor), the two sampled in turn. The stalled bodies are opened afresh for
// each round, well inside their 10-second deadline; a round ends early once a request took longer than that.
// Prints the medians, their ratio, how many of the requests beside the stalled bodies were not answered 200,
// and the load. Goal: ratio <= 2, none refused.
//
// KESTREL_BENCH_SERVER names another kestrel-server to measure (its data beside it), e.g. a landed build.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_object.h"
#include "route_timing.h"
#include "server_child.h"

namespace {

constexpr int STALLED = 84;
constexpr int ROUNDS = 5;
constexpr int SAMPLES_PER_ROUND = 40;
constexpr char CHECK_RESULT[] = "/toolyard-tool/consistency-check/checkResult";
constexpr char PAGE[] = R"({"pageSize":10,"currentPage":1})";
// Past this a round's stalled bodies have reached their deadline and are gone.
constexpr auto ROUND_ENDS_AFTER = std::chrono::seconds(8);

std::filesystem::path program() {
    const char* other = std::getenv("KESTREL_BENCH_SERVER");
    return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                              : std::filesystem::path(KESTREL_BIN_DIR) / "kestrel-server";
}

// STALLED connections that each sent a head and the first byte of its body, closed when it goes.
class Stalled {
  public:
    explicit Stalled(int port) {
        const std::string head =
            "POST /toolyard/workspace/set-default HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
            std::to_string(base::common::http::TAKE_BODY_FROM - 1) + "\r\n\r\n{";
        for (int i = 0; i < STALLED; ++i) {
            const int fd = benchserver::openConnection(port);
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            fds_.push_back(fd);
        }
        // Their heads read by the server before the first sample.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Stalled() {
        for (const int fd : fds_) {
            ::close(fd);
        }
    }
    Stalled(const Stalled&) = delete;
    Stalled& operator=(const Stalled&) = delete;

  private:
    std::vector<int> fds_;
};

std::unique_ptr<benchserver::Server> besideStalled;
std::unique_ptr<benchserver::Server> alone;
int refused = 0;
int answered = 0;

// One POST of the page on `client`, timed under `name`; whether it was answered 200.
bool timedPost(httplib::Client& client, const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    const auto res = client.Post(CHECK_RESULT, PAGE, "application/json");
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    benchserver::samples(name).push_back(took.count());
    return res && res->status == 200;
}

void BM_SmallRequestBesideStalledBodies(benchmark::State& state) {
    auto stalledClient = benchserver::keepAliveClient(besideStalled->port);
    auto floorClient = benchserver::keepAliveClient(alone->port);
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            const Stalled stalled(besideStalled->port);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < SAMPLES_PER_ROUND && std::chrono::steady_clock::now() - start < ROUND_ENDS_AFTER; ++i) {
                ++answered;
                refused += timedPost(*stalledClient, "beside-stalled") ? 0 : 1;
                if (!timedPost(*floorClient, "alone")) {
                    state.SkipWithError("the floor's request failed");
                }
            }
        }
    }
}

BENCHMARK(BM_SmallRequestBesideStalledBodies)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    besideStalled = std::make_unique<benchserver::Server>(program());
    alone = std::make_unique<benchserver::Server>(program());
    if (besideStalled->port == 0 || alone->port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchserver::printRatio("31-byte checkResult beside 84 stalled bodies", "beside-stalled",
                            "the same request to a server without them", "alone", 2);
    std::printf("beside the stalled bodies: %d of %d requests not answered 200 (goal: none)\n", refused, answered);
    benchserver::printLoad();
    besideStalled.reset();
    alone.reset();
    return 0;
}
