#include "base/sqlite/db_connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::sqlite::ConnectionLease;
using base::sqlite::DbConnections;
using base::sqlite::SqlException;

// Long enough for any machine; reached only when a thread is blocked for good.
constexpr auto STUCK = std::chrono::seconds(20);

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

TEST(ConnectionLeaseTest, ThreadsHoldConnectionsOfOneFileAtOnce) {
    test::TempDir dir;
    const std::string path = (dir.path() / "p.db").string();
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x');");
    // Each thread keeps its lease until every thread holds one: one lock for all statements never lets
    // the second in.
    constexpr int THREADS = 3;
    std::promise<void> allIn;
    std::shared_future<void> go = allIn.get_future().share();
    std::atomic<int> holding{0};
    std::vector<sqlite3*> seen(THREADS, nullptr);
    std::vector<std::string> read(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            ConnectionLease lease(path);
            seen[static_cast<std::size_t>(i)] = lease.db();
            read[static_cast<std::size_t>(i)] = base::sqlite::sqlGetResult(lease.db(), "SELECT a FROM t").at(0).at(0);
            if (++holding == THREADS) {
                allIn.set_value();
            }
            go.wait_for(STUCK);
        });
    }
    const bool together = go.wait_for(STUCK) == std::future_status::ready;
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_TRUE(together) << "leases of one file wait for each other";
    EXPECT_EQ(std::set<sqlite3*>(seen.begin(), seen.end()).size(), static_cast<std::size_t>(THREADS));
    EXPECT_EQ(read, std::vector<std::string>(THREADS, "x"));
    EXPECT_GE(DbConnections::openCount(path), static_cast<std::size_t>(THREADS));
}

TEST(ConnectionLeaseTest, ANestedLeaseAndGetOfTheSameThreadUseItsConnection) {
    test::TempDir dir;
    const std::string path = (dir.path() / "n.db").string();
    const std::string dotted = (dir.path() / "." / "n.db").string();
    sqlite3* shared = DbConnections::get(path);
    ConnectionLease outer(path);
    {
        ConnectionLease inner(dotted);
        EXPECT_EQ(inner.db(), outer.db());
    }
    EXPECT_EQ(DbConnections::get(path), outer.db());
    EXPECT_NE(outer.db(), shared);  // the shared connection is never leased
    EXPECT_THROW(DbConnections::close(path), std::logic_error);
}

// A lease refusing links looks at the path once: a link there is refused before any connection is taken,
// while a lease the thread takes inside its own keeps the held connection, and with it the file it opened.
TEST(ConnectionLeaseTest, ALeaseRefusingLinksRefusesALinkInPlaceOfTheDatabase) {
    test::TempDir dir;
    const fs::path file = dir.path() / "w.db";
    const fs::path elsewhere = dir.path() / "elsewhere.db";
    const std::string refused = "File path contains symbolic link or path traversal.";
    auto expectRefused = [&] {
        try {
            ConnectionLease lease(file.string(), base::sqlite::LinkPolicy::refuse);
            ADD_FAILURE() << "a database that is a symbolic link was leased";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
    };
    {
        ConnectionLease lease(file.string(), base::sqlite::LinkPolicy::refuse);
        base::sqlite::sqlExec(lease.db(), "CREATE TABLE own (a TEXT)");
    }
    base::sqlite::sqlExec(DbConnections::get(elsewhere.string()), "CREATE TABLE other (a TEXT)");
    const std::size_t openElsewhere = DbConnections::openCount(elsewhere.string());
    {
        ConnectionLease outer(file.string(), base::sqlite::LinkPolicy::refuse);
        fs::rename(file, dir.path() / "kept.db");
        fs::create_symlink(elsewhere, file);
        {
            ConnectionLease inner(file.string(), base::sqlite::LinkPolicy::refuse);
            EXPECT_EQ(inner.db(), outer.db());
            EXPECT_EQ(base::sqlite::sqlGetResult(inner.db(), "SELECT name FROM sqlite_master")[0][0], "own");
        }
    }
    expectRefused();
    {
        // A lease that follows the link does not spare a lease inside it the look.
        ConnectionLease follow(file.string());
        EXPECT_EQ(base::sqlite::sqlGetResult(follow.db(), "SELECT name FROM sqlite_master")[0][0], "other");
        expectRefused();
    }
    EXPECT_EQ(DbConnections::openCount(elsewhere.string()), openElsewhere + 1);  // only the following lease's
    fs::remove(file);
    fs::rename(dir.path() / "kept.db", file);
    ConnectionLease again(file.string(), base::sqlite::LinkPolicy::refuse);
    EXPECT_EQ(base::sqlite::sqlGetResult(again.db(), "SELECT name FROM sqlite_master")[0][0], "own");
}

TEST(ConnectionLeaseTest, AnotherThreadsStatementStaysOutOfATransaction) {
    test::TempDir dir;
    const std::string path = (dir.path() / "tx.db").string();
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT)");
    std::promise<void> begun;
    std::promise<void> readDone;
    std::string seenDuring = "unset";
    bool readWhileOpen = false;
    std::thread writer([&] {
        ConnectionLease lease(path);
        base::sqlite::sqlExec(lease.db(), "BEGIN IMMEDIATE; INSERT INTO t VALUES ('uncommitted');");
        begun.set_value();
        readWhileOpen = readDone.get_future().wait_for(STUCK) == std::future_status::ready;
        base::sqlite::sqlExec(lease.db(), "ROLLBACK");
    });
    begun.get_future().wait();
    std::thread reader([&] {
        // Runs while the transaction is open, on a connection of its own: it neither waits for the
        // transaction nor sees inside it.
        ConnectionLease lease(path);
        seenDuring = base::sqlite::sqlGetResult(lease.db(), "SELECT count(*) FROM t").at(0).at(0);
        readDone.set_value();
    });
    reader.join();
    writer.join();
    EXPECT_TRUE(readWhileOpen) << "the read waited for the other thread's transaction";
    EXPECT_EQ(seenDuring, "0");
    EXPECT_EQ(base::sqlite::sqlGetResult(DbConnections::get(path), "SELECT count(*) FROM t").at(0).at(0), "0");
}

// A connection keeps the statements its leases prepared: the next lease that runs the same text gets it
// back, reset and unbound; one in use is never handed out twice; a schema change or a close meets no stale one.
TEST(ConnectionLeaseTest, AConnectionKeepsItsStatementsForTheNextLease) {
    test::TempDir dir;
    const std::string path = (dir.path() / "k.db").string();
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x'), ('y')");
    const std::string sql = "SELECT a FROM t WHERE a = ?";
    auto stepAll = [](sqlite3_stmt* stmt) {
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        return out;
    };
    sqlite3_stmt* first = nullptr;
    {
        ConnectionLease lease(path);
        first = lease.statement(sql);
        sqlite3_bind_text(first, 1, "x", -1, SQLITE_TRANSIENT);
        EXPECT_EQ(stepAll(first), std::vector<std::string>{"x"});
        // In use: the same text gets a statement of its own, finalized when given back.
        {
            ConnectionLease nested(path);
            sqlite3_stmt* second = nested.statement(sql);
            EXPECT_NE(second, first);
            EXPECT_EQ(nested.giveBack(second), SQLITE_OK);
        }
        EXPECT_EQ(lease.giveBack(first), SQLITE_OK);
    }
    {
        ConnectionLease lease(path);
        sqlite3_stmt* again = lease.statement(sql);
        EXPECT_EQ(again, first);
        EXPECT_EQ(sqlite3_bind_parameter_count(again), 1);
        EXPECT_EQ(sqlite3_sql(again), sql);
        // Unbound: the kept statement forgot "x".
        EXPECT_EQ(stepAll(again), std::vector<std::string>{});
        lease.giveBack(again);
    }
    // The table changes shape: the kept statement is compiled again against it.
    base::sqlite::sqlExec(DbConnections::get(path),
                          "DROP TABLE t; CREATE TABLE t (b TEXT, a TEXT); INSERT INTO t VALUES ('1', 'y')");
    {
        ConnectionLease lease(path);
        sqlite3_stmt* stmt = lease.statement(sql);
        sqlite3_bind_text(stmt, 1, "y", -1, SQLITE_TRANSIENT);
        EXPECT_EQ(stepAll(stmt), std::vector<std::string>{"y"});
        // Given back without keeping it: the next lease prepares anew.
        lease.giveBack(stmt, false);
    }
    // A text the library shortens (what follows its first statement) is kept under the text it was asked with.
    {
        ConnectionLease lease(path);
        sqlite3_stmt* stmt = lease.statement("SELECT 7;  ");
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(lease.giveBack(stmt), SQLITE_OK);
        EXPECT_EQ(lease.statement("SELECT 7;  "), stmt);
        lease.giveBack(stmt);
    }
    // More texts than a connection keeps: all still run.
    {
        ConnectionLease lease(path);
        for (int i = 0; i < 200; ++i) {
            sqlite3_stmt* stmt = lease.statement("SELECT " + std::to_string(i));
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(stmt, 0), i);
            lease.giveBack(stmt);
        }
    }
    // A close with kept statements lets the file go.
    DbConnections::close(path);
    fs::remove(path);
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT)");
    ConnectionLease lease(path);
    sqlite3_stmt* stmt = lease.statement(sql);
    EXPECT_EQ(stepAll(stmt), std::vector<std::string>{});
    lease.giveBack(stmt);
}

// On a scratch database a commit of the process waits for a read of the process under way, also one
// longer than the busy timeout, and then goes through; the read's rows are those from before the commit.
TEST(ConnectionLeaseTest, ACommitWaitsForAReadUnderWay) {
    test::TempDir dir;
    const std::string path = (dir.path() / "turns.db").string();
    DbConnections::markScratch(path);
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('1'), ('2')");
    std::promise<void> reading;
    std::atomic<bool> readDone{false};
    std::atomic<bool> commitSawReadDone{false};
    std::vector<std::string> readRows;
    std::thread reader([&] {
        ConnectionLease lease(path);
        sqlite3_stmt* stmt = lease.statement("SELECT a FROM t ORDER BY a");
        {
            const ConnectionLease::Turn turn(lease, false);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);  // the read holds the file from here
            readRows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            reading.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * base::sqlite::SQL_BUSY_TIMEOUT_MS));
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                readRows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
            lease.giveBack(stmt);
            readDone = true;
        }
    });
    reading.get_future().wait();
    std::thread writer([&] {
        base::dao::runInTransaction(path, [](sqlite3* db) { base::sqlite::sqlExec(db, "INSERT INTO t VALUES ('3')"); });
        commitSawReadDone = readDone.load();
    });
    reader.join();
    writer.join();
    EXPECT_TRUE(commitSawReadDone);
    EXPECT_EQ(readRows, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(base::sqlite::sqlGetResult(DbConnections::get(path), "SELECT a FROM t ORDER BY a"),
              (base::sqlite::SqlRows{{"1"}, {"2"}, {"3"}}));
}

TEST(ConnectionLeaseTest, WritersOfOneFileFollowOneAnother) {
    test::TempDir dir;
    const std::string path = (dir.path() / "w.db").string();
    base::sqlite::sqlExec(DbConnections::get(path), "CREATE TABLE t (a TEXT)");
    std::promise<void> locked;
    std::promise<void> secondWaiting;
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirstDone{false};
    std::thread first([&] {
        ConnectionLease lease(path);
        lease.lockWrites();
        locked.set_value();
        secondWaiting.get_future().wait_for(STUCK);
        // Held longer than the busy timeout: SQLite's own lock alone would fail the second writer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * base::sqlite::SQL_BUSY_TIMEOUT_MS));
        base::sqlite::sqlExec(lease.db(), "BEGIN IMMEDIATE; INSERT INTO t VALUES ('1'); COMMIT;");
        firstDone = true;
        lease.unlockWrites();
    });
    locked.get_future().wait();
    std::thread second([&] {
        ConnectionLease lease(path);
        secondWaiting.set_value();
        lease.lockWrites();
        secondSawFirstDone = firstDone.load();
        base::sqlite::sqlExec(lease.db(), "BEGIN IMMEDIATE; INSERT INTO t VALUES ('2'); COMMIT;");
        lease.unlockWrites();
    });
    first.join();
    second.join();
    EXPECT_TRUE(secondSawFirstDone);
    EXPECT_EQ(base::sqlite::sqlGetResult(DbConnections::get(path), "SELECT a FROM t ORDER BY a"),
              (base::sqlite::SqlRows{{"1"}, {"2"}}));
}

TEST(DbSettingsTest, OnlyAScratchDatabaseRunsUnsyncedWithAJournalInMemory) {
    test::TempDir dir;
    const std::string scratch = (dir.path() / "run.db").string();
    const std::string kept = (dir.path() / "kept.db").string();
    const std::string early = (dir.path() / "early.db").string();
    sqlite3* openedBefore = DbConnections::get(early);
    DbConnections::markScratch(scratch);
    DbConnections::markScratch(early);
    auto settings = [](sqlite3* db) {
        return base::sqlite::sqlGetResult(db, "PRAGMA synchronous").at(0).at(0) + "/" +
               base::sqlite::sqlGetResult(db, "PRAGMA journal_mode").at(0).at(0);
    };
    EXPECT_EQ(settings(DbConnections::get(scratch)), "0/memory");
    EXPECT_EQ(base::sqlite::sqlGetResult(DbConnections::get(scratch), "PRAGMA cache_spill").at(0).at(0), "0");
    {
        ConnectionLease lease(scratch);
        EXPECT_EQ(settings(lease.db()), "0/memory");
    }
    EXPECT_EQ(settings(openedBefore), "0/memory");
    EXPECT_TRUE(DbConnections::isScratch(scratch));
    EXPECT_TRUE(DbConnections::isScratch((dir.path() / "." / "run.db").string()));  // another text, same file
    EXPECT_FALSE(DbConnections::isScratch(kept));
    // Every other database keeps the library's journal and full sync.
    EXPECT_EQ(settings(DbConnections::get(kept)), "2/delete");
    ConnectionLease lease(kept);
    EXPECT_EQ(settings(lease.db()), "2/delete");
    // Every connection waits for a lock: a file another process holds is waited for, not failed at once. The
    // holder lets go as soon as the lease's first step waits (one plain step, none of the layer's retries).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(kept.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::uint64_t callsBefore = base::sqlite::sqlBusyWaitCounts().calls;
    std::thread holder([&] {
        while (base::sqlite::sqlBusyWaitCounts().calls == callsBefore) {
            std::this_thread::yield();
        }
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_stmt* stmt = lease.statement("SELECT count(*) FROM sqlite_master");
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    lease.giveBack(stmt);
    holder.join();
    sqlite3_close(other);
}

// Readers and commits of one process on one file: whichever waits for the other's lock is woken when that
// lock goes, instead of sleeping and looking again. Each case tries a few times, since on a loaded machine
// a wait may end by its own time just before the lock goes.
class LockWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (dir_.path() / "w.db").string();
        base::sqlite::sqlExec(DbConnections::get(path_), "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('0')");
    }
    void TearDown() override { DbConnections::close(path_); }

    // Spins until a connection of the process has begun to wait for a lock since `calls`.
    static void untilAWaitBegins(std::uint64_t calls) {
        while (base::sqlite::sqlBusyWaitCounts().calls == calls) {
            std::this_thread::yield();
        }
    }

    std::string count() {
        return base::sqlite::sqlGetResult(DbConnections::get(path_), "SELECT count(*) FROM t").at(0).at(0);
    }

    test::TempDir dir_;
    std::string path_;
};

TEST_F(LockWaitTest, AReadWaitingForACommitIsWokenWhenTheTransactionEnds) {
    bool woken = false;
    for (int attempt = 1; attempt <= 5 && !woken; ++attempt) {
        const base::sqlite::BusyWaitCounts before = base::sqlite::sqlBusyWaitCounts();
        std::promise<void> locked;
        std::thread writer([&] {
            ConnectionLease lease(path_);
            lease.lockWrites();
            base::sqlite::sqlExec(lease.db(), "BEGIN EXCLUSIVE");
            base::sqlite::sqlExec(lease.db(), "INSERT INTO t VALUES ('1')");
            locked.set_value();
            untilAWaitBegins(before.calls);
            base::sqlite::sqlExec(lease.db(), "COMMIT");
            lease.unlockWrites();
        });
        locked.get_future().wait();
        std::string seen;
        {
            ConnectionLease lease(path_);
            seen = base::sqlite::sqlGetResult(lease.db(), "SELECT count(*) FROM t").at(0).at(0);
        }
        writer.join();
        // The read came after the commit it waited for.
        EXPECT_EQ(seen, std::to_string(attempt + 1));
        woken = base::sqlite::sqlBusyWaitCounts().woken > before.woken;
    }
    EXPECT_TRUE(woken);
}

TEST_F(LockWaitTest, ACommitWaitingForAReadIsWokenWhenTheReadEnds) {
    bool woken = false;
    for (int attempt = 1; attempt <= 5 && !woken; ++attempt) {
        const base::sqlite::BusyWaitCounts before = base::sqlite::sqlBusyWaitCounts();
        std::promise<void> reading;
        std::thread reader([&] {
            ConnectionLease lease(path_);
            sqlite3_stmt* stmt = lease.statement("SELECT a FROM t");
            EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);  // the read's lock is held until the statement is reset
            reading.set_value();
            untilAWaitBegins(before.calls);
            lease.giveBack(stmt);
        });
        reading.get_future().wait();
        {
            ConnectionLease lease(path_);
            lease.lockWrites();
            base::sqlite::sqlExec(lease.db(), "BEGIN IMMEDIATE");
            base::sqlite::sqlExec(lease.db(), "INSERT INTO t VALUES ('1')");
            base::sqlite::sqlExec(lease.db(), "COMMIT");  // needs the file to itself: waits for the read
            lease.unlockWrites();
        }
        reader.join();
        EXPECT_EQ(count(), std::to_string(attempt + 1));
        woken = base::sqlite::sqlBusyWaitCounts().woken > before.woken;
    }
    EXPECT_TRUE(woken);
}

// A scratch database's journal is in memory and its name new to its run: the library never looks beside it
// for a journal or WAL file, so one left there (by a run of another process that crashed) is neither read
// nor removed, and the connections still see each other's writes.
TEST(DbSettingsTest, AScratchDatabaseNeverLooksForAJournalOrWalFile) {
    test::TempDir dir;
    const std::string scratch = (dir.path() / "run.db").string();
    DbConnections::markScratch(scratch);
    base::sqlite::sqlExec(DbConnections::get(scratch), "CREATE TABLE t (a INTEGER)");
    for (const char* suffix : {"-journal", "-wal"}) {
        std::ofstream(scratch + suffix) << std::string(4096, 'x');
    }
    {
        ConnectionLease writer(scratch);
        base::sqlite::sqlExec(writer.db(), "INSERT INTO t VALUES (1)");
    }
    std::thread reader([&scratch] {
        ConnectionLease lease(scratch);
        EXPECT_EQ(base::sqlite::sqlGetResult(lease.db(), "SELECT a FROM t"), (base::sqlite::SqlRows{{"1"}}));
    });
    reader.join();
    EXPECT_EQ(base::sqlite::sqlGetResult(DbConnections::get(scratch), "SELECT count(*) FROM t"),
              (base::sqlite::SqlRows{{"1"}}));
    for (const char* suffix : {"-journal", "-wal"}) {
        EXPECT_EQ(fs::file_size(scratch + suffix), 4096u) << suffix;
    }
}

}  // namespace
