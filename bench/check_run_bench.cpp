// Whole kestrel-check runs over the generated workspace (bench/parser_workspace_gen.h) at 1x, 2x and 4x its
// 1,000 files, every repository a git working copy on a south-rebuild branch and the workspace root the
// manifest working copy: `-r <ws>/vpd`, `-r <ws>/mdb_interface` and `-r <ws> -m true`, both targets, each as
// the built program in a child process with a private HOME. In every iteration, in turns with the run, the
// floor of the files that run must parse (its models and the models they need) is measured: read and parse
// each file once and insert the rows a parser run writes (bench/parse_floor.h). The counter ratio_to_floor is
// total run time over total floor time; peak_rss_mb is the child's own peak resident size and cpu_s its user
// plus system time (wait4), cpu_to_floor that CPU time over the floor's. The manifest run is also made with the
// child bound to two cores ("manifest 2cpu"), as on a small CI runner; the floor runs on one core either way.
//
// At the end a summary gives, per run kind, the time, the floor and the ratio at each scale, the growth of the
// time from 1x to 4x and the peak resident size at each scale. Goals: every ratio at most 3, the time at 4x at
// most 4.5 times the time at 1x, the peak at 4x below 600 MB and growing no faster than the input; for the
// manifest run on all cores its CPU time at most 8 times the floor and its time at most 1.5 times it, on two
// cores its time at most 3 times the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/sqlite/db_connections.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/files/kestrel_path.h"
#include "child_run.h"
#include "parse_floor.h"
#include "parser_workspace_gen.h"
#include "support/test_paths.h"
#include "workspace_git.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char BRANCH[] = "south_rebuild_main";
constexpr std::array<int, 3> SCALES = {1, 2, 4};

struct RunCase {
    const char* label;
    // Checked repository below the workspace ("" = the workspace root) and whether it is the manifest.
    const char* repo;
    bool manifest;
    // Cores the child may run on (0 = all).
    int cores = 0;
};

const std::array<RunCase, 4> CASES = {{{"vpd", "vpd", false},
                                       {"mdb_interface", "mdb_interface", false},
                                       {"manifest", "", true},
                                       {"manifest 2cpu", "", true, 2}}};

// One generated workspace, its parse snapshot and files per run kind (made when first asked).
struct ScaledWorkspace {
    parserbench::GeneratedWorkspace ws;
    std::map<int, std::vector<std::string>> models;
    std::map<int, parserbench::Snapshot> rows;
    std::map<int, std::vector<fs::path>> files;
};

struct Fixture {
    fs::path root;
    std::string script;
    std::string program;
    std::map<int, std::unique_ptr<ScaledWorkspace>> scaled;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-check-run-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        program = (fs::path(KESTREL_BIN_DIR) / "kestrel-check").string();
        if (::access(program.c_str(), X_OK) != 0) {
            throw std::runtime_error(program + " not found: build kestrel-check first");
        }
        script = parserbench::workspaceScript();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    ScaledWorkspace& at(int scale) {
        std::unique_ptr<ScaledWorkspace>& entry = scaled[scale];
        if (!entry) {
            entry = std::make_unique<ScaledWorkspace>();
            const fs::path folder = root / ("ws" + std::to_string(scale));
            entry->ws =
                parserbench::generateParserWorkspace(folder / "ws", parserbench::WorkspaceOptions{.scale = scale});
            parserbench::commitWorkspace(entry->ws, folder / "git-home", BRANCH);
            std::printf("workspace %dx: %zu files, %.1f MB, %zu repositories on %s\n", scale, entry->ws.fileCount,
                        static_cast<double>(entry->ws.bytes) / 1e6, entry->ws.repos.size(), BRANCH);
            std::fflush(stdout);
        }
        return *entry;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The models the run's parse refresh covers: the checked repository's models and the models each needs.
std::vector<std::string> refreshedModels(const parserbench::GeneratedWorkspace& ws, const std::string& script,
                                         const RunCase& c) {
    parserbench::FreshWorkspace fresh(ws, script);
    const std::string repo = c.manifest ? "manifest" : c.repo;
    std::vector<std::string> out;
    auto add = [&out](const std::string& model) {
        if (std::find(out.begin(), out.end(), model) == out.end()) {
            out.push_back(model);
        }
    };
    for (const std::string& model : base::common::repos::getModelByRepo(*fresh.user, repo)) {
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

struct Measured {
    double runSeconds = 0;
    double cpuSeconds = 0;
    double floorSeconds = 0;
    long peakKib = 0;
    int iterations = 0;
};

// Kind -> scale -> what its benchmark measured, for the summary.
std::map<int, std::map<int, Measured>>& measured() {
    static std::map<int, std::map<int, Measured>> m;
    return m;
}

void BM_CheckRun(benchmark::State& state) {
    const auto kind = static_cast<int>(state.range(0));
    const auto scale = static_cast<int>(state.range(1));
    const RunCase& c = CASES[static_cast<std::size_t>(kind)];
    Fixture& f = fixture();
    ScaledWorkspace& s = f.at(scale);
    if (!s.models.contains(kind)) {
        s.models[kind] = refreshedModels(s.ws, f.script, c);
        s.rows[kind] = parserbench::parsedRows(s.ws, f.script, s.models[kind]);
        s.files[kind] = parserbench::filesOf(s.ws, s.models[kind]);
    }
    const std::vector<std::string> models = s.models[kind];

    std::vector<std::string> args{"check", "-r", c.manifest ? s.ws.root.string() : (s.ws.root / c.repo).string()};
    if (c.manifest) {
        args.insert(args.end(), {"-m", "true"});
    }
    args.insert(args.end(), {"-d", s.ws.root.string()});

    Measured m;
    int exitCode = 0;
    bool runFirst = true;
    for (auto _ : state) {
        double run = 0;
        double floor = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == runFirst) {
                char tmpl[] = "/tmp/kestrel-check-run-home-XXXXXX";
                const fs::path home = ::mkdtemp(tmpl);
                const benchchild::ChildRun r = benchchild::runChild(f.program, args, home, c.cores);
                std::error_code ec;
                fs::remove_all(home, ec);
                if (!r.exited || r.exitCode == 1) {
                    state.SkipWithError(("kestrel-check failed: " + r.err).c_str());
                    return;
                }
                exitCode = std::max(exitCode, r.exitCode);
                run = r.seconds;
                m.cpuSeconds += r.cpuSeconds;
                m.peakKib = std::max(m.peakKib, r.peakKib);
            } else {
                parserbench::FreshWorkspace fresh(s.ws, f.script);
                sqlite3* db = base::sqlite::DbConnections::get(fresh.dbPath);
                const auto floorStart = std::chrono::steady_clock::now();
                parserbench::runFloor(db, s.files[kind], s.rows[kind]);
                floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
            }
        }
        runFirst = !runFirst;
        m.runSeconds += run;
        m.floorSeconds += floor;
        ++m.iterations;
        state.SetIterationTime(run);
    }
    measured()[kind][scale] = m;
    // The next benchmark builds its own; the snapshot of a large workspace takes room.
    const std::size_t rowTotal = parserbench::rowCount(s.rows[kind]);
    const std::size_t fileTotal = s.files[kind].size();
    s.models.erase(kind);
    s.rows.erase(kind);
    s.files.erase(kind);
    state.SetLabel(std::string(c.label) + " " + std::to_string(scale) + "x [" + joined(models) + "]");
    const double n = std::max(m.iterations, 1);
    state.counters["run_s"] = m.runSeconds / n;
    state.counters["floor_s"] = m.floorSeconds / n;
    state.counters["ratio_to_floor"] = m.floorSeconds > 0 ? m.runSeconds / m.floorSeconds : 0;
    state.counters["cpu_s"] = m.cpuSeconds / n;
    state.counters["cpu_to_floor"] = m.floorSeconds > 0 ? m.cpuSeconds / m.floorSeconds : 0;
    state.counters["peak_rss_mb"] = static_cast<double>(m.peakKib) / 1024;
    state.counters["files"] = static_cast<double>(fileTotal);
    state.counters["rows"] = static_cast<double>(rowTotal);
    // 2: the run reported itself incomplete (a model in error or a script warning).
    state.counters["exit_code"] = exitCode;
}

void scaledCases(benchmark::internal::Benchmark* b) {
    for (int scale : SCALES) {
        for (int kind = 0; kind < static_cast<int>(CASES.size()); ++kind) {
            b->Args({kind, scale});
        }
    }
}

BENCHMARK(BM_CheckRun)->Apply(scaledCases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void printSummary() {
    const auto& all = measured();
    if (all.empty()) {
        return;
    }
    std::printf("\n%-14s", "run");
    for (int scale : SCALES) {
        std::printf(" | %dx time   floor  ratio   peak    cpu", scale);
    }
    std::printf(" | growth 1x-4x\n");
    for (const auto& [kind, byScale] : all) {
        std::printf("%-14s", CASES[static_cast<std::size_t>(kind)].label);
        for (int scale : SCALES) {
            const auto it = byScale.find(scale);
            if (it == byScale.end() || it->second.iterations == 0) {
                std::printf(" | %37s", "-");
                continue;
            }
            const Measured& m = it->second;
            const double n = m.iterations;
            std::printf(" | %6.2fs %6.2fs %5.2fx %4ldMB %5.2fx", m.runSeconds / n, m.floorSeconds / n,
                        m.floorSeconds > 0 ? m.runSeconds / m.floorSeconds : 0.0, m.peakKib / 1024,
                        m.floorSeconds > 0 ? m.cpuSeconds / m.floorSeconds : 0.0);
        }
        const auto one = byScale.find(1);
        const auto four = byScale.find(4);
        if (one != byScale.end() && four != byScale.end() && one->second.runSeconds > 0 && one->second.iterations > 0 &&
            four->second.iterations > 0) {
            const double growth =
                (four->second.runSeconds / four->second.iterations) / (one->second.runSeconds / one->second.iterations);
            std::printf(" | %5.2fx (goal <= 4.5x)", growth);
        }
        std::printf("\n");
    }
    std::printf("goals: every ratio <= 3x; time at 4x <= 4.5x the time at 1x; peak at 4x below 600 MB\n");
    std::printf("       manifest on all cores: cpu (cpu time over the one-core floor) <= 8x, ratio <= 1.5x;\n");
    std::printf("       manifest 2cpu: ratio <= 3x\n");
}

}  // namespace

int main(int argc, char** argv) {
    return benchchild::benchmarkMain(
        argc, argv, [] { fixture(); }, printSummary);
}
