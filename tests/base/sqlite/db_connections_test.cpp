#include "base/sqlite/db_connections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::sqlite::DbConnections;
using base::sqlite::SqlException;

namespace {

TEST(DbConnectionsTest, OnePathTextsOfOneFileShareOneConnection) {
    test::TempDir dir;
    const std::string plain = (dir.path() / "a.db").string();
    const std::string dotted = (dir.path() / "." / "a.db").string();
    const std::string viaParent = (dir.path() / "sub" / ".." / "a.db").string();
    fs::create_directory(dir.path() / "sub");

    sqlite3* first = DbConnections::get(plain);
    EXPECT_EQ(DbConnections::get(plain), first);
    EXPECT_EQ(DbConnections::get(dotted), first);
    EXPECT_EQ(DbConnections::get(viaParent), first);
    EXPECT_NE(DbConnections::get((dir.path() / "b.db").string()), first);
}

TEST(DbConnectionsTest, APathTextFollowsTheFileItNamesNow) {
    test::TempDir dir;
    const fs::path a = dir.path() / "a.db";
    const fs::path b = dir.path() / "b.db";
    sqlite3* first = DbConnections::get(a.string());
    sqlite3* other = DbConnections::get(b.string());
    ASSERT_NE(first, other);
    EXPECT_EQ(DbConnections::get(a.string()), first);

    // The same text now names the other file: it gets that file's connection, not the remembered one.
    DbConnections::close(a.string());
    fs::remove(a);
    fs::create_symlink(b, a);
    EXPECT_EQ(DbConnections::get(a.string()), other);
    EXPECT_EQ(DbConnections::cacheKey(a.string()), DbConnections::cacheKey(b.string()));

    // And back to a file of its own.
    fs::remove(a);
    sqlite3* own = DbConnections::get(a.string());
    base::sqlite::sqlExec(own, "CREATE TABLE t (a TEXT)");
    EXPECT_NE(own, other);
    EXPECT_NE(DbConnections::cacheKey(a.string()), DbConnections::cacheKey(b.string()));
}

TEST(DbConnectionsTest, MissingFolderFailsAndCachesNothingUntilItExists) {
    test::TempDir dir;
    const std::string path = (dir.path() / "later" / "x.db").string();
    try {
        DbConnections::get(path);
        FAIL() << "open in a missing folder succeeded";
    } catch (const SqlException& e) {
        EXPECT_STREQ(e.what(), "Failed to open database.");
        EXPECT_EQ(e.toString(), "SqlException: Failed to open database.");
    }
    EXPECT_FALSE(DbConnections::isOpen(path));

    fs::create_directory(dir.path() / "later");
    sqlite3* db = DbConnections::get(path);
    ASSERT_NE(db, nullptr);
    base::sqlite::sqlExec(db, "CREATE TABLE t (a TEXT)");
    EXPECT_TRUE(fs::exists(path));
}

TEST(DbConnectionsTest, ConcurrentFirstUseOpensOneConnection) {
    test::TempDir dir;
    const std::string path = (dir.path() / "c.db").string();
    std::vector<sqlite3*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = DbConnections::get(path); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<sqlite3*>(seen.begin(), seen.end()).size(), 1U);
}

TEST(DbConnectionsTest, CloseLetsADeletedFileBeCreatedAfresh) {
    test::TempDir dir;
    const std::string path = (dir.path() / "w.db").string();
    sqlite3* db = DbConnections::get(path);
    base::sqlite::sqlExec(db, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('old');");

    DbConnections::close(path);
    EXPECT_FALSE(DbConnections::isOpen(path));
    fs::remove(path);

    sqlite3* fresh = DbConnections::get(path);
    base::sqlite::sqlExec(fresh, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('new');");
    EXPECT_EQ(base::sqlite::sqlGetResult(fresh, "SELECT a FROM t"), (base::sqlite::SqlRows{{"new"}}));
    // What the re-created database holds is in the file on disk, not in a stale handle.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(base::sqlite::sqlGetResult(raw, "SELECT a FROM t"), (base::sqlite::SqlRows{{"new"}}));
    sqlite3_close(raw);

    DbConnections::close((dir.path() / "never-opened.db").string());  // nothing to do
}

}  // namespace
