#include "base/sqlite/db_connections.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/sqlite/sql_exception.h"
#include "base/sqlite/sql_exec.h"

namespace base::sqlite {

// The statements a pooled connection keeps, used only by the thread that leases the connection.
class StatementCache {
  public:
    static constexpr std::size_t MAX_STATEMENTS = 64;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    sqlite3_stmt* take(sqlite3* db, const std::string& sql) {
        if (const auto it = bySql_.find(sql); it != bySql_.end() && !it->second->inUse) {
            order_.splice(order_.begin(), order_, it->second);
            it->second->inUse = true;
            return it->second->stmt;
        }
        sqlite3_stmt* stmt = sqlPrepare(db, sql);
        if (!bySql_.contains(sql)) {
            order_.push_front(Entry{sql, stmt, true});
            bySql_.emplace(sql, order_.begin());
            evict();
        }
        return stmt;
    }

    int giveBack(sqlite3_stmt* stmt, bool keep) {
        // Found by the statement itself: the library's text of it may differ from the text it was kept under
        // (it ends at the first statement of the text).
        const auto entry =
            std::find_if(order_.begin(), order_.end(), [stmt](const Entry& e) { return e.stmt == stmt; });
        if (entry == order_.end()) {
            return sqlite3_finalize(stmt);
        }
        if (!keep) {
            bySql_.erase(entry->sql);
            order_.erase(entry);
            return sqlite3_finalize(stmt);
        }
        const int rc = sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        entry->inUse = false;
        evict();
        return rc;
    }

    void clear() {
        for (const Entry& entry : order_) {
            sqlite3_finalize(entry.stmt);
        }
        order_.clear();
        bySql_.clear();
    }

  private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };

    void evict() {
        for (auto it = order_.end(); order_.size() > MAX_STATEMENTS && it != order_.begin();) {
            --it;
            if (!it->inUse) {
                sqlite3_finalize(it->stmt);
                bySql_.erase(it->sql);
                it = order_.erase(it);
            }
        }
    }

    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> bySql_;
};

// The connections of one database file.
struct DbPool {
    std::string key;
    std::mutex mtx;  // guards everything below but writeMtx
    std::condition_variable freed;
    sqlite3* shared = nullptr;
    struct Slot {
        sqlite3* db = nullptr;
        bool busy = false;
        std::unique_ptr<StatementCache> statements = std::make_unique<StatementCache>();
    };
    std::vector<Slot> slots;
    std::size_t leased = 0;
    bool closed = false;  // dropped from the cache; leases go to the file's next pool
    // Serialises the write transactions of the process on the file.
    std::mutex writeMtx;
    // Reads and commits of the process (ConnectionLease::Turn); commits go first. Only on a scratch
    // database, whose write transactions keep their pages to their commit: elsewhere a transaction may need
    // the file to itself earlier, and a read waiting for its turn would then wait for it.
    std::atomic<bool> scratch{false};
    std::mutex turnMtx;
    std::condition_variable turnChanged;
    int readers = 0;
    int commitsWaiting = 0;
    bool committing = false;
};

namespace {

// The cache and its lock are never destroyed: threads still finishing while the process exits may use
// them, and the connections stay reachable until then instead of being dropped unclosed.
std::mutex& cacheMutex() {
    static auto* m = new std::mutex();
    return *m;
}

std::map<std::string, std::shared_ptr<DbPool>>& pools() {
    static auto* c = new std::map<std::string, std::shared_ptr<DbPool>>();
    return *c;
}

std::set<std::string>& scratchKeys() {
    static auto* s = new std::set<std::string>();
    return *s;
}

// What the calling thread leases, per cache key.
struct HeldLease {
    std::shared_ptr<DbPool> pool;
    std::size_t slot = 0;
    sqlite3* db = nullptr;
    StatementCache* statements = nullptr;
    int depth = 0;
    int writeDepth = 0;
};

std::map<std::string, HeldLease>& heldLeases() {
    thread_local std::map<std::string, HeldLease> held;
    return held;
}

// The path texts of the calling thread's outermost leases: text -> (cache key, whether the text named a
// symbolic link when the lease was taken).
struct HeldText {
    std::string key;
    bool link = false;
};

std::map<std::string, HeldText>& heldTexts() {
    thread_local std::map<std::string, HeldText> texts;
    return texts;
}

const char LINK_REFUSED[] = "File path contains symbolic link or path traversal.";

// A computed cache key and the file (device, inode) its path text named then.
struct KnownKey {
    std::string key;
    dev_t dev = 0;
    ino_t ino = 0;
};

constexpr std::size_t MAX_KNOWN_KEYS = 256;

// Guards knownKeys; a leaf lock.
std::mutex& keyMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, KnownKey>& knownKeys() {
    static std::map<std::string, KnownKey> k;
    return k;
}

// The settings of a scratch database. Its file is deleted when its run ends, so nothing is gained by
// syncing it or by a journal file that would let it survive a crash.
void applyScratchSettings(sqlite3* db) {
    sqlExec(db, "PRAGMA synchronous=OFF");
    sqlExec(db, "PRAGMA journal_mode=MEMORY");
    // A write transaction that outgrows the page cache would otherwise need the file to itself before its
    // commit, and stall the other connections' reads with it.
    sqlExec(db, "PRAGMA cache_spill=OFF");
}

// Page cache of a pooled connection, in KiB: a quarter of the library's default (2000 KiB), so the
// connections a file has at once hold a few times what its one connection held. Smaller caches slow the
// consistency rules' table reads.
constexpr int POOLED_CACHE_KIB = 2000 / 4;

// Every connection of the cache is opened here: the one place of the connection settings. The caller
// holds the cache lock.
sqlite3* openConnection(const std::string& key, bool pooled) {
    const bool scratch = scratchKeys().count(key) != 0;
    sqlite3* db = sqlOpen(key, scratch);
    try {
        // A statement's plan never depends on its bound values, so a kept statement with "LIKE ?" is not
        // compiled again whenever another pattern is bound to it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
        if (pooled) {
            sqlExec(db, "PRAGMA cache_size=-" + std::to_string(POOLED_CACHE_KIB));
        }
        if (scratch) {
            applyScratchSettings(db);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

std::shared_ptr<DbPool> poolOf(const std::string& key) {
    auto& all = pools();
    auto it = all.find(key);
    if (it != all.end()) {
        return it->second;
    }
    auto pool = std::make_shared<DbPool>();
    pool->key = key;
    pool->scratch = scratchKeys().count(key) != 0;
    all.emplace(key, pool);
    return pool;
}

std::size_t countOpen(DbPool& pool) {
    std::lock_guard<std::mutex> lock(pool.mtx);
    std::size_t n = pool.shared != nullptr ? 1 : 0;
    for (const DbPool::Slot& slot : pool.slots) {
        n += slot.db != nullptr ? 1 : 0;
    }
    return n;
}

}  // namespace

std::string DbConnections::cacheKey(const std::string& dbPath) {
    bool link = false;
    return keyOf(dbPath, LinkPolicy::follow, link);
}

std::string DbConnections::cacheKey(const std::string& dbPath, LinkPolicy links) {
    bool link = false;
    return keyOf(dbPath, links, link);
}

std::string DbConnections::keyOf(const std::string& dbPath, LinkPolicy links, bool& link) {
    link = false;
    if (dbPath.empty()) {
        return dbPath;
    }
    // Canonicalising walks every folder of the path; it runs for every lease. The key of a path text is
    // therefore remembered together with the file it named, and used again only while the text still names
    // that same file (so a changed working folder, link or replaced file gives a fresh key). The one lstat
    // tells both that and whether the path is a link; a link is never remembered.
    struct stat st {};
    bool present = ::lstat(dbPath.c_str(), &st) == 0;
    if (present && S_ISLNK(st.st_mode)) {
        if (links == LinkPolicy::refuse) {
            throw std::runtime_error(LINK_REFUSED);
        }
        link = true;
        present = false;
    }
    if (present) {
        std::lock_guard<std::mutex> lock(keyMutex());
        const auto it = knownKeys().find(dbPath);
        if (it != knownKeys().end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino) {
            return it->second.key;
        }
    }
    std::string key;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(dbPath, ec);
    if (ec) {
        key = dbPath;
    } else {
        std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
        key = ec ? abs.lexically_normal().string() : canon.string();
    }
    if (present) {
        std::lock_guard<std::mutex> lock(keyMutex());
        auto& known = knownKeys();
        if (known.size() >= MAX_KNOWN_KEYS) {
            known.clear();
        }
        known[dbPath] = KnownKey{key, st.st_dev, st.st_ino};
    }
    return key;
}

sqlite3* DbConnections::get(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    auto& held = heldLeases();
    if (auto it = held.find(key); it != held.end()) {
        return it->second.db;
    }
    std::lock_guard<std::mutex> lock(cacheMutex());
    std::shared_ptr<DbPool> pool = poolOf(key);
    std::lock_guard<std::mutex> poolLock(pool->mtx);
    if (pool->shared == nullptr) {
        // Opened under the cache lock so that one path never gets two shared connections.
        pool->shared = openConnection(key, false);
    }
    return pool->shared;
}

void DbConnections::close(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    if (heldLeases().count(key) != 0) {
        throw std::logic_error("cannot close a database the calling thread leases: " + key);
    }
    std::shared_ptr<DbPool> pool;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        auto it = pools().find(key);
        if (it == pools().end()) {
            return;
        }
        pool = it->second;
        pools().erase(it);
    }
    // Leases still running go on with their connection; new ones open the file afresh.
    std::unique_lock<std::mutex> poolLock(pool->mtx);
    pool->closed = true;
    pool->freed.notify_all();
    pool->freed.wait(poolLock, [&pool] { return pool->leased == 0; });
    // close_v2 defers the close until any statement still open is finalised.
    for (DbPool::Slot& slot : pool->slots) {
        slot.statements->clear();
        sqlite3_close_v2(slot.db);
    }
    pool->slots.clear();
    if (pool->shared != nullptr) {
        sqlite3_close_v2(pool->shared);
        pool->shared = nullptr;
    }
}

bool DbConnections::isOpen(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto it = pools().find(key);
    if (it == pools().end()) {
        return false;
    }
    return countOpen(*it->second) != 0;
}

std::size_t DbConnections::openCount(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto it = pools().find(key);
    if (it == pools().end()) {
        return 0;
    }
    return countOpen(*it->second);
}

bool DbConnections::isScratch(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::lock_guard<std::mutex> lock(cacheMutex());
    return scratchKeys().contains(key);
}

void DbConnections::markScratch(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::vector<sqlite3*> open;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        if (!scratchKeys().insert(key).second) {
            return;
        }
        auto it = pools().find(key);
        if (it == pools().end()) {
            return;
        }
        it->second->scratch = true;
        std::lock_guard<std::mutex> poolLock(it->second->mtx);
        if (it->second->shared != nullptr) {
            open.push_back(it->second->shared);
        }
        for (const DbPool::Slot& slot : it->second->slots) {
            if (slot.db != nullptr) {
                open.push_back(slot.db);
            }
        }
    }
    // Connections opened before the mark; the library serialises the pragma with their other use.
    for (sqlite3* db : open) {
        applyScratchSettings(db);
    }
}

ConnectionLease::ConnectionLease(const std::string& dbPath, LinkPolicy links) {
    auto& texts = heldTexts();
    bool link = false;
    if (const auto text = texts.find(dbPath);
        text != texts.end() && (links == LinkPolicy::follow || !text->second.link)) {
        key_ = text->second.key;
    } else {
        key_ = DbConnections::keyOf(dbPath, links, link);
    }
    auto& held = heldLeases();
    if (auto it = held.find(key_); it != held.end()) {
        ++it->second.depth;
        db_ = it->second.db;
        statements_ = it->second.statements;
        pool_ = it->second.pool.get();
        return;
    }
    for (;;) {
        std::shared_ptr<DbPool> pool;
        {
            std::lock_guard<std::mutex> lock(cacheMutex());
            pool = poolOf(key_);
        }
        std::unique_lock<std::mutex> poolLock(pool->mtx);
        std::size_t slot = pool->slots.size();
        for (;;) {
            if (pool->closed) {
                break;
            }
            // A free open connection first, else a free slot whose open failed, else a new slot.
            slot = pool->slots.size();
            for (std::size_t i = 0; i < pool->slots.size(); ++i) {
                if (!pool->slots[i].busy && (pool->slots[i].db != nullptr || slot == pool->slots.size())) {
                    slot = i;
                    if (pool->slots[i].db != nullptr) {
                        break;
                    }
                }
            }
            if (slot < pool->slots.size() || pool->slots.size() < DbConnections::MAX_POOL_SIZE) {
                break;
            }
            pool->freed.wait(poolLock);
        }
        if (pool->closed) {
            continue;  // closed meanwhile: the file's next pool
        }
        if (slot == pool->slots.size()) {
            pool->slots.push_back(DbPool::Slot{});
        }
        pool->slots[slot].busy = true;
        ++pool->leased;
        sqlite3* db = pool->slots[slot].db;
        if (db == nullptr) {
            // Opened without the pool lock (opening reads the file); the busy slot keeps others off it.
            poolLock.unlock();
            try {
                std::lock_guard<std::mutex> lock(cacheMutex());  // the scratch mark is read under it
                db = openConnection(key_, true);
            } catch (...) {
                poolLock.lock();
                pool->slots[slot].busy = false;
                --pool->leased;
                pool->freed.notify_all();
                throw;
            }
            poolLock.lock();
            pool->slots[slot].db = db;
        }
        db_ = db;
        statements_ = pool->slots[slot].statements.get();
        pool_ = pool.get();
        held.emplace(key_, HeldLease{pool, slot, db, statements_, 1, 0});
        texts[dbPath] = HeldText{key_, link};
        return;
    }
}

ConnectionLease::~ConnectionLease() {
    auto& held = heldLeases();
    auto it = held.find(key_);
    if (it == held.end()) {
        return;
    }
    if (--it->second.depth > 0) {
        return;
    }
    std::shared_ptr<DbPool> pool = it->second.pool;
    if (sqlite3_get_autocommit(it->second.db) == 0) {
        // A transaction its holder left open must not pass to the connection's next holder.
        sqlite3_exec(it->second.db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlLockReleased(it->second.db);
    }
    if (it->second.writeDepth > 0) {
        pool->writeMtx.unlock();
    }
    const std::size_t slot = it->second.slot;
    held.erase(it);
    std::erase_if(heldTexts(), [this](const auto& text) { return text.second.key == key_; });
    std::lock_guard<std::mutex> lock(pool->mtx);
    pool->slots[slot].busy = false;
    --pool->leased;
    pool->freed.notify_all();
}

sqlite3_stmt* ConnectionLease::statement(const std::string& sql) {
    return statements_ != nullptr ? statements_->take(db_, sql) : sqlPrepare(db_, sql);
}

int ConnectionLease::giveBack(sqlite3_stmt* stmt, bool keep) {
    if (stmt == nullptr) {
        return SQLITE_OK;
    }
    const int rc = statements_ != nullptr ? statements_->giveBack(stmt, keep) : sqlite3_finalize(stmt);
    // A read outside a transaction lets the file's lock go with its reset.
    sqlLockReleased(db_);
    return rc;
}

namespace {

// The read turns this thread holds, per pool: a read that runs while the thread's own read is under way (a
// row-by-row read's receiver reading again) must not queue behind a commit that waits for that read.
std::vector<std::pair<const void*, int>>& heldReadTurns() {
    thread_local std::vector<std::pair<const void*, int>> held;
    return held;
}

int* heldReadsOf(const void* pool) {
    for (auto& [p, n] : heldReadTurns()) {
        if (p == pool) {
            return &n;
        }
    }
    return nullptr;
}

}  // namespace

ConnectionLease::Turn::Turn(ConnectionLease& lease, bool commit) : commit_(commit) {
    // A read inside the thread's own transaction runs under the transaction's lock.
    if (lease.pool_ == nullptr || !lease.pool_->scratch || (!commit && sqlite3_get_autocommit(lease.db_) == 0)) {
        return;
    }
    DbPool& pool = *lease.pool_;
    int* ownReads = heldReadsOf(&pool);
    if (commit_ && ownReads != nullptr) {
        // It would wait for the end of a read that only this thread can end.
        throw SqlException("Failed to write: this thread is still reading the database row by row.");
    }
    std::unique_lock<std::mutex> lock(pool.turnMtx);
    if (commit_) {
        ++pool.commitsWaiting;
        pool.turnChanged.wait(lock, [&pool] { return pool.readers == 0 && !pool.committing; });
        --pool.commitsWaiting;
        pool.committing = true;
    } else {
        if (ownReads == nullptr) {
            pool.turnChanged.wait(lock, [&pool] { return pool.commitsWaiting == 0 && !pool.committing; });
            heldReadTurns().emplace_back(&pool, 1);
        } else {
            ++*ownReads;
        }
        ++pool.readers;
    }
    pool_ = &pool;
}

ConnectionLease::Turn::~Turn() {
    if (!pool_) {
        return;
    }
    if (!commit_) {
        auto& held = heldReadTurns();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->first == pool_) {
                if (--it->second == 0) {
                    held.erase(it);
                }
                break;
            }
        }
    }
    std::lock_guard<std::mutex> lock(pool_->turnMtx);
    if (commit_) {
        pool_->committing = false;
        pool_->turnChanged.notify_all();
    } else if (--pool_->readers == 0) {
        pool_->turnChanged.notify_all();
    }
}

void ConnectionLease::lockWrites() {
    HeldLease& lease = heldLeases().at(key_);
    if (lease.writeDepth++ == 0) {
        lease.pool->writeMtx.lock();
    }
}

void ConnectionLease::unlockWrites() {
    HeldLease& lease = heldLeases().at(key_);
    if (lease.writeDepth > 0 && --lease.writeDepth == 0) {
        lease.pool->writeMtx.unlock();
    }
}

}  // namespace base::sqlite
