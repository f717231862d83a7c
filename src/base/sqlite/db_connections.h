#pragma once
// The process-wide cache of open SQLite connections, one per database file.
//
// Connections are opened serialised (SQLITE_OPEN_FULLMUTEX) with a busy timeout, keyed by the canonical
// path (so "a.db" and "./a.db" share one connection) and kept until the process ends or close() is called.
//
// monitor() is the one process-wide reentrant lock around every statement of the data-access classes
// (BaseDao::baseMon). Anything that runs a transaction or several statements that must stay together on a
// shared connection takes it too. Lock order: monitor -> cache lock (a leaf).
#include <sqlite3.h>

#include <mutex>
#include <string>

namespace base::sqlite {

class DbConnections {
  public:
    DbConnections() = delete;

    // The cached connection of the file, opened on first use. A failed open throws
    // SqlException "Failed to open database." and caches nothing, so a later call tries again.
    static sqlite3* get(const std::string& dbPath);

    // Takes the monitor, drops the file's connection from the cache and closes it; nothing when it is
    // not open. The next get() opens the file afresh (used when a database file is deleted).
    static void close(const std::string& dbPath);

    // True when a connection for the file is cached.
    static bool isOpen(const std::string& dbPath);

    // The cache key of a path: its canonical form, or the text itself when that cannot be computed. The
    // form is remembered per path text and reused while the text still names the same file.
    static std::string cacheKey(const std::string& dbPath);

    // The process-wide statement monitor.
    static std::recursive_mutex& monitor();
};

}  // namespace base::sqlite
