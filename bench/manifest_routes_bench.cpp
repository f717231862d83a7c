// Cost of two manifest routes of the built kestrel-server over a workspace of a manifest checkout and
// 30 component repositories with one changed file each, through one keep-alive client:
// the status poll between recomputations against one `git branch --show-current` of the checkout run
// directly, and the component change list against the same 30 change lookups in this process.
// Each ratio is of medians measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/util/git_runner.h"
#include "route_timing.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;
fs::path manifestDir;
std::vector<fs::path> components;

using benchserver::median;
using benchserver::samples;
using benchserver::timed;

void get(benchmark::State& state, const std::string& path) {
    benchserver::timedGet(state, *client, path, path);
}

void BM_Status(benchmark::State& state) {
    get(state, "/toolyard-tool/manifest/status");
}
void BM_GitBranch(benchmark::State& state) {
    timed(state, "git-branch", [&] {
        auto result = base::util::runGitCmdWithOutput(manifestDir.string(), {"branch", "--show-current"});
        if (!result.success) {
            state.SkipWithError("git branch failed");
        }
        benchmark::DoNotOptimize(result);
    });
}
void BM_ComponentChanges(benchmark::State& state) {
    get(state, "/toolyard-tool/manifest/component-changes");
}
void BM_ChangesInProcess(benchmark::State& state) {
    timed(state, "in-process", [&] {
        std::size_t changed = 0;
        for (const fs::path& repo : components) {
            changed += base::util::getGitChangedFiles(repo.string()).size();
        }
        if (changed != components.size()) {
            state.SkipWithError("expected one changed file per component");
        }
        benchmark::DoNotOptimize(changed);
    });
}

BENCHMARK(BM_GitBranch)->Iterations(300);
BENCHMARK(BM_Status)->Iterations(300);
BENCHMARK(BM_ChangesInProcess)->Iterations(20);
BENCHMARK(BM_ComponentChanges)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    test::server::ServerProcess server;
    if (!server.listening()) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    client->set_keep_alive(true);
    client->set_read_timeout(120);
    client->Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
    const fs::path main = server.workspacesDir() / "main";
    manifestDir = main / "manifest";
    fs::create_directories(manifestDir / ".plinth");
    std::ofstream(manifestDir / ".plinth" / "config") << "[manifest]\n";
    fs::create_directories(manifestDir / "build" / "product" / "g1" / "p1");
    std::ofstream(manifestDir / "build" / "product" / "g1" / "p1" / "manifest.yml") << "dependencies: []\n";
    test::server::gitInitCommitAll(manifestDir);
    for (int i = 0; i < 30; ++i) {
        const fs::path repo = main / ("comp" + std::to_string(i));
        fs::create_directories(repo / "mds");
        std::ofstream(repo / "mds" / "service.json") << R"({"name": "comp)" << i << R"("})";
        test::server::gitInitCommitAll(repo);
        std::ofstream(repo / "mds" / "service.json") << R"({"name": "comp)" << i << R"(", "changed": true})";
        components.push_back(repo);
    }
    client->Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");
    client->Get("/toolyard-tool/manifest/status");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double status = median(samples("/toolyard-tool/manifest/status"));
    const double branch = median(samples("git-branch"));
    const double changes = median(samples("/toolyard-tool/manifest/component-changes"));
    const double inProcess = median(samples("in-process"));
    std::printf("status median %.1f us, git branch floor %.1f us: ratio %.2f (goal <= 1.5)\n", status, branch,
                branch > 0 ? status / branch : 0.0);
    std::printf("component changes median %.1f us, in-process lookups %.1f us: ratio %.2f (goal <= 1.2)\n", changes,
                inProcess, inProcess > 0 ? changes / inProcess : 0.0);
    client.reset();
    return 0;
}
