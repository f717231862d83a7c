// Cost of the consistency check over the parse tables of a ~1,000-file product workspace
// (bench/parser_workspace_gen.h), all models at once, each on a thread of its own as the engine runs them:
// every configured rule (data/cons_check.json) is fed the rows of its source table page by page and its
// findings are stored. The parse itself is done once, outside the timed part. The floor reads the same
// source rows once, through the same paged reads, without any rule.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "consistency_fixture.h"

namespace {

using consbench::Fixture;

Fixture& fixture() {
    static Fixture f("kestrel-consistency-bench-XXXXXX", {});
    return f;
}

std::int64_t readFloor() {
    return consbench::readSourceRows(fixture());
}

void BM_ConsistencyCheck(benchmark::State& state) {
    consbench::runCheck(state, fixture(), readFloor);
}

void BM_Floor(benchmark::State& state) {
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = readFloor();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// Argument 1: also report the time of each rule.
BENCHMARK(BM_ConsistencyCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
