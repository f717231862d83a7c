// Cost of parsing a product workspace of ~1,000 model files (~20 MB, every kind; bench/parser_workspace_gen.h)
// into a fresh workspace database, per model and for all seven models, against a floor that reads and parses the
// same files with nlohmann and inserts the same rows (taken from a parser run) with raw prepared statements in one
// transaction. Database creation is outside the timed part on both sides.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/common/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/kestrel_path.h"
#include "base/util/string_util.h"
#include "parser_workspace_gen.h"

namespace {

namespace fs = std::filesystem;
using base::task::parser::DefaultParser;
using base::task::parser::ParserContext;
using base::task::parser::ParserStrategy;

const std::array<std::string, 7> kModels = {"factory", "mds", "device_tree",      "resource_tree",
                                            "dds",     "csr", "interface_mapping"};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
    fs::path root;
    parserbench::GeneratedWorkspace ws;
    std::string script;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-parser-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::KestrelPath::createDirs();
        ws = parserbench::generateParserWorkspace(root / "ws");
        script = readAll(fs::path(__FILE__).parent_path().parent_path() / "resources" / "initWorkspaceDB.sql");
        if (script.empty()) {
            throw std::runtime_error("initWorkspaceDB.sql not found");
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A user of its own, hence a fresh workspace database created from the workspace script.
struct FreshWorkspace {
    std::unique_ptr<base::common::User> user;
    std::string dbPath;

    FreshWorkspace() {
        static int counter = 0;
        Fixture& f = fixture();
        user = std::make_unique<base::common::User>("bench-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(counter++));
        fs::create_directories(user->userDataDir());
        user->setCurrentWorkspacePath(f.ws.root.string());
        user->setNeedRefresh(false);
        user->setRepoPaths(f.ws.repos);
        dbPath = user->currentWorkspaceDbPath();
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(dbPath), "BEGIN;\n" + f.script + "\nCOMMIT;");
    }
    ~FreshWorkspace() {
        base::sqlite::DbConnections::close(dbPath);
        std::error_code ec;
        fs::remove(dbPath, ec);
    }
};

// Wall time per model of the last parseModels call, for the counters of the all-models run.
std::map<std::string, double>& modelMillis() {
    static std::map<std::string, double> millis;
    return millis;
}

// Runs the parser of each model as the grammar check does (new batch id, cleanData, writeData). Answers the
// number of models whose writeData failed.
int parseModels(base::common::User& user, const std::vector<std::string>& models) {
    int failed = 0;
    for (const std::string& model : models) {
        const auto start = std::chrono::steady_clock::now();
        ParserContext context(user);
        context.modelName = model;
        context.currentBatchId = base::util::getTimeStamp();
        std::unique_ptr<base::task::parser::ParserBase> parser = DefaultParser::findStrategy(model).getFunc(user);
        parser->cleanData(context);
        failed += parser->writeData(context).errorCode ? 0 : 1;
        modelMillis()[model] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return failed;
}

// Every parse-table row of a database, without Id: table -> (columns, rows).
struct TableRows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
using Snapshot = std::map<std::string, TableRows>;

Snapshot snapshot(const std::string& dbPath) {
    sqlite3* db = base::sqlite::DbConnections::get(dbPath);
    Snapshot out;
    for (const auto& t : base::sqlite::sqlGetResult(
             db, "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%BatchId%' ORDER BY name")) {
        TableRows table;
        for (const auto& col : base::sqlite::sqlGetResult(db, "SELECT name FROM pragma_table_info(?)", {t[0]})) {
            if (col[0] != "Id") {
                table.columns.push_back(col[0]);
            }
        }
        std::string cols;
        for (const std::string& c : table.columns) {
            cols += (cols.empty() ? "" : ",") + c;
        }
        table.rows = base::sqlite::sqlGetResult(db, "SELECT " + cols + " FROM " + t[0]);
        if (!table.rows.empty()) {
            out[t[0]] = std::move(table);
        }
    }
    return out;
}

std::size_t rowCount(const Snapshot& s) {
    std::size_t n = 0;
    for (const auto& [name, table] : s) {
        n += table.rows.size();
    }
    return n;
}

// The rows a real run of those models writes (computed once per model set).
const Snapshot& rowsOf(const std::vector<std::string>& models) {
    static std::map<std::vector<std::string>, Snapshot> cache;
    auto it = cache.find(models);
    if (it == cache.end()) {
        FreshWorkspace fresh;
        parseModels(*fresh.user, models);
        it = cache.emplace(models, snapshot(fresh.dbPath)).first;
    }
    return it->second;
}

std::vector<std::string> modelsOf(const benchmark::State& state) {
    if (state.range(0) < 0) {
        return {kModels.begin(), kModels.end()};
    }
    return {kModels[static_cast<std::size_t>(state.range(0))]};
}

std::string labelOf(const benchmark::State& state) {
    return state.range(0) < 0 ? "all" : kModels[static_cast<std::size_t>(state.range(0))];
}

void BM_Parsers(benchmark::State& state) {
    const std::vector<std::string> models = modelsOf(state);
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshWorkspace fresh;
            state.ResumeTiming();
            failed = parseModels(*fresh.user, models);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(labelOf(state));
    state.counters["rows"] = static_cast<double>(rowCount(rowsOf(models)));
    state.counters["failedModels"] = failed;
    if (models.size() > 1) {
        for (const auto& [model, ms] : modelMillis()) {
            state.counters[model + "_ms"] = ms;
        }
    }
}

// Read and parse the models' files, insert the same rows with prepared statements in one transaction.
void BM_Floor(benchmark::State& state) {
    const std::vector<std::string> models = modelsOf(state);
    const Snapshot& rows = rowsOf(models);
    std::vector<fs::path> files;
    for (const std::string& model : models) {
        const auto& list = fixture().ws.filesByModel[model];
        files.insert(files.end(), list.begin(), list.end());
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            FreshWorkspace fresh;
            sqlite3* db = base::sqlite::DbConnections::get(fresh.dbPath);
            state.ResumeTiming();
            for (const fs::path& file : files) {
                const std::string text = readAll(file);
                if (file.extension() == ".lua") {
                    benchmark::DoNotOptimize(text.data());
                    continue;
                }
                nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
                benchmark::DoNotOptimize(doc);
            }
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (const auto& [name, table] : rows) {
                std::string cols;
                std::string marks;
                for (const std::string& c : table.columns) {
                    cols += (cols.empty() ? "" : ",") + c;
                    marks += marks.empty() ? "?" : ",?";
                }
                const std::string sql = "INSERT INTO " + name + " (" + cols + ") VALUES (" + marks + ")";
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
                for (const auto& row : table.rows) {
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        sqlite3_bind_text(stmt, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                                          SQLITE_STATIC);
                    }
                    sqlite3_step(stmt);
                    sqlite3_reset(stmt);
                }
                sqlite3_finalize(stmt);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(labelOf(state));
    state.counters["rows"] = static_cast<double>(rowCount(rows));
    state.counters["files"] = static_cast<double>(files.size());
}

void modelArgs(benchmark::internal::Benchmark* b) {
    b->Arg(-1);
    for (int i = 0; i < static_cast<int>(kModels.size()); ++i) {
        b->Arg(i);
    }
}

BENCHMARK(BM_Parsers)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Fixture& f = fixture();
    std::printf("workspace: %zu files, %.1f MB\n", f.ws.fileCount, static_cast<double>(f.ws.bytes) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
