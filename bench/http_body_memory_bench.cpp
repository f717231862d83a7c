// Peak resident memory of the built kestrel-server for request bodies at the 100 MiB limit: one JSON
// body that is one long string member (POST /toolyard/workspace/set-default, which parses it whole
// and refuses it for its missing key), one body of blanks (read whole, then no JSON), and four long
// string bodies at once. The floor is the server's own peak before the bodies; each case resets the
// peak (clear_refs) and prints peak minus floor as a multiple of the body (goal: below 1.5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "server/http_server.h"
#include "server_child.h"

namespace {

constexpr std::size_t BODY = server::HttpServer::PAYLOAD_MAX_LENGTH;

benchserver::Server* child = nullptr;
long floorKib = 0;

long statusKib(const char* field) {
    std::ifstream status("/proc/" + std::to_string(child->pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

// Starts a new peak from the present resident size.
void resetPeak() {
    std::ofstream("/proc/" + std::to_string(child->pid) + "/clear_refs") << "5";
}

std::string longStringBody() {
    const std::string prefix = R"({"unread":")";
    return prefix + std::string(BODY - prefix.size() - 2, 'a') + "\"}";
}

void post(const std::string& body, benchmark::State& state) {
    httplib::Client client("127.0.0.1", child->port);
    client.set_read_timeout(120);
    client.set_write_timeout(120);
    const auto res = client.Post("/toolyard/workspace/set-default", body, "application/json");
    if (!res || res->status == 200) {
        state.SkipWithError("the body was not refused");
    }
}

void report(benchmark::State& state, int bodies, const char* what) {
    const long peak = statusKib("VmHWM");
    const double ratio = static_cast<double>(peak - floorKib) * 1024.0 / static_cast<double>(BODY) / bodies;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["floor_MB"] = static_cast<double>(floorKib) / 1024.0;
    state.counters["per_body"] = ratio;
    std::printf("%s: peak %.0f MB, floor %.0f MB, (peak - floor) per body = %.2f x the body (%zu bytes)\n", what,
                static_cast<double>(peak) / 1024.0, static_cast<double>(floorKib) / 1024.0, ratio, BODY);
}

void BM_OneLongStringBody(benchmark::State& state) {
    const std::string body = longStringBody();
    for (auto _ : state) {
        resetPeak();
        post(body, state);
    }
    report(state, 1, "one long-string JSON body");
}

void BM_OneBodyOfBlanks(benchmark::State& state) {
    const std::string body(BODY, ' ');
    for (auto _ : state) {
        resetPeak();
        post(body, state);
    }
    report(state, 1, "one body of blanks");
}

void BM_FourLongStringBodiesAtOnce(benchmark::State& state) {
    const std::string body = longStringBody();
    for (auto _ : state) {
        resetPeak();
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i) {
            clients.emplace_back([&] { post(body, state); });
        }
        for (std::thread& t : clients) {
            t.join();
        }
    }
    report(state, 4, "four long-string JSON bodies at once");
}

BENCHMARK(BM_OneLongStringBody)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneBodyOfBlanks)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourLongStringBodiesAtOnce)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchserver::Server started;
    if (started.port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    child = &started;
    // The floor: the server after a request of each kind, small.
    httplib::Client client("127.0.0.1", child->port);
    client.Get("/toolyard/workspace");
    client.Post("/toolyard/workspace/set-default", R"({"unread":"a"})", "application/json");
    floorKib = statusKib("VmHWM");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
