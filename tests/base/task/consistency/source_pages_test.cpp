/*
 * Tests an in-memory store of table rows, looked up by DAO and page number. Each page is kept with
 * the table version its caller read, and find returns the rows or nullptr once the table has been
 * written since. The number of rows held is bounded by MAX_ROWS.
 */
#include "base/task/consistency/source_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "support/test_workspace.h"

namespace {

using base::task::consistency::SourcePages;
using base::util::domain::SqlRow;

// The tests look only at how many rows a page has, so the contents are filler with Ids from 0 to n
// - 1.
std::vector<SqlRow> rowsOf(std::size_t n) {
    std::vector<SqlRow> rows;
    for (std::size_t i = 0; i < n; ++i) {
        rows.push_back(SqlRow{{"FilePath", "vpd/a.dds"}, {"Id", std::to_string(i)}});
    }
    return rows;
}

class SourcePagesTest : public ::testing::Test {
  protected:
    test::TestWorkspace ws_{test::WorkspaceFor::freshUser};
};

// A kept page is found for its table and page only, and only while nothing wrote the table.
TEST_F(SourcePagesTest, APageIsFoundWhileItsTableIsUnwritten) {
    base::dao::parse_table::MdsServiceRequiredParserDao required(ws_.user());
    base::dao::parse_table::TreePathParseDao paths(ws_.user());
    SourcePages pages;
    pages.keep(required, 0, base::dao::BaseDao::tableVersion(required.tableName), rowsOf(3));
    const std::vector<SqlRow>* kept = pages.find(required, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size(), 3U);
    EXPECT_EQ(pages.find(required, 1), nullptr);
    EXPECT_EQ(pages.find(paths, 0), nullptr);

    // The store itself is not touched here: the insert through the DAO alone must make the kept
    // page stale.
    base::util::domain::SqlContext insert;
    insert.appendInsert({{"FilePath", "vpd/b.dds"}});
    ASSERT_TRUE(required.insert(insert).errorCode);
    EXPECT_EQ(pages.find(required, 0), nullptr);
}

// Past the bound a page is not kept; keeping a page again replaces it and frees its rows.
TEST_F(SourcePagesTest, KeepsABoundedNumberOfRows) {
    base::dao::parse_table::MdsServiceRequiredParserDao dao(ws_.user());
    const std::uint64_t version = base::dao::BaseDao::tableVersion(dao.tableName);
    SourcePages pages;
    // MAX_ROWS - 10 rows fit, but 20 more would pass the bound by 10, so page 1 is turned away and
    // page 0 stays.
    pages.keep(dao, 0, version, rowsOf(SourcePages::MAX_ROWS - 10));
    pages.keep(dao, 1, version, rowsOf(20));
    EXPECT_NE(pages.find(dao, 0), nullptr);
    EXPECT_EQ(pages.find(dao, 1), nullptr);
    // Shrinks page 0 to 5 rows. If its former MAX_ROWS - 10 were still counted, the 20 rows of
    // page 1 would be refused again below.
    pages.keep(dao, 0, version, rowsOf(5));
    ASSERT_NE(pages.find(dao, 0), nullptr);
    EXPECT_EQ(pages.find(dao, 0)->size(), 5U);
    pages.keep(dao, 1, version, rowsOf(20));
    EXPECT_NE(pages.find(dao, 1), nullptr);
}

}  // namespace
