// One refresh of the conan package table (ConanPackageService::updateConanPackageList) over a remote search of
// 100,000 and of 400,000 lines, each a package of its own, from a fake conan first on PATH that prints a
// prepared file. The floor is the same conan run read whole through the command runner, measured in the same
// program. The summary gives per size the median refresh, its reading of the search's output into packages
// (collect) and the floor, and the refresh of 400,000 lines over that of 100,000. Goal: at most 4.5x.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/cmd_util.h"
#include "server/service/impl/conan_package_service.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using server::service::impl::ConanPackageService;

constexpr std::array<int, 2> LINES = {100000, 400000};

// "-v" succeeds; the remote search prints the file named in $CONAN_LINES, the local one nothing.
const char* const FAKE_CONAN = R"SH(#!/bin/sh
case "$1" in
  search) [ "$#" -gt 1 ] && cat "$CONAN_LINES" ;;
esac
exit 0
)SH";

// Each run's seconds by key; the summary takes their median, so one run slowed by the machine's other work
// does not move the ratio.
std::map<std::string, std::vector<double>>& measured() {
    static std::map<std::string, std::vector<double>> m;
    return m;
}

struct Fixture {
    fs::path root;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-conan-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "home");
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin" / "conan") << FAKE_CONAN;
        fs::permissions(root / "bin" / "conan", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (root / "bin").string().append(":").append(path != nullptr ? path : "/usr/bin:/bin").c_str(),
                 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        base::task::grammar::initProcess();
        base::util::process::BuildToolSettings settings;
        settings.partnerConfPath = root / "no-plinth.conf";
        base::util::process::setBuildToolSettings(settings);
        for (const int lines : LINES) {
            std::ofstream out(linesFile(lines));
            for (int i = 0; i < lines; ++i) {
                out << "package" << i << "/1." << i % 10 << ".0\n";
            }
        }
        // The first refresh also opens the common database and makes its tables: not part of a scan's cost.
        std::ofstream(root / "warm-up.txt") << "package/1.0\n";
        ::setenv("CONAN_LINES", (root / "warm-up.txt").c_str(), 1);
        ConanPackageService::updateConanPackageList();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path linesFile(int lines) const { return root / ("lines" + std::to_string(lines) + ".txt"); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void record(benchmark::State& state, const std::string& key, double seconds) {
    measured()[key].push_back(seconds);
    state.SetIterationTime(seconds);
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConanScan(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    ::setenv("CONAN_LINES", fixture().linesFile(lines).c_str(), 1);
    for (auto _ : state) {
        record(state, "scan" + std::to_string(lines), secondsOf(ConanPackageService::updateConanPackageList));
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ConanScan)->Arg(LINES[0])->Arg(LINES[1])->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The scan's reading of one search's output into packages, without the table's rewrite.
void BM_CollectPackages(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    ::setenv("CONAN_LINES", fixture().linesFile(lines).c_str(), 1);
    for (auto _ : state) {
        record(state, "collect" + std::to_string(lines), secondsOf([] {
                   server::service::impl::ConanPackageMap packages;
                   ConanPackageService::collectConanPackages(packages, {"search", "*", "-r", "quarn_dev"});
               }));
    }
}
BENCHMARK(BM_CollectPackages)
    ->Arg(LINES[0])
    ->Arg(LINES[1])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

// The floor: conan's search run and its output read, nothing parsed or stored.
void BM_FloorSearchOutput(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    ::setenv("CONAN_LINES", fixture().linesFile(lines).c_str(), 1);
    for (auto _ : state) {
        record(state, "floor" + std::to_string(lines), secondsOf([] {
                   const base::util::process::CmdResult r =
                       base::util::process::runCmdWithOutput("conan", {"search", "*", "-r", "quarn_dev"});
                   benchmark::DoNotOptimize(r.out.data());
               }));
    }
}
BENCHMARK(BM_FloorSearchOutput)
    ->Arg(LINES[0])
    ->Arg(LINES[1])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

double medianOf(const std::string& key) {
    const auto it = measured().find(key);
    if (it == measured().end() || it->second.empty()) {
        return 0;
    }
    std::vector<double> runs = it->second;
    std::sort(runs.begin(), runs.end());
    const std::size_t mid = runs.size() / 2;
    return runs.size() % 2 == 1 ? runs[mid] : (runs[mid - 1] + runs[mid]) / 2;
}

void printSummary() {
    std::printf("\n%-8s %10s %10s %10s\n", "lines", "scan s", "collect s", "floor s");
    for (const int lines : LINES) {
        std::printf("%-8d %10.3f %10.3f %10.3f\n", lines, medianOf("scan" + std::to_string(lines)),
                    medianOf("collect" + std::to_string(lines)), medianOf("floor" + std::to_string(lines)));
    }
    const double small = medianOf("scan" + std::to_string(LINES[0]));
    const double big = medianOf("scan" + std::to_string(LINES[1]));
    if (small > 0 && big > 0) {
        std::printf("scan 400,000 lines / 100,000 lines: %.2fx (goal <= 4.5x)\n", big / small);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
