// Cost of two routes of the built kestrel-server over the 1,000-file generated workspace, through one
// keep-alive client: the workspace list (20 workspaces) against the clone-status route (a no-op floor),
// and the DDS list (200 files) against the DDS manager's listing of the same files in this process plus
// writing the route's answer once. Route and floor are sampled in turn; each ratio is of medians.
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
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

using benchserver::Server;

Server* server = nullptr;
std::unique_ptr<httplib::Client> client;
// The DDS route's answer, written once per floor sample.
base::util::json::JsonValue ddsAnswer;

using benchserver::Timed;
using benchserver::timedGet;

void BM_WorkspaceListAndCloneStatus(benchmark::State& state) {
    benchserver::interleaved(state,
                             {timedGet(state, *client, "workspace-list", "/toolyard/workspace"),
                              timedGet(state, *client, "clone-status", "/toolyard-tool/git-remotes/clone-status")});
}

void BM_DdsRouteAndListing(benchmark::State& state) {
    auto& user = base::common::users::SessionController::defaultUser();
    const Timed floor{"dds-in-process", [&] {
                          auto result = base::common::repo_manager::RepoManagerPool::DDS().getDdsFilesResult(user, "");
                          if (result.items.size() != 200) {
                              state.SkipWithError("expected 200 DDS files");
                          }
                          std::string text = base::util::json::toCompactJson(ddsAnswer);
                          benchmark::DoNotOptimize(result);
                          benchmark::DoNotOptimize(text);
                      }};
    benchserver::interleaved(state, {timedGet(state, *client, "dds-route", "/toolyard-tool/dds"), floor});
}

BENCHMARK(BM_WorkspaceListAndCloneStatus)->Iterations(300);
BENCHMARK(BM_DdsRouteAndListing)->Iterations(30);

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
        client->Post("/toolyard/workspace", R"({"workName":"ws)" + std::to_string(i) + "\"}", "application/json");
    }
    client->Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");

    // The in-process floor reads the same files as the same user.
    benchserver::useChildWorkspace(s, main);
    ddsAnswer = benchserver::answerTree(*client, "/toolyard-tool/dds");
    std::printf("DDS answer: %zu bytes\n", base::util::json::toCompactJson(ddsAnswer).size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchserver::printRatio("workspace list", "workspace-list", "clone-status floor", "clone-status", 2);
    benchserver::printRatio("DDS route", "dds-route", "in-process listing and answer", "dds-in-process", 1.5);
    benchserver::printLoad();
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
