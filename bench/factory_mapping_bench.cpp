// Cost of two routes of the built kestrel-server over the generated workspace, through one keep-alive
// client: a factory rule update (each call writes app file, working copy and row) against the row update
// through the data-access class plus the two file replacements, their texts written from the same trees
// once; and the resource tree against the interface lookup plus the Path-file listing in this process
// plus writing the route's answer once. Route and floor are sampled in turn; each ratio is of medians.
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
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/mds_factory_dao.h"
#include "base/task/grammar/init_process.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "generated_server.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;
// What the update's floor writes: the app's factory file and the class's working copy, and where.
base::util::json::FastJsonObject appFactory;
base::util::json::FastJsonObject classCopy;
fs::path floorDir;
// The resource tree route's answer, written once per floor sample.
base::util::json::JsonValue treeAnswer;

using benchserver::Timed;

std::string ruleBody(int i) {
    return R"({"Class0_0":{"rules":[{"create":{"Path":"/bmc/vireo/Bench)" + std::to_string(i % 2) +
           R"(","ObjectName":"Bench_1"}}]}})";
}

void BM_FactoryUpdateAndFloor(benchmark::State& state) {
    int i = 0;
    const Timed route{"update-route", [&] {
                          auto res =
                              client->Post("/toolyard-tool/mds-factory/update?appName=app_0&className=Class0_0&index=0",
                                           ruleBody(i++), "application/json");
                          if (!res || res->status != 200) {
                              state.SkipWithError("update failed");
                          }
                          benchmark::DoNotOptimize(res);
                      }};
    const httplib::Request req;
    const base::dao::parse_table::MdsFactoryDao dao(req);
    int j = 0;
    const Timed floor{
        "update-floor", [&] {
            base::util::files::FileOperate::writeFileReplacing(floorDir / "factory.json", appFactory.toJsonString());
            base::util::files::FileOperate::writeFileReplacing(floorDir / "Class0_0.json", classCopy.toJsonString());
            auto result =
                dao.update({{"UpdateTime", "2026-01-01T00:00:00+00:00"}, {"HashCode", std::to_string(j++ % 2)}},
                           {{"ClassName", "Class0_0"}, {"AppName", "app_0"}});
            if (!result.errorCode) {
                state.SkipWithError(result.msg.c_str());
            }
            benchmark::DoNotOptimize(result);
        }};
    benchserver::interleaved(state, {route, floor});
}

void BM_ResourceTreeAndFloor(benchmark::State& state) {
    auto& user = base::common::users::SessionController::defaultUser();
    const auto& mdb = base::common::repo_manager::RepoManagerPool::MDB();
    const Timed floor{"tree-in-process", [&] {
                          auto interfaces = mdb.getResourceTreeInterfaces(user, "", "");
                          auto items = mdb.getRepoFileItems(
                              user,
                              base::common::repos::SubDirCallbackPairs{
                                  {base::common::repos::RepoSubDir::MDB_PATH,
                                   base::common::repo_manager::MdbRepoManager::pathFilterCallback}},
                              true);
                          if (items.empty()) {
                              state.SkipWithError("no Path files");
                          }
                          std::string text = base::util::json::toCompactJson(treeAnswer);
                          benchmark::DoNotOptimize(interfaces);
                          benchmark::DoNotOptimize(items);
                          benchmark::DoNotOptimize(text);
                      }};
    benchserver::interleaved(
        state, {benchserver::timedGet(state, *client, "tree-route", "/toolyard-tool/mapping/resource-tree"), floor});
}

BENCHMARK(BM_FactoryUpdateAndFloor)->Iterations(200);
BENCHMARK(BM_ResourceTreeAndFloor)->Iterations(30);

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
    const auto [parsed, app] = base::util::json::FastJsonObject::tryParse(
        base::util::files::FileOperate::readFile(main / "app_0" / "mds" / "factory.json"));
    if (!parsed || !app.hasKey("Class0_0")) {
        std::cerr << "app_0 has no factory data of Class0_0" << std::endl;
        return 1;
    }
    appFactory = app;
    classCopy.put("Class0_0", app.getJsonVal("Class0_0"));
    floorDir = s.home / "floor";
    fs::create_directories(floorDir);
    treeAnswer = benchserver::answerTree(*client, "/toolyard-tool/mapping/resource-tree");
    std::printf("resource tree answer: %zu bytes\n", base::util::json::toCompactJson(treeAnswer).size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchserver::printRatio("factory update", "update-route", "row update and two file replacements", "update-floor",
                            2);
    benchserver::printRatio("resource tree", "tree-route", "in-process lookup, listing and answer", "tree-in-process",
                            1.5);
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
