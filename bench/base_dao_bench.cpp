// Cost of a large batch write through the data-access layer (as the model parsers write their tables),
// side by side with the same rows through bare prepare/bind/step in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"

namespace {

namespace fs = std::filesystem;

// Rows written per iteration; the reported item rates count iterations times this number.
constexpr int ROWS = 100000;
// The order here is the order of the values in each generated row, since names and values are
// paired by index alone.
const std::vector<std::string> COLUMNS = {"BatchId",  "FilePath", "AppName", "ClassName", "PropName",
                                          "PropType", "IntfName", "Usage",   "Default",   "Description"};
const char* CREATE =
    "CREATE TABLE parser_rows (Id INTEGER PRIMARY KEY AUTOINCREMENT, BatchId TEXT, FilePath TEXT, AppName TEXT,"
    " ClassName TEXT, PropName TEXT, PropType TEXT, IntfName TEXT, Usage TEXT, Default_ TEXT, Description TEXT)";

// Repeated and unique texts are mixed: i = 750 gives app0, Class50 and bmc.kepler.Interface30,
// while PropName, Default and Description carry the full number and differ in every row.
std::vector<std::vector<std::string>> makeRows() {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({"20240101120000", "/home/u/workspaces/ws/app" + std::to_string(i % 50) + "/mds/model.json",
                        "app" + std::to_string(i % 50), "Class" + std::to_string(i % 700), "Prop" + n, "uint32",
                        "bmc.kepler.Interface" + std::to_string(i % 90), "[\"CSR\",\"Memory\"]", n,
                        "A property of the class used by the checks " + n});
    }
    return rows;
}

// Built on the first call and kept until the program ends, so callers may hold pointers into the
// texts.
const std::vector<std::vector<std::string>>& rows() {
    static const auto R = makeRows();
    return R;
}

// DEFAULT is an SQL keyword, so the table names that column Default_. Index 8 must stay the
// position of "Default" in COLUMNS.
std::vector<std::string> columnsInTable() {
    auto cols = COLUMNS;
    cols[8] = "Default_";
    return cols;
}

// A fresh database file per run, removed afterwards.
struct ScratchDb {
    fs::path dir;
    std::string path;
    ScratchDb() {
        // mkdtemp overwrites the X characters in place, hence a mutable string rather than a
        // literal.
        std::string tmpl = (fs::temp_directory_path() / "dao_bench_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        path = (dir / "bench.db").string();
        // The table is made on a connection of its own, closed again before a benchmark opens the
        // file.
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, CREATE, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~ScratchDb() {
        // The data-access layer's connection to this path is closed before the directory under it
        // is removed.
        base::sqlite::DbConnections::close(path);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

class BenchDao : public base::dao::BaseDao {
  public:
    explicit BenchDao(const std::string& path) {
        tableName = "parser_rows";
        dbPath = path;
    }
};

// Turns each row into a column-to-value map and appends it as one insert. Id is left out, so
// SQLite assigns it.
base::util::domain::SqlContext buildContext() {
    const auto cols = columnsInTable();
    base::util::domain::SqlContext ctx;
    for (const auto& row : rows()) {
        base::util::domain::OrderedMap<std::string> data;
        data.reserve(cols.size());
        for (std::size_t c = 0; c < cols.size(); ++c) {
            data.putNew(cols[c], row[c]);
        }
        ctx.appendInsert(std::move(data));
    }
    return ctx;
}

// What a caller pays: filling the context row by row, then one insert call.
void BM_BaseDaoInsert(benchmark::State& state) {
    // Builds the shared rows before the loop; otherwise the first iteration would be timed
    // generating them.
    rows();
    for (auto _ : state) {
        // The inner block ends while timing is paused, so creating the database, freeing the
        // context and deleting the files stay outside the measurement.
        state.PauseTiming();
        {
            ScratchDb scratch;
            BenchDao dao(scratch.path);
            state.ResumeTiming();
            base::util::domain::SqlContext ctx = buildContext();
            auto result = dao.insert(ctx);
            state.PauseTiming();
            // A false errorCode is the failure case here.
            if (!result.errorCode) {
                state.SkipWithError(result.msg.c_str());
            }
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

// The insert call alone, on a context built beforehand.
void BM_BaseDaoInsertOnly(benchmark::State& state) {
    // One const context serves all iterations, so its building is never timed.
    const base::util::domain::SqlContext ctx = buildContext();
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScratchDb scratch;
            BenchDao dao(scratch.path);
            state.ResumeTiming();
            auto result = dao.insert(ctx);
            state.PauseTiming();
            if (!result.errorCode) {
                state.SkipWithError(result.msg.c_str());
            }
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

// Bare library calls: one prepared REPLACE, texts bound without copy (or copied, with the argument 1),
// one transaction.
void BM_RawInsert(benchmark::State& state) {
    // SQLITE_STATIC makes SQLite use the caller's bytes, which is valid because rows() outlives
    // every statement; SQLITE_TRANSIENT makes it take its own copy at each bind.
    const auto binding = state.range(0) == 0 ? SQLITE_STATIC : SQLITE_TRANSIENT;
    rows();
    const auto cols = columnsInTable();
    // Gives ten column names and ten question marks. No row supplies an Id and the table has no
    // other unique key, so REPLACE never displaces a row.
    std::string sql = "REPLACE INTO parser_rows (";
    std::string marks;
    for (std::size_t c = 0; c < cols.size(); ++c) {
        sql += (c == 0 ? "" : ",") + cols[c];
        marks += c == 0 ? "?" : ",?";
    }
    sql += ") VALUES (" + marks + ")";
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScratchDb scratch;
            sqlite3* db = nullptr;
            sqlite3_open(scratch.path.c_str(), &db);
            state.ResumeTiming();
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
            // Without an explicit transaction every step would commit by itself, and the commits
            // would dominate the time.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const auto& row : rows()) {
                for (std::size_t c = 0; c < row.size(); ++c) {
                    // SQLite numbers parameters from 1, so column index 0 binds to parameter 1.
                    sqlite3_bind_text(stmt, static_cast<int>(c + 1), row[c].data(), static_cast<int>(row[c].size()),
                                      binding);
                }
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    state.SkipWithError(sqlite3_errmsg(db));
                }
                // A stepped statement must be reset before it can be bound again; each row then
                // overwrites all ten bindings.
                sqlite3_reset(stmt);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            // sqlite3_close refuses with SQLITE_BUSY while a statement is still open, so
            // finalizing comes first.
            sqlite3_finalize(stmt);
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

}  // namespace

BENCHMARK(BM_RawInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BaseDaoInsertOnly)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BaseDaoInsert)->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
