/*
 * Runs the table access class against real SQLite files in a temporary directory. A test fills an
 * SqlContext with filters, order, page or rows, hands it to a DAO and checks the rendered clause
 * or the rows and count that come back. Most failures travel in the result, where errorCode is
 * true on success and msg holds the reason. Several tests compare two ways to the same rows, such
 * as an indexed and a plain table, or paging by offset and by last row. Later tests cover locks,
 * threads, transactions, table versions and the choice of the database file.
 */
#include "base/dao/base_dao.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "support/lock_release.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::dao::BaseDao;
using base::dao::DbEnum;
using base::sqlite::DbConnections;
using base::sqlite::SqlRows;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::domain::SqlUtil;
using base::util::domain::WhereLikeEnum;
using base::util::files::KestrelPath;
using base::util::json::FastJsonObject;

namespace {

// A table class on an explicit file, with the protected parts open for the tests.
class TestDao : public BaseDao {
  public:
    // The fields are assigned in the body because they belong to BaseDao, and an initializer list
    // cannot name inherited members. An empty table name is accepted here; tests use it to reach
    // the "data nil" answer.
    explicit TestDao(const std::string& path, std::string table = "t") {
        tableName = std::move(table);
        dbPath = path;
    }
    using BaseDao::formatOrderBy;
    using BaseDao::getDb;
};

// Exposes which file an instance picks.
class DbOf : public BaseDao {
  public:
    using BaseDao::BaseDao;
    std::string file() const { return getDb(); }
    // Changes the kind after construction, so getDb has to go by the value dbType has when it is
    // called.
    void setType(DbEnum type) { dbType = type; }
};

// Keeps the row order, so comparing with an expected list checks the order along with the values.
std::vector<std::string> column(const base::util::KestrelResult<SqlRow>& result, const std::string& col) {
    std::vector<std::string> out;
    for (const auto& row : result.data) {
        out.push_back(row.at(col));
    }
    return out;
}

// Gives each test its own file with a table t. Name is the primary key, so a repeated name
// conflicts; Flag and Note have defaults, which show when a column was left out of an insert; the
// CHECK on Note gives tests a well-formed row that the database refuses.
class BaseDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (dir_.path() / "ws.db").string();
        base::sqlite::sqlExec(DbConnections::get(path_),
                              "CREATE TABLE t (Name TEXT PRIMARY KEY, Path TEXT, Flag TEXT NOT NULL DEFAULT '0',"
                              " Note TEXT NOT NULL DEFAULT '' CHECK (Note != 'bad'))");
    }
    // Runs before the fixture's members are destroyed, so the connection is closed while dir_
    // still exists.
    void TearDown() override { DbConnections::close(path_); }

    // Reads without going through the DAO, so a write is checked by something other than the class
    // under test. Values come back as text by position, and a NULL shows as empty text.
    SqlRows raw(const std::string& sql) { return base::sqlite::sqlGetResult(DbConnections::get(path_), sql); }

    // All rows go into one insert and so succeed or fail together. A failed ASSERT_TRUE leaves
    // only this helper; the calling test runs on.
    void addRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        SqlContext ctx;
        for (const auto& [name, p] : rows) {
            ctx.appendInsert({{"Name", name}, {"Path", p}});
        }
        ASSERT_TRUE(dao_.insert(ctx).errorCode);
    }

    test::TempDir dir_;
    std::string path_;
    // Has to stay declared after dir_, since members are initialised in declaration order and this
    // one builds its path from dir_. It cannot use path_, which is still empty until SetUp runs.
    TestDao dao_{(dir_.path() / "ws.db").string()};
};

TEST_F(BaseDaoTest, FilterRendering) {
    struct Case {
        const char* name;
        std::function<void(SqlContext&)> fill;
        std::string clause;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"no terms", [](SqlContext&) {}, "", {}},
        {"two equalities",
         [](SqlContext& c) {
             // The quote and the semicolon have to arrive unchanged among the values, while the
             // clause holds just one placeholder for each value.
             c.appendWhere({{"A", "1"}, {"B", "it's;"}});
         },
         " WHERE A = ? AND B = ?",
         {"1", "it's;"}},
        {"negated in",
         [](SqlContext& c) {
             // The arguments are equalities, value lists, the join word, LIKE terms and the
             // negation flag. The flag turns IN into NOT IN, and the list gets one placeholder per
             // value.
             c.appendWhere({}, {{"RepoName", {"a", "b"}}}, "AND", {}, true);
         },
         " WHERE RepoName NOT IN (?,?)",
         {"a", "b"}},
        {"head like",
         [](SqlContext& c) {
             // With head the wildcard goes in front, so "x" becomes "%x" and finds values that end
             // in the text. With tail it goes behind, and any puts one on both sides.
             c.appendWhere({}, {}, "AND", {{"FilePath", {WhereLikeEnum::head, "x"}}});
         },
         " WHERE FilePath LIKE ? ESCAPE '\\'",
         {"%x"}},
        {"or is not parenthesised",
         [](SqlContext& c) {
             // AND binds tighter than OR in SQL. As no parentheses are added, a condition meant
             // for both alternatives has to be repeated in each of them.
             c.appendWhere({{"A", "1"}}, {}, "OR", {{"B", {WhereLikeEnum::any, "y"}}});
         },
         " WHERE A = ? OR B LIKE ? ESCAPE '\\'",
         {"1", "%y%"}},
        {"empty like is no filter, empty equality is",
         [](SqlContext& c) {
             // An empty LIKE text would give the pattern "%%", which matches every value but NULL,
             // so the term is dropped. The equality stays and binds one empty value.
             c.appendWhere({{"A", ""}}, {}, "AND", {{"B", {WhereLikeEnum::any, ""}}});
         },
         " WHERE A = ?",
         {""}},
        {"negated equality",
         [](SqlContext& c) {
             c.appendWhere({{"A", "1"}}, {}, "AND", {}, true);
         },
         " WHERE A != ?",
         {"1"}},
    };
    for (const auto& c : cases) {
        SqlContext ctx;
        c.fill(ctx);
        auto [clause, values] = dao_.formatWhere(ctx);
        EXPECT_EQ(clause, c.clause) << c.name;
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST_F(BaseDaoTest, OrderRenderingAndRejectedIdentifiers) {
    SqlContext ctx;
    // The entry without a column name is skipped together with its direction and leaves no stray
    // comma. The direction keeps its spelling, here DESC and asc.
    ctx.appendOrderBy({FastJsonObject(R"({"data":"CreateTime","order":"DESC"})"),
                       FastJsonObject(R"({"data":"","order":"ASC"})"),
                       FastJsonObject(R"({"data":"Id","order":"asc"})")});
    EXPECT_EQ(dao_.formatOrderBy(ctx), " ORDER BY CreateTime DESC, Id asc");

    // Names and directions that would change the statement are refused before anything runs.
    addRows({{"a", "/a"}});
    // Column names and directions cannot be bound as parameters, so they are checked as text. The
    // first pair carries the extra SQL in the direction, the second in the name.
    const std::pair<const char*, const char*> badOrders[] = {{"Name", "DESC; DROP TABLE t"}, {"Name)--", "ASC"}};
    for (const auto& [data, order] : badOrders) {
        SqlContext bad;
        // Pushed straight into the list rather than through appendOrderBy, so the refusal has to
        // come when the DAO renders the order.
        bad.orderBy.push_back({data, order});
        EXPECT_FALSE(dao_.getData(bad).errorCode) << data << " " << order;
    }
    SqlContext badWhere;
    badWhere.appendWhere({{"1=1 OR Name", "x"}});
    EXPECT_EQ(dao_.deleteData(badWhere).msg, "Invalid column name '1=1 OR Name'");
    SqlContext badJoin;
    // The join word also enters the statement as SQL text, so it is checked like a name and quoted
    // in the message.
    SqlUtil::formatWhereLike(badJoin, {"a", "b"}, "Name", WhereLikeEnum::any, "OR 1=1 OR");
    EXPECT_EQ(dao_.getData(badJoin).msg, "Invalid join condition 'OR 1=1 OR'");
    SqlContext badInsert;
    badInsert.appendInsert({{"Name) VALUES ('x'); --", "v"}});
    EXPECT_FALSE(dao_.insert(badInsert).errorCode);
    // One row is left: the refused delete did not remove the row added above, and the refused
    // insert added none.
    EXPECT_EQ(raw("SELECT count(*) FROM t"), (SqlRows{{"1"}}));
}

TEST_F(BaseDaoTest, ReadsColumnsAndFilters) {
    addRows({{"a", "/a"}, {"b", ""}, {"", "/empty"}, {"x'; DROP TABLE t; --", "/q"}});

    SqlContext cols;
    cols.select = {"Name", "Path"};
    cols.appendWhere({{"Name", "a"}});
    auto one = dao_.getData(cols);
    ASSERT_TRUE(one.errorCode);
    EXPECT_EQ(one.msg, "success");
    ASSERT_EQ(one.data.size(), 1U);
    EXPECT_EQ(one.data[0], (SqlRow{{"Name", "a"}, {"Path", "/a"}}));
    EXPECT_EQ(one.count, 1);

    // Every column of the table by default, the omitted flag at its default.
    auto all = dao_.select({{"Name", "b"}});
    EXPECT_EQ(all.data.at(0), (SqlRow{{"Name", "b"}, {"Path", ""}, {"Flag", "0"}, {"Note", ""}}));

    // An empty value matches the empty text only.
    EXPECT_EQ(column(dao_.select({{"Name", ""}}), "Path"), (std::vector<std::string>{"/empty"}));
    EXPECT_EQ(column(dao_.select({{"Path", ""}}), "Name"), (std::vector<std::string>{"b"}));
    // Values are bound: quotes and SQL words match literally.
    EXPECT_EQ(column(dao_.select({{"Name", "x'; DROP TABLE t; --"}}), "Path"), (std::vector<std::string>{"/q"}));
    // An empty list of equalities is no filter at all, unlike an equality with an empty value, so
    // all four rows come back.
    EXPECT_EQ(dao_.select({}).data.size(), 4U);
}

// A read handed over row by row gives the rows getData gives, in its order; a failed read says why; what
// the receiver throws ends the read and leaves the connection fit for the next statement.
TEST_F(BaseDaoTest, RowByRowReadGivesTheRowsOfTheKeptRead) {
    addRows({{"c", "/c"}, {"a", "/a"}, {"b", ""}, {"d", "/d"}});
    SqlContext query;
    query.select = {"Name", "Path"};
    query.appendWhere({}, {{"Name", {"a", "c", "d"}}});
    // The rows were inserted as c, a, b, d, so the d, c, a expected below can come only from this
    // order.
    query.orderBy.push_back({"Name", "DESC"});
    const auto kept = dao_.getData(query);
    ASSERT_TRUE(kept.errorCode);

    std::vector<SqlRow> handed;
    // The row arrives as an rvalue, so the receiver may keep it by moving it.
    const auto streamed = dao_.forEachRow(query, [&handed](SqlRow&& row) { handed.push_back(std::move(row)); });
    ASSERT_TRUE(streamed.errorCode) << streamed.msg;
    // The result carries the number of rows handed over, while its data stays empty.
    EXPECT_EQ(streamed.count, 3);
    EXPECT_TRUE(streamed.data.empty());
    EXPECT_EQ(handed, kept.data);
    EXPECT_EQ(column(kept, "Name"), (std::vector<std::string>{"d", "c", "a"}));

    SqlContext none;
    none.appendWhere({{"Name", "zz"}});
    // One counter serves all the cases that follow. It has to stay 0 through the empty and the
    // failing reads, and ends at 1 because the throwing receiver stops a read of three rows at the
    // first.
    int calls = 0;
    const auto empty = dao_.forEachRow(none, [&calls](SqlRow&&) { ++calls; });
    EXPECT_TRUE(empty.errorCode);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(calls, 0);

    SqlContext badColumn;
    // A well-formed name that t does not have, while the filter further down has a malformed one.
    // Both reads must fail before any row is handed over.
    badColumn.select = {"Missing"};
    const auto failed = dao_.forEachRow(badColumn, [&calls](SqlRow&&) { ++calls; });
    EXPECT_FALSE(failed.errorCode);
    EXPECT_EQ(calls, 0);
    SqlContext badFilter;
    badFilter.appendWhere({{"Name; --", "a"}});
    EXPECT_FALSE(dao_.forEachRow(badFilter, [&calls](SqlRow&&) { ++calls; }).errorCode);
    EXPECT_EQ(TestDao(path_, "").forEachRow(query, [&calls](SqlRow&&) { ++calls; }).msg, "data nil");

    EXPECT_THROW(dao_.forEachRow(query,
                                 [&calls](SqlRow&&) {
                                     ++calls;
                                     throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    // The statement was given back: the same read and a write run as before.
    EXPECT_EQ(dao_.getData(query).data, kept.data);
    addRows({{"e", "/e"}});
    EXPECT_EQ(dao_.select({}).data.size(), 5U);
}

TEST_F(BaseDaoTest, LikeMatchesPathsLiterally) {
    // The rows form pairs that differ where LIKE has a wildcard: 100% against 100x, hw_1 against
    // hwx1. If % or _ in a search text were not escaped, the other row of the pair would match
    // too.
    addRows({{"1", "hw/100%/a.sr"}, {"2", "hw/100x/a.sr"}, {"3", "hw_1/b.sr"}, {"4", "hwx1/b.sr"}});
    struct Case {
        WhereLikeEnum type;
        std::string value;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {WhereLikeEnum::any, "100%", {"1"}},
        {WhereLikeEnum::tail, "hw_", {"3"}},
        {WhereLikeEnum::head, "a.sr", {"1", "2"}},
        {WhereLikeEnum::custom, "hw_1/%", {"3", "4"}},  // the caller's own wildcards
    };
    for (const auto& c : cases) {
        SqlContext ctx;
        ctx.appendWhere({}, {}, "AND", {{"Path", {c.type, c.value}}});
        ctx.orderBy.push_back({"Name", "ASC"});
        EXPECT_EQ(column(dao_.getData(ctx), "Name"), c.names) << c.type.toString() << " " << c.value;
    }
    SqlContext either;
    SqlUtil::formatWhereLike(either, {"100x", "hw_"}, "Path", WhereLikeEnum::any, "OR");
    // The text 100x finds row 2 and hw_ finds row 3; row 4 must not count, as its path has an x
    // where the underscore is.
    EXPECT_EQ(dao_.getCountNum(either), 2);
}

// A LIKE on a column that leads an index is matched over the index's values; the rows are those of the
// plain LIKE, which the same rows in a table without the index give.
TEST_F(BaseDaoTest, LikeOnAnIndexedColumnKeepsTheRowsOfThePlainLike) {
    base::sqlite::sqlExec(DbConnections::get(path_),
                          "CREATE TABLE plain (Id INTEGER PRIMARY KEY, Path TEXT, Kind TEXT);"
                          "CREATE TABLE indexed (Id INTEGER PRIMARY KEY, Path TEXT, Kind TEXT);"
                          "CREATE INDEX idx_indexed_path ON indexed (Path);"
                          "CREATE INDEX idx_indexed_kind ON indexed (Kind, Path);");
    // Holds near misses for the filters below: a path in another case, one with a longer ending, %
    // against 0, _ against x, and an empty path.
    const std::vector<std::vector<std::string>> rows = {
        {"a/b.json", "r"},    {"x/a/b.json", "r"},  {"x/a/b.json", "d"}, {"A/B.JSON", "r"},   {"a/b.jsonx", "r"},
        {"100%/c.json", "r"}, {"1000/c.json", "r"}, {"", "r"},           {"y_z/c.json", "d"}, {"yxz/c.json", "d"}};
    for (const char* table : {"plain", "indexed"}) {
        TestDao dao(path_, table);
        SqlContext insert;
        for (const auto& row : rows) {
            insert.appendInsert({{"Path", row[0]}, {"Kind", row[1]}});
        }
        ASSERT_TRUE(dao.insert(insert).errorCode);
        // Adds a row whose Path is NULL. Neither LIKE nor NOT LIKE is true for NULL, so the
        // negated filter must leave this row out of both tables.
        base::sqlite::sqlExec(DbConnections::get(path_),
                              std::string("INSERT INTO ") + table + " (Path, Kind) VALUES (NULL, 'r')");
    }
    TestDao plain(path_, "plain");
    TestDao indexed(path_, "indexed");
    EXPECT_FALSE(plain.leadsIndex("Path"));
    EXPECT_TRUE(indexed.leadsIndex("Path"));
    EXPECT_TRUE(indexed.leadsIndex("Kind"));
    // INTEGER PRIMARY KEY makes Id the rowid, by which SQLite stores the table itself, so there is
    // no separate index for it to lead.
    EXPECT_FALSE(indexed.leadsIndex("Id"));

    // Builds a term field by field, because these cases need a join word and an indexed mark of
    // their own for each term.
    const auto term = [](const std::string& key, const std::string& type, const std::string& value,
                         WhereLikeEnum like = WhereLikeEnum::any, const char* join = "OR", bool negated = false,
                         bool indexedTerm = true) {
        base::util::domain::WhereCondition c(negated);
        c.key = key;
        c.conditionType = type;
        c.whereString = value;
        c.likeType = like;
        c.joinCondition = join;
        c.indexed = indexedTerm;
        return c;
    };
    struct Case {
        const char* name;
        std::vector<base::util::domain::WhereCondition> terms;
    };
    const std::vector<Case> cases = {
        {"file or its tail", {term("Path", "=", "a/b.json"), term("Path", "LIKE", "/a/b.json", WhereLikeEnum::head)}},
        {"folder", {term("Path", "LIKE", "a/", WhereLikeEnum::tail), term("Path", "LIKE", "/a/")}},
        {"case and wildcards are literal", {term("Path", "LIKE", "%/c")}},
        {"underscore", {term("Path", "LIKE", "y_z", WhereLikeEnum::tail)}},
        {"each alternative with the kind, not looked up by it",
         {term("Path", "=", "a/b.json"), term("Kind", "=", "r", WhereLikeEnum::any, "AND", false, false),
          term("Path", "LIKE", "/b.json", WhereLikeEnum::head),
          term("Kind", "=", "r", WhereLikeEnum::any, "AND", false, false)}},
        {"negated like is left alone", {term("Path", "LIKE", "a/", WhereLikeEnum::tail, "AND", true)}},
        {"nothing matches", {term("Path", "LIKE", "nowhere")}},
    };
    for (const Case& c : cases) {
        SqlContext ctx;
        ctx.whereCondition = c.terms;
        // Both tables were filled in the same order, so equal Ids mean equal rows. The explicit
        // order is needed because a lookup through an index may give rows in another order than a
        // scan of the table.
        ctx.orderBy.push_back({"Id", "ASC"});
        const auto expected = plain.getData(ctx);
        ASSERT_TRUE(expected.errorCode) << c.name << ": " << expected.msg;
        const auto got = indexed.getData(ctx);
        ASSERT_TRUE(got.errorCode) << c.name << ": " << got.msg;
        EXPECT_EQ(column(got, "Id"), column(expected, "Id")) << c.name;
        EXPECT_EQ(indexed.getCountNum(ctx), plain.getCountNum(ctx)) << c.name;
        // The offset counts rows, not pages: this page skips one row and holds at most the next
        // two.
        ctx.pageSize = 2;
        ctx.offSet = 1;
        EXPECT_EQ(column(indexed.getData(ctx), "Id"), column(plain.getData(ctx), "Id")) << c.name << " (page)";
    }
    SqlContext withKind;
    // Picks the case with the kind by its position, so a case inserted before it would shift this
    // index.
    withKind.whereCondition = cases.at(4).terms;
    // A join word stands before its own term, so the first term's OR is not rendered. Kind is
    // marked as not indexed and gets a unary plus, which keeps SQLite from using an index for it.
    // The equality on Path stays as it is, and the LIKE becomes a subquery over the Path values.
    const auto [clause, values] = indexed.formatWhere(withKind);
    EXPECT_EQ(clause,
              " WHERE Path = ? AND +Kind = ? OR Path IN (SELECT Path FROM indexed WHERE Path LIKE ? ESCAPE '\\')"
              " AND +Kind = ?");

    // A delete by such a filter removes the same rows.
    SqlContext folder;
    // Position 1 is the folder case. The rows that remain are compared afterwards, so deleting too
    // many shows as well as deleting too few.
    folder.whereCondition = cases.at(1).terms;
    ASSERT_TRUE(plain.deleteData(folder).errorCode);
    ASSERT_TRUE(indexed.deleteData(folder).errorCode);
    SqlContext all;
    all.orderBy.push_back({"Id", "ASC"});
    EXPECT_EQ(column(indexed.getData(all), "Id"), column(plain.getData(all), "Id"));
}

TEST_F(BaseDaoTest, PagedReadsCountAllMatchingRows) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 25; ++i) {
        // The names run from a to y. Every fifth row (a, f, k, p and u) has the path "five", which
        // gives 25 rows in all and 5 under the filter.
        rows.emplace_back(std::string(1, static_cast<char>('a' + i)), i % 5 == 0 ? "five" : "other");
    }
    addRows(rows);
    struct Case {
        std::int64_t pageSize;
        std::int64_t offSet;
        bool filtered;
        std::vector<std::string> names;
        std::int64_t count;
    };
    // On a paged read the count covers all matching rows, not the page: offset 30 gives no rows
    // but still counts 25. With size 2 and offset 1 the filtered read skips a and gives f and k. A
    // page size of 0 leaves the read unpaged, like a negative offset.
    const Case cases[] = {
        {10, 0, false, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, 25},
        {10, 20, false, {"u", "v", "w", "x", "y"}, 25},
        {10, 30, false, {}, 25},
        {2, 1, true, {"f", "k"}, 5},
        {10, -1, true, {"a", "f", "k", "p", "u"}, 5},  // no offset: not paged, count is what was read
        {0, 0, true, {"a", "f", "k", "p", "u"}, 5},
    };
    for (const auto& c : cases) {
        SqlContext ctx;
        if (c.filtered) {
            ctx.appendWhere({{"Path", "five"}});
        }
        ctx.orderBy.push_back({"Name", "ASC"});
        ctx.pageSize = c.pageSize;
        ctx.offSet = c.offSet;
        auto result = dao_.getData(ctx);
        ASSERT_TRUE(result.errorCode) << result.msg;
        EXPECT_EQ(column(result, "Name"), c.names) << c.pageSize << "/" << c.offSet;
        EXPECT_EQ(result.count, c.count) << c.pageSize << "/" << c.offSet;
    }
}

TEST_F(BaseDaoTest, PagesOfAFilteredTableInIdOrderHoldTheFiltersRowsInOrder) {
    base::sqlite::sqlExec(DbConnections::get(path_),
                          "CREATE TABLE f (Id INTEGER PRIMARY KEY AUTOINCREMENT, FilePath TEXT, Data TEXT);"
                          "CREATE INDEX f_file ON f (FilePath);");
    // Rows of the wanted file, of a file ending in its name and of others, interleaved.
    std::vector<std::string> wanted;
    SqlContext rows;
    for (int i = 0; i < 23; ++i) {
        // The remainder picks the file: 0 the wanted one, 1 a path that ends in its name, 2
        // another file. The filter takes the first two, so 7 of the 23 rows drop out and 16 stay.
        const char* file = i % 3 == 0 ? "repo/a.json" : (i % 3 == 1 ? "other/repo/a.json" : "repo/b.json");
        rows.appendInsert({{"FilePath", file}, {"Data", std::to_string(i)}});
        if (i % 3 != 2) {
            wanted.push_back(std::to_string(i));
        }
    }
    TestDao files(path_, "f");
    ASSERT_TRUE(files.insert(rows).errorCode);
    std::vector<std::string> paged;
    // Ends at the first empty page. With 16 matching rows and pages of 4, pages 0 to 3 are full
    // and page 4 is empty, yet page 4 has to report a count of 16 as well.
    for (std::int64_t page = 0;; ++page) {
        SqlContext ctx;
        ctx.appendWhere({{"FilePath", "repo/a.json"}});
        // The leading slash limits the ending to whole path parts: other/repo/a.json matches,
        // while a path such as myrepo/a.json would not.
        base::util::domain::SqlUtil::formatWhereLike(ctx, {"/repo/a.json"}, "FilePath",
                                                     base::util::domain::WhereLikeEnum::head, "OR");
        ctx.orderBy.push_back({"Id", "ASC"});
        ctx.pageSize = 4;
        ctx.offSet = page * 4;
        const auto result = files.getData(ctx);
        ASSERT_TRUE(result.errorCode) << result.msg;
        EXPECT_EQ(result.count, static_cast<std::int64_t>(wanted.size()));
        if (result.data.empty()) {
            break;
        }
        for (const auto& row : result.data) {
            paged.push_back(row.at("Data"));
        }
    }
    // Compared over all pages together, so a row lost or repeated at a page border shows.
    EXPECT_EQ(paged, wanted);
}

// A page read on after the sort key of the previous page's last row holds the rows the offset gives, for a
// filter of terms joined by OR, for ties of the first key (broken by the unique Id) and for ids of more digits
// than the key's text; its count is still every matching row.
TEST_F(BaseDaoTest, APageAfterARowHoldsTheRowsOfTheOffsetThatFollows) {
    base::sqlite::sqlExec(DbConnections::get(path_),
                          "CREATE TABLE f (Id INTEGER PRIMARY KEY AUTOINCREMENT, FilePath TEXT, CreateTime TEXT,"
                          " Data TEXT); CREATE INDEX f_file ON f (FilePath);");
    SqlContext rows;
    // Of the 40 rows 13 belong to the other file, so this ends at 27.
    std::int64_t wanted = 0;
    for (int i = 0; i < 40; ++i) {
        const char* file = i % 3 == 0 ? "repo/a.json" : (i % 3 == 1 ? "other/repo/a.json" : "repo/b.json");
        wanted += i % 3 != 2 ? 1 : 0;
        // Four times out of Id order, each held by several rows.
        rows.appendInsert({{"FilePath", file},
                           {"CreateTime", "2026-01-0" + std::to_string(1 + (i * 3) % 4)},
                           {"Data", std::to_string(i)}});
    }
    TestDao files(path_, "f");
    ASSERT_TRUE(files.insert(rows).errorCode);
    // Gives both ways of paging the same filter and order, so the two reads differ only in offSet
    // and after. No order is added when keys is empty.
    auto filtered = [](const std::vector<std::string>& keys) {
        SqlContext ctx;
        ctx.appendWhere({{"FilePath", "repo/a.json"}});
        SqlUtil::formatWhereLike(ctx, {"/repo/a.json"}, "FilePath", WhereLikeEnum::head, "OR");
        for (const std::string& key : keys) {
            ctx.orderBy.push_back({key, "ASC"});
        }
        return ctx;
    };
    for (const std::vector<std::string>& keys : {std::vector<std::string>{"Id"}, {"CreateTime", "Id"}}) {
        // With 27 matching rows, pages of 4 leave a last page of 3 and pages of 7 one of 6. Pages
        // of 1 put a border between all rows that share a CreateTime.
        for (const std::int64_t pageSize : {1, 4, 7}) {
            SqlContext after = filtered(keys);
            after.pageSize = pageSize;
            // Stays 0 for every page, as the position comes from after, which is still empty for
            // the first page. It must not be negative, because that would turn paging off.
            after.offSet = 0;
            std::int64_t read = 0;
            for (std::int64_t page = 0;; ++page) {
                SqlContext byOffset = filtered(keys);
                byOffset.pageSize = pageSize;
                byOffset.offSet = page * pageSize;
                const auto expected = files.getData(byOffset);
                const auto result = files.getData(after);
                ASSERT_TRUE(expected.errorCode && result.errorCode) << result.msg;
                EXPECT_EQ(column(result, "Id"), column(expected, "Id"))
                    << keys.size() << " " << pageSize << " " << page;
                EXPECT_EQ(result.count, wanted);
                read += static_cast<std::int64_t>(result.data.size());
                if (result.data.empty()) {
                    break;
                }
                // Takes one value per order key, in the order of the keys, from the last row just
                // read. The old values have to go first, or the list would grow longer than the
                // keys. The break above keeps back() from being called on an empty page.
                after.after.clear();
                for (const std::string& key : keys) {
                    after.after.push_back(result.data.back().at(key));
                }
            }
            EXPECT_EQ(read, wanted);
        }
    }
    // A key that cannot be read on from fails the read.
    struct Refused {
        std::vector<base::util::domain::OrderBy> order;
        std::vector<std::string> after;
    };
    // In turn: a descending key, fewer values than keys, values without any order, and a key that
    // is not a plain column name.
    const Refused refused[] = {
        {{{"Id", "DESC"}}, {"5"}},
        {{{"CreateTime", "ASC"}, {"Id", "ASC"}}, {"5"}},
        {{}, {"5"}},
        {{{"Id;", "ASC"}}, {"5"}},
    };
    for (const Refused& r : refused) {
        SqlContext ctx = filtered({});
        ctx.orderBy = r.order;
        ctx.after = r.after;
        ctx.pageSize = 4;
        ctx.offSet = 0;
        EXPECT_FALSE(files.getData(ctx).errorCode) << r.order.size();
    }
}

TEST_F(BaseDaoTest, CountOfEmptyAndFailingTables) {
    SqlContext ctx;
    auto count = dao_.getCount(ctx);
    ASSERT_TRUE(count.errorCode);
    // getCount answers like a read, with one row whose column Num holds the number as text.
    EXPECT_EQ(count.data.at(0).at("Num"), "0");
    EXPECT_EQ(dao_.getCountNum(ctx), 0);

    TestDao missing(path_, "no_table");
    // A bare number has no room for an error message, so getCountNum throws, while getData below
    // reports the same missing table in its result.
    EXPECT_THROW(missing.getCountNum(ctx), std::runtime_error);
    SqlContext paged;
    paged.pageSize = 5;
    paged.offSet = 0;
    auto read = missing.getData(paged);
    EXPECT_FALSE(read.errorCode);
    EXPECT_EQ(read.msg, "SqlException: Failed to prepare statement: no such table: no_table");
}

TEST_F(BaseDaoTest, InsertWritesRowsByColumnName) {
    SqlContext ctx;
    ctx.appendInsert({{"Name", "a"}, {"Path", "/a"}});
    ctx.appendInsert({{"Path", "/b"}, {"Name", "b"}});                    // other order: bound by name
    ctx.appendInsert({{"Name", "c"}, {"Flag", "1"}});                     // other columns: Path stays NULL
    ctx.appendInsert({{"Name", "d"}, {"Path", "/d"}, {"Note", "kept"}});  // and a third column set
    auto result = dao_.insert(ctx);
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.msg, "success");
    EXPECT_EQ(raw("SELECT Name, Path, Flag, Note FROM t ORDER BY Name"),
              (SqlRows{{"a", "/a", "0", ""}, {"b", "/b", "0", ""}, {"c", "", "1", ""}, {"d", "/d", "0", "kept"}}));

    // REPLACE: a row with an existing key replaces the old row.
    SqlContext again;
    // REPLACE deletes the old row and inserts a new one, so columns left out here fall back to
    // their defaults instead of keeping the old values.
    again.appendInsert({{"Name", "a"}, {"Path", "/new"}});
    ASSERT_TRUE(dao_.insert(again).errorCode);
    EXPECT_EQ(raw("SELECT Path FROM t WHERE Name = 'a'"), (SqlRows{{"/new"}}));
}

TEST_F(BaseDaoTest, AFailingRowRollsBackTheWholeWrite) {
    SqlContext ctx;
    ctx.appendInsert({{"Name", "a"}, {"Note", "fine"}});
    // The middle row breaks the CHECK, so there is a row before it that has to be undone and one
    // after it that must not be written.
    ctx.appendInsert({{"Name", "b"}, {"Note", "bad"}});
    ctx.appendInsert({{"Name", "c"}, {"Note", "fine"}});
    auto result = dao_.insert(ctx);
    EXPECT_FALSE(result.errorCode);
    EXPECT_EQ(result.msg, "SqlException: CHECK constraint failed: Note != 'bad'");
    EXPECT_EQ(raw("SELECT count(*) FROM t"), (SqlRows{{"0"}}));

    // No transaction was left open: the next write begins and commits normally.
    addRows({{"d", "/d"}});
    EXPECT_EQ(raw("SELECT Name FROM t"), (SqlRows{{"d"}}));
    auto update = dao_.update({{"Note", "bad"}}, {{"Name", "d"}});
    EXPECT_FALSE(update.errorCode);
    EXPECT_EQ(raw("SELECT Note FROM t"), (SqlRows{{""}}));
}

TEST_F(BaseDaoTest, NothingToRunAnswersDataNil) {
    TestDao noTable(path_, "");
    SqlContext empty;
    SqlContext withSet;
    withSet.appendInsert({{"Path", "x"}});
    // The first two calls have a table but no values; the others have no table name. A delete by
    // dao_ with an empty context is not among them, because it is valid and clears the whole
    // table.
    const std::vector<base::util::KestrelResult<std::string>> writes = {
        dao_.insert(empty), dao_.update(empty), noTable.insert(withSet), noTable.update(withSet),
        noTable.deleteData(empty)};
    for (const auto& r : writes) {
        EXPECT_FALSE(r.errorCode);
        EXPECT_EQ(r.msg, "data nil");
    }
    EXPECT_EQ(noTable.getData(empty).msg, "data nil");
    EXPECT_EQ(noTable.getCount(empty).msg, "data nil");
}

TEST_F(BaseDaoTest, UpdateAndDeleteTouchOnlyMatchingRows) {
    addRows({{"a", "/a"}, {"b", "/b"}, {"", "/empty"}});

    // The first argument holds the new values, the second the equality filter.
    ASSERT_TRUE(dao_.update({{"Flag", "1"}, {"Path", "/a2"}}, {{"Name", "a"}}).errorCode);
    EXPECT_EQ(raw("SELECT Name, Path, Flag FROM t ORDER BY Name"),
              (SqlRows{{"", "/empty", "0"}, {"a", "/a2", "1"}, {"b", "/b", "0"}}));

    // An empty name deletes the row named "" and nothing else.
    ASSERT_TRUE(dao_.deleteData({{"Name", ""}}).errorCode);
    EXPECT_EQ(raw("SELECT Name FROM t ORDER BY Name"), (SqlRows{{"a"}, {"b"}}));

    SqlContext notA;
    // Negated, so the rows whose name is not in the list go: b is deleted and a stays.
    notA.appendWhere({}, {{"Name", {"a"}}}, "AND", {}, true);
    ASSERT_TRUE(dao_.deleteData(notA).errorCode);
    EXPECT_EQ(raw("SELECT Name FROM t"), (SqlRows{{"a"}}));

    ASSERT_TRUE(dao_.deleteData(SqlContext()).errorCode);  // no terms: the whole table
    EXPECT_EQ(raw("SELECT count(*) FROM t"), (SqlRows{{"0"}}));
}

TEST_F(BaseDaoTest, SequenceReset) {
    // AUTOINCREMENT remembers the highest Id it has given out, and deleting the rows does not
    // reset it. Without updateSequence the next row would get Id 3 instead of 1.
    base::sqlite::sqlExec(DbConnections::get(path_),
                          "CREATE TABLE s (Id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
                          "INSERT INTO s (v) VALUES ('1'); INSERT INTO s (v) VALUES ('2'); DELETE FROM s;");
    TestDao seq(path_, "s");
    ASSERT_TRUE(seq.updateSequence().errorCode);
    SqlContext ctx;
    ctx.appendInsert({{"v", "again"}});
    ASSERT_TRUE(seq.insert(ctx).errorCode);
    EXPECT_EQ(raw("SELECT Id FROM s"), (SqlRows{{"1"}}));
}

TEST_F(BaseDaoTest, LockContentionWithAnotherConnection) {
    sqlite3* other = nullptr;
    // A connection opened directly, not taken from DbConnections, so its lock stands against the
    // DAO as that of another process would.
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);

    // Released soon (after a whole busy wait ran out): the write waits and succeeds.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Has to be set up before the insert, which blocks this thread until the callback's COMMIT
    // gives the lock up.
    test::ReleaseOnceWaited releaser(test::Waited::timedOut,
                                     [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    SqlContext ctx;
    ctx.appendInsert({{"Name", "a"}});
    auto waited = dao_.insert(ctx);
    // Joined before other is used again, so the callback's COMMIT is over when the next BEGIN runs
    // on that connection.
    releaser.join();
    EXPECT_TRUE(waited.errorCode) << waited.msg;

    // Held: the locked failure for a write and for a read, nothing written.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SqlContext more;
    more.appendInsert({{"Name", "b"}});
    EXPECT_EQ(dao_.insert(more).msg, "SqlException: database is locked");
    // The exclusive lock keeps readers out as well, so the select fails and not just the insert.
    EXPECT_FALSE(dao_.select({}).errorCode);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Read after the lock is gone: only a is there, so the refused insert of b was not carried out
    // later.
    EXPECT_EQ(column(dao_.select({}), "Name"), (std::vector<std::string>{"a"}));
}

TEST_F(BaseDaoTest, ConcurrentWritersAndReadersLoseNoRow) {
    constexpr int THREADS = 8;
    constexpr int ROWS = 24;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run. The failure counter is shared by all of them and so has to be atomic. Each
        // thread uses its own DAO on the same file.
        threads.emplace_back([&, t] {
            TestDao dao(path_);
            for (int i = 0; i < ROWS; ++i) {
                SqlContext ctx;
                ctx.appendInsert({{"Name", std::to_string(t) + "-" + std::to_string(i)}, {"Path", "p"}});
                // Every second insert carries two rows, so a thread writes 24 + 12 = 36 rows and
                // the eight threads 288.
                if (i % 2 == 1) {
                    ctx.appendInsert({{"Name", std::to_string(t) + "-" + std::to_string(i) + "b"}, {"Path", "p"}});
                }
                if (!dao.insert(ctx).errorCode || !dao.select({{"Path", "p"}}).errorCode) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(dao_.getCountNum(SqlContext()), THREADS * (ROWS + ROWS / 2));
}

TEST_F(BaseDaoTest, TransactionHelperCommitsRollsBackAndNests) {
    // An insert runs in a transaction of its own when called alone. SQLite refuses a BEGIN inside
    // an open transaction, so the DAO has to join the helper's.
    base::dao::runInTransaction(path_, [&](sqlite3* db) {
        base::sqlite::sqlExec(db, "INSERT INTO t (Name) VALUES ('raw')");
        addRows({{"dao", "/d"}});  // joins the transaction
    });
    EXPECT_EQ(raw("SELECT Name FROM t ORDER BY Name"), (SqlRows{{"dao"}, {"raw"}}));

    EXPECT_THROW(base::dao::runInTransaction(path_,
                                             [&](sqlite3* db) {
                                                 // Emptying the table first means that the two old
                                                 // rows found afterwards show the deletion undone,
                                                 // not just the insert. The exception still reaches
                                                 // the caller with its own type.
                                                 base::sqlite::sqlTruncate(db, "t");
                                                 addRows({{"gone", "/g"}});
                                                 throw std::runtime_error("scan failed");
                                             }),
                 std::runtime_error);
    EXPECT_EQ(raw("SELECT Name FROM t ORDER BY Name"), (SqlRows{{"dao"}, {"raw"}}));

    // A failing write inside keeps the outer work; a failing inner helper undoes only its own part.
    base::dao::runInTransaction(path_, [&](sqlite3* db) {
        base::sqlite::sqlExec(db, "INSERT INTO t (Name) VALUES ('outer')");
        SqlContext bad;
        bad.appendInsert({{"Name", "x"}, {"Note", "bad"}});
        EXPECT_FALSE(dao_.insert(bad).errorCode);
        // The inner exception is caught inside the outer callback and never reaches the outer
        // helper, which therefore commits the row "outer".
        EXPECT_THROW(base::dao::runInTransaction(path_,
                                                 [](sqlite3* inner) {
                                                     base::sqlite::sqlExec(inner, "INSERT INTO t (Name) VALUES ('in')");
                                                     throw std::runtime_error("inner");
                                                 }),
                     std::runtime_error);
    });
    EXPECT_EQ(raw("SELECT Name FROM t ORDER BY Name"), (SqlRows{{"dao"}, {"outer"}, {"raw"}}));
    // SQLite gives a nonzero value here when no transaction is open, so none of the nested calls
    // left one behind.
    EXPECT_NE(sqlite3_get_autocommit(DbConnections::get(path_)), 0);
}

// A transaction that names the tables it writes moves only their versions, after its end as well, so rows
// a reader kept of another table stay good; one that names none moves every table's.
TEST_F(BaseDaoTest, TransactionNamingItsTablesMovesOnlyTheirVersions) {
    // The versions are read through a static function and no file is named, so the start values
    // are recorded instead of being taken as zero.
    const std::uint64_t written = base::dao::BaseDao::tableVersion("t");
    const std::uint64_t other = base::dao::BaseDao::tableVersion("other_table");
    std::uint64_t inside = 0;
    base::dao::runInTransaction(path_, {"t"}, [&](sqlite3*) {
        addRows({{"named", "/n"}});
        // Already higher before the commit. A reader on another connection still sees the old rows
        // at this point and could keep them under this number, which is why the commit has to move
        // it once more.
        inside = base::dao::BaseDao::tableVersion("t");
    });
    EXPECT_GT(inside, written);
    EXPECT_GT(base::dao::BaseDao::tableVersion("t"), inside);  // the commit moves it again
    EXPECT_EQ(base::dao::BaseDao::tableVersion("other_table"), other);
    EXPECT_EQ(raw("SELECT Name FROM t"), (SqlRows{{"named"}}));

    // Without a list of tables the helper has to treat every table as changed, even one that was
    // not written.
    base::dao::runInTransaction(path_, [&](sqlite3*) { addRows({{"any", "/a"}}); });
    EXPECT_GT(base::dao::BaseDao::tableVersion("other_table"), other);
}

int pragmaOf(sqlite3* db, const char* name) {
    const SqlRows rows = base::sqlite::sqlGetResult(db, std::string("PRAGMA ") + name);
    return rows.empty() ? -1 : std::stoi(rows.front().front());
}

// While a scope is open for a file, its transactions (the helper's and the BaseDao writes) commit with one sync of
// the journal (NORMAL, never OFF: a machine crash must not corrupt the file) and without spilling; the connection's
// settings come back after each, other files keep theirs, and the scope's end ends it.
TEST_F(BaseDaoTest, UnsyncedScopeRelaxesOnlyItsFilesTransactions) {
    sqlite3* shared = DbConnections::get(path_);
    const int sync = pragmaOf(shared, "synchronous");
    // SQLite reports this setting as 0 for OFF, 1 for NORMAL and 2 for FULL. The test stops unless
    // the connection starts at 2, since the later checks need a higher setting to relax from and
    // return to.
    ASSERT_EQ(sync, 2);
    ASSERT_NE(pragmaOf(shared, "cache_spill"), 0);
    const std::string other = (dir_.path() / "other.db").string();
    base::sqlite::sqlExec(DbConnections::get(other), "CREATE TABLE o (x TEXT)");
    struct Seen {
        int sync = -1;
        int spill = -1;
    };
    // Reads the settings from inside a transaction of the helper, since the relaxed values hold
    // only there; between transactions the connection shows its usual ones.
    const auto inTransaction = [](const std::string& file) {
        Seen seen;
        base::dao::runInTransaction(file, [&seen](sqlite3* db) {
            seen = {pragmaOf(db, "synchronous"), pragmaOf(db, "cache_spill")};
        });
        return seen;
    };
    {
        base::dao::UnsyncedCommits unsynced(path_);
        const Seen relaxed = inTransaction(path_);
        EXPECT_EQ(relaxed.sync, 1);
        EXPECT_EQ(relaxed.spill, 0);
        addRows({{"unsynced", "/u"}});
        EXPECT_EQ(inTransaction(other).sync, sync);
        // Given back after the transaction, on the connection the next statement leases.
        {
            // Kept in a block of its own, so the lease is given back before the transactions below
            // need a connection.
            base::sqlite::ConnectionLease lease(path_);
            EXPECT_EQ(pragmaOf(lease.db(), "synchronous"), sync);
            EXPECT_NE(pragmaOf(lease.db(), "cache_spill"), 0);
        }
        // Ends the scope ahead of its destructor. The destructor still runs at the closing brace,
        // and the check after the block shows that the settings stay as they were.
        unsynced.end();
        EXPECT_EQ(inTransaction(path_).sync, sync);
    }
    EXPECT_EQ(inTransaction(path_).sync, sync);
    EXPECT_EQ(raw("SELECT Name FROM t"), (SqlRows{{"unsynced"}}));
    // TearDown closes path_ only, so the second file has to be closed here.
    DbConnections::close(other);
}

// Gives tests that let the DAO pick its own file a fresh home directory. KestrelPath is used
// through static calls, so init has to come before any path is asked for, and reset keeps this
// home from reaching later tests.
class BaseDaoFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KestrelPath::init(home_.path());
        KestrelPath::createDirs();
    }
    void TearDown() override { KestrelPath::reset(); }
    test::TempDir home_;
};

TEST_F(BaseDaoFileTest, DatabaseFileByKind) {
    const std::string userDb = (KestrelPath::userDataDir() / "0.db").string();
    // An empty request names no user, so a DAO built from it has to pick the same files as one
    // built for the default user.
    const httplib::Request req;
    DbOf common;
    common.setType(DbEnum::common);
    DbOf userFromReq(req, DbEnum::user);
    DbOf wsFromReq(req);
    DbOf userFromUser(base::common::users::SessionController::defaultUser());
    userFromUser.setType(DbEnum::user);
    EXPECT_EQ(common.file(), KestrelPath::commonDb().string());
    EXPECT_EQ(userFromReq.file(), userDb);
    EXPECT_EQ(userFromUser.file(), userDb);
    // The default workspace keeps its data in the user database.
    EXPECT_EQ(DbOf().file(), base::common::users::SessionController::defaultUser().currentWorkspaceDbPath());
    EXPECT_EQ(wsFromReq.file(), DbOf().file());

    EXPECT_EQ(DbEnum(DbEnum::user).toString(), "user");
    EXPECT_EQ(DbEnum(DbEnum::common).toString(), "common");
    EXPECT_EQ(DbEnum(DbEnum::workspace).toString(), "workspace");
    EXPECT_EQ(BaseDao().toString(), "BaseDao");
}

TEST_F(BaseDaoFileTest, DefaultInstanceWorksOnTheDefaultWorkspaceDatabase) {
    // No path is set, so the DAO finds the file itself. The table is created through the workspace
    // path of the default user, and the insert can succeed only if both lead to the same database.
    BaseDao dao;
    dao.tableName = "items";
    base::sqlite::sqlExec(
        DbConnections::get(base::common::users::SessionController::defaultUser().currentWorkspaceDbPath()),
        "CREATE TABLE items (Name TEXT)");
    SqlContext ctx;
    ctx.appendInsert({{"Name", "one"}});
    ASSERT_TRUE(dao.insert(ctx).errorCode);
    EXPECT_EQ(dao.getCountNum(SqlContext()), 1);
}

// What the receiver of a row-by-row read throws is passed on as it is, a database exception too: it is the
// receiver's failure, not a failed read.
TEST_F(BaseDaoTest, RowByRowReadPassesOnADatabaseExceptionOfItsReceiver) {
    addRows({{"a", "/a"}, {"b", "/b"}});
    SqlContext query;
    query.select = {"Name"};
    int calls = 0;
    EXPECT_THROW(dao_.forEachRow(query,
                                 [&calls](SqlRow&&) {
                                     ++calls;
                                     // A failing statement gives a result whose message starts
                                     // with this same exception name. Thrown by the receiver, it
                                     // must not be turned into such a result but has to leave
                                     // forEachRow.
                                     throw base::sqlite::SqlException("from the receiver");
                                 }),
                 base::sqlite::SqlException);
    EXPECT_EQ(calls, 1);
    // The connection still serves a full read after the one that was cut off.
    EXPECT_EQ(dao_.select({}).data.size(), 2U);
}

}  // namespace
