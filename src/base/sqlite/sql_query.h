#pragma once
// The read side of the SQLite binding: queries with bound values, the simple one-column-filter SELECT,
// column readers, and a small JSON-shaped access layer.
//
// Table and column names come from the callers (fixed names); values are always bound.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/sqlite/sql_exec.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::sqlite {

// Rows in statement order; each row holds one text per result column.
using SqlRows = std::vector<std::vector<std::string>>;

// A filter on one column: no value filters nothing, one value "col=?", more "col IN (?,?,...)".
class SqlCondition {
  public:
    SqlCondition(std::string column, const std::vector<std::string>& strPayloads);
    SqlCondition(std::string column, std::vector<SqlVal> payloads);

    // "", "WHERE col=?" or "WHERE col IN (?,?)".
    std::string toString() const;
    const std::string& column() const { return column_; }

    std::vector<SqlVal> payloads;

  private:
    std::string column_;
};

// Runs a query and reads every column as text (NULL reads as ""). A failed step raises
// "Failed to finalize statement." (or "Failed to execute sql command."); no partial rows.
SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql, const std::vector<SqlVal>& payloads);
SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql);
SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql, const std::vector<std::string>& strPayloads);

// "SELECT c1,c2 FROM table" plus the condition's clause (after a blank) when one is given.
SqlRows sqlSelect(sqlite3* ppDb, const std::string& table, const std::vector<std::string>& cols,
                  const std::optional<SqlCondition>& condition = std::nullopt);

// "SELECT count(*) FROM table <condition>" is above 0.
bool recordExists(sqlite3* ppDb, const std::string& table, const SqlCondition& condition);
// A row of sqlite_master names the table.
bool checkTableExists(sqlite3* ppDb, const std::string& table);

std::int32_t sqlColumnCount(sqlite3_stmt* ppStmt);
std::string sqlColumnName(sqlite3_stmt* ppStmt, std::int32_t n);
// Column i of the current row as text: numbers in the library's text form, NULL as "".
std::string sqlColumnText(sqlite3_stmt* ppStmt, std::int32_t i);

// ---- JSON-shaped access ----------------------------------------------------------------------------

class SqlType {
  public:
    // NULL_ because NULL is a macro.
    enum Value : std::uint8_t { BOOLEAN, INTEGER, JSON, NULL_, REAL, TEXT };

    constexpr SqlType(Value v) : value_(v) {}  // NOLINT(google-explicit-constructor)
    constexpr Value value() const { return value_; }
    // "BOOLEAN", "INTEGER", "JSON", "NULL", "REAL", "TEXT".
    std::string toString() const;
    constexpr bool operator==(const SqlType&) const = default;

  private:
    Value value_;
};

class SqlColumns {
  public:
    // Every column read as text.
    explicit SqlColumns(std::vector<std::string> cols);
    // Typed columns: JSON as json(c), BOOLEAN as true/false.
    SqlColumns(std::vector<std::string> allCols, std::vector<std::pair<std::string, SqlType>> formatOptionsArr);

    const std::vector<std::string>& names() const { return cols_; }
    // "'c', c" per column, joined by ", ".
    std::string toString() const;
    std::string formatColumn(const std::string& col) const;

  private:
    std::vector<std::string> cols_;
    std::vector<std::pair<std::string, SqlType>> formats_;
};

class SqlOrder {
  public:
    enum class Direction : std::uint8_t { None, Asc, Desc };

    SqlOrder() = default;  // None
    static SqlOrder Asc(std::string column) { return SqlOrder(Direction::Asc, std::move(column)); }
    static SqlOrder Desc(std::string column) { return SqlOrder(Direction::Desc, std::move(column)); }
    static SqlOrder None() { return SqlOrder(); }

    // "ORDER BY c ASC", "ORDER BY c DESC" or "".
    std::string toString() const;
    bool operator==(const SqlOrder&) const = default;

  private:
    SqlOrder(Direction d, std::string c) : direction_(d), column_(std::move(c)) {}
    Direction direction_ = Direction::None;
    std::string column_;
};

// One row as the text of a JSON object ("" when nothing matches).
std::string sqlJsonSelect(sqlite3* ppDb, const std::string& table, const SqlColumns& cols,
                          const SqlCondition& condition);
// All matching rows as the text of a JSON array of objects.
std::string sqlJsonSelectAll(sqlite3* ppDb, const std::string& table, const SqlColumns& cols,
                             const std::optional<SqlCondition>& condition = std::nullopt,
                             const SqlOrder& order = SqlOrder::None());

// "INSERT INTO table (a,b) VALUES (?,?)".
std::string parseColumnArr(const std::string& table, const std::vector<std::string>& cols);
// "(a,b) VALUES (?,?)" and the members' values, in member order.
std::pair<std::string, std::vector<SqlVal>> parseJsonColumn(const base::util::json::FastJsonObject& json);
// "a=?,b=?" over the members not in discardKeys, and their values.
std::pair<std::string, std::vector<SqlVal>> parseJsonColumnSet(const base::util::json::FastJsonObject& json,
                                                               const std::vector<std::string>& discardKeys = {});
// string -> text, boolean -> bool, float -> double, integer -> int64, null -> null, array/object -> its text.
SqlVal jsonValToPayload(const base::util::json::JsonValue& value);
SqlType jsonKindToSqlType(base::util::json::JsonKind kind);
// Checks each expected key in turn; (false, message of the first problem) or (true, "").
std::pair<bool, std::string> validateJsonData(const base::util::json::FastJsonObject& json,
                                              const std::vector<std::pair<std::string, SqlType>>& expected);

}  // namespace base::sqlite
