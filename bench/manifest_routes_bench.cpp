// Cost of two manifest routes of the built kestrel-server over a workspace of a manifest checkout and
// 30 component repositories with one changed file each, through one keep-alive client:
// the status poll between recomputations against one `git branch --show-current` of the checkout run
// directly, and the component change list against the same 30 change lookups in this process.
// Route and floor are sampled in turn; each ratio is of medians.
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

#include "base/util/git/git_runner.h"
#include "route_timing.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;
fs::path manifestDir;
std::vector<fs::path> components;

using benchserver::Timed;
using benchserver::timedGet;

void BM_StatusAndGitBranch(benchmark::State& state) {
    const Timed floor{
        "git-branch", [&] {
            auto result = base::util::git::runGitCmdWithOutput(manifestDir.string(), {"branch", "--show-current"});
            if (!result.success) {
                state.SkipWithError("git branch failed");
            }
            benchmark::DoNotOptimize(result);
        }};
    benchserver::interleaved(state, {timedGet(state, *client, "status", "/toolyard-tool/manifest/status"), floor});
}

void BM_ComponentChangesAndLookups(benchmark::State& state) {
    const Timed floor{"changes-in-process", [&] {
                          std::size_t changed = 0;
                          for (const fs::path& repo : components) {
                              changed += base::util::git::getGitChangedFiles(repo.string()).size();
                          }
                          if (changed != components.size()) {
                              state.SkipWithError("expected one changed file per component");
                          }
                          benchmark::DoNotOptimize(changed);
                      }};
    benchserver::interleaved(
        state, {timedGet(state, *client, "component-changes", "/toolyard-tool/manifest/component-changes"), floor});
}

BENCHMARK(BM_StatusAndGitBranch)->Iterations(300);
BENCHMARK(BM_ComponentChangesAndLookups)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    test::server::ServerProcess server;
    if (!server.listening()) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    client = benchserver::keepAliveClient(server.port());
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

    benchserver::printRatio("status", "status", "git branch floor", "git-branch", 1.5);
    benchserver::printRatio("component changes", "component-changes", "in-process lookups", "changes-in-process", 1.2);
    benchserver::printLoad();
    client.reset();
    return 0;
}
