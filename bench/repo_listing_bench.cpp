// Cost of a model-file listing result (the base listing and the CSR editor's) over a workspace of 5 CSR repositories
// holding 2,000 files in all, against a floor that walks the same tree and reads and parses the same files with
// nlohmann. Both run on a warm page cache (the first iteration warms it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/users/user.h"

namespace {

namespace fs = std::filesystem;

// 5 repositories of 400 files give the 2,000 files; 400 files over 20 folders put 20 in each
// folder.
constexpr int REPOS = 5;
constexpr int FILES_PER_REPO = 400;
constexpr int FOLDERS_PER_REPO = 20;

// A CSR-like document of about 2 KB.
std::string csrText(int repo, int file) {
    // Builds the members of "Objects" as text, with the comma placed before each member but the
    // first so the JSON stays valid. Addresses run from 80 to 91. The name joins repo * 1000 +
    // file with the index: repo 2, file 37, chip 5 gives "chip2037_5", which stays unique while a
    // repository holds at most 1,000 files.
    std::string objects;
    for (int i = 0; i < 12; ++i) {
        if (i > 0) {
            objects += ",";
        }
        objects += "\"Chip_" + std::to_string(i) + "\":{\"Address\":" + std::to_string(80 + i) +
                   ",\"OffsetWidth\":1,\"AddrWidth\":1,\"WriteTmout\":100,\"ReadTmout\":100,"
                   "\"HealthStatus\":0,\"Name\":\"chip" +
                   std::to_string(repo * 1000 + file) + "_" + std::to_string(i) + "\"}";
    }
    return "{\"FormatVersion\":\"3.00\",\"DataVersion\":\"3.00\",\"Unit\":{\"Type\":\"Board\",\"Name\":\"B" +
           std::to_string(file) + "\"},\"ManagementTopology\":{\"Anchor\":{\"Buses\":[\"I2c_1\",\"I2c_2\"]}}," +
           "\"Objects\":{" + objects + "}}";
}

// Owns the temporary tree: the constructor writes it and the destructor deletes it, so a copy
// would delete the files under the original. repos maps each repository's name to its path, the
// form both setRepoPaths and the floor's walk take.
struct Fixture {
    fs::path root;
    std::map<std::string, std::string> repos;

    Fixture() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/kestrel-listing-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        for (int r = 0; r < REPOS; ++r) {
            const std::string name = "board" + std::to_string(r) + "_csr";
            const fs::path repo = root / name;
            fs::create_directories(repo / ".git");
            for (int f = 0; f < FILES_PER_REPO; ++f) {
                // Files go round the folders by remainder: file 45 lands in folder5, beside files
                // 5, 25 and 65. Creating a folder that already exists does nothing.
                const fs::path dir = repo / ("folder" + std::to_string(f % FOLDERS_PER_REPO));
                fs::create_directories(dir);
                // The temporary stream is flushed and closed at the end of the statement, so each
                // file is complete before the next is opened.
                std::ofstream(dir / ("file" + std::to_string(f) + ".sr")) << csrText(r, f);
            }
            repos[name] = repo.string();
        }
    }
    ~Fixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const Fixture& fixture() {
    // Built on the first call and then shared, so the benchmarks read the same files and a
    // repeated call of a benchmark function does not write the tree again. It is destroyed at
    // normal program exit.
    static const Fixture F;
    return F;
}

void BM_ManagerListingResult(benchmark::State& state) {
    // Called ahead of the timed loop, so writing the tree is not measured; the user and the
    // manager are set up here for the same reason.
    const Fixture& f = fixture();
    base::common::users::User user("0");
    user.setNeedRefresh(false);
    user.setRepoPaths(f.repos);
    const base::common::repo_manager::RepoManager manager(
        {&base::common::repos::RepoGenrePool::VPD_CSR(), &base::common::repos::RepoGenrePool::PRODUCT_CSR()}, true);
    std::size_t items = 0;
    for (auto _ : state) {
        // The result lives for one iteration, so destroying it is part of the measured time.
        auto result = manager.getRepoFilesResult(user);
        items = result.items.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_ManagerListingResult)->Unit(benchmark::kMillisecond);

// The CSR editor's listing: the same result plus every file's unique id and the software companions.
void BM_CsrEditorListing(benchmark::State& state) {
    const Fixture& f = fixture();
    base::common::users::User user("0");
    user.setNeedRefresh(false);
    user.setRepoPaths(f.repos);
    // Takes the manager from the pool instead of constructing one from a genre list as the
    // benchmark above does.
    const auto& manager = base::common::repo_manager::RepoManagerPool::CSR();
    std::size_t items = 0;
    for (auto _ : state) {
        auto result = manager.getCsrFilesResult(user);
        items = result.items.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_CsrEditorListing)->Unit(benchmark::kMillisecond);

// The floor: the same walk (no links followed, ".git" not entered), read and parse, nothing else.
void BM_FloorWalkReadParse(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t files = 0;
    for (auto _ : state) {
        // Reset each iteration, so the counter reports the files of one walk and not a total over
        // all iterations.
        files = 0;
        for (const auto& [name, path] : f.repos) {
            // An explicit iterator, because disable_recursion_pending has to be called on the
            // iterator itself, which a range-for would hide.
            for (auto it = fs::recursive_directory_iterator(path); it != fs::recursive_directory_iterator(); ++it) {
                // Tested first, because is_directory follows links and would take a link to a
                // directory for a directory.
                if (it->is_symlink()) {
                    continue;
                }
                if (it->is_directory()) {
                    if (it->path().filename() == ".git") {
                        // Cancels only the descent into the current entry, and takes effect at the
                        // next increment.
                        it.disable_recursion_pending();
                    }
                    continue;
                }
                if (it->path().extension() != ".sr") {
                    continue;
                }
                std::ifstream in(it->path(), std::ios::binary);
                // The extra parentheses around the first argument keep this from being parsed as a
                // function declaration.
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // With exceptions turned off, malformed text yields a discarded value instead of
                // throwing, and the file is still counted.
                nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
                benchmark::DoNotOptimize(doc);
                ++files;
            }
        }
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FloorWalkReadParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
