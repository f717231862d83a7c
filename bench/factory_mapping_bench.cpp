// Cost of two routes of the built kestrel-server over the generated workspace, through one keep-alive
// client: a factory rule update (each call writes app file, working copy and row) against the row update
// through the data-access class alone, and the resource tree against the interface lookup plus the Path-file
// listing in this process. Each ratio is of medians measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/session_controller.h"
#include "base/common/sr_file_repo_scanner.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/mds_factory_dao.h"
#include "base/task/grammar/init_process.h"
#include "generated_server.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;

using benchserver::median;
using benchserver::samples;
using benchserver::timed;

std::string ruleBody(int i) {
    return R"({"Class0_0":{"rules":[{"create":{"Path":"/bmc/vireo/Bench)" + std::to_string(i % 2) +
           R"(","ObjectName":"Bench_1"}}]}})";
}

void BM_FactoryUpdateRoute(benchmark::State& state) {
    int i = 0;
    timed(state, "update-route", [&] {
        auto res = client->Post("/toolyard-tool/mds-factory/update?appName=app_0&className=Class0_0&index=0",
                                ruleBody(i++), "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("update failed");
        }
        benchmark::DoNotOptimize(res);
    });
}

void BM_FactoryRowUpdate(benchmark::State& state) {
    const httplib::Request req;
    const base::dao::MdsFactoryDao dao(req);
    int i = 0;
    timed(state, "row-update", [&] {
        auto result = dao.update({{"UpdateTime", "2026-01-01T00:00:00+00:00"}, {"HashCode", std::to_string(i++ % 2)}},
                                 {{"ClassName", "Class0_0"}, {"AppName", "app_0"}});
        if (!result.errorCode) {
            state.SkipWithError(result.msg.c_str());
        }
        benchmark::DoNotOptimize(result);
    });
}

void BM_ResourceTreeRoute(benchmark::State& state) {
    benchserver::timedGet(state, *client, "tree-route", "/toolyard-tool/mapping/resource-tree");
}

void BM_ResourceTreeInProcess(benchmark::State& state) {
    auto& user = base::common::SessionController::defaultUser();
    const auto& mdb = base::common::repo_manager::RepoManagerPool::MDB();
    timed(state, "tree-in-process", [&] {
        auto interfaces = mdb.getResourceTreeInterfaces(user, "", "");
        auto items = mdb.getRepoFileItems(
            user,
            base::common::SubDirCallbackPairs{{base::common::RepoSubDir::MDB_PATH,
                                               base::common::repo_manager::MdbRepoManager::pathFilterCallback}},
            true);
        if (items.empty()) {
            state.SkipWithError("no Path files");
        }
        benchmark::DoNotOptimize(interfaces);
        benchmark::DoNotOptimize(items);
    });
}

BENCHMARK(BM_FactoryRowUpdate)->Iterations(200);
BENCHMARK(BM_FactoryUpdateRoute)->Iterations(200);
BENCHMARK(BM_ResourceTreeInProcess)->Iterations(30);
BENCHMARK(BM_ResourceTreeRoute)->Iterations(30);

}  // namespace

int run(int argc, char** argv) {
    benchserver::Server s;
    if (s.port == 0) {
        std::cerr << "kestrel-server did not start" << std::endl;
        return 1;
    }
    client = benchserver::keepAliveClient(s.port);
    const fs::path main = benchserver::generateMainWorkspace(s, *client);
    // A first add (of a third rule text) gives the class its row, so every update stamps it.
    client->Post("/toolyard-tool/mds-factory/add?appName=app_0&className=Class0_0",
                 R"({"Class0_0":{"rules":[{"create":{"Path":"/bmc/vireo/Seed","ObjectName":"Seed_1"}}]}})",
                 "application/json");

    benchserver::useChildWorkspace(s, main);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (auto res = client->Get("/toolyard-tool/mapping/resource-tree")) {
        std::printf("resource tree answer: %zu bytes\n", res->body.size());
    }
    const double route = median(samples("update-route"));
    const double row = median(samples("row-update"));
    const double tree = median(samples("tree-route"));
    const double inProcess = median(samples("tree-in-process"));
    std::printf("factory update median %.1f us, row update %.1f us: ratio %.2f (goal <= 3)\n", route, row,
                row > 0 ? route / row : 0.0);
    std::printf("resource tree median %.1f us, in-process lookup and listing %.1f us: ratio %.2f (goal <= 1.5)\n",
                tree, inProcess, inProcess > 0 ? tree / inProcess : 0.0);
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
