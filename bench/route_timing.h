#pragma once
// Per-name samples of timed benchmark bodies, in microseconds, and their medians: the route benchmarks
// print ratios of medians measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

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

// Runs body once per iteration, its time recorded under name.
template <typename F>
void timed(benchmark::State& state, const std::string& name, F&& body) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        samples(name).push_back(took.count());
    }
}

// A GET of path per iteration, timed under name; an answer other than 200 fails the benchmark.
template <typename Client>
void timedGet(benchmark::State& state, Client& client, const std::string& name, const std::string& path) {
    timed(state, name, [&] {
        auto res = client.Get(path.c_str());
        if (!res || res->status != 200) {
            state.SkipWithError(("request failed: " + path).c_str());
        }
        benchmark::DoNotOptimize(res);
    });
}

}  // namespace benchserver
