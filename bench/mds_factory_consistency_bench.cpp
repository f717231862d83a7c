// Cost of the MDS and factory consistency rules over the parse tables of a ~1,000-file product workspace
// (bench/parser_workspace_gen.h): the mds and the factory task at once, each on a thread of its own as the
// engine runs them, every rule of the two models fed the rows of its source table page by page with new
// rule objects each run, findings stored. The parse is done once, outside the timed part. The floor, measured
// in turns with the check in every iteration, has both models at once read each row of their source tables
// once through the tables' path index, and every table the rules look up once in full (shared out between
// the two). Goal: ratio_to_floor at most 3.
#include <benchmark/benchmark.h>

#include "consistency_fixture.h"

namespace {

using consbench::Fixture;

// The MDS and factory rules, and the tables they look rows up in.
Fixture& fixture() {
    static Fixture f(
        "kestrel-mds-factory-bench-XXXXXX", {"mds", "factory"},
        {"tree_intf_name_parser", "tree_intf_parser", "tree_path_parse", "tree_path_parse_detail",
         "mds_model_intf_parser", "mds_model_intf_path_parser", "mds_model_prop_parser", "mds_service_required_parser",
         "factory_parser_table", "dds_intf_parser", "interface_mapping_processing_flow_parser", "csr_parser"});
    return f;
}

void BM_MdsFactoryCheck(benchmark::State& state) {
    consbench::runCheck(state, fixture(), true);
}

void BM_Floor(benchmark::State& state) {
    consbench::runFloorOnly(state, fixture());
}

// Argument 1: also report the time and the findings of each rule.
BENCHMARK(BM_MdsFactoryCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
