// Cost of two file-service routes of the built kestrel-server over the generated workspace, through one
// keep-alive client: the CSR list (300 files) against the CSR manager's listing in this process, and the
// package list over 2,000 stored rows against selecting them and parsing each version array. Each ratio
// is of medians measured in the same run.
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
#include "base/common/session_controller.h"
#include "base/common/sr_file_repo_scanner.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/grammar/init_process.h"
#include "base/util/json_value.h"
#include "base/util/kestrel_path.h"
#include "generated_server.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<httplib::Client> client;

using benchserver::median;
using benchserver::samples;
using benchserver::timed;

void BM_CsrListRoute(benchmark::State& state) {
    benchserver::timedGet(state, *client, "csr-route", "/toolyard-tool/csr");
}

void BM_CsrListInProcess(benchmark::State& state) {
    auto& user = base::common::SessionController::defaultUser();
    const auto& csr = base::common::repo_manager::RepoManagerPool::CSR();
    timed(state, "csr-in-process", [&] {
        auto result = csr.getCsrFilesResult(user);
        benchmark::DoNotOptimize(result);
    });
}

void BM_PackagesRoute(benchmark::State& state) {
    benchserver::timedGet(state, *client, "packages-route", "/toolyard-tool/mds/packages");
}

void BM_PackagesInProcess(benchmark::State& state) {
    const std::string db = base::util::KestrelPath::commonDb().string();
    timed(state, "packages-in-process", [&] {
        const base::sqlite::ConnectionLease lease(db);
        const auto rows =
            base::sqlite::sqlSelect(lease.db(), base::constant::TABLE_CONAN_PACKAGES, {"Component", "JsonContent"});
        std::size_t versions = 0;
        for (const auto& row : rows) {
            versions += base::util::JsonValue::parse(row.at(1)).asArray()->size();
        }
        if (rows.size() != 2000) {
            state.SkipWithError("rows missing");
        }
        benchmark::DoNotOptimize(versions);
    });
}

BENCHMARK(BM_CsrListInProcess)->Iterations(20);
BENCHMARK(BM_CsrListRoute)->Iterations(20);
BENCHMARK(BM_PackagesInProcess)->Iterations(100);
BENCHMARK(BM_PackagesRoute)->Iterations(100);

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
    base::dao::runInTransaction(base::util::KestrelPath::commonDb().string(), [&](sqlite3* db) {
        base::sqlite::sqlTruncate(db, base::constant::TABLE_CONAN_PACKAGES);
        base::sqlite::sqlExec(db, "INSERT OR REPLACE INTO conan_packages (Component, JsonContent) VALUES (?, ?)", rows);
    });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (auto res = client->Get("/toolyard-tool/csr")) {
        std::printf("csr list answer: %zu bytes\n", res->body.size());
    }
    if (auto res = client->Get("/toolyard-tool/mds/packages")) {
        std::printf("packages answer: %zu bytes\n", res->body.size());
    }
    const double csrRoute = median(samples("csr-route"));
    const double csrFloor = median(samples("csr-in-process"));
    const double pkgRoute = median(samples("packages-route"));
    const double pkgFloor = median(samples("packages-in-process"));
    std::printf("csr list median %.1f us, in-process listing %.1f us: ratio %.2f (goal <= 2)\n", csrRoute, csrFloor,
                csrFloor > 0 ? csrRoute / csrFloor : 0.0);
    std::printf("packages median %.1f us, select and parse %.1f us: ratio %.2f (goal <= 1.5)\n", pkgRoute, pkgFloor,
                pkgFloor > 0 ? pkgRoute / pkgFloor : 0.0);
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
