#pragma once
// The process-wide cache of open SQLite connections, keyed by the canonical path of the database file (so
// "a.db" and "./a.db" share them) and kept until the process ends or close() is called.
//
// Each file has a small pool of connections. A thread that runs statements leases one of them
// (ConnectionLease) and holds it alone until the lease ends, so statements of different threads run side by
// side on different connections, and a transaction (BEGIN ... COMMIT or ROLLBACK) never takes in another
// thread's statement: it lives on the leased connection. A thread that leases a file it already leases gets
// the same connection again (nested leases), so everything it runs inside its own transaction joins it.
// Write transactions of the process on one file follow one another (lockWrites): the file lock of SQLite
// would otherwise make the second writer give up after the busy timeout.
//
// Every connection is opened with the settings of openConnection(): serialised, waiting for locks (sqlWaitForLocks),
// the library's default journal and sync. A scratch database (markScratch: deleted at the end of the run that made it)
// instead runs with synchronous=OFF and an in-memory journal. No WAL: its shared-memory index does not work on network
// file systems.
//
// A pooled connection keeps the statements its reads prepared (a bounded number, the least recently used
// given up first), so a text run again on it is not compiled again.
//
// Lock order: lease (connection) -> writer lock -> cache lock (a leaf).
#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string>

namespace base::sqlite {

struct DbPool;
class StatementCache;

// What a lease does when the database path itself (its last component) is a symbolic link: follow it to
// the file it names, or refuse it, for paths that must name a file of their own (a link put in place of
// the database would have every later connection write where the link points).
enum class LinkPolicy : unsigned char { follow, refuse };

class DbConnections {
  public:
    DbConnections() = delete;

    // Most connections a file gets; further leases wait for one to be free. A command-line run checks its
    // models' rules and files side by side on one file, with a few dozen threads.
    static constexpr std::size_t MAX_POOL_SIZE = 16;

    // The connection the calling thread leases for the file, or else the file's shared connection (opened on
    // first use, not leased: a caller that needs its statements kept together leases instead). A failed open
    // throws SqlException "Failed to open database." and caches nothing, so a later call tries again.
    static sqlite3* get(const std::string& dbPath);

    // Drops the file's connections from the cache and closes them once every lease of them has ended; nothing
    // when none is open. The next use opens the file afresh (used when a database file is moved or deleted).
    // Throws std::logic_error when the calling thread itself leases the file.
    static void close(const std::string& dbPath);

    // True when a connection for the file is cached.
    static bool isOpen(const std::string& dbPath);

    // The cache key of a path: its canonical form, or the text itself when that cannot be computed. The
    // form is remembered per path text and reused while the text still names the same file (one lstat per
    // call; a path that is itself a link is canonicalised afresh every time).
    static std::string cacheKey(const std::string& dbPath);
    // The same, refusing a path that is a symbolic link when links is LinkPolicy::refuse: std::runtime_error
    // "File path contains symbolic link or path traversal." (the text FileOperate gives a link).
    static std::string cacheKey(const std::string& dbPath, LinkPolicy links);

    // The file is a scratch database: connections opened to it from now on (and those already open) run
    // with synchronous=OFF and an in-memory journal. Call it before the file's first use.
    static void markScratch(const std::string& dbPath);
    // True when the file was marked a scratch database.
    static bool isScratch(const std::string& dbPath);

    // Number of connections open for the file (shared one included).
    static std::size_t openCount(const std::string& dbPath);

  private:
    friend class ConnectionLease;
    // cacheKey, telling whether the path was a symbolic link (followed).
    static std::string keyOf(const std::string& dbPath, LinkPolicy links, bool& link);
};

// One connection of a database file, held by the calling thread alone for the lease's life.
class ConnectionLease {
  public:
    // Takes a free connection of the file (opening one when the pool is not full), or waits for one. A failed
    // open throws SqlException "Failed to open database.". The path is looked at once, when the lease is
    // taken (DbConnections::cacheKey with `links`); a lease the thread takes inside one it holds for the same
    // path text, refusing links as strictly, looks at nothing: the held connection keeps its file.
    explicit ConnectionLease(const std::string& dbPath, LinkPolicy links = LinkPolicy::follow);
    ~ConnectionLease();
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

    sqlite3* db() const { return db_; }

    // A statement for the text on the leased connection: the one the connection kept from an earlier lease,
    // or a new one (throws SqlException as sqlPrepare does). Hand it back with giveBack before the lease ends.
    sqlite3_stmt* statement(const std::string& sql);
    // Takes back a statement of statement(): reset, its bindings cleared and kept for the next use of its
    // text, or finalized when `keep` is false or it was not one the connection keeps. Answers the result
    // code of its last step (what sqlite3_reset reports).
    int giveBack(sqlite3_stmt* stmt, bool keep = true);

    // Takes the file's writer lock for the calling thread (nested calls count); held until as many
    // unlockWrites. Taken before BEGIN and given back after COMMIT or ROLLBACK of the outermost transaction.
    void lockWrites();
    void unlockWrites();

    // The process's reads and commits of one scratch database take turns here instead of in the file's
    // locks, where a commit that meets a read (or a read that meets a commit) sleeps and polls: a read
    // outside a transaction waits while a commit of the process is due, a commit waits for the reads under
    // way. Other files keep the file's locks alone.
    class Turn {
      public:
        Turn(ConnectionLease& lease, bool commit);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        DbPool* pool_ = nullptr;  // kept alive by the lease
        bool commit_ = false;
    };

  private:
    std::string key_;
    sqlite3* db_ = nullptr;
    // The kept statements of the leased connection, and its file's pool (kept alive by the thread's lease).
    StatementCache* statements_ = nullptr;
    DbPool* pool_ = nullptr;
};

}  // namespace base::sqlite
