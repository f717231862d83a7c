#include "base/dao/check_result/staged_results.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "base/dao/base_dao.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"

namespace base::dao::check_result {

namespace {

constexpr char RUN_TABLE[] = "consistency_check_run";

void removeFile(const std::string& file) {
    base::sqlite::DbConnections::close(file);
    for (const char* suffix : {"", "-journal"}) {
        std::error_code ec;
        std::filesystem::remove(file + suffix, ec);
    }
}

void recordRun(const std::string& workspaceDb, const char* state) {
    runInTransaction(workspaceDb, {RUN_TABLE}, [state](sqlite3* db) {
        base::sqlite::sqlExec(db, "REPLACE INTO consistency_check_run (Id, State) VALUES (1, ?)",
                              std::vector<std::string>{state});
    });
}

// The texts of a query's first column.
std::vector<std::string> texts(sqlite3* db, const std::string& sql, const std::vector<std::string>& values) {
    sqlite3_stmt* stmt = base::sqlite::sqlPrepare(db, sql);
    for (std::size_t i = 0; i < values.size(); ++i) {
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].c_str(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
    }
    std::vector<std::string> found;
    int step = SQLITE_ROW;
    while ((step = base::sqlite::sqlStepRetry(stmt)) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(stmt, 0);
        found.emplace_back(value == nullptr ? "" : reinterpret_cast<const char*>(value));
    }
    base::sqlite::sqlFinalize(stmt);
    if (step != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errstr(step));
    }
    return found;
}

// The first column of the first row of a query on the file, "" without a row.
std::string firstText(const std::string& dbPath, const std::string& sql, const std::vector<std::string>& values) {
    base::sqlite::ConnectionLease lease(dbPath);
    const std::vector<std::string> found = texts(lease.db(), sql, values);
    return found.empty() ? std::string() : found.front();
}

// Every row of the table becomes a staged one (in the staged order, so with the same row ids as a delete and
// insert would give them): the rows go to a new table of the same definition, which then takes the old one's
// place with its indexes. The old rows' pages are freed instead of rewritten, and the new ones land on pages
// that were free or past the file's end, so the rollback journal holds little more than the schema.
void replaceTable(sqlite3* db, const std::string& table) {
    const std::string next = table + "_next";
    const std::vector<std::string> definition =
        texts(db, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?", {table});
    const std::size_t at = definition.empty() ? std::string::npos : definition.front().find(table);
    if (at == std::string::npos) {
        throw std::runtime_error("no result table in the workspace database");
    }
    const std::vector<std::string> indexes = texts(
        db, "SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {table});
    base::sqlite::sqlExec(db, "DROP TABLE IF EXISTS main." + next);
    base::sqlite::sqlExec(db, std::string(definition.front()).replace(at, table.size(), next));
    base::sqlite::sqlExec(db, "INSERT INTO main." + next + " SELECT * FROM staged." + table + " ORDER BY rowid");
    base::sqlite::sqlExec(db, "DROP TABLE main." + table);
    base::sqlite::sqlExec(db, "ALTER TABLE main." + next + " RENAME TO " + table);
    for (const std::string& index : indexes) {
        base::sqlite::sqlExec(db, index);
    }
    // The order of the result pages: a page and the counts of the status and the pages read this index
    // instead of every row, so readers polling a run hold the file briefly. Built once per run from the sorted
    // rows; kept by the workspace database (the command line's run database never pages its findings).
    base::sqlite::sqlExec(db, "CREATE INDEX IF NOT EXISTS main." + table + "_view ON " + table +
                                  " (DataIgnore, ModelId, AlarmId, RuleId, CreateTime DESC)");
}

// Holds a connection's page cache from spilling for a scope.
class SpillHeld {
  public:
    explicit SpillHeld(sqlite3* db) : db_(db) {
        sqlite3_stmt* stmt = base::sqlite::sqlPrepare(db_, "PRAGMA cache_spill");
        spill_ = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0;
        sqlite3_finalize(stmt);
        if (spill_) {
            base::sqlite::sqlExec(db_, "PRAGMA cache_spill=OFF");
        }
    }
    ~SpillHeld() {
        if (spill_) {
            sqlite3_exec(db_, "PRAGMA cache_spill=ON", nullptr, nullptr, nullptr);
        }
    }
    SpillHeld(const SpillHeld&) = delete;
    SpillHeld& operator=(const SpillHeld&) = delete;

  private:
    sqlite3* db_;
    bool spill_ = false;
};

}  // namespace

StagedResults::StagedResults(std::string workspaceDb)
    : workspaceDb_(std::move(workspaceDb)), file_(workspaceDb_ + SUFFIX) {
    try {
        const std::string table = ConsistencyResultDao(workspaceDb_).tableName;
        const std::string definition =
            firstText(workspaceDb_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
        if (definition.empty()) {
            throw std::runtime_error("no result table in " + workspaceDb_);
        }
        recordRun(workspaceDb_, RUN_STARTED);
        unsynced_ = std::make_unique<UnsyncedCommits>(workspaceDb_);
        removeFile(file_);
        base::sqlite::DbConnections::markScratch(file_);
        base::sqlite::ConnectionLease lease(file_);
        base::sqlite::sqlExec(lease.db(), definition);
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

StagedResults::~StagedResults() {
    try {
        unsynced_.reset();
        removeFile(file_);
    } catch (const std::exception&) {
        // A file left behind is replaced by the next run.
    }
}

bool StagedResults::publish(const std::optional<base::util::domain::SqlContext>& scope,
                            const std::function<bool()>& complete) {
    const ConsistencyResultDao stored(workspaceDb_);
    // Thrown through the transaction to roll it back.
    struct Incomplete {};
    try {
        // What the run committed unsynced is on the disk before its findings are put in place.
        if (unsynced_) {
            unsynced_->end();
        }
        // ATTACH is refused inside a transaction: the lease keeps the connection (and so the attachment)
        // for the transaction below, which leases it again.
        base::sqlite::ConnectionLease lease(workspaceDb_);
        base::sqlite::sqlExec(lease.db(), "ATTACH DATABASE ? AS staged", std::vector<std::string>{file_});
        struct DetachOnExit {
            sqlite3* db;
            ~DetachOnExit() { sqlite3_exec(db, "DETACH DATABASE staged", nullptr, nullptr, nullptr); }
        } detach{lease.db()};
        // The rows are written in one go: none of the transaction's pages may spill before its commit.
        const SpillHeld held(lease.db());
        runInTransaction(workspaceDb_, {stored.tableName, RUN_TABLE}, [&](sqlite3* db) {
            if (scope && scope->whereCondition.empty()) {
                replaceTable(db, stored.tableName);
            } else {
                if (scope) {
                    const KestrelResult<std::string> deleted = stored.deleteData(*scope);
                    if (!deleted.errorCode) {
                        throw std::runtime_error(deleted.msg);
                    }
                }
                base::sqlite::sqlExec(db, "INSERT OR REPLACE INTO main." + stored.tableName + " SELECT * FROM staged." +
                                              stored.tableName + " ORDER BY rowid");
            }
            recordRun(workspaceDb_, RUN_FINISHED);  // joins this transaction
            if (complete && !complete()) {
                throw Incomplete{};
            }
        });
    } catch (const Incomplete&) {
        return false;
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    return true;
}

bool StagedResults::lastRunUnfinished(const std::string& workspaceDb) {
    try {
        return firstText(workspaceDb, "SELECT State FROM consistency_check_run WHERE Id = 1", {}) == RUN_STARTED;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace base::dao::check_result
