// The workspace list of the built kestrel-server on a fresh connection while 64 other connections are
// held idle (half after an answer, half before their first request), against the same request with no
// other connection (the floor). The held connections are opened anew before the server's keep-alive
// wait would drop them, outside the timed part. Prints both medians and their ratio.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "server_child.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HELD = 64;
// Well inside the server's keep-alive wait of 2 s.
constexpr std::chrono::milliseconds HELD_FRESH{1000};

benchserver::Server* server = nullptr;
std::vector<double> floorSamples;
std::vector<double> heldSamples;

// Connections held open without a request in flight.
class HeldConnections {
  public:
    ~HeldConnections() { drop(); }
    void renew(int port) {
        drop();
        const std::string request = "GET /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < HELD; ++i) {
            const int fd = benchserver::openConnection(port);
            if (i % 2 == 0) {
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                char buf[4096];
                ::recv(fd, buf, sizeof(buf), 0);  // the answer fits one read
            }
            fds_.push_back(fd);
        }
        since_ = Clock::now();
    }
    bool stale() const { return fds_.empty() || Clock::now() - since_ > HELD_FRESH; }

  private:
    void drop() {
        for (const int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }
    std::vector<int> fds_;
    Clock::time_point since_;
};

// One GET on a new connection; its time in microseconds.
double freshGet(benchmark::State& state) {
    return 1e6 * benchserver::freshWorkspaceGet(state, server->port, 60);
}

void BM_FreshConnection(benchmark::State& state) {
    for (auto _ : state) {
        floorSamples.push_back(freshGet(state));
    }
}

void BM_FreshConnectionWith64Idle(benchmark::State& state) {
    HeldConnections held;
    for (auto _ : state) {
        if (held.stale()) {
            state.PauseTiming();
            held.renew(server->port);
            state.ResumeTiming();
        }
        heldSamples.push_back(freshGet(state));
    }
}

BENCHMARK(BM_FreshConnection)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreshConnectionWith64Idle)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchserver::Server child;
    if (child.port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    server = &child;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double floor = benchserver::median(floorSamples);
    const double held = benchserver::median(heldSamples);
    std::printf("median GET /toolyard/workspace: %.0f us alone, %.0f us with %d idle connections held; ratio %.2f\n",
                floor, held, HELD, floor > 0 ? held / floor : 0.0);
    return 0;
}
