#pragma once
// Per-name samples of timed benchmark bodies, in microseconds, and their medians: the route benchmarks
// print ratios of medians measured in the same run. A route and its floor are sampled in turn (route,
// floor, route, floor, ...), so a change of the machine's load between samples hits both alike.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

namespace benchserver {

inline std::vector<double>& samples(const std::string& name) {
    static std::map<std::string, std::vector<double>> all;
    return all[name];
}

inline double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One timed body: its samples' name and what it runs.
struct Timed {
    std::string name;
    std::function<void()> body;
};

// Per iteration, runs each body once in the given order, each timed under its own name.
inline void interleaved(benchmark::State& state, const std::vector<Timed>& bodies) {
    for (auto _ : state) {
        for (const Timed& timed : bodies) {
            const auto start = std::chrono::steady_clock::now();
            timed.body();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            samples(timed.name).push_back(took.count());
        }
    }
}

// A GET of path, timed under name; an answer other than 200 fails the benchmark.
inline Timed timedGet(benchmark::State& state, httplib::Client& client, const std::string& name,
                      const std::string& path) {
    return {name, [&state, &client, path] {
                auto res = client.Get(path.c_str());
                if (!res || res->status != 200) {
                    state.SkipWithError(("request failed: " + path).c_str());
                }
                benchmark::DoNotOptimize(res);
            }};
}

// A keep-alive client of the server on port, patient with slow answers. It sends with TCP_NODELAY:
// the library writes a request's headers and body in two sends, and without it the body waits for the
// server's delayed ACK of the headers (about 40 ms per POST).
// A plain TCP connection to the server on `port` on loopback (the descriptor; the caller closes it).
inline int openConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    return fd;
}

// One GET /toolyard/workspace on a new connection to the server on `port`, in seconds; the benchmark fails
// when it is not answered 200.
inline double freshWorkspaceGet(benchmark::State& state, int port, time_t timeoutSeconds) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(timeoutSeconds);
    client.set_connection_timeout(timeoutSeconds);
    const auto start = std::chrono::steady_clock::now();
    const auto res = client.Get("/toolyard/workspace");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!res || res->status != 200) {
        state.SkipWithError("request failed");
    }
    return took.count();
}

inline std::unique_ptr<httplib::Client> keepAliveClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(120);
    return client;
}

// The medians of a route and its floor, their ratio and the goal, as one line.
inline void printRatio(const char* route, const std::string& routeSamples, const char* floor,
                       const std::string& floorSamples, double goal) {
    const double r = median(samples(routeSamples));
    const double f = median(samples(floorSamples));
    std::printf("%s median %.1f us, %s %.1f us: ratio %.2f (goal <= %g)\n", route, r, floor, f, f > 0 ? r / f : 0.0,
                goal);
}

// The machine's load averages, printed beside the ratios they were measured under.
inline void printLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    in >> one >> five >> fifteen;
    std::printf("load average: %s %s %s\n", one.c_str(), five.c_str(), fifteen.c_str());
}

}  // namespace benchserver
