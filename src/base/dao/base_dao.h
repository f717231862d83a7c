#pragma once
// Generic table access: the base of every data-access class. One instance stands for one table in one
// database file (the common database, the user's database or the user's current workspace database).
//
// A SqlContext becomes one statement; the statement text holds only the table name, identifiers,
// connectives, order directions, page integers and "?" placeholders, and every value is bound. Identifiers
// that end up in the text (columns to write, filter columns, sort columns and directions) are checked;
// a bad one fails the operation before anything runs.
//
// Every statement runs on a connection of the file that the calling thread leases for it alone
// (ConnectionLease), so statements of different threads run side by side and none lands inside another
// thread's transaction. A write runs all its rows in one transaction, under the file's writer lock: any
// failing row rolls the whole call back and the failure is answered.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/dao/db_owner.h"
#include "base/sqlite/db_connections.h"
#include "base/util/domain/sql_context.h"
#include "base/util/httplib_fwd.h"
#include "base/util/kestrel_result.h"

namespace base::dao {

// For data-access methods that answer plain values: a failed result becomes std::runtime_error with
// its message.
template <typename T>
void throwOnFailure(const base::util::KestrelResult<T>& result) {
    if (!result.errorCode) {
        throw std::runtime_error(result.msg);
    }
}

// Which database an instance works on.
class DbEnum {
  public:
    enum Value : std::uint8_t { common, user, workspace };

    constexpr DbEnum(Value v) : value_(v) {}  // NOLINT(google-explicit-constructor)
    constexpr Value value() const { return value_; }
    // "common", "user", "workspace".
    std::string toString() const;
    bool operator==(const DbEnum& other) const { return toString() == other.toString(); }

  private:
    Value value_;
};

using base::util::KestrelResult;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;

class BaseDao {
  public:
    // For a request: the request's owner decides the database (user or current workspace database).
    explicit BaseDao(const httplib::Request& req, DbEnum dbType = DbEnum::workspace);
    // The owner's current workspace database.
    explicit BaseDao(const DbOwner& owner);
    // The built-in owner's current workspace database.
    BaseDao();
    virtual ~BaseDao() = default;
    BaseDao(const BaseDao&) = default;
    BaseDao& operator=(const BaseDao&) = default;

    std::string tableName;

    // "SELECT cols FROM table [WHERE ...] [ORDER BY ...] [LIMIT n OFFSET m]". Paged reads also count all
    // matching rows into `count`; otherwise `count` is the number of rows read. A paged read with `after` is
    // "... WHERE (filter) AND (keys) > (after) ORDER BY keys LIMIT n": the page after the row with those keys.
    KestrelResult<SqlRow> getData(const SqlContext& sqlContext) const;
    // getData unpaged, each row handed to onRow as it is read instead of kept: for reads of many rows. The
    // read (and its lock of the file) lasts until the last row has been handed over. `count` is the number
    // of rows read; the data stays empty. What onRow throws is passed on.
    KestrelResult<SqlRow> forEachRow(const SqlContext& sqlContext, const std::function<void(SqlRow&&)>& onRow) const;
    // getData with one "=" term per entry (an empty value matches the empty text).
    KestrelResult<SqlRow> select(const base::util::domain::WhereData& namedValues) const;
    // One row with the column "Num".
    KestrelResult<SqlRow> getCount(const SqlContext& sqlContext) const;
    // The count as a number; a failed count throws std::runtime_error with its message.
    std::int64_t getCountNum(const SqlContext& sqlContext) const;
    // "REPLACE INTO table (cols) VALUES (?,...)" for every row of the context, in one transaction. Values
    // are bound by column name; rows with a different column set get a statement of their own, so each row
    // writes exactly its own columns.
    KestrelResult<std::string> insert(const SqlContext& sqlContext) const;
    // "UPDATE table SET a=?,... [WHERE ...]" from context.insert.
    KestrelResult<std::string> update(const SqlContext& sqlContext) const;
    KestrelResult<std::string> update(const base::util::domain::WhereData& setValues,
                                      const base::util::domain::WhereData& whereValues) const;
    // "DELETE from table [WHERE ...]"; a context without terms deletes every row.
    KestrelResult<std::string> deleteData(const SqlContext& sqlContext) const;
    KestrelResult<std::string> deleteData(const base::util::domain::WhereData& whereValues) const;
    // Resets the AUTOINCREMENT counter of the table.
    KestrelResult<std::string> updateSequence() const;

    // The filter clause (with a leading blank, or "") and its values in placeholder order. Throws
    // std::invalid_argument for a filter column that is not a plain identifier.
    virtual std::pair<std::string, std::vector<std::string>> formatWhere(const SqlContext& sqlContext) const;
    virtual std::string toString() const;
    // True when an index of the table (in the instance's database) starts with the column.
    bool leadsIndex(const std::string& column) const;

    // The database file the next statement of the instance runs on (a link in place of a user's or workspace
    // database is refused by the statement's lease, not here).
    std::string databasePath() const { return getDb(); }
    // A number that changes after every write through the data-access classes to a table of that name (in
    // any database) and after every transaction of runInTransaction that names no tables. What a reader keeps from the
    // table stays good while the number stays the same.
    static std::uint64_t tableVersion(const std::string& table);

  protected:
    // The database file of the instance, computed for every statement.
    virtual std::string getDb() const;
    // How the statements' leases treat a link in place of the file: the user's and workspace databases
    // refuse one (their paths are given out without looking at the file); the common database and an
    // explicit file follow it.
    base::sqlite::LinkPolicy linkPolicy() const;
    // Runs one query on a leased connection; rows map column name -> text.
    KestrelResult<SqlRow> getDbData(const std::string& sql, const std::vector<std::string>& values) const;
    // getDbData handing each row to onRow instead of keeping it.
    KestrelResult<SqlRow> eachDbRow(const std::string& sql, const std::vector<std::string>& values,
                                    const std::function<void(SqlRow&&)>& onRow) const;
    // Runs one statement once per row in one transaction on a leased connection.
    KestrelResult<std::string> setDbData(const std::string& sql,
                                         const std::vector<std::vector<std::string>>& rows) const;
    // Several statements, each with its rows, in one transaction on a leased connection.
    KestrelResult<std::string> setDbData(
        const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& statements) const;
    // " ORDER BY a ASC, b DESC" or "". Throws std::invalid_argument for a bad column or direction.
    std::string formatOrderBy(const SqlContext& sqlContext) const;
    // Runs the query that build makes of the context's filter clause and ORDER BY clause, bound to the
    // filter's values: (false, DATA_NIL) without a table, (false, the reason) when the context names a
    // column or direction that is refused.
    KestrelResult<SqlRow> queryFiltered(
        const SqlContext& sqlContext,
        const std::function<std::string(const std::string& where, const std::string& orderBy)>& build) const;
    // queryFiltered handing the rows to onRow when one is given, with `moreValues` bound after the filter's
    // (for terms the build adds after the filter).
    KestrelResult<SqlRow> queryFiltered(
        const SqlContext& sqlContext,
        const std::function<std::string(const std::string& where, const std::string& orderBy)>& build,
        const std::function<void(SqlRow&&)>* onRow, const std::vector<std::string>& moreValues = {}) const;
    // The page of getData for a context with `after`.
    KestrelResult<SqlRow> pageAfter(const SqlContext& sqlContext) const;
    // The page with `count` set to the number of all rows the context's filter selects.
    KestrelResult<SqlRow> withCount(KestrelResult<SqlRow> page, const SqlContext& sqlContext) const;
    // ("=", "IN", "LIKE") or ("!=", "NOT IN", "NOT LIKE").
    static std::tuple<std::string, std::string, std::string> getSqlCompareKeywords(bool whereNot);
    // Whose databases the instance works on.
    const DbOwner& dbOwner() const;

    const httplib::Request* req = nullptr;
    const DbOwner* owner;  // null: the built-in owner
    std::string dbPath;    // when not empty it decides the database
    DbEnum dbType = DbEnum::workspace;
};

// True for a plain SQL identifier, optionally qualified ("Name", "t.Name").
bool isSqlIdentifier(std::string_view name);

// While one is open for a database file, the outermost transactions of runInTransaction and of the BaseDao
// writes on that file commit with synchronous=NORMAL: the journal is synced once before the pages are written,
// so the file stays sound through a crash of the machine (synchronous=OFF would not: a rollback journal then
// guards nothing). Nor do they spill their pages before the commit (cache_spill=OFF), which would lock the
// readers out until then. Its end waits for a commit under way and syncs the file once. For the tables a
// check run refreshes before its synced final transaction.
class UnsyncedCommits {
  public:
    explicit UnsyncedCommits(const std::string& dbPath);
    ~UnsyncedCommits();
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;
    // Ends the scope (the destructor does it when not yet done).
    void end();

  private:
    std::string key_;
    bool ended_ = false;
};

// Runs body on a connection of dbPath leased for the whole call, inside one transaction (BEGIN IMMEDIATE ...
// COMMIT) under the file's writer lock. When body throws, or the commit fails, the transaction is rolled
// back and the exception passed on. BaseDao operations and nested calls of the same thread inside body
// join the transaction (as savepoints); other threads' statements run on other connections.
void runInTransaction(const std::string& dbPath, const std::function<void(sqlite3*)>& body);
// The same for a body that writes only through BaseDao operations and only the named tables: at its end
// only their versions (tableVersion) move, so what readers keep of other tables stays good.
void runInTransaction(const std::string& dbPath, const std::vector<std::string>& tables,
                      const std::function<void(sqlite3*)>& body);

}  // namespace base::dao
