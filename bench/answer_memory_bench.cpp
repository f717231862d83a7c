// Resident memory of the built kestrel-server after large answers: twenty GET /toolyard-tool/csr (every CSR
// file of the generated product at 4x, an answer of about 76 MB) one after another, each on a new connection,
// then twenty at once, to a server of their own each. For each it prints what the server holds 5 s after the
// last answer (VmRSS) beside the idle server's (the floor, measured in the same run after a small request of
// each kind), their ratio, and what is held above idle per answer's size. Goal: back within a few tens of MB of
// idle, far below an answer's worth per worker that served one.
//
// KESTREL_BENCH_SERVER names another kestrel-server to measure (its data beside it), e.g. a landed build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "route_timing.h"
#include "server_child.h"

namespace {

constexpr char LISTING[] = "/toolyard-tool/csr";
constexpr int LISTINGS = 20;
constexpr int SCALE = 4;
constexpr auto SETTLE = std::chrono::seconds(5);

std::filesystem::path program() {
    const char* other = std::getenv("KESTREL_BENCH_SERVER");
    return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                              : std::filesystem::path(KESTREL_BIN_DIR) / "kestrel-server";
}

// A server of its own on the generated product at SCALE, idle after a small request of each kind.
struct Child {
    benchserver::Server server;
    long idleKib = 0;

    Child() : server(program()) {
        httplib::Client client("127.0.0.1", server.port);
        client.Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
        parserbench::generateParserWorkspace(server.home / "bmc_kestrel" / "workspaces" / "main", {.scale = SCALE});
        client.Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");
        client.Get("/toolyard/workspace");
        client.Post("/toolyard-tool/consistency-check/checkResult", R"({"pageSize":10,"currentPage":1})",
                    "application/json");
        idleKib = residentKib();
    }

    long residentKib() const {
        std::ifstream status("/proc/" + std::to_string(server.pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return -1;
    }

    // One listing on a new connection: its size, 0 when it failed.
    std::size_t list() const {
        httplib::Client client("127.0.0.1", server.port);
        client.set_read_timeout(300);
        const auto res = client.Get(LISTING);
        return res && res->status == 200 ? res->body.size() : 0;
    }
};

void report(benchmark::State& state, const Child& child, const char* how, std::size_t answer, int failed) {
    std::this_thread::sleep_for(SETTLE);
    const long after = child.residentKib();
    const double idleMb = static_cast<double>(child.idleKib) / 1024.0;
    const double afterMb = static_cast<double>(after) / 1024.0;
    const double answerMb = static_cast<double>(answer) / (1024.0 * 1024.0);
    const double perAnswer = answerMb > 0 ? (afterMb - idleMb) / answerMb : 0.0;
    state.counters["idle_MB"] = idleMb;
    state.counters["after_MB"] = afterMb;
    state.counters["above_idle_per_answer"] = perAnswer;
    std::printf(
        "%d listings of %.1f MB %s (%d failed): %ld MB 5 s after the last answer, idle %ld MB: ratio %.2f to idle, "
        "%.2f answers' size above idle (goal: back within a few tens of MB of idle, far below an answer per "
        "worker)\n",
        LISTINGS, answerMb, how, failed, std::lround(afterMb), std::lround(idleMb), idleMb > 0 ? afterMb / idleMb : 0.0,
        perAnswer);
    std::fflush(stdout);
}

void BM_ListingsOneAfterAnother(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Child child;
        state.ResumeTiming();
        std::size_t answer = 0;
        int failed = 0;
        for (int i = 0; i < LISTINGS; ++i) {
            const std::size_t size = child.list();
            answer = std::max(answer, size);
            failed += size == 0 ? 1 : 0;
        }
        state.PauseTiming();
        report(state, child, "one after another", answer, failed);
        state.ResumeTiming();
    }
}

void BM_ListingsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Child child;
        state.ResumeTiming();
        std::vector<std::size_t> sizes(LISTINGS);
        std::vector<std::thread> clients;
        for (int i = 0; i < LISTINGS; ++i) {
            clients.emplace_back([&child, &sizes, i] { sizes[static_cast<std::size_t>(i)] = child.list(); });
        }
        for (std::thread& t : clients) {
            t.join();
        }
        std::size_t answer = 0;
        int failed = 0;
        for (const std::size_t size : sizes) {
            answer = std::max(answer, size);
            failed += size == 0 ? 1 : 0;
        }
        state.PauseTiming();
        report(state, child, "at once", answer, failed);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ListingsOneAfterAnother)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingsAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchserver::printLoad();
    return 0;
}
