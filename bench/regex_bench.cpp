// Cost of the pattern-taking helpers (compile per call) against a Regex compiled once.
#include <benchmark/benchmark.h>

#include <string>

#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace {

// Matches "${...}" and captures what is inside. The class excludes "$", not "}", so a greedy run
// stops before the next "$" and backtracks to the last "}": in INPUT the first capture is
// "Device.Name", the second "Slot".
const char* const PATTERN = "\\$\\{([^$]*)\\}";
const std::string INPUT = "prefix ${Device.Name} middle ${Slot} and some more text without references";

void BM_RegexMatchCompilesEachCall(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(base::util::regexMatch(PATTERN, INPUT));
    }
}
BENCHMARK(BM_RegexMatchCompilesEachCall);

void BM_CompiledSearch(benchmark::State& state) {
    // Built before the loop, so compiling the pattern stays out of the measured time.
    const base::util::Regex re(PATTERN);
    for (auto _ : state) {
        benchmark::DoNotOptimize(re.search(INPUT));
    }
}
BENCHMARK(BM_CompiledSearch);

void BM_FindAllAndCapture(benchmark::State& state) {
    for (auto _ : state) {
        // Starts from zero each iteration, so n never accumulates across iterations.
        int n = 0;
        base::util::regexFindAllAndCapture(
            PATTERN, INPUT, [&n](const std::vector<std::string>& g) { n += !g[0].empty(); }, 1);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FindAllAndCapture);

}  // namespace

BENCHMARK_MAIN();
