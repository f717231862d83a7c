#include "base/dao/base_dao.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/string_util.h"

namespace base::dao {

using base::sqlite::ConnectionLease;
using base::sqlite::SqlException;
using base::util::domain::Insert;
using base::util::domain::WhereData;

namespace {

const std::string SUCCESS = "success";
const std::string DATA_NIL = "data nil";

// Carries what a row receiver threw past the read's own handling of database failures.
struct ReceiverFailed {
    std::exception_ptr cause;
};

// One statement of a write with its rows; the values point into the caller's data. Rows are stored
// flat, `width` values each; a shorter last part of a row is allowed only through `widths`.
struct WriteStatement {
    std::string sql;
    std::size_t width = 0;
    std::vector<std::string_view> values;
    // Per-row value counts when rows differ in length (rows from setDbData); empty: every row is `width`.
    std::vector<std::size_t> widths;

    std::size_t rowCount() const {
        if (!widths.empty()) {
            return widths.size();
        }
        return width == 0 ? 0 : values.size() / width;
    }
};

// Sorted by the unique "Id" alone, so the order of the rows does not depend on how they are found.
bool isIdOrder(const SqlContext& sqlContext) {
    const base::util::domain::OrderBy* key = nullptr;
    for (const auto& order : sqlContext.orderBy) {
        if (!order.byValue.empty()) {
            if (key != nullptr) {
                return false;
            }
            key = &order;
        }
    }
    return key != nullptr && key->byValue == "Id";
}

void checkIdentifier(const std::string& name) {
    if (!isSqlIdentifier(name)) {
        throw std::invalid_argument("Invalid column name '" + name + "'");
    }
}

std::string placeholders(std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += i == 0 ? "?" : ",?";
    }
    return out;
}

// The term that keeps the rows sorting after sqlContext.after: "k > ?" for one sort key, "(k1,k2) > (?,?)" for
// several (row values compare key by key, as ORDER BY sorts). The keys were checked by formatOrderBy.
std::string afterTerm(const SqlContext& sqlContext) {
    std::vector<std::string> keys;
    for (const auto& order : sqlContext.orderBy) {
        if (order.byValue.empty()) {
            continue;
        }
        if (base::util::toLower(order.byType) != "asc") {
            throw std::invalid_argument("A page after a row needs ascending sort keys");
        }
        keys.push_back(order.byValue);
    }
    if (keys.empty() || keys.size() != sqlContext.after.size()) {
        throw std::invalid_argument("A page after a row needs one value per sort key");
    }
    if (keys.size() == 1) {
        return keys.front() + " > ?";
    }
    std::string term = "(";
    term.append(base::util::stringConcat(keys, ",")).append(") > (").append(placeholders(keys.size())).append(")");
    return term;
}

// Write counts per table name, and of the transactions of runInTransaction (whose bodies may write any
// table).
std::mutex& versionMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, std::uint64_t>& tableWrites() {
    static std::unordered_map<std::string, std::uint64_t> writes;
    return writes;
}
std::atomic<std::uint64_t>& transactionCount() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

void noteWrite(const std::string& table) {
    std::lock_guard<std::mutex> lock(versionMutex());
    ++tableWrites()[table];
}

// Per database file and table, the columns that lead one of its indexes (partial ones excepted). Indexes
// are made when a database is set up, so what a file held when first asked stands for the run.
std::mutex& indexLeadsMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, std::vector<std::string>>& indexLeadsCache() {
    static std::unordered_map<std::string, std::vector<std::string>> cache;
    return cache;
}

void execIgnoringFailure(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The files with an open UnsyncedCommits scope (cache key -> open scopes).
struct UnsyncedFiles {
    std::mutex mtx;
    std::unordered_map<std::string, int> open;
    std::atomic<int> total{0};
};

UnsyncedFiles& unsyncedFiles() {
    static UnsyncedFiles files;
    return files;
}

bool commitsUnsynced(sqlite3* db) {
    UnsyncedFiles& files = unsyncedFiles();
    if (files.total.load() == 0) {
        return false;
    }
    const char* name = sqlite3_db_filename(db, "main");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    std::lock_guard<std::mutex> lock(files.mtx);
    return files.open.contains(name);
}

// What an outermost unsynced transaction of this thread set aside on its connection, given back at its end:
// the sync level, and whether the page cache spilled. It does not spill: a spill takes the file from the
// readers until the commit.
struct SetAside {
    int sync = 0;
    bool spill = false;
};

std::unordered_map<sqlite3*, SetAside>& setAside() {
    thread_local std::unordered_map<sqlite3*, SetAside> settings;
    return settings;
}

int pragmaValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = base::sqlite::sqlPrepare(db, sql);
    const int value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return value;
}

void setAsideSync(sqlite3* db) {
    SetAside kept;
    kept.sync = pragmaValue(db, "PRAGMA synchronous");
    kept.spill = pragmaValue(db, "PRAGMA cache_spill") != 0;
    setAside()[db] = kept;
    base::sqlite::sqlExec(db, "PRAGMA synchronous=NORMAL");
    base::sqlite::sqlExec(db, "PRAGMA cache_spill=OFF");
}

void giveBackSync(sqlite3* db) {
    auto& settings = setAside();
    const auto it = settings.find(db);
    if (it == settings.end()) {
        return;
    }
    execIgnoringFailure(db, ("PRAGMA synchronous=" + std::to_string(it->second.sync)).c_str());
    if (it->second.spill) {
        execIgnoringFailure(db, "PRAGMA cache_spill=ON");
    }
    settings.erase(it);
}

// Begins a transaction, or a savepoint when one is already open on this connection. The connection is
// leased by the calling thread alone, so an open transaction on it is this thread's own.
bool beginWrite(sqlite3* db, const char* savepoint) {
    const bool nested = sqlite3_get_autocommit(db) == 0;
    if (nested) {
        base::sqlite::sqlExec(db, std::string("SAVEPOINT ") + savepoint);
    } else {
        try {
            if (commitsUnsynced(db)) {
                setAsideSync(db);
            }
            base::sqlite::sqlExec(db, "BEGIN IMMEDIATE");
        } catch (...) {
            giveBackSync(db);
            throw;
        }
    }
    return nested;
}

void commitWrite(ConnectionLease& lease, bool nested, const char* savepoint) {
    if (nested) {
        base::sqlite::sqlExec(lease.db(), std::string("RELEASE ") + savepoint);
        return;
    }
    const ConnectionLease::Turn turn(lease, true);
    base::sqlite::sqlExec(lease.db(), "COMMIT");
    giveBackSync(lease.db());
}

void rollbackWrite(sqlite3* db, bool nested, const char* savepoint) {
    if (nested) {
        execIgnoringFailure(db, (std::string("ROLLBACK TO ") + savepoint).c_str());
        execIgnoringFailure(db, (std::string("RELEASE ") + savepoint).c_str());
    } else {
        execIgnoringFailure(db, "ROLLBACK");
        giveBackSync(db);
    }
}

// Flushes the file's data and its folder's entries (the journals a transaction deleted) to the disk.
void syncFile(const std::string& path) {
    for (const std::string& name : {path, std::filesystem::path(path).parent_path().string()}) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// The file's writer lock for a scope.
class WriteLock {
  public:
    explicit WriteLock(ConnectionLease& lease) : lease_(lease) { lease_.lockWrites(); }
    ~WriteLock() { lease_.unlockWrites(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    ConnectionLease& lease_;
};

// All statements, each with its rows, in one transaction. A failing row rolls everything back.
KestrelResult<std::string> runWrites(ConnectionLease& lease, const std::vector<WriteStatement>& statements) {
    sqlite3* db = lease.db();
    static constexpr const char* SAVEPOINT = "base_dao_write";
    std::vector<sqlite3_stmt*> prepared;
    auto finalizeAll = [&prepared]() {
        for (sqlite3_stmt* s : prepared) {
            sqlite3_finalize(s);
        }
        prepared.clear();
    };
    try {
        for (const auto& st : statements) {
            prepared.push_back(base::sqlite::sqlPrepare(db, st.sql));
        }
    } catch (const SqlException& e) {
        finalizeAll();
        return {false, e.toString()};
    }
    WriteLock writes(lease);
    bool nested = false;
    try {
        nested = beginWrite(db, SAVEPOINT);
    } catch (const SqlException& e) {
        finalizeAll();
        return {false, e.toString()};
    }
    try {
        for (std::size_t s = 0; s < statements.size(); ++s) {
            sqlite3_stmt* stmt = prepared[s];
            const WriteStatement& st = statements[s];
            const auto params = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
            const std::size_t rowCount = st.rowCount();
            std::size_t offset = 0;
            for (std::size_t r = 0; r < rowCount; ++r) {
                const std::size_t n = st.widths.empty() ? st.width : st.widths[r];
                if (n < params) {
                    // Parameters this row leaves out must not keep the previous row's values.
                    sqlite3_clear_bindings(stmt);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    base::sqlite::sqlBindText(stmt, static_cast<std::int32_t>(i + 1), st.values[offset + i]);
                }
                offset += n;
                const int rc = base::sqlite::sqlStepRetry(stmt);
                if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                    std::string message = base::sqlite::sqlErrMsg(db);
                    sqlite3_reset(stmt);
                    throw SqlException(message);
                }
                sqlite3_reset(stmt);
            }
        }
        commitWrite(lease, nested, SAVEPOINT);
    } catch (const SqlException& e) {
        rollbackWrite(db, nested, SAVEPOINT);
        finalizeAll();
        return {false, e.toString()};
    }
    finalizeAll();
    return {true, SUCCESS};
}

}  // namespace

bool isSqlIdentifier(std::string_view name) {
    auto part = [](std::string_view p) {
        if (p.empty()) {
            return false;
        }
        const char c0 = p.front();
        if (!(c0 == '_' || (c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z'))) {
            return false;
        }
        for (char c : p) {
            if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
                return false;
            }
        }
        return true;
    };
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return part(name);
    }
    return part(name.substr(0, dot)) && part(name.substr(dot + 1));
}

std::string DbEnum::toString() const {
    switch (value_) {
        case common:
            return "common";
        case user:
            return "user";
        case workspace:
            return "workspace";
    }
    return {};
}

BaseDao::BaseDao(const httplib::Request& req, DbEnum dbType) : req(&req), owner(&requestDbOwner(req)), dbType(dbType) {}

BaseDao::BaseDao(const DbOwner& owner) : owner(&owner) {}

// The built-in owner is looked up when a statement needs it, so an instance bound to a file of its own
// never needs one.
BaseDao::BaseDao() : owner(nullptr) {}

const DbOwner& BaseDao::dbOwner() const {
    return owner != nullptr ? *owner : defaultDbOwner();
}

std::string BaseDao::toString() const {
    return "BaseDao";
}

std::uint64_t BaseDao::tableVersion(const std::string& table) {
    // Read before the table's count: a transaction that ends meanwhile shows on the next call.
    const std::uint64_t transactions = transactionCount().load();
    std::lock_guard<std::mutex> lock(versionMutex());
    const auto it = tableWrites().find(table);
    return transactions + (it != tableWrites().end() ? it->second : 0);
}

std::string BaseDao::getDb() const {
    if (dbType == DbEnum::common) {
        return base::util::files::KestrelPath::commonDb().string();
    }
    if (!dbPath.empty()) {
        return dbPath;
    }
    // The owner was taken from the request when there is one; it is the same lookup either way. The lease
    // of each statement refuses a link in place of the file (linkPolicy).
    if (dbType == DbEnum::user) {
        return dbOwner().userDbPathForLease();
    }
    return dbOwner().currentWorkspaceDbPathForLease();
}

base::sqlite::LinkPolicy BaseDao::linkPolicy() const {
    return dbType != DbEnum::common && dbPath.empty() ? base::sqlite::LinkPolicy::refuse
                                                      : base::sqlite::LinkPolicy::follow;
}

std::tuple<std::string, std::string, std::string> BaseDao::getSqlCompareKeywords(bool whereNot) {
    if (whereNot) {
        return {"!=", "NOT IN", "NOT LIKE"};
    }
    return {"=", "IN", "LIKE"};
}

std::pair<std::string, std::vector<std::string>> BaseDao::formatWhere(const SqlContext& sqlContext) const {
    std::string clause;
    std::vector<std::string> values;
    int written = 0;
    for (const auto& term : sqlContext.whereCondition) {
        const bool isIn = term.conditionType == "IN" && !term.whereList.empty();
        const bool isLike = !isIn && term.conditionType == "LIKE";
        // A LIKE with nothing to match is no filter; an "=" with an empty value is (it matches '').
        if (term.whereList.empty() && term.whereString.empty() && (isLike || term.conditionType == "IN")) {
            continue;
        }
        checkIdentifier(term.key);
        const auto [eq, in, like] = getSqlCompareKeywords(term.whereNot);
        if (written == 0) {
            clause += " WHERE ";
        } else {
            const std::string join = base::util::toLower(term.joinCondition);
            if (join != "and" && join != "or") {
                throw std::invalid_argument("Invalid join condition '" + term.joinCondition + "'");
            }
            clause += " " + term.joinCondition + " ";
        }
        if (isIn) {
            clause += term.key + " " + in + " (" + placeholders(term.whereList.size()) + ")";
            values.insert(values.end(), term.whereList.begin(), term.whereList.end());
        } else if (isLike && !term.whereNot && leadsIndex(term.key)) {
            // A pattern cannot seek an index, but it can be matched against the index's values alone; the
            // rows of the values that match are then found through the index instead of by reading every
            // row. The same rows: a row's value matches exactly when that value is among the matching ones.
            clause += term.key + " IN (SELECT " + term.key + " FROM " + tableName + " WHERE " + term.key +
                      " LIKE ? ESCAPE '\\')";
            values.push_back(term.likeType.pattern(term.whereString));
        } else if (isLike) {
            clause += term.key + " " + like + " ? ESCAPE '\\'";
            values.push_back(term.likeType.pattern(term.whereString));
        } else {
            // "+" keeps the planner from looking rows up by a term that keeps about every row of the table.
            clause += (term.indexed ? "" : "+") + term.key + " " + eq + " ?";
            values.push_back(term.whereString);
        }
        ++written;
    }
    return {clause, values};
}

bool BaseDao::leadsIndex(const std::string& column) const {
    if (tableName.empty()) {
        return false;
    }
    const std::string key = base::sqlite::DbConnections::cacheKey(getDb()) + '\n' + tableName;
    {
        std::lock_guard<std::mutex> lock(indexLeadsMutex());
        const auto it = indexLeadsCache().find(key);
        if (it != indexLeadsCache().end()) {
            return std::find(it->second.begin(), it->second.end(), column) != it->second.end();
        }
    }
    const KestrelResult<SqlRow> rows = getDbData(
        "SELECT ii.name AS C FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii "
        "WHERE ii.seqno = 0 AND il.partial = 0",
        {tableName});
    if (!rows.errorCode) {
        return false;  // asked again next time
    }
    std::vector<std::string> leads;
    for (const SqlRow& row : rows.data) {
        leads.push_back(base::util::domain::getColValue(row, "C"));
    }
    const bool found = std::find(leads.begin(), leads.end(), column) != leads.end();
    std::lock_guard<std::mutex> lock(indexLeadsMutex());
    indexLeadsCache().emplace(key, std::move(leads));
    return found;
}

std::string BaseDao::formatOrderBy(const SqlContext& sqlContext) const {
    std::string clause;
    for (const auto& order : sqlContext.orderBy) {
        if (order.byValue.empty()) {
            continue;
        }
        checkIdentifier(order.byValue);
        const std::string dir = base::util::toLower(order.byType);
        if (dir != "asc" && dir != "desc") {
            throw std::invalid_argument("Invalid order direction '" + order.byType + "'");
        }
        clause += clause.empty() ? " ORDER BY " : ", ";
        clause += order.byValue + " " + order.byType;
    }
    return clause;
}

KestrelResult<SqlRow> BaseDao::queryFiltered(
    const SqlContext& sqlContext,
    const std::function<std::string(const std::string& where, const std::string& orderBy)>& build) const {
    return queryFiltered(sqlContext, build, nullptr);
}

KestrelResult<SqlRow> BaseDao::queryFiltered(
    const SqlContext& sqlContext,
    const std::function<std::string(const std::string& where, const std::string& orderBy)>& build,
    const std::function<void(SqlRow&&)>* onRow, const std::vector<std::string>& moreValues) const {
    if (tableName.empty()) {
        return {false, DATA_NIL};
    }
    std::string sql;
    std::vector<std::string> values;
    try {
        auto [where, whereValues] = formatWhere(sqlContext);
        sql = build(where, formatOrderBy(sqlContext));
        values = std::move(whereValues);
        values.insert(values.end(), moreValues.begin(), moreValues.end());
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
    return onRow != nullptr ? eachDbRow(sql, values, *onRow) : getDbData(sql, values);
}

KestrelResult<SqlRow> BaseDao::forEachRow(const SqlContext& sqlContext,
                                          const std::function<void(SqlRow&&)>& onRow) const {
    return queryFiltered(
        sqlContext,
        [&](const std::string& where, const std::string& orderBy) {
            const std::string cols = sqlContext.select.empty() ? "*" : util::stringConcat(sqlContext.select, ",");
            return "SELECT " + cols + " FROM " + tableName + where + orderBy;
        },
        &onRow);
}

KestrelResult<SqlRow> BaseDao::pageAfter(const SqlContext& sqlContext) const {
    return queryFiltered(
        sqlContext,
        [&](const std::string& where, const std::string& orderBy) {
            static constexpr std::string_view WHERE = " WHERE ";
            const std::string after = afterTerm(sqlContext);
            // The filter's terms are joined as written, OR included, so they are bracketed before the key's term.
            const std::string filter = where.empty()
                                           ? std::string(WHERE) + after
                                           : std::string(WHERE) + "(" + where.substr(WHERE.size()) + ") AND " + after;
            const std::string cols = sqlContext.select.empty() ? "*" : util::stringConcat(sqlContext.select, ",");
            // Found through the sort keys (a file's index and its rowid, for Id), not by walking the rows before.
            return "SELECT " + cols + " FROM " + tableName + filter + orderBy + " LIMIT " +
                   std::to_string(sqlContext.pageSize);
        },
        nullptr, sqlContext.after);
}

KestrelResult<SqlRow> BaseDao::getData(const SqlContext& sqlContext) const {
    const bool paged = sqlContext.pageSize > 0 && sqlContext.offSet >= 0;
    if (paged && !sqlContext.after.empty()) {
        KestrelResult<SqlRow> page = pageAfter(sqlContext);
        return page.errorCode && sqlContext.countRows ? withCount(std::move(page), sqlContext) : page;
    }
    KestrelResult<SqlRow> result = queryFiltered(sqlContext, [&](const std::string& where, const std::string& orderBy) {
        const std::string cols = sqlContext.select.empty() ? "*" : util::stringConcat(sqlContext.select, ",");
        std::string sql;
        if (paged && !where.empty() && isIdOrder(sqlContext)) {
            // A page of a filtered table in Id order: the filter runs over the rows' ids alone (through an
            // index that holds its columns, where there is one) and only the page's rows are read whole.
            // The same rows in the same order as the plain form, without reading every row of the table.
            sql = "SELECT " + cols + " FROM " + tableName + " WHERE rowid IN (SELECT rowid FROM " + tableName + where +
                  ")" + orderBy;
        } else {
            sql = "SELECT " + cols + " FROM " + tableName + where + orderBy;
        }
        if (paged) {
            sql += " LIMIT " + std::to_string(sqlContext.pageSize) + " OFFSET " + std::to_string(sqlContext.offSet);
        }
        return sql;
    });
    if (!result.errorCode || !paged || !sqlContext.countRows) {
        return result;
    }
    return withCount(std::move(result), sqlContext);
}

KestrelResult<SqlRow> BaseDao::withCount(KestrelResult<SqlRow> page, const SqlContext& sqlContext) const {
    KestrelResult<SqlRow> count = getCount(sqlContext);
    if (!count.errorCode || count.data.empty()) {
        // The page without its total would mislead the caller: answer the count's failure.
        return {false, count.errorCode ? std::string("Failed to count rows") : count.msg};
    }
    page.count = base::util::StringToInt64(base::util::domain::getColValue(count.data.front(), "Num"));
    return page;
}

KestrelResult<SqlRow> BaseDao::select(const WhereData& namedValues) const {
    SqlContext ctx;
    ctx.appendWhere(namedValues);
    return getData(ctx);
}

KestrelResult<SqlRow> BaseDao::getCount(const SqlContext& sqlContext) const {
    return queryFiltered(sqlContext, [this](const std::string& where, const std::string& orderBy) {
        return "SELECT count(*) as Num FROM " + tableName + where + orderBy;
    });
}

std::int64_t BaseDao::getCountNum(const SqlContext& sqlContext) const {
    KestrelResult<SqlRow> count = getCount(sqlContext);
    if (!count.errorCode) {
        throw std::runtime_error(count.msg);
    }
    if (count.data.empty()) {
        return 0;
    }
    auto it = count.data.front().find("Num");
    return base::util::StringToInt64(it != count.data.front().end() ? it->second : "0");
}

KestrelResult<std::string> BaseDao::insert(const SqlContext& sqlContext) const {
    if (tableName.empty() || (sqlContext.insert.empty() && sqlContext.insertBatch.empty())) {
        return {false, DATA_NIL};
    }
    std::vector<const std::vector<Insert>*> rows;
    if (sqlContext.insertBatch.empty()) {
        rows.push_back(&sqlContext.insert);
    } else {
        rows.reserve(sqlContext.insertBatch.size());
        for (const auto& batch : sqlContext.insertBatch) {
            if (!batch.list.empty()) {
                rows.push_back(&batch.list);
            }
        }
    }
    if (rows.empty()) {
        return {false, DATA_NIL};
    }

    // Values are bound by column name. Rows with another column set get a statement of their own, so a
    // row never writes NULL over a column it did not name.
    struct Group {
        std::vector<std::string> cols;
        std::unordered_map<std::string, std::size_t> index;
        WriteStatement statement;
    };
    std::vector<Group> groups;
    std::vector<std::string_view> values;
    std::vector<bool> filled;
    try {
        for (const auto* row : rows) {
            bool placed = false;
            for (auto& g : groups) {
                const std::size_t n = g.cols.size();
                values.assign(n, std::string_view());
                filled.assign(n, false);
                std::size_t distinct = 0;
                bool fits = true;
                for (std::size_t i = 0; i < row->size(); ++i) {
                    const Insert& ins = (*row)[i];
                    std::size_t at = 0;
                    if (i < n && g.cols[i] == ins.key) {
                        at = i;  // the usual case: same columns in the same order
                    } else {
                        auto it = g.index.find(ins.key);
                        if (it == g.index.end()) {
                            fits = false;
                            break;
                        }
                        at = it->second;
                    }
                    if (!filled[at]) {
                        filled[at] = true;
                        ++distinct;
                    }
                    values[at] = ins.value;  // a repeated key: the last value wins
                }
                if (fits && distinct == n) {
                    g.statement.values.insert(g.statement.values.end(), values.begin(), values.end());
                    placed = true;
                    break;
                }
            }
            if (placed) {
                continue;
            }
            Group g;
            std::vector<std::string_view> first;
            for (const Insert& ins : *row) {
                auto it = g.index.find(ins.key);
                if (it == g.index.end()) {
                    checkIdentifier(ins.key);
                    g.index.emplace(ins.key, g.cols.size());
                    g.cols.push_back(ins.key);
                    first.push_back(ins.value);
                } else {
                    first[it->second] = ins.value;
                }
            }
            g.statement.width = first.size();
            if (groups.empty()) {
                first.reserve(rows.size() * first.size());  // usually every row shares the first row's columns
            }
            g.statement.values = std::move(first);
            g.statement.sql = "REPLACE INTO " + tableName + " (" + util::stringConcat(g.cols, ",") + ")" + " VALUES (" +
                              placeholders(g.cols.size()) + ")";
            groups.push_back(std::move(g));
        }
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
    std::vector<WriteStatement> statements;
    statements.reserve(groups.size());
    for (auto& g : groups) {
        statements.push_back(std::move(g.statement));
    }
    ConnectionLease lease(getDb(), linkPolicy());
    KestrelResult<std::string> result = runWrites(lease, statements);
    noteWrite(tableName);
    return result;
}

KestrelResult<std::string> BaseDao::update(const SqlContext& sqlContext) const {
    if (tableName.empty() || sqlContext.insert.empty()) {
        return {false, DATA_NIL};
    }
    std::vector<std::string> sets;
    std::vector<std::string> row;
    try {
        for (const Insert& ins : sqlContext.insert) {
            checkIdentifier(ins.key);
            sets.push_back(ins.key + "=?");
            row.push_back(ins.value);
        }
        auto [where, whereValues] = formatWhere(sqlContext);
        row.insert(row.end(), whereValues.begin(), whereValues.end());
        return setDbData("UPDATE " + tableName + " SET " + util::stringConcat(sets, ",") + where, {row});
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
}

KestrelResult<std::string> BaseDao::update(const WhereData& setValues, const WhereData& whereValues) const {
    SqlContext ctx;
    ctx.appendInsert(setValues);
    ctx.appendWhere(whereValues);
    return update(ctx);
}

KestrelResult<std::string> BaseDao::deleteData(const SqlContext& sqlContext) const {
    if (tableName.empty()) {
        return {false, DATA_NIL};
    }
    try {
        auto [where, whereValues] = formatWhere(sqlContext);
        return setDbData("DELETE from " + tableName + where, {whereValues});
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
}

KestrelResult<std::string> BaseDao::deleteData(const WhereData& whereValues) const {
    SqlContext ctx;
    ctx.appendWhere(whereValues);
    return deleteData(ctx);
}

KestrelResult<std::string> BaseDao::updateSequence() const {
    return setDbData("UPDATE sqlite_sequence SET seq = 0 WHERE name = ?", {{tableName}});
}

KestrelResult<SqlRow> BaseDao::getDbData(const std::string& sql, const std::vector<std::string>& values) const {
    std::vector<SqlRow> rows;
    KestrelResult<SqlRow> result = eachDbRow(sql, values, [&rows](SqlRow&& row) { rows.push_back(std::move(row)); });
    if (result.errorCode) {
        result.count = static_cast<std::int64_t>(rows.size());
        result.data = std::move(rows);
    }
    return result;
}

KestrelResult<SqlRow> BaseDao::eachDbRow(const std::string& sql, const std::vector<std::string>& values,
                                         const std::function<void(SqlRow&&)>& onRow) const {
    ConnectionLease lease(getDb(), linkPolicy());
    sqlite3_stmt* stmt = nullptr;
    // Held until the statement is reset: its read lock of the file lasts that long.
    std::optional<ConnectionLease::Turn> turn;
    try {
        stmt = lease.statement(sql);
        turn.emplace(lease, false);
        base::sqlite::sqlBindTexts(stmt, values);
        int rc = base::sqlite::sqlStepRetry(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Another connection may have changed the schema since this one read it: prepared again, the
            // statement meets the schema as it is now, and fails the way a prepare on it fails.
            lease.giveBack(stmt, false);
            stmt = nullptr;
            stmt = lease.statement(sql);
            base::sqlite::sqlBindTexts(stmt, values);
            rc = base::sqlite::sqlStepRetry(stmt);
        }
        const std::int32_t count = base::sqlite::sqlColumnCount(stmt);
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        bool unique = true;
        for (std::int32_t i = 0; i < count; ++i) {
            std::string name = base::sqlite::sqlColumnName(stmt, i);
            for (const auto& n : names) {
                unique = unique && n != name;
            }
            names.push_back(std::move(name));
        }
        std::int64_t n = 0;
        while (rc == SQLITE_ROW) {
            SqlRow row;
            row.reserve(names.size());
            for (std::int32_t i = 0; i < count; ++i) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                std::string text = p != nullptr ? std::string(p) : std::string();
                if (unique) {
                    row.putNew(names[static_cast<std::size_t>(i)], std::move(text));
                } else {
                    row.put(names[static_cast<std::size_t>(i)], std::move(text));  // a later column wins
                }
            }
            try {
                onRow(std::move(row));
            } catch (...) {
                // The receiver's own failure, a database one included, is passed on as it is.
                lease.giveBack(stmt, false);
                stmt = nullptr;
                throw ReceiverFailed{std::current_exception()};
            }
            ++n;
            rc = base::sqlite::sqlStep(stmt);
        }
        sqlite3_stmt* done = stmt;
        stmt = nullptr;
        // A statement whose last step failed is not kept.
        if (lease.giveBack(done, rc == SQLITE_DONE) != SQLITE_OK || rc != SQLITE_DONE) {
            throw SqlException("Failed to execute sql command.");
        }
        return {true, SUCCESS, {}, n};
    } catch (const ReceiverFailed& failed) {
        std::rethrow_exception(failed.cause);
    } catch (const SqlException& e) {
        lease.giveBack(stmt, false);
        return {false, e.toString()};
    } catch (...) {
        lease.giveBack(stmt, false);
        throw;
    }
}

KestrelResult<std::string> BaseDao::setDbData(const std::string& sql,
                                              const std::vector<std::vector<std::string>>& rows) const {
    return setDbData({{sql, rows}});
}

KestrelResult<std::string> BaseDao::setDbData(
    const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& statements) const {
    std::vector<WriteStatement> writes;
    writes.reserve(statements.size());
    for (const auto& [sql, rows] : statements) {
        WriteStatement w;
        w.sql = sql;
        w.widths.reserve(rows.size());
        for (const auto& row : rows) {
            w.widths.push_back(row.size());
            w.values.insert(w.values.end(), row.begin(), row.end());
        }
        writes.push_back(std::move(w));
    }
    ConnectionLease lease(getDb(), linkPolicy());
    KestrelResult<std::string> result = runWrites(lease, writes);
    noteWrite(tableName);
    return result;
}

namespace {

// The transaction of runInTransaction; ended() runs after the commit or the rollback, when what the body
// wrote is seen by other connections or gone.
void runTransaction(const std::string& dbPath, const std::function<void(sqlite3*)>& body,
                    const std::function<void()>& ended) {
    static constexpr const char* SAVEPOINT = "kestrel_txn";
    ConnectionLease lease(dbPath);
    sqlite3* db = lease.db();
    WriteLock writes(lease);
    const bool nested = beginWrite(db, SAVEPOINT);
    try {
        body(db);
        commitWrite(lease, nested, SAVEPOINT);
    } catch (...) {
        rollbackWrite(db, nested, SAVEPOINT);
        ended();
        throw;
    }
    ended();
}

}  // namespace

void runInTransaction(const std::string& dbPath, const std::function<void(sqlite3*)>& body) {
    runTransaction(dbPath, body, [] { ++transactionCount(); });
}

void runInTransaction(const std::string& dbPath, const std::vector<std::string>& tables,
                      const std::function<void(sqlite3*)>& body) {
    // The body's own writes noted their tables before the commit; a reader between the two may have kept
    // rows of before it, so the versions move once more.
    runTransaction(dbPath, body, [&tables] {
        for (const std::string& table : tables) {
            noteWrite(table);
        }
    });
}

UnsyncedCommits::UnsyncedCommits(const std::string& dbPath) : key_(base::sqlite::DbConnections::cacheKey(dbPath)) {
    UnsyncedFiles& files = unsyncedFiles();
    std::lock_guard<std::mutex> lock(files.mtx);
    ++files.open[key_];
    ++files.total;
}

UnsyncedCommits::~UnsyncedCommits() {
    try {
        end();
    } catch (const std::exception&) {
        // The file was synced without waiting for the process's writers.
    }
}

void UnsyncedCommits::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    {
        UnsyncedFiles& files = unsyncedFiles();
        std::lock_guard<std::mutex> lock(files.mtx);
        if (--files.open[key_] == 0) {
            files.open.erase(key_);
        }
        --files.total;
    }
    // A transaction that began before this point may still commit unsynced: the file's writer lock waits for it.
    try {
        ConnectionLease lease(key_);
        const WriteLock writes(lease);
        syncFile(key_);
    } catch (...) {
        syncFile(key_);
        throw;
    }
}

}  // namespace base::dao
