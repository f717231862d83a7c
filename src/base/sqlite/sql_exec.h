#pragma once
// Statement execution on SQLite connections: SQL text, prepared statements and parameter binding.
//
// Every failure of the library is raised as SqlException; nothing here logs or locks. Values always
// travel as bound parameters (text is bound with a copy, SQLITE_TRANSIENT); only identifiers that the
// callers pass (table names) are put into statement text.
//
// Locked databases: every connection of sqlOpen waits up to SQL_BUSY_TIMEOUT_MS for a lock (sqlWaitForLocks),
// and on top of it a text run by sqlExec that still meets "database is locked" runs again after 50 ms, up to
// 21 times. Prepared statements get the same retry through sqlStepRetry when the step may be repeated safely
// (outside an explicit transaction, or a COMMIT).
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite/sql_exception.h"
#include "base/sqlite/sql_val.h"

namespace base::sqlite {

inline constexpr std::string_view SQL_DB_LOCKED = "database is locked";
inline constexpr std::int64_t SQL_RETRY_INTERVAL = 50000000;  // nanoseconds
inline constexpr std::int64_t SQL_LOCKED_RETRIES = 20;
// Busy timeout of every cached connection.
inline constexpr std::int32_t SQL_BUSY_TIMEOUT_MS = 200;

// The process-wide settings of the library, applied once before its first use (later calls do nothing).
void sqlConfigureLibrary();

// Opens a connection (read-write, created when missing; its folder must exist), serialised, waiting for
// locks as sqlWaitForLocks. Failure: SqlException "Failed to open database.". Use DbConnections::get instead.
// scratch: the file is a scratch database (in-memory journal, never WAL, its name new to its run): no
// hot journal or WAL file can be beside it, so the library's look for one before each read transaction
// (a stat of each name) is answered without the file system.
sqlite3* sqlOpen(const std::string& path, bool scratch = false);

// Makes the connection wait up to SQL_BUSY_TIMEOUT_MS for a lock another connection holds. A connection of
// this process that may have let a lock go (sqlLockReleased) wakes the waiters at once, so reads and commits
// of one process take turns without sleeping; a lock of another process is looked at again after 1, 2, 5 and
// then every 10 ms. Replaces the library's busy timeout, whose sleeps grow to 100 ms.
void sqlWaitForLocks(sqlite3* ppDb);
// Wakes the connections of this process that wait for a lock of the file of ppDb: called where a statement
// or transaction on it has ended. Costs one atomic read while nobody waits.
void sqlLockReleased(sqlite3* ppDb);
// What the lock waits of sqlWaitForLocks connections came to since the process started.
struct BusyWaitCounts {
    std::uint64_t calls = 0;     // the library asked to wait
    std::uint64_t woken = 0;     // waits ended by sqlLockReleased
    std::uint64_t timedOut = 0;  // waits that ran their time (the lock was looked at again)
    std::uint64_t givenUp = 0;   // the whole wait ran out: the statement met "database is locked"
    std::uint64_t waitedUs = 0;  // time spent waiting, over all threads
};
BusyWaitCounts sqlBusyWaitCounts();

// Runs the whole text (several statements allowed; the first failing one stops the rest), retrying while
// the database is locked. Failure: the library's error text.
void sqlExec(sqlite3* ppDb, const std::string& sql);
// Prepares once and runs the statement once per row, binding each row's texts (parameters a row does not
// fill are NULL). A failing row raises its error text and the remaining rows do not run; wrap the call in
// a transaction to keep none of them.
void sqlExec(sqlite3* ppDb, const std::string& sql, const std::vector<std::vector<std::string>>& payloads);
// Prepare, one run with the texts bound, finalise. A failing step raises its error text.
void sqlExec(sqlite3* ppDb, const std::string& sql, const std::vector<std::string>& strPayloads);

// "DELETE FROM " + table through sqlExec.
void sqlTruncate(sqlite3* ppDb, const std::string& table);

// Prepares the first statement of the text. Failure: "Failed to prepare statement: " + sqlErrMsg.
sqlite3_stmt* sqlPrepare(sqlite3* ppDb, const std::string& sql);
// One step; the library's code unchanged.
std::int32_t sqlStep(sqlite3_stmt* ppStmt);
// One step that, meeting a locked database where repeating is safe, resets and steps again after 50 ms,
// up to 21 times. Meant for the first step of a run.
std::int32_t sqlStepRetry(sqlite3_stmt* ppStmt);
// Resets for another run (bindings stay); the library's code unchanged.
std::int32_t sqlReset(sqlite3_stmt* ppStmt);
// Finalises and releases the statement (a null handle is ignored). Failure, including the error of a
// failed last step that was not reset: "Failed to finalize statement.".
void sqlFinalize(sqlite3_stmt* ppStmt);
// A copy of the connection's latest error text.
std::string sqlErrMsg(sqlite3* ppDb);

// Binds the values to parameters 1, 2, ... and steps once (with the locked retry). Returns the step's
// code; a failed step is also reported by sqlFinalize unless the statement is reset first.
std::int32_t sqlParameterizedExec(sqlite3_stmt* ppStmt, const std::vector<SqlVal>& payloads);
std::int32_t sqlParameterizedExec(sqlite3_stmt* ppStmt, const std::vector<std::string>& strPayloads);

// Binds values to parameters 1, 2, ...; parameters beyond the last value are not touched.
void sqlBindParams(sqlite3_stmt* ppStmt, const std::vector<SqlVal>& payloads);
// Binds texts to parameters 1, 2, ...
void sqlBindTexts(sqlite3_stmt* ppStmt, const std::vector<std::string>& texts);
// Failure (for example an index beyond the statement's parameters): "Failed to bind text.".
void sqlBindText(sqlite3_stmt* ppStmt, std::int32_t i, std::string_view data);
std::int32_t sqlBindInt(sqlite3_stmt* ppStmt, std::int32_t i, std::int32_t iValue);
std::int32_t sqlBindInt64(sqlite3_stmt* ppStmt, std::int32_t i, std::int64_t iValue);
std::int32_t sqlBindDouble(sqlite3_stmt* ppStmt, std::int32_t i, double rValue);
std::int32_t sqlBindNull(sqlite3_stmt* ppStmt, std::int32_t i);

// Each string as a text value, in order.
std::vector<SqlVal> convertStrPayloads(const std::vector<std::string>& strPayloads);

// Thin wrappers returning the library's answer unchanged.
std::int32_t sqlClose(sqlite3* ppDb);
std::int32_t sqlBusyTimeout(sqlite3* ppDb, std::int32_t ms);
// The library enforces the limit only while it keeps memory statistics, which sqlConfigureLibrary turns off.
std::int64_t sqlSoftHeapLimit(std::int64_t n);
std::int32_t sqlChanges(sqlite3* ppDb);
std::int64_t sqlLastInsertRowid(sqlite3* ppDb);
std::int32_t sqlBindParameterCount(sqlite3_stmt* ppStmt);
std::int32_t sqlClearBindings(sqlite3_stmt* ppStmt);
std::int32_t sqlColumnType(sqlite3_stmt* ppStmt, std::int32_t i);
std::int32_t sqlColumnBytes(sqlite3_stmt* ppStmt, std::int32_t i);
std::int64_t sqlColumnInt64(sqlite3_stmt* ppStmt, std::int32_t i);
double sqlColumnDouble(sqlite3_stmt* ppStmt, std::int32_t i);
// The column's bytes (empty for NULL).
std::vector<std::uint8_t> sqlColumnBlob(sqlite3_stmt* ppStmt, std::int32_t i);
// The declared type of a table column, "" for an expression.
std::string sqlColumnDecltype(sqlite3_stmt* ppStmt, std::int32_t i);

// Finalises a statement when it leaves scope, ignoring a failure; release() hands it back.
class StmtGuard {
  public:
    explicit StmtGuard(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StmtGuard() {
        if (stmt_ != nullptr) {
            sqlite3_finalize(stmt_);
        }
    }
    StmtGuard(const StmtGuard&) = delete;
    StmtGuard& operator=(const StmtGuard&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    sqlite3_stmt* release() {
        sqlite3_stmt* s = stmt_;
        stmt_ = nullptr;
        return s;
    }

  private:
    sqlite3_stmt* stmt_;
};

}  // namespace base::sqlite
