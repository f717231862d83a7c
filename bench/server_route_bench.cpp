// Cost of two routes of the built kestrel-server over the 1,000-file generated workspace, through one
// keep-alive client: the workspace list (20 workspaces) against the clone-status route (a no-op floor),
// and the DDS list (200 files) against the DDS manager's listing of the same files in this process.
// Each ratio is of medians measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "parser_workspace_gen.h"
#pragma GCC diagnostic pop

#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/session_controller.h"
#include "base/common/sr_file_repo_scanner.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

using benchserver::Server;

Server* server = nullptr;
std::unique_ptr<httplib::Client> client;

using benchserver::median;
using benchserver::samples;
using benchserver::timed;

void get(benchmark::State& state, const std::string& path) {
    benchserver::timedGet(state, *client, path, path);
}

void BM_WorkspaceList(benchmark::State& state) {
    get(state, "/toolyard/workspace");
}
void BM_CloneStatus(benchmark::State& state) {
    get(state, "/toolyard-tool/git-remotes/clone-status");
}
void BM_DdsRoute(benchmark::State& state) {
    get(state, "/toolyard-tool/dds");
}
void BM_DdsInProcess(benchmark::State& state) {
    auto& user = base::common::SessionController::defaultUser();
    timed(state, "in-process", [&] {
        auto result = base::common::repo_manager::RepoManagerPool::DDS().getDdsFilesResult(user, "");
        if (result.items.size() != 200) {
            state.SkipWithError("expected 200 DDS files");
        }
        benchmark::DoNotOptimize(result);
    });
}

BENCHMARK(BM_CloneStatus)->Iterations(300);
BENCHMARK(BM_WorkspaceList)->Iterations(300);
BENCHMARK(BM_DdsRoute)->Iterations(30);
BENCHMARK(BM_DdsInProcess)->Iterations(30);

}  // namespace

int run(int argc, char** argv) {
    Server s;
    server = &s;
    if (s.port == 0) {
        std::cerr << "kestrel-server did not start" << std::endl;
        return 1;
    }
    client = benchserver::keepAliveClient(s.port);
    client->Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
    const fs::path main = s.home / "bmc_kestrel" / "workspaces" / "main";
    parserbench::generateParserWorkspace(main);
    for (int i = 1; i < 20; ++i) {
        client->Post("/toolyard/workspace", R"({"workName":"ws)" + std::to_string(i) + "\"}",
                     "application/json");
    }
    client->Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");

    // The in-process floor reads the same files as the same user.
    benchserver::useChildWorkspace(s, main);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (auto res = client->Get("/toolyard-tool/dds")) {
        std::printf("DDS answer: %zu bytes\n", res->body.size());
    }
    const double list = median(samples("/toolyard/workspace"));
    const double floor = median(samples("/toolyard-tool/git-remotes/clone-status"));
    const double dds = median(samples("/toolyard-tool/dds"));
    const double inProcess = median(samples("in-process"));
    std::printf("workspace list median %.1f us, clone-status floor %.1f us: ratio %.2f (goal <= 2)\n", list, floor,
                floor > 0 ? list / floor : 0.0);
    std::printf("DDS route median %.1f us, in-process listing %.1f us: ratio %.2f (goal <= 1.5)\n", dds, inProcess,
                inProcess > 0 ? dds / inProcess : 0.0);
    client.reset();
    return 0;
}

int main(int argc, char** argv) {
    // The server child is stopped by its owner's destructor, also when the set-up fails.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
