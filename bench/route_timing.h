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

}  // namespace benchserver
