// A plain GET /toolyard/workspace on a fresh connection while 300 clients (more than the server's 256
// workers) each send a request head with "Content-Length: 1000" and then one body byte every 2 s,
// against the same request with no other client (the floor). The tricklers hold every worker until
// the body deadline answers them 408; the GET waits in the queue behind them for no longer than that.
// Prints both medians, their ratio, the longest wait and the deadline.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "server/bounded_server.h"
#include "server_child.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TRICKLERS = 300;
constexpr std::chrono::seconds DRIP{2};

benchserver::Server* child = nullptr;
std::vector<double> floorSamples;
std::vector<double> trickledSamples;

// Clients that send a head and then trickle its body until the server closes them.
class Tricklers {
  public:
    explicit Tricklers(int port) {
        const std::string head =
            "POST /toolyard/workspace HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: 1000\r\n\r\n";
        for (int i = 0; i < TRICKLERS; ++i) {
            const int fd = benchserver::openConnection(port);
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            fds_.push_back(fd);
        }
        drip_ = std::thread([this] {
            std::vector<bool> open(fds_.size(), true);
            while (!stop_) {
                for (std::size_t i = 0; i < fds_.size(); ++i) {
                    if (open[i] && ::send(fds_[i], " ", 1, MSG_NOSIGNAL) != 1) {
                        open[i] = false;
                    }
                }
                const auto until = Clock::now() + DRIP;
                while (!stop_ && Clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
    }
    ~Tricklers() {
        stop_ = true;
        drip_.join();
        for (const int fd : fds_) {
            ::close(fd);
        }
    }

  private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread drip_;
};

// One GET on a new connection; its time in milliseconds.
double freshGet(benchmark::State& state) {
    return 1e3 * benchserver::freshWorkspaceGet(state, child->port, 120);
}

void BM_PlainRequest(benchmark::State& state) {
    for (auto _ : state) {
        floorSamples.push_back(freshGet(state));
    }
}

void BM_PlainRequestBehind300Tricklers(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Tricklers tricklers(child->port);
        // Every worker taken and the rest queued before the GET comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
        trickledSamples.push_back(freshGet(state));
        state.PauseTiming();
        // Let the tricklers be answered before the next round (or the floor) starts.
        std::this_thread::sleep_for(server::BoundedServer::BODY_DEADLINE);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlainRequest)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRequestBehind300Tricklers)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchserver::Server started;
    if (started.port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    child = &started;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double floor = benchserver::median(floorSamples);
    const double trickled = benchserver::median(trickledSamples);
    const double longest =
        trickledSamples.empty() ? 0 : *std::max_element(trickledSamples.begin(), trickledSamples.end());
    std::printf(
        "median GET /toolyard/workspace: %.1f ms alone, %.0f ms behind %d tricklers (longest %.0f ms); ratio %.0f; "
        "body deadline %lld ms\n",
        floor, trickled, TRICKLERS, longest, floor > 0 ? trickled / floor : 0.0,
        static_cast<long long>(std::chrono::milliseconds(server::BoundedServer::BODY_DEADLINE).count()));
    return 0;
}
