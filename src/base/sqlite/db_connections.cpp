#include "base/sqlite/db_connections.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/sqlite/sql_exec.h"

namespace base::sqlite {

namespace {

// The cache and its lock are never destroyed: threads still finishing while the process exits may use
// them, and the connections stay reachable until then instead of being dropped unclosed.
std::mutex& cacheMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

std::map<std::string, sqlite3*>& connections() {
    static auto* c = new std::map<std::string, sqlite3*>();
    return *c;
}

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

}  // namespace

std::recursive_mutex& DbConnections::monitor() {
    static std::recursive_mutex* m = new std::recursive_mutex();
    return *m;
}

std::string DbConnections::cacheKey(const std::string& dbPath) {
    if (dbPath.empty()) {
        return dbPath;
    }
    // Canonicalising walks every folder of the path; it runs for every statement. The key of a path text is
    // therefore remembered together with the file it named, and used again only while the text still names
    // that same file (so a changed working folder, link or replaced file gives a fresh key).
    struct stat st {};
    const bool present = ::stat(dbPath.c_str(), &st) == 0;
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
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto& cache = connections();
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    // Opened under the cache lock so that one path never gets two connections.
    sqlite3* db = sqlOpen(key);
    cache.emplace(key, db);
    return db;
}

void DbConnections::close(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::lock_guard<std::recursive_mutex> mon(monitor());
    sqlite3* db = nullptr;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        auto& cache = connections();
        auto it = cache.find(key);
        if (it == cache.end()) {
            return;
        }
        db = it->second;
        cache.erase(it);
    }
    // close_v2 defers the close until any statement still open is finalised.
    sqlite3_close_v2(db);
}

bool DbConnections::isOpen(const std::string& dbPath) {
    const std::string key = cacheKey(dbPath);
    std::lock_guard<std::mutex> lock(cacheMutex());
    return connections().count(key) != 0;
}

}  // namespace base::sqlite
