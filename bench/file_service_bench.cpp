// Cost of two file-service routes of the built kestrel-server over the generated workspace, through one
// keep-alive client: the CSR list (300 files) against the CSR manager's listing in this process, and the
// package list over 2,000 stored rows against selecting them; each floor also writes the route's answer
// once. Route and floor are sampled in turn; each ratio is of medians.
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

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/grammar/init_process.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/json_value.h"
#include "generated_server.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;
// The routes' answers, written once per floor sample.
base::util::json::JsonValue csrAnswer;
base::util::json::JsonValue packagesAnswer;

using benchserver::Timed;
using benchserver::timedGet;

void BM_CsrListAndFloor(benchmark::State& state) {
    auto& user = base::common::users::SessionController::defaultUser();
    const auto& csr = base::common::repo_manager::RepoManagerPool::CSR();
    const Timed floor{"csr-in-process", [&] {
                          auto result = csr.getCsrFilesResult(user);
                          std::string text = base::util::json::toCompactJson(csrAnswer);
                          benchmark::DoNotOptimize(result);
                          benchmark::DoNotOptimize(text);
                      }};
    benchserver::interleaved(state, {timedGet(state, *client, "csr-route", "/toolyard-tool/csr"), floor});
}

void BM_PackagesAndFloor(benchmark::State& state) {
    const std::string db = base::util::files::KestrelPath::commonDb().string();
    const Timed floor{"packages-in-process", [&] {
                          const base::sqlite::ConnectionLease lease(db);
                          const auto rows = base::sqlite::sqlSelect(lease.db(), base::constant::TABLE_CONAN_PACKAGES,
                                                                    {"Component", "JsonContent"});
                          if (rows.size() != 2000) {
                              state.SkipWithError("rows missing");
                          }
                          std::string text = base::util::json::toCompactJson(packagesAnswer);
                          benchmark::DoNotOptimize(rows);
                          benchmark::DoNotOptimize(text);
                      }};
    benchserver::interleaved(state, {timedGet(state, *client, "packages-route", "/toolyard-tool/mds/packages"), floor});
}

BENCHMARK(BM_CsrListAndFloor)->Iterations(20);
BENCHMARK(BM_PackagesAndFloor)->Iterations(100);

}  // namespace

int run(int argc, char** argv) {
    benchserver::Server s;
    if (s.port == 0) {
        std::cerr << "kestrel-server did not start" << std::endl;
        return 1;
    }
    client = benchserver::keepAliveClient(s.port);
    const fs::path main = benchserver::generateMainWorkspace(s, *client);

    benchserver::useChildWorkspace(s, main);

    // 2,000 packages of five versions each, in the database the server reads.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 2000; ++i) {
        rows.push_back({"pkg_" + std::to_string(i), R"(["1.0.5","1.0.4","1.0.3","1.0.2","1.0.1"])"});
    }
    base::dao::runInTransaction(base::util::files::KestrelPath::commonDb().string(), [&](sqlite3* db) {
        base::sqlite::sqlTruncate(db, base::constant::TABLE_CONAN_PACKAGES);
        base::sqlite::sqlExec(db, "INSERT OR REPLACE INTO conan_packages (Component, JsonContent) VALUES (?, ?)", rows);
    });

    csrAnswer = benchserver::answerTree(*client, "/toolyard-tool/csr");
    packagesAnswer = benchserver::answerTree(*client, "/toolyard-tool/mds/packages");
    std::printf("csr list answer: %zu bytes\n", base::util::json::toCompactJson(csrAnswer).size());
    std::printf("packages answer: %zu bytes\n", base::util::json::toCompactJson(packagesAnswer).size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchserver::printRatio("csr list", "csr-route", "in-process listing and answer", "csr-in-process", 2);
    benchserver::printRatio("packages", "packages-route", "select and answer", "packages-in-process", 1.5);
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
