#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "support/test_env.h"

using base::dao::BaseDao;
using base::sqlite::DbConnections;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;

namespace {

// A table class on an explicit file.
class TestDao : public BaseDao {
  public:
    explicit TestDao(const std::string& path, std::string table = "t") {
        tableName = std::move(table);
        dbPath = path;
    }
};

// Ends the process when a read and a write of one scratch database wait for each other for good.
template <typename Result>
Result within10s(std::future<Result>& done, const char* what) {
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "row-by-row read of a scratch database: %s never ended\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

void makeRunDb(const std::string& path) {
    DbConnections::markScratch(path);
    base::sqlite::sqlExec(DbConnections::get(path),
                          "CREATE TABLE t (Name TEXT PRIMARY KEY, Path TEXT); CREATE TABLE u (Name TEXT);"
                          " INSERT INTO t VALUES ('a', '/a'), ('b', '/b')");
}

// A receiver that writes the scratch database it is reading from would wait for its own read: the write is
// refused at once and the read goes on to its end.
TEST(BaseDaoScratchTest, RowByRowReadOfAScratchDatabaseRefusesItsReceiversWriteWithoutWaiting) {
    test::TempDir dir;
    const std::string path = (dir.path() / "run.db").string();
    makeRunDb(path);
    const TestDao source(path);
    const TestDao target(path, "u");
    std::vector<std::string> refusals;
    auto done = std::async(std::launch::async, [&] {
        SqlContext query;
        query.select = {"Name"};
        return source.forEachRow(query, [&](SqlRow&& row) {
            SqlContext insert;
            insert.appendInsert({{"Name", row.at("Name")}});
            const auto written = target.insert(insert);
            if (!written.errorCode) {
                refusals.push_back(written.msg);
            }
        });
    });
    const auto result = within10s(done, "the receiver's write");
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.count, 2);
    ASSERT_EQ(refusals.size(), 2U);
    EXPECT_NE(refusals[0].find("still reading the database row by row"), std::string::npos) << refusals[0];
    // Nothing was left held: writes after the read go through.
    SqlContext insert;
    insert.appendInsert({{"Name", "c"}});
    EXPECT_TRUE(target.insert(insert).errorCode);
    EXPECT_EQ(TestDao(path, "u").select({}).data.size(), 1U);
    DbConnections::close(path);
}

// A receiver's own read does not queue behind another thread's commit, which waits for the outer read.
TEST(BaseDaoScratchTest, RowByRowReadOfAScratchDatabaseLetsItsReceiverReadWhileACommitWaits) {
    test::TempDir dir;
    const std::string path = (dir.path() / "run.db").string();
    makeRunDb(path);
    const TestDao source(path);
    const TestDao other(path, "u");
    std::future<bool> commit;
    std::size_t seen = 0;
    auto done = std::async(std::launch::async, [&] {
        SqlContext query;
        query.select = {"Name"};
        return source.forEachRow(query, [&](SqlRow&&) {
            if (!commit.valid()) {
                commit = std::async(std::launch::async, [&other] {
                    SqlContext insert;
                    insert.appendInsert({{"Name", "x"}});
                    return other.insert(insert).errorCode;
                });
                // Time for the commit to queue for its turn (without it the read below only proves less).
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            seen += TestDao(path).select({}).data.size();
        });
    });
    const auto result = within10s(done, "the receiver's read");
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(seen, 4U);
    EXPECT_TRUE(within10s(commit, "the waiting commit"));
    EXPECT_EQ(TestDao(path, "u").select({}).data.size(), 1U);
    DbConnections::close(path);
}

}  // namespace
