// Cost of the consistency check over the parse tables of a ~1,000-file product workspace
// (bench/parser_workspace_gen.h), all models at once, each on a thread of its own as the engine runs them:
// every configured rule (data/cons_check.json) is fed the rows of its source table page by page and its
// findings are stored. The parse itself is done once, outside the timed part. The floor, measured in turns
// with the check in every iteration, has every model read each row of its source tables once through the
// tables' path index, the models at once, without any rule. Goal: ratio_to_floor at most 3.
#include <benchmark/benchmark.h>

#include "consistency_fixture.h"

namespace {

using consbench::Fixture;

Fixture& fixture() {
    static Fixture f("kestrel-consistency-bench-XXXXXX", {});
    return f;
}

void BM_ConsistencyCheck(benchmark::State& state) {
    consbench::runCheck(state, fixture());
}

void BM_Floor(benchmark::State& state) {
    consbench::runFloorOnly(state, fixture());
}

// Argument 1: also report the time of each rule.
BENCHMARK(BM_ConsistencyCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
