#include "base/sqlite/db_connections.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "base/sqlite/sql_exec.h"

namespace base::sqlite {

namespace {

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, sqlite3*>& connections() {
    static std::map<std::string, sqlite3*> c;
    return c;
}

}  // namespace

std::recursive_mutex& DbConnections::monitor() {
    static std::recursive_mutex m;
    return m;
}

std::string DbConnections::cacheKey(const std::string& dbPath) {
    if (dbPath.empty()) {
        return dbPath;
    }
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(dbPath, ec);
    if (ec) {
        return dbPath;
    }
    std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
    if (ec) {
        return abs.lexically_normal().string();
    }
    return canon.string();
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
