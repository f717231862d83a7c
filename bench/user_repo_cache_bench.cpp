// Cost of the repository-cache reads that nearly every listing makes, and of the workspace lookup
// behind every current-workspace path.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/common/repos/repo_path_provider.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/util/files/kestrel_path.h"

namespace {

namespace fs = std::filesystem;

class FixedRepos : public base::common::repos::RepoPathProvider {
  public:
    base::common::repos::RepoPathList findRepos(const std::string& workspacePath, bool) override {
        base::common::repos::RepoPathList list;
        for (int i = 0; i < 40; ++i) {
            list.emplace_back("repo" + std::to_string(i), workspacePath + "/repo" + std::to_string(i));
        }
        return list;
    }
    void refreshScanner() override {}
};

// A scratch data root with a user database holding the workspace list.
struct ScratchHome {
    fs::path dir;
    ~ScratchHome() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

fs::path prepareHome() {
    static const ScratchHome HOME = [] {
        char tmpl[] = "/tmp/kestrel-bench-XXXXXX";
        fs::path dir = ::mkdtemp(tmpl);
        base::util::files::KestrelPath::init(dir);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        sqlite3* db = nullptr;
        sqlite3_open((base::util::files::KestrelPath::userDataDir() / "0.db").c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);"
                     "INSERT INTO workspace_list_v1 VALUES ('mine','/srv/mine','user_path');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return ScratchHome{dir};
    }();
    return HOME.dir;
}

void BM_WarmRepoPathsRead(benchmark::State& state) {
    prepareHome();
    base::common::users::User user("0");
    user.setRepoPathProvider(std::make_shared<FixedRepos>());
    user.setCurrentWorkspace("main");
    user.getRepoPaths();
    for (auto _ : state) {
        benchmark::DoNotOptimize(user.getWorkRepoPath("repo7"));
    }
}
BENCHMARK(BM_WarmRepoPathsRead);

void BM_WorkspaceLookup(benchmark::State& state) {
    prepareHome();
    base::common::users::User user("0");
    for (auto _ : state) {
        benchmark::DoNotOptimize(user.getWorkspacePath("mine"));
    }
}
BENCHMARK(BM_WorkspaceLookup);

}  // namespace

BENCHMARK_MAIN();
