// Whole kestrel-check runs over the generated 1,000-file workspace (bench/parser_workspace_gen.h), every
// repository a git working copy on a south-rebuild branch and the workspace root the manifest working copy:
// `-r <ws>/vpd`, `-r <ws>/mdb_interface` and `-r <ws> -m true`, both targets, each as the built program in a
// child process with a private HOME. Beside each run, in the same iteration, the floor of the files that run
// must parse (its models and the models they need) is measured: read and parse each file once and insert the
// rows a parser run writes (bench/parse_floor.h). The counter ratio_to_floor is total run time over total floor
// time. Goal: at most 3 for each run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/common/repo_discovery.h"
#include "base/sqlite/db_connections.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/kestrel_path.h"
#include "base/util/process_runner.h"
#include "parse_floor.h"
#include "parser_workspace_gen.h"
#include "workspace_git.h"

namespace {

namespace fs = std::filesystem;
using base::util::ProcessOptions;
using base::util::ProcessResult;
using base::util::ProcessRunner;
using parserbench::environmentWithHome;

constexpr char BRANCH[] = "south_rebuild_main";

struct RunCase {
    const char* label;
    // Checked repository below the workspace ("" = the workspace root) and whether it is the manifest.
    const char* repo;
    bool manifest;
};

const std::array<RunCase, 3> CASES = {
    {{"vpd", "vpd", false}, {"mdb_interface", "mdb_interface", false}, {"manifest", "", true}}};

struct Fixture {
    fs::path root;
    parserbench::GeneratedWorkspace ws;
    std::string script;
    std::string program;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-check-run-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::KestrelPath::createDirs();
        program = (fs::path(KESTREL_BIN_DIR) / "kestrel-check").string();
        if (::access(program.c_str(), X_OK) != 0) {
            throw std::runtime_error(program + " not found: build kestrel-check first");
        }
        ws = parserbench::generateParserWorkspace(root / "ws");
        script = parserbench::workspaceScript();

        parserbench::commitWorkspace(ws, root / "git-home", BRANCH);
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

// The models the run's parse refresh covers: the checked repository's models and the models each needs.
std::vector<std::string> refreshedModels(const RunCase& c) {
    Fixture& f = fixture();
    parserbench::FreshWorkspace fresh(f.ws, f.script);
    const std::string repo = c.manifest ? "manifest" : c.repo;
    std::vector<std::string> out;
    auto add = [&out](const std::string& model) {
        if (std::find(out.begin(), out.end(), model) == out.end()) {
            out.push_back(model);
        }
    };
    for (const std::string& model : base::common::getModelByRepo(*fresh.user, repo)) {
        const auto strategy = base::task::parser::DefaultParser::findStrategy(model);
        if (strategy.value() == base::task::parser::ParserStrategy::default_) {
            continue;
        }
        add(model);
        for (const std::string& needed : strategy.getRequire()) {
            add(needed);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ",") + n;
    }
    return out;
}

void BM_CheckRun(benchmark::State& state) {
    const RunCase& c = CASES[static_cast<std::size_t>(state.range(0))];
    Fixture& f = fixture();
    const std::vector<std::string> models = refreshedModels(c);
    const parserbench::Snapshot rows = parserbench::parsedRows(f.ws, f.script, models);
    const std::vector<fs::path> files = parserbench::filesOf(f.ws, models);

    std::vector<std::string> args{"check", "-r", c.manifest ? f.ws.root.string() : (f.ws.root / c.repo).string()};
    if (c.manifest) {
        args.insert(args.end(), {"-m", "true"});
    }
    args.insert(args.end(), {"-d", f.ws.root.string()});

    double runSeconds = 0;
    double floorSeconds = 0;
    int exitCode = 0;
    for (auto _ : state) {
        char tmpl[] = "/tmp/kestrel-check-run-home-XXXXXX";
        const fs::path home = ::mkdtemp(tmpl);
        ProcessOptions options;
        options.workingDirectory = home;
        options.env = environmentWithHome(home);
        options.timeout = std::chrono::minutes(30);
        options.maxOutput = 64 * 1024;

        const auto runStart = std::chrono::steady_clock::now();
        const ProcessResult r = ProcessRunner::run(f.program, args, options);
        const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
        std::error_code ec;
        fs::remove_all(home, ec);
        if (r.status != base::util::ProcessStatus::Exited || r.exitCode == 1) {
            state.SkipWithError(("kestrel-check failed: " + r.err + r.error).c_str());
            break;
        }
        exitCode = std::max(exitCode, r.exitCode);

        double floor = 0;
        {
            parserbench::FreshWorkspace fresh(f.ws, f.script);
            sqlite3* db = base::sqlite::DbConnections::get(fresh.dbPath);
            const auto floorStart = std::chrono::steady_clock::now();
            parserbench::runFloor(db, files, rows);
            floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
        }
        runSeconds += run;
        floorSeconds += floor;
        state.SetIterationTime(run);
    }
    state.SetLabel(std::string(c.label) + " [" + joined(models) + "]");
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["run_s"] = runSeconds / n;
    state.counters["floor_s"] = floorSeconds / n;
    state.counters["ratio_to_floor"] = floorSeconds > 0 ? runSeconds / floorSeconds : 0;
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["rows"] = static_cast<double>(parserbench::rowCount(rows));
    // 2: the run reported itself incomplete (a model in error or a script warning).
    state.counters["exit_code"] = exitCode;
}

BENCHMARK(BM_CheckRun)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Fixture& f = fixture();
    std::printf("workspace: %zu files, %.1f MB, %zu repositories on %s\n", f.ws.fileCount,
                static_cast<double>(f.ws.bytes) / 1e6, f.ws.repos.size(), BRANCH);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
