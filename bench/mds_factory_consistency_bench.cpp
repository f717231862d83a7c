// Cost of the MDS and factory consistency rules over the parse tables of a ~1,000-file product workspace
// (bench/parser_workspace_gen.h): the mds and the factory task at once, each on a thread of its own as the
// engine runs them, every rule of the two models fed the rows of its source table page by page with new
// rule objects each run, findings stored. The parse is done once, outside the timed part. The floor reads
// each source table once through the same paged reads, and every table the rules look up once in full.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/common/session_controller.h"
#include "base/dao/base_dao.h"
#include "base/util/sql_context.h"
#include "consistency_fixture.h"

namespace {

using consbench::Fixture;

Fixture& fixture() {
    static Fixture f("kestrel-mds-factory-bench-XXXXXX", {"mds", "factory"});
    return f;
}

// The tables the MDS and factory rules look rows up in.
const char* const LOOKUP_TABLES[] = {"tree_intf_name_parser",
                                     "tree_intf_parser",
                                     "tree_path_parse",
                                     "tree_path_parse_detail",
                                     "mds_model_intf_parser",
                                     "mds_model_intf_path_parser",
                                     "mds_model_prop_parser",
                                     "mds_service_required_parser",
                                     "factory_parser_table",
                                     "dds_intf_parser",
                                     "interface_mapping_processing_flow_parser",
                                     "csr_parser"};

// The same source rows, each table read once through the same paged reads, no rule, and each lookup table
// once in full. Answers the rows read.
std::int64_t readFloor() {
    base::common::User& user = base::common::SessionController::defaultUser();
    std::int64_t rows = consbench::readSourceRows(fixture());
    for (const char* table : LOOKUP_TABLES) {
        base::util::SqlContext all;
        auto rowsRead = base::dao::BaseDao(user);
        rowsRead.tableName = table;
        const auto result = rowsRead.getData(all);
        for (const auto& row : result.data) {
            base::task::consistency::RowMap copy(row.begin(), row.end());
            benchmark::DoNotOptimize(copy);
        }
        rows += static_cast<std::int64_t>(result.data.size());
    }
    return rows;
}

void BM_MdsFactoryCheck(benchmark::State& state) {
    consbench::runCheck(state, fixture(), readFloor, true);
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
BENCHMARK(BM_MdsFactoryCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
