#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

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

// The receiver of a row-by-row read of a scratch database may write that database: the write does not wait
// for the read it is called from.
TEST(BaseDaoScratchTest, RowByRowReadOfAScratchDatabaseLetsItsReceiverWrite) {
    test::TempDir dir;
    const std::string path = (dir.path() / "run.db").string();
    DbConnections::markScratch(path);
    base::sqlite::sqlExec(DbConnections::get(path),
                          "CREATE TABLE t (Name TEXT PRIMARY KEY, Path TEXT); CREATE TABLE u (Name TEXT);"
                          " INSERT INTO t VALUES ('a', '/a'), ('b', '/b')");
    const TestDao source(path);
    const TestDao target(path, "u");
    auto done = std::async(std::launch::async, [&] {
        SqlContext query;
        query.select = {"Name"};
        return source.forEachRow(query, [&target](SqlRow&& row) {
            SqlContext insert;
            insert.appendInsert({{"Name", row.at("Name")}});
            target.insert(insert);
        });
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The read and the write wait for each other for good: nothing else can end this process.
        std::fprintf(stderr, "row-by-row read of a scratch database: the receiver's write never ended\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    const auto result = done.get();
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(TestDao(path, "u").select({}).data.size(), 2U);
    DbConnections::close(path);
}

}  // namespace
