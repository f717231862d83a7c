// The route suites' database read: the value of a query's first row, "" for no row, and a failure with
// SQLite's message for a database or statement SQLite refuses, never a silent "".
#include "support/routes_fixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace {

using test::server::scalar;

// Checks scalar() against a small SQLite file that SetUp creates anew for each test. The test goes
// through a table of statements, catches the GoogleTest failures scalar() raises instead of
// letting them fail the test, and compares both the returned value and the caught message with the
// case.
class RoutesFixtureScalar : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db().c_str(), &handle), SQLITE_OK);
        // Two rows: 'a' comes first by rowid, and the NULL one serves the case of a value that
        // reads as "".
        const int made = sqlite3_exec(handle, "CREATE TABLE t (name TEXT); INSERT INTO t VALUES ('a'), (NULL);",
                                      nullptr, nullptr, nullptr);
        // Closed before the result is asserted, as a failing ASSERT leaves SetUp at once.
        sqlite3_close(handle);
        ASSERT_EQ(made, SQLITE_OK);
    }
    std::filesystem::path db() const { return dir_.path() / "user.db"; }

    test::TempDir dir_;
};

TEST_F(RoutesFixtureScalar, GivesTheFirstValueOrFailsWithSqlitesMessage) {
    struct Case {
        const char* name;
        std::filesystem::path db;  // empty: the test's database
        const char* statement;
        std::string value;
        const char* failure;  // "": none
    };
    // The abs() statement compiles and fails only when stepped, because the smallest 64-bit
    // integer has no positive counterpart.
    const Case cases[] = {
        {"first row", {}, "SELECT name FROM t ORDER BY rowid", "a", ""},
        {"null value", {}, "SELECT name FROM t WHERE name IS NULL", "", ""},
        {"no row", {}, "SELECT name FROM t WHERE 0", "", ""},
        {"no result", {}, "UPDATE t SET name = 'b' WHERE 0", "", ""},
        {"unknown column", {}, "SELECT nope FROM t", "", "no such column: nope"},
        {"unknown table", {}, "SELECT name FROM missing", "", "no such table: missing"},
        {"fails as it steps", {}, "SELECT abs(-9223372036854775807 - 1)", "", "integer overflow"},
        {"no database", dir_.path() / "absent.db", "SELECT 1", "", "unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::TestPartResultArray failures;
        std::string value;
        {
            // Diverts failures only while it lives; the inner block ends it so that the checks
            // below report normally again.
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            value = scalar(c.db.empty() ? db() : c.db, c.statement);
        }
        EXPECT_EQ(value, c.value);
        if (std::string(c.failure).empty()) {
            EXPECT_EQ(failures.size(), 0);
            continue;
        }
        ASSERT_EQ(failures.size(), 1);
        // Nonfatal, so a caller of scalar() carries on with the "" it got.
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(c.failure), std::string::npos)
            << failures.GetTestPartResult(0).message();
    }
    // Reading an absent database must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "absent.db"));
}

}  // namespace
