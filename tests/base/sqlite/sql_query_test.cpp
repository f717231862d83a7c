/*
 * Runs the SQL helpers against a small table in a temporary SQLite file, and checks separately,
 * with no database, the helpers that build statement text, bound values and type checks. The
 * database tests go through a fixture that opens the file by path, fills the table before a test
 * and closes the connection after it. Conditions carry their values apart from the SQL text, so
 * the tests look at both halves: the placeholders in the clause and the payloads bound to them.
 * Results are compared as text rows or as exact JSON strings, which makes column and row order
 * part of what is checked.
 */
#include "base/sqlite/sql_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sqlite/db_connections.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_env.h"

using base::sqlite::DbConnections;
using base::sqlite::SqlException;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;
using namespace base::sqlite;

namespace {

class SqlQueryTest : public ::testing::Test {
  protected:
    // The rows differ on purpose: a has every column filled, b has a NULL Path, and the third has
    // a quote in its key, an empty Path, a negative number and a NULL Meta. Changing one shifts
    // expected values in several tests.
    void SetUp() override {
        path_ = (dir_.path() / "q.db").string();
        db_ = DbConnections::get(path_);
        sqlExec(db_,
                "CREATE TABLE w (Name TEXT PRIMARY KEY, Path TEXT, Num INTEGER, Flag INTEGER, Meta TEXT);"
                "INSERT INTO w VALUES ('a', '/a', 1, 1, '{\"k\":1}');"
                "INSERT INTO w VALUES ('b', NULL, 20, 0, '[]');"
                "INSERT INTO w VALUES ('c''s', '', -3, 1, NULL);");
    }
    // Closes by path while the temporary folder still exists: gtest calls TearDown before the
    // fixture's members are destroyed. The tests use db_ but do not close it themselves.
    void TearDown() override { DbConnections::close(path_); }

    test::TempDir dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

TEST(SqlConditionTest, ClauseFollowsTheNumberOfValues) {
    struct Case {
        std::vector<std::string> values;
        std::string clause;
    };
    const Case cases[] = {
        {{}, ""},
        {{"x"}, "WHERE Name=?"},
        {{"x", "y", "z"}, "WHERE Name IN (?,?,?)"},
    };
    for (const auto& c : cases) {
        SqlCondition cond("Name", c.values);
        EXPECT_EQ(cond.toString(), c.clause);
        // Placeholders and payloads must pair up one to one: three values give three marks and
        // three payloads, no value gives an empty clause and none.
        EXPECT_EQ(cond.payloads.size(), c.values.size());
    }
}

TEST_F(SqlQueryTest, SelectWithAndWithoutCondition) {
    struct Case {
        std::vector<std::string> values;
        SqlRows rows;
    };
    const Case cases[] = {
        {{}, {{"a"}, {"b"}, {"c's"}}},  // no value: no filter
        {{"b"}, {{"b"}}},
        {{"a", "c's", "zz"}, {{"a"}, {"c's"}}},
        {{"a' OR '1'='1"}, {}},  // bound, so matched literally
    };
    for (const auto& c : cases) {
        // No order is passed, yet whole vectors are compared; the expected rows follow both
        // insertion order and key order.
        EXPECT_EQ(sqlSelect(db_, "w", {"Name"}, SqlCondition("Name", c.values)), c.rows);
    }
    EXPECT_EQ(sqlSelect(db_, "w", {"Name", "Num"}), (SqlRows{{"a", "1"}, {"b", "20"}, {"c's", "-3"}}));
}

TEST_F(SqlQueryTest, EveryColumnReadsAsTextWithNullAsEmpty) {
    EXPECT_EQ(sqlGetResult(db_, "SELECT Path, Num, Meta FROM w WHERE Name = ?", std::vector<std::string>{"b"}),
              (SqlRows{{"", "20", "[]"}}));
    // This Path is stored as an empty string and the one above as NULL, and both read as "": a
    // caller cannot tell them apart in the result.
    EXPECT_EQ(sqlGetResult(db_, "SELECT Path FROM w WHERE Name = ?", std::vector<std::string>{"c's"}), (SqlRows{{""}}));
    EXPECT_TRUE(sqlGetResult(db_, "SELECT * FROM w WHERE Num > 100").empty());
}

TEST_F(SqlQueryTest, FailuresRaiseSqlException) {
    try {
        sqlGetResult(db_, "SELECT * FROM nowhere");
        // Reached only when nothing was thrown; FAIL then ends the test at once, so the later
        // cases do not run.
        FAIL();
    } catch (const SqlException& e) {
        EXPECT_STREQ(e.what(), "Failed to prepare statement: no such table: nowhere");
    }
    try {
        // One placeholder but two values: the second bind has an index out of range, which SQLite
        // refuses.
        sqlGetResult(db_, "SELECT ?", std::vector<std::string>{"1", "2"});
        FAIL();
    } catch (const SqlException& e) {
        EXPECT_STREQ(e.what(), "Failed to bind text.");
    }
    // A step failing midway drops the rows read so far.
    sqlExec(db_, "CREATE TABLE n (v TEXT); INSERT INTO n VALUES ('1'); INSERT INTO n VALUES ('x');");
    // The CASE reaches json('bad') only for the row 'x', so the statement prepares and yields '1'
    // before the next step fails.
    EXPECT_THROW(sqlGetResult(db_, "SELECT CASE WHEN v = 'x' THEN json('bad') ELSE v END FROM n"), SqlException);
}

TEST_F(SqlQueryTest, RecordAndTableExistence) {
    EXPECT_TRUE(recordExists(db_, "w", SqlCondition("Name", std::vector<std::string>{"a"})));
    EXPECT_FALSE(recordExists(db_, "w", SqlCondition("Name", std::vector<std::string>{"zz"})));
    EXPECT_TRUE(checkTableExists(db_, "w"));
    EXPECT_FALSE(checkTableExists(db_, "w2"));
}

TEST_F(SqlQueryTest, ColumnReadersAnswerForAPreparedStatement) {
    sqlite3_stmt* stmt = sqlPrepare(db_, "SELECT Name, Num AS N FROM w WHERE Name = 'a'");
    // Count and names are known once the statement is prepared; the text and integer reads below
    // need the row that sqlStep makes current. Column indexes start at 0.
    EXPECT_EQ(sqlColumnCount(stmt), 2);
    EXPECT_EQ(sqlColumnName(stmt, 1), "N");
    ASSERT_EQ(sqlStep(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlColumnText(stmt, 0), "a");
    EXPECT_EQ(sqlColumnInt64(stmt, 1), 1);
    // The alias N changes the column's name but not its declared type, which still comes from Num
    // in the table.
    EXPECT_EQ(sqlColumnDecltype(stmt, 1), "INTEGER");
    // The statement belongs to the connection, so it is finalized before TearDown closes that.
    sqlFinalize(stmt);
}

TEST_F(SqlQueryTest, JsonShapedSelects) {
    // Only columns that need converting get a type: Flag is stored as 0 or 1 and has to come out
    // as a JSON boolean, and Meta is text that would be quoted as a string without json().
    const SqlColumns cols({"Name", "Num", "Flag", "Meta"}, {{"Flag", SqlType::BOOLEAN}, {"Meta", SqlType::JSON}});
    EXPECT_EQ(cols.toString(),
              "'Name', Name, 'Num', Num, 'Flag', iif(Flag=1, json('true'), json('false')), 'Meta', json(Meta)");
    EXPECT_EQ(sqlJsonSelect(db_, "w", cols, SqlCondition("Name", std::vector<std::string>{"a"})),
              R"({"Name":"a","Num":1,"Flag":true,"Meta":{"k":1}})");
    // No matching row gives an empty string, not "{}", so the answer has to be tested before it is
    // parsed.
    EXPECT_EQ(sqlJsonSelect(db_, "w", cols, SqlCondition("Name", std::vector<std::string>{"none"})), "");
    EXPECT_EQ(sqlJsonSelectAll(db_, "w", SqlColumns({"Name", "Num"}), std::nullopt, SqlOrder::Desc("Num")),
              R"([{"Name":"b","Num":20},{"Name":"a","Num":1},{"Name":"c's","Num":-3}])");
    EXPECT_EQ(SqlOrder::Asc("Num").toString(), "ORDER BY Num ASC");
    EXPECT_EQ(SqlOrder::None().toString(), "");
}

TEST(SqlJsonHelpersTest, StatementFragmentsAndPayloads) {
    EXPECT_EQ(parseColumnArr("t", {"A", "B"}), "INSERT INTO t (A,B) VALUES (?,?)");

    FastJsonObject json(R"({"s":"x","b":true,"f":1.5,"i":-7,"n":null,"a":[1],"o":{"k":"v"}})");
    // Columns and values follow the key order of the document. Arrays and objects are bound as
    // their JSON text, null as an empty SqlVal.
    auto [cols, values] = parseJsonColumn(json);
    EXPECT_EQ(cols, "(s,b,f,i,n,a,o) VALUES (?,?,?,?,?,?,?)");
    EXPECT_EQ(values, (std::vector<SqlVal>{SqlVal("x"), SqlVal(true), SqlVal(1.5), SqlVal(std::int64_t{-7}), SqlVal(),
                                           SqlVal("[1]"), SqlVal(R"({"k":"v"})")}));

    // The list names the keys to leave out: five of the seven go, and s and i remain in their
    // order.
    auto [sets, setValues] = parseJsonColumnSet(json, {"b", "f", "n", "a", "o"});
    EXPECT_EQ(sets, "s=?,i=?");
    EXPECT_EQ(setValues.size(), 2U);

    const std::pair<JsonKind, SqlType> kinds[] = {
        {JsonKind::Boolean, SqlType::BOOLEAN}, {JsonKind::Integer, SqlType::INTEGER}, {JsonKind::Float, SqlType::REAL},
        {JsonKind::Null, SqlType::NULL_},      {JsonKind::Array, SqlType::JSON},      {JsonKind::Object, SqlType::JSON},
        {JsonKind::String, SqlType::TEXT},
    };
    for (const auto& [kind, type] : kinds) {
        EXPECT_EQ(jsonKindToSqlType(kind), type) << type.toString();
    }
}

TEST(SqlJsonHelpersTest, ValidateJsonData) {
    FastJsonObject json(R"({"name":"x","count":3,"opt":null})");
    struct Case {
        std::vector<std::pair<std::string, SqlType>> expected;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {{{"name", SqlType::TEXT}, {"count", SqlType::INTEGER}, {"opt", SqlType::BOOLEAN}}, true, ""},
        {{{"name", SqlType::TEXT}, {"gone", SqlType::TEXT}}, false, "Missing key 'gone' in json object"},
        {{{"count", SqlType::TEXT}, {"gone", SqlType::TEXT}},
         false,
         "Type validation failed: 'count'- INTEGER. TEXT expected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validateJsonData(json, c.expected), std::make_pair(c.ok, c.message));
    }
}

TEST(SqlValTest, TextFormAndEquality) {
    EXPECT_EQ(SqlVal(true).toString(), "true");
    EXPECT_EQ(SqlVal(std::int64_t{42}).toString(), "42");
    EXPECT_EQ(SqlVal().toString(), "null");
    // A string literal also converts to bool, and C++ prefers that to building a std::string, so
    // the Text kind is worth pinning.
    EXPECT_EQ(SqlVal("abc").kind(), SqlVal::Kind::Text);
    EXPECT_NE(SqlVal(std::int32_t{1}), SqlVal(std::int64_t{1}));  // kinds differ
    EXPECT_EQ(convertStrPayloads({"a", "b"}), (std::vector<SqlVal>{SqlVal("a"), SqlVal("b")}));
}

}  // namespace
