// Cost of parsing a product workspace of ~1,000 model files (~20 MB, every kind; bench/parser_workspace_gen.h)
// into a fresh workspace database, per model and for all seven models, against a floor that reads and parses the
// same files with nlohmann and inserts the same rows (taken from a parser run) with raw prepared statements in one
// transaction. Database creation is outside the timed part on both sides.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/sqlite/db_connections.h"
#include "base/util/files/kestrel_path.h"
#include "parse_floor.h"
#include "parser_workspace_gen.h"

namespace {

namespace fs = std::filesystem;
using parserbench::FreshWorkspace;
using parserbench::parseModels;
using parserbench::rowCount;
using parserbench::Snapshot;

const std::array<std::string, 7> MODELS = {"factory", "mds", "device_tree",      "resource_tree",
                                           "dds",     "csr", "interface_mapping"};

struct Fixture {
    fs::path root;
    parserbench::GeneratedWorkspace ws;
    std::string script;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-parser-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        ws = parserbench::generateParserWorkspace(root / "ws");
        script = parserbench::workspaceScript();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Wall time per model of the last parseModels call, for the counters of the all-models run.
std::map<std::string, double>& modelMillis() {
    static std::map<std::string, double> millis;
    return millis;
}

// The rows a real run of those models writes (computed once per model set).
const Snapshot& rowsOf(const std::vector<std::string>& models) {
    static std::map<std::vector<std::string>, Snapshot> cache;
    auto it = cache.find(models);
    if (it == cache.end()) {
        it = cache.emplace(models, parserbench::parsedRows(fixture().ws, fixture().script, models)).first;
    }
    return it->second;
}

std::vector<std::string> modelsOf(const benchmark::State& state) {
    if (state.range(0) < 0) {
        return {MODELS.begin(), MODELS.end()};
    }
    return {MODELS[static_cast<std::size_t>(state.range(0))]};
}

std::string labelOf(const benchmark::State& state) {
    return state.range(0) < 0 ? "all" : MODELS[static_cast<std::size_t>(state.range(0))];
}

void BM_Parsers(benchmark::State& state) {
    const std::vector<std::string> models = modelsOf(state);
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshWorkspace fresh(fixture().ws, fixture().script);
            state.ResumeTiming();
            failed = parseModels(*fresh.user, models, &modelMillis());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(labelOf(state));
    state.counters["rows"] = static_cast<double>(rowCount(rowsOf(models)));
    state.counters["failedModels"] = failed;
    if (models.size() > 1) {
        for (const auto& [model, ms] : modelMillis()) {
            state.counters[model + "_ms"] = ms;
        }
    }
}

// Read and parse the models' files, insert the same rows with prepared statements in one transaction.
void BM_Floor(benchmark::State& state) {
    const std::vector<std::string> models = modelsOf(state);
    const Snapshot& rows = rowsOf(models);
    const std::vector<fs::path> files = parserbench::filesOf(fixture().ws, models);
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshWorkspace fresh(fixture().ws, fixture().script);
            sqlite3* db = base::sqlite::DbConnections::get(fresh.dbPath);
            state.ResumeTiming();
            parserbench::runFloor(db, files, rows);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(labelOf(state));
    state.counters["rows"] = static_cast<double>(rowCount(rows));
    state.counters["files"] = static_cast<double>(files.size());
}

void modelArgs(benchmark::internal::Benchmark* b) {
    b->Arg(-1);
    for (int i = 0; i < static_cast<int>(MODELS.size()); ++i) {
        b->Arg(i);
    }
}

BENCHMARK(BM_Parsers)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Fixture& f = fixture();
    std::printf("workspace: %zu files, %.1f MB\n", f.ws.fileCount, static_cast<double>(f.ws.bytes) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
