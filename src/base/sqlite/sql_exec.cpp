#include "base/sqlite/sql_exec.h"

#include <strings.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace base::sqlite {

namespace {

void retryPause() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(SQL_RETRY_INTERVAL));
}

// A COMMIT (or END) may be stepped again after a busy answer even inside a transaction.
bool isCommit(sqlite3_stmt* stmt) {
    const char* sql = sqlite3_sql(stmt);
    if (sql == nullptr) {
        return false;
    }
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') {
        ++sql;
    }
    return strncasecmp(sql, "COMMIT", 6) == 0 || strncasecmp(sql, "END", 3) == 0;
}

bool canRepeat(sqlite3_stmt* stmt) {
    return sqlite3_get_autocommit(sqlite3_db_handle(stmt)) != 0 || isCommit(stmt);
}

// The step failed: take the connection's error text, finalise, raise.
[[noreturn]] void failStep(sqlite3* db, sqlite3_stmt* stmt) {
    std::string message = sqlErrMsg(db);
    sqlite3_finalize(stmt);
    throw SqlException(message);
}

// The lock waits of one database file (files share a slot when their names hash alike; they then only wake
// each other once too often). The slots are never destroyed: a connection may wait while the process exits.
struct LockSignal {
    std::mutex mtx;
    std::condition_variable released;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<int> waiters{0};
};

constexpr std::size_t LOCK_SIGNAL_SLOTS = 64;

std::array<LockSignal, LOCK_SIGNAL_SLOTS>& lockSignals() {
    static auto* slots = new std::array<LockSignal, LOCK_SIGNAL_SLOTS>();
    return *slots;
}

// Threads waiting in any slot: while none does, a release costs this one read.
std::atomic<int>& lockWaiters() {
    static std::atomic<int> n{0};
    return n;
}

LockSignal& lockSignalOf(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    const std::size_t h = std::hash<std::string_view>{}(name == nullptr ? std::string_view() : std::string_view(name));
    return lockSignals()[h % LOCK_SIGNAL_SLOTS];
}

struct BusyCounters {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> woken{0};
    std::atomic<std::uint64_t> timedOut{0};
    std::atomic<std::uint64_t> givenUp{0};
    std::atomic<std::uint64_t> waitedUs{0};
};

BusyCounters& busyCounters() {
    static auto* c = new BusyCounters();
    return *c;
}

// The busy handler of sqlWaitForLocks. The library calls it on the thread that meets the lock, with count 0
// at the first meeting of a lock, so the wait's start is kept per thread.
int waitForLock(void* arg, int count) {
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point started;
    thread_local int timedOut = 0;
    LockSignal& signal = *static_cast<LockSignal*>(arg);
    BusyCounters& counters = busyCounters();
    const Clock::time_point now = Clock::now();
    if (count == 0) {
        started = now;
        timedOut = 0;
    }
    ++counters.calls;
    const Clock::time_point budget = started + std::chrono::milliseconds(SQL_BUSY_TIMEOUT_MS);
    if (now >= budget) {
        ++counters.givenUp;
        return 0;
    }
    // Another process's lock is looked at again soon at first and then at a steady pace; one of this process
    // wakes the wait when it goes.
    static constexpr std::array<int, 3> FIRST_LOOKS_MS{1, 2, 5};
    constexpr int LATER_LOOKS_MS = 10;
    const int delay = timedOut < static_cast<int>(FIRST_LOOKS_MS.size()) ? FIRST_LOOKS_MS[timedOut] : LATER_LOOKS_MS;
    const Clock::time_point until = std::min(budget, now + std::chrono::milliseconds(delay));
    const std::uint64_t seen = signal.generation.load();
    bool woken = false;
    {
        std::unique_lock<std::mutex> lock(signal.mtx);
        ++signal.waiters;
        ++lockWaiters();
        woken = signal.released.wait_until(lock, until, [&signal, seen] { return signal.generation.load() != seen; });
        --signal.waiters;
        --lockWaiters();
    }
    ++(woken ? counters.woken : counters.timedOut);
    if (!woken) {
        ++timedOut;
    }
    counters.waitedUs +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - now).count());
    return 1;
}

}  // namespace

void sqlWaitForLocks(sqlite3* ppDb) {
    sqlite3_busy_handler(ppDb, waitForLock, &lockSignalOf(ppDb));
}

void sqlLockReleased(sqlite3* ppDb) {
    if (lockWaiters().load() == 0 || ppDb == nullptr) {
        return;
    }
    LockSignal& signal = lockSignalOf(ppDb);
    ++signal.generation;
    if (signal.waiters.load() > 0) {
        // Taken once so that a waiter between its look at the generation and its wait is not passed over.
        { const std::lock_guard<std::mutex> lock(signal.mtx); }
        signal.released.notify_all();
    }
}

BusyWaitCounts sqlBusyWaitCounts() {
    const BusyCounters& c = busyCounters();
    return BusyWaitCounts{c.calls.load(), c.woken.load(), c.timedOut.load(), c.givenUp.load(), c.waitedUs.load()};
}

bool isDiskFull(std::string_view message, const std::string& dbPath) {
    if (message.find(sqlite3_errstr(SQLITE_FULL)) != std::string_view::npos) {
        return true;
    }
    if (message.find(sqlite3_errstr(SQLITE_IOERR)) == std::string_view::npos) {
        return false;
    }
    struct statvfs fs {};
    const std::string folder = std::filesystem::path(dbPath).parent_path().string();
    return ::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

void rethrowNamingFullDisk(const std::string& dbPath) {
    try {
        throw;
    } catch (const std::exception& e) {
        if (isDiskFull(e.what(), dbPath)) {
            throw std::filesystem::filesystem_error(e.what(), dbPath,
                                                    std::make_error_code(std::errc::no_space_on_device));
        }
        throw;
    }
}

void sqlConfigureLibrary() {
    // The library counts every allocation under one process-wide lock unless told not to before its first
    // use; the count is never read here, and threads reading side by side would wait on that lock.
    static const int MEMORY_COUNT_OFF [[maybe_unused]] = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

namespace {

constexpr char SCRATCH_VFS[] = "kestrel-scratch";

// The library's default file system, which the scratch one passes everything to but the look for a
// journal or WAL file.
sqlite3_vfs*& defaultVfs() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}

int scratchAccess(sqlite3_vfs* /*vfs*/, const char* name, int flags, int* found) {
    const std::string_view file = name == nullptr ? std::string_view() : std::string_view(name);
    if (flags == SQLITE_ACCESS_EXISTS && (file.ends_with("-journal") || file.ends_with("-wal"))) {
        *found = 0;
        return SQLITE_OK;
    }
    sqlite3_vfs* base = defaultVfs();
    return base->xAccess(base, name, flags, found);
}

// Registered once: a copy of the default file system (same methods and data, so its files share the
// default one's locks) with its own name and access check.
const char* scratchVfs() {
    static const char* const name = [] {
        sqlConfigureLibrary();
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (base == nullptr) {
            return static_cast<const char*>(nullptr);
        }
        defaultVfs() = base;
        static sqlite3_vfs scratch = *base;
        scratch.zName = SCRATCH_VFS;
        scratch.pNext = nullptr;
        scratch.xAccess = scratchAccess;
        return sqlite3_vfs_register(&scratch, 0) == SQLITE_OK ? SCRATCH_VFS : nullptr;
    }();
    return name;
}

}  // namespace

sqlite3* sqlOpen(const std::string& path, bool scratch) {
    sqlConfigureLibrary();
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, scratch ? scratchVfs() : nullptr) != SQLITE_OK) {
        // The library hands out a handle even when the open fails.
        sqlite3_close_v2(db);
        throw SqlException("Failed to open database.");
    }
    sqlWaitForLocks(db);
    return db;
}

void sqlExec(sqlite3* ppDb, const std::string& sql) {
    std::int64_t retries = 0;
    for (;;) {
        char* err = nullptr;
        const int rc = sqlite3_exec(ppDb, sql.c_str(), nullptr, nullptr, &err);
        sqlLockReleased(ppDb);
        std::string message = err != nullptr ? err : "";
        sqlite3_free(err);
        if (rc == SQLITE_OK) {
            return;
        }
        if (message.empty()) {
            message = sqlite3_errstr(rc);
        }
        if (message != SQL_DB_LOCKED || retries > SQL_LOCKED_RETRIES) {
            throw SqlException(message);
        }
        retryPause();
        ++retries;
    }
}

void sqlExec(sqlite3* ppDb, const std::string& sql, const std::vector<std::vector<std::string>>& payloads) {
    sqlite3_stmt* stmt = sqlPrepare(ppDb, sql);
    for (const auto& row : payloads) {
        // Parameters a short row leaves out must not keep the previous row's values.
        sqlite3_clear_bindings(stmt);
        try {
            sqlBindTexts(stmt, row);
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
        const int rc = sqlStepRetry(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            failStep(ppDb, stmt);
        }
        sqlite3_reset(stmt);
    }
    sqlFinalize(stmt);
}

void sqlExec(sqlite3* ppDb, const std::string& sql, const std::vector<std::string>& strPayloads) {
    sqlite3_stmt* stmt = sqlPrepare(ppDb, sql);
    int rc = 0;
    try {
        rc = sqlParameterizedExec(stmt, strPayloads);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        failStep(ppDb, stmt);
    }
    sqlFinalize(stmt);
}

void sqlTruncate(sqlite3* ppDb, const std::string& table) {
    sqlExec(ppDb, "DELETE FROM " + table);
}

sqlite3_stmt* sqlPrepare(sqlite3* ppDb, const std::string& sql) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        throw SqlException("Failed to prepare statement: statement too long");
    }
    sqlite3_stmt* stmt = nullptr;
    // A connection that has not read the schema yet reads it here, which meets a locked database like a
    // statement does: the same retry.
    int rc = sqlite3_prepare_v2(ppDb, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    for (std::int64_t retries = 0; rc == SQLITE_BUSY && retries <= SQL_LOCKED_RETRIES; ++retries) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        retryPause();
        rc = sqlite3_prepare_v2(ppDb, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw SqlException("Failed to prepare statement: " + sqlErrMsg(ppDb));
    }
    if (stmt == nullptr) {
        // Only blanks or comments: nothing to run.
        throw SqlException("Failed to prepare statement: empty statement");
    }
    return stmt;
}

std::int32_t sqlStep(sqlite3_stmt* ppStmt) {
    return sqlite3_step(ppStmt);
}

std::int32_t sqlStepRetry(sqlite3_stmt* ppStmt) {
    int rc = sqlite3_step(ppStmt);
    std::int64_t retries = 0;
    while (rc == SQLITE_BUSY && retries <= SQL_LOCKED_RETRIES && canRepeat(ppStmt)) {
        retryPause();
        sqlite3_reset(ppStmt);
        rc = sqlite3_step(ppStmt);
        ++retries;
    }
    return rc;
}

std::int32_t sqlReset(sqlite3_stmt* ppStmt) {
    return sqlite3_reset(ppStmt);
}

void sqlFinalize(sqlite3_stmt* ppStmt) {
    if (ppStmt == nullptr) {
        return;
    }
    sqlite3* db = sqlite3_db_handle(ppStmt);
    const int rc = sqlite3_finalize(ppStmt);
    sqlLockReleased(db);
    if (rc != SQLITE_OK) {
        throw SqlException("Failed to finalize statement.");
    }
}

std::string sqlErrMsg(sqlite3* ppDb) {
    const char* msg = sqlite3_errmsg(ppDb);
    return msg != nullptr ? std::string(msg) : std::string();
}

std::int32_t sqlParameterizedExec(sqlite3_stmt* ppStmt, const std::vector<SqlVal>& payloads) {
    sqlBindParams(ppStmt, payloads);
    return sqlStepRetry(ppStmt);
}

std::int32_t sqlParameterizedExec(sqlite3_stmt* ppStmt, const std::vector<std::string>& strPayloads) {
    sqlBindTexts(ppStmt, strPayloads);
    return sqlStepRetry(ppStmt);
}

void sqlBindParams(sqlite3_stmt* ppStmt, const std::vector<SqlVal>& payloads) {
    std::int32_t index = 1;
    for (const auto& v : payloads) {
        switch (v.kind()) {
            case SqlVal::Kind::Bool:
                sqlBindInt64(ppStmt, index, v.asBool() ? 1 : 0);
                break;
            case SqlVal::Kind::Double:
                sqlBindDouble(ppStmt, index, v.asDouble());
                break;
            case SqlVal::Kind::Int:
                sqlBindInt(ppStmt, index, v.asInt());
                break;
            case SqlVal::Kind::Int64:
                sqlBindInt64(ppStmt, index, v.asInt64());
                break;
            case SqlVal::Kind::Null:
                sqlBindNull(ppStmt, index);
                break;
            case SqlVal::Kind::Text:
                sqlBindText(ppStmt, index, v.asText());
                break;
        }
        ++index;
    }
}

void sqlBindTexts(sqlite3_stmt* ppStmt, const std::vector<std::string>& texts) {
    std::int32_t index = 1;
    for (const auto& t : texts) {
        sqlBindText(ppStmt, index++, t);
    }
}

void sqlBindText(sqlite3_stmt* ppStmt, std::int32_t i, std::string_view data) {
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        throw SqlException("Failed to bind text.");
    }
    // An empty view may carry no pointer; the library would bind NULL for it.
    const char* p = data.data() != nullptr ? data.data() : "";
    if (sqlite3_bind_text(ppStmt, i, p, static_cast<int>(data.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        throw SqlException("Failed to bind text.");
    }
}

std::int32_t sqlBindInt(sqlite3_stmt* ppStmt, std::int32_t i, std::int32_t iValue) {
    return sqlite3_bind_int(ppStmt, i, iValue);
}

std::int32_t sqlBindInt64(sqlite3_stmt* ppStmt, std::int32_t i, std::int64_t iValue) {
    return sqlite3_bind_int64(ppStmt, i, iValue);
}

std::int32_t sqlBindDouble(sqlite3_stmt* ppStmt, std::int32_t i, double rValue) {
    return sqlite3_bind_double(ppStmt, i, rValue);
}

std::int32_t sqlBindNull(sqlite3_stmt* ppStmt, std::int32_t i) {
    return sqlite3_bind_null(ppStmt, i);
}

std::vector<SqlVal> convertStrPayloads(const std::vector<std::string>& strPayloads) {
    std::vector<SqlVal> out;
    out.reserve(strPayloads.size());
    for (const auto& s : strPayloads) {
        out.emplace_back(s);
    }
    return out;
}

std::int32_t sqlClose(sqlite3* ppDb) {
    return sqlite3_close(ppDb);
}
std::int32_t sqlBusyTimeout(sqlite3* ppDb, std::int32_t ms) {
    return sqlite3_busy_timeout(ppDb, ms);
}
std::int64_t sqlSoftHeapLimit(std::int64_t n) {
    return sqlite3_soft_heap_limit64(n);
}
std::int32_t sqlChanges(sqlite3* ppDb) {
    return sqlite3_changes(ppDb);
}
std::int64_t sqlLastInsertRowid(sqlite3* ppDb) {
    return sqlite3_last_insert_rowid(ppDb);
}
std::int32_t sqlBindParameterCount(sqlite3_stmt* ppStmt) {
    return sqlite3_bind_parameter_count(ppStmt);
}
std::int32_t sqlClearBindings(sqlite3_stmt* ppStmt) {
    return sqlite3_clear_bindings(ppStmt);
}
std::int32_t sqlColumnType(sqlite3_stmt* ppStmt, std::int32_t i) {
    return sqlite3_column_type(ppStmt, i);
}
std::int32_t sqlColumnBytes(sqlite3_stmt* ppStmt, std::int32_t i) {
    return sqlite3_column_bytes(ppStmt, i);
}
std::int64_t sqlColumnInt64(sqlite3_stmt* ppStmt, std::int32_t i) {
    return sqlite3_column_int64(ppStmt, i);
}
double sqlColumnDouble(sqlite3_stmt* ppStmt, std::int32_t i) {
    return sqlite3_column_double(ppStmt, i);
}

std::vector<std::uint8_t> sqlColumnBlob(sqlite3_stmt* ppStmt, std::int32_t i) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(ppStmt, i));
    const int n = sqlite3_column_bytes(ppStmt, i);
    if (p == nullptr || n <= 0) {
        return {};
    }
    return std::vector<std::uint8_t>(p, p + n);
}

std::string sqlColumnDecltype(sqlite3_stmt* ppStmt, std::int32_t i) {
    const char* t = sqlite3_column_decltype(ppStmt, i);
    return t != nullptr ? std::string(t) : std::string();
}

}  // namespace base::sqlite
