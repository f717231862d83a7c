/*
 * Runs the SQL helpers against a real SQLite file and checks both the rows they leave and the
 * exact text of the errors they raise. Each fixture test gets a table of its own through the
 * cached connection of DbConnections, acts on it with raw SQL, bound batches or single statements,
 * and reads the table back. Failures are compared as strings, so a reworded message breaks tests
 * here. The lock tests add a second connection to the same file that blocks the first one until it
 * commits.
 */
#include "base/sqlite/sql_exec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_query.h"
#include "support/lock_release.h"
#include "support/test_env.h"

using base::sqlite::DbConnections;
using base::sqlite::SqlException;
using base::sqlite::SqlRows;
using base::sqlite::SqlVal;
using namespace base::sqlite;

namespace {

// The message of the SqlException that fn raises ("" when it raises none).
template <typename Fn>
std::string failure(Fn&& fn) {
    // Only SqlException is turned into text; another exception type escapes and fails the test.
    try {
        fn();
    } catch (const SqlException& e) {
        return e.what();
    }
    return "";
}

// Column b separates two cases: an INSERT that omits it stores 'x', while one that binds NULL to
// it breaks the NOT NULL rule, since a default does not replace an explicit NULL.
class SqlExecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (dir_.path() / "t.db").string();
        db_ = DbConnections::get(path_);
        sqlExec(db_, "CREATE TABLE t (a TEXT, b TEXT NOT NULL DEFAULT 'x')");
    }
    // Runs before dir_ is destroyed, so the cached connection does not outlast the test's folder.
    void TearDown() override { DbConnections::close(path_); }

    SqlRows rows(const std::string& sql = "SELECT a, b FROM t ORDER BY rowid") { return sqlGetResult(db_, sql); }

    test::TempDir dir_;
    std::string path_;
    // Borrowed from DbConnections, which closes it; a test must not close it itself.
    sqlite3* db_ = nullptr;
};

// A second connection of the test's own holding an exclusive lock on the file.
class ExclusiveHolder {
  public:
    // Opened directly and not through DbConnections, which would return the fixture's own
    // connection, and a connection is not blocked by its own lock.
    explicit ExclusiveHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ExclusiveHolder() {
        // The releaser's callback uses db_ through this, so it has to go before the connection is
        // closed. The release that follows covers a holder whose callback was never armed or never
        // ran.
        releaser_.reset();
        release();
        sqlite3_close(db_);
    }
    // May run twice: a COMMIT with no open transaction only returns an error, which is ignored
    // here.
    void release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    // Lets go once a whole busy wait of this process ran out (the statement is then retried).
    void releaseOnceTimedOut() {
        releaser_ = std::make_unique<test::ReleaseOnceWaited>(test::Waited::timedOut, [this] { release(); });
    }

  private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<test::ReleaseOnceWaited> releaser_;
};

TEST_F(SqlExecTest, ScriptStopsAtTheFirstFailingStatement) {
    EXPECT_EQ(failure([&] {
                  sqlExec(
                      db_,
                      "INSERT INTO t (a) VALUES ('1'); INSERT INTO nope VALUES (1); INSERT INTO t (a) VALUES ('3');");
              }),
              "no such table: nope");
    // The script is not one transaction: the row inserted before the failure stays, and '3' is
    // never reached.
    EXPECT_EQ(rows(), (SqlRows{{"1", "x"}}));
}

TEST_F(SqlExecTest, PrepareTakesOnlyTheFirstStatement) {
    sqlite3_stmt* stmt = sqlPrepare(db_, "INSERT INTO t (a) VALUES ('1'); INSERT INTO t (a) VALUES ('2');");
    EXPECT_EQ(sqlStep(stmt), SQLITE_DONE);
    sqlFinalize(stmt);
    EXPECT_EQ(rows(), (SqlRows{{"1", "x"}}));

    EXPECT_EQ(failure([&] { sqlPrepare(db_, "SELEC nothing"); }),
              "Failed to prepare statement: near \"SELEC\": syntax error");
}

TEST_F(SqlExecTest, BatchBindsEachRowAndNeverReusesThePreviousRow) {
    sqlExec(db_, "INSERT INTO t (a, b) VALUES (?, ?)",
            std::vector<std::vector<std::string>>{{"1", "one"}, {"2", "two"}, {"it's; DROP TABLE t", "q"}});
    // A short row leaves the rest NULL (here: the NOT NULL column fails).
    EXPECT_NE(failure([&] {
                  // One value for two parameters: the second is bound as NULL, so the default 'x'
                  // does not step in.
                  sqlExec(db_, "INSERT INTO t (a, b) VALUES (?, ?)", std::vector<std::vector<std::string>>{{"4"}});
              }),
              "");
    EXPECT_EQ(rows(), (SqlRows{{"1", "one"}, {"2", "two"}, {"it's; DROP TABLE t", "q"}}));

    // No rows: prepared and finalised only; a text that does not compile still fails.
    sqlExec(db_, "INSERT INTO t (a) VALUES (?)", std::vector<std::vector<std::string>>{});
    EXPECT_EQ(failure([&] { sqlExec(db_, "INSERT INTO missing VALUES (?)", std::vector<std::vector<std::string>>{}); }),
              "Failed to prepare statement: no such table: missing");
}

TEST_F(SqlExecTest, BatchReportsAFailingRowAndRunsNoFurtherRow) {
    // The short row comes second on purpose: had the binding of the first row survived, ("2",
    // "ok") would be inserted instead of failing.
    const std::vector<std::vector<std::string>> payload{{"1", "ok"}, {"2"}, {"3", "later"}};
    EXPECT_EQ(failure([&] { sqlExec(db_, "INSERT INTO t (a, b) VALUES (?, ?)", payload); }),
              "NOT NULL constraint failed: t.b");
    EXPECT_EQ(rows(), (SqlRows{{"1", "ok"}}));
    // The statement was finalised and the connection is usable.
    sqlExec(db_, "INSERT INTO t (a) VALUES ('after')");
    EXPECT_EQ(rows().size(), 2U);
}

TEST_F(SqlExecTest, ParameterizedExecFailureSurfacesAtFinalize) {
    sqlite3_stmt* stmt = sqlPrepare(db_, "INSERT INTO t (a, b) VALUES (?, ?)");
    // The failed step is returned as a code, not raised. SQLite's finalize reports the error of
    // the last step again, and that is where the exception comes from.
    const int rc = sqlParameterizedExec(stmt, std::vector<SqlVal>{SqlVal("a"), SqlVal()});
    EXPECT_EQ(rc, SQLITE_CONSTRAINT);
    EXPECT_EQ(failure([&] { sqlFinalize(stmt); }), "Failed to finalize statement.");
}

TEST_F(SqlExecTest, ValueKindsAreBoundAsTheirSqlTypes) {
    // A column without a declared type converts nothing, so typeof shows the type that was bound.
    // The value 1 << 40 does not fit in 32 bits and would come back changed if it were narrowed.
    sqlExec(db_, "CREATE TABLE k (v)");
    const std::vector<SqlVal> values{
        SqlVal(true), SqlVal(false), SqlVal(2.5), SqlVal(std::int32_t{7}), SqlVal(std::int64_t{1} << 40),
        SqlVal(),     SqlVal("text")};
    sqlite3_stmt* stmt = sqlPrepare(db_, "INSERT INTO k (v) VALUES (?)");
    for (const auto& v : values) {
        sqlParameterizedExec(stmt, std::vector<SqlVal>{v});
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlReset(stmt);
    }
    sqlFinalize(stmt);
    EXPECT_EQ(sqlGetResult(db_, "SELECT typeof(v), v FROM k ORDER BY rowid"), (SqlRows{{"integer", "1"},
                                                                                       {"integer", "0"},
                                                                                       {"real", "2.5"},
                                                                                       {"integer", "7"},
                                                                                       {"integer", "1099511627776"},
                                                                                       {"null", ""},
                                                                                       {"text", "text"}}));
}

TEST_F(SqlExecTest, BindingBeyondTheParametersFailsOnlyForText) {
    // There is one parameter, so index 2 is out of range in each call below.
    sqlite3_stmt* stmt = sqlPrepare(db_, "SELECT ?");
    EXPECT_EQ(failure([&] { sqlBindText(stmt, 2, "x"); }), "Failed to bind text.");
    EXPECT_NE(sqlBindInt64(stmt, 2, 1), SQLITE_OK);  // reported, not raised
    EXPECT_NE(sqlBindNull(stmt, 2), SQLITE_OK);
    // The surplus integer is dropped without an exception, whereas the surplus text further down
    // raises one.
    EXPECT_EQ(failure([&] { sqlBindParams(stmt, {SqlVal("a"), SqlVal(std::int64_t{2})}); }), "");
    sqlFinalize(stmt);
    stmt = sqlPrepare(db_, "SELECT ?");
    EXPECT_EQ(failure([&] { sqlBindParams(stmt, {SqlVal("a"), SqlVal("b")}); }), "Failed to bind text.");
    sqlFinalize(stmt);
}

TEST_F(SqlExecTest, TruncateEmptiesTheTable) {
    sqlExec(db_, "INSERT INTO t (a) VALUES ('1'); INSERT INTO t (a) VALUES ('2');");
    sqlTruncate(db_, "t");
    EXPECT_TRUE(rows().empty());
}

TEST_F(SqlExecTest, AFileThatIsNotADatabaseFailsAtTheFirstStatement) {
    const std::string junk = dir_.write("junk.db", std::string(4096, 'j')).string();
    // Opening succeeds because SQLite reads the file header only when a statement first needs it.
    sqlite3* db = DbConnections::get(junk);
    EXPECT_EQ(failure([&] { sqlExec(db, "CREATE TABLE x (a)"); }), "file is not a database");
    EXPECT_EQ(failure([&] { sqlGetResult(db, "SELECT * FROM x"); }),
              "Failed to prepare statement: file is not a database");
    // TearDown closes only path_, so this second connection is closed here.
    DbConnections::close(junk);
}

TEST_F(SqlExecTest, LockedTableErrorIsNotRetried) {
    sqlExec(db_, "INSERT INTO t (a) VALUES ('1'); INSERT INTO t (a) VALUES ('2');");
    sqlite3_stmt* reading = sqlPrepare(db_, "SELECT a FROM t");
    // Stopping at a row keeps the read active on the same connection, which is what blocks the
    // DROP.
    ASSERT_EQ(sqlStep(reading), SQLITE_ROW);
    // Differs from "database is locked", so it is raised as it is.
    EXPECT_EQ(failure([&] { sqlExec(db_, "DROP TABLE t"); }), "database table is locked");
    sqlFinalize(reading);
}

TEST_F(SqlExecTest, LockReleasedSoonIsWaitedFor) {
    ExclusiveHolder holder(path_);
    holder.releaseOnceTimedOut();
    // The first busy wait has to run out before the holder lets go, so this succeeds only through
    // a retry.
    sqlExec(db_, "INSERT INTO t (a) VALUES ('waited')");
    EXPECT_EQ(rows(), (SqlRows{{"waited", "x"}}));
}

TEST_F(SqlExecTest, LockHeldFailsWithDatabaseIsLocked) {
    {
        ExclusiveHolder holder(path_);
        EXPECT_EQ(failure([&] { sqlExec(db_, "INSERT INTO t (a) VALUES ('1')"); }), SQL_DB_LOCKED);
        // For a query the lock shows up in the step, and the error is raised when the statement is
        // finalized, hence the different message.
        EXPECT_EQ(failure([&] { sqlGetResult(db_, "SELECT * FROM t"); }), "Failed to finalize statement.");
    }
    // Nothing stays half-done: the connection works once the lock is gone.
    sqlExec(db_, "INSERT INTO t (a) VALUES ('2')");
    EXPECT_EQ(rows(), (SqlRows{{"2", "x"}}));
}

}  // namespace
