#include "base/sqlite/sql_query.h"
#include "base/util/string_util.h"

#include <algorithm>

#include "base/util/json/json_data_type.h"

namespace base::sqlite {

using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

namespace {

std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += i == 0 ? "?" : ",?";
    }
    return out;
}

// Prepares, binds, steps once and answers column 0 as text ("" without a row).
std::string singleText(sqlite3* db, const std::string& sql, const std::vector<SqlVal>& payloads) {
    SqlRows rows = sqlGetResult(db, sql, payloads);
    if (rows.empty() || rows.front().empty()) {
        return {};
    }
    return rows.front().front();
}

}  // namespace

SqlCondition::SqlCondition(std::string column, const std::vector<std::string>& strPayloads)
    : payloads(convertStrPayloads(strPayloads)), column_(std::move(column)) {}

SqlCondition::SqlCondition(std::string column, std::vector<SqlVal> payloads)
    : payloads(std::move(payloads)), column_(std::move(column)) {}

std::string SqlCondition::toString() const {
    if (payloads.empty()) {
        return {};
    }
    if (payloads.size() == 1) {
        return "WHERE " + column_ + "=?";
    }
    return "WHERE " + column_ + " IN (" + placeholders(payloads.size()) + ")";
}

SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql, const std::vector<SqlVal>& payloads) {
    sqlite3_stmt* stmt = sqlPrepare(ppDb, sql);
    try {
        sqlBindParams(stmt, payloads);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    SqlRows rows;
    const std::int32_t count = sqlColumnCount(stmt);
    bool first = true;
    for (;;) {
        const int rc = first ? sqlStepRetry(stmt) : sqlStep(stmt);
        first = false;
        if (rc == SQLITE_ROW) {
            std::vector<std::string> row;
            row.reserve(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i) {
                row.push_back(sqlColumnText(stmt, i));
            }
            rows.push_back(std::move(row));
            continue;
        }
        if (rc == SQLITE_DONE) {
            sqlFinalize(stmt);
            return rows;
        }
        sqlFinalize(stmt);  // reports the failed step
        throw SqlException("Failed to execute sql command.");
    }
}

SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql) {
    return sqlGetResult(ppDb, sql, std::vector<SqlVal>{});
}

SqlRows sqlGetResult(sqlite3* ppDb, const std::string& sql, const std::vector<std::string>& strPayloads) {
    return sqlGetResult(ppDb, sql, convertStrPayloads(strPayloads));
}

SqlRows sqlSelect(sqlite3* ppDb, const std::string& table, const std::vector<std::string>& cols,
                  const std::optional<SqlCondition>& condition) {
    const std::string base = "SELECT " + util::stringConcat(cols, ",") + " FROM " + table;
    if (condition.has_value()) {
        return sqlGetResult(ppDb, base + " " + condition->toString(), condition->payloads);
    }
    return sqlGetResult(ppDb, base);
}

bool recordExists(sqlite3* ppDb, const std::string& table, const SqlCondition& condition) {
    sqlite3_stmt* stmt = sqlPrepare(ppDb, "SELECT count(*) FROM " + table + " " + condition.toString());
    StmtGuard guard(stmt);
    sqlBindParams(stmt, condition.payloads);
    const int rc = sqlStepRetry(stmt);
    if (rc != SQLITE_ROW) {
        sqlFinalize(guard.release());
        throw SqlException("Failed to execute sql command.");
    }
    const bool exists = sqlite3_column_int64(stmt, 0) > 0;
    sqlFinalize(guard.release());
    return exists;
}

bool checkTableExists(sqlite3* ppDb, const std::string& table) {
    return recordExists(ppDb, "sqlite_master", SqlCondition("name", std::vector<std::string>{table}));
}

std::int32_t sqlColumnCount(sqlite3_stmt* ppStmt) {
    return sqlite3_column_count(ppStmt);
}

std::string sqlColumnName(sqlite3_stmt* ppStmt, std::int32_t n) {
    const char* name = sqlite3_column_name(ppStmt, n);
    return name != nullptr ? std::string(name) : std::string();
}

std::string sqlColumnText(sqlite3_stmt* ppStmt, std::int32_t i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(ppStmt, i));
    return p != nullptr ? std::string(p) : std::string();
}

// ---- JSON-shaped access ----------------------------------------------------------------------------

std::string SqlType::toString() const {
    switch (value_) {
        case BOOLEAN:
            return "BOOLEAN";
        case INTEGER:
            return "INTEGER";
        case JSON:
            return "JSON";
        case NULL_:
            return "NULL";
        case REAL:
            return "REAL";
        case TEXT:
            return "TEXT";
    }
    return {};
}

SqlColumns::SqlColumns(std::vector<std::string> cols) : cols_(std::move(cols)) {}

SqlColumns::SqlColumns(std::vector<std::string> allCols, std::vector<std::pair<std::string, SqlType>> formatOptionsArr)
    : cols_(std::move(allCols)), formats_(std::move(formatOptionsArr)) {}

std::string SqlColumns::formatColumn(const std::string& col) const {
    auto it = std::find_if(formats_.begin(), formats_.end(), [&](const auto& f) { return f.first == col; });
    if (it != formats_.end()) {
        if (it->second == SqlType::JSON) {
            return "'" + col + "', json(" + col + ")";
        }
        if (it->second == SqlType::BOOLEAN) {
            return "'" + col + "', iif(" + col + "=1, json('true'), json('false'))";
        }
    }
    return "'" + col + "', " + col;
}

std::string SqlColumns::toString() const {
    std::vector<std::string> items;
    items.reserve(cols_.size());
    for (const auto& c : cols_) {
        items.push_back(formatColumn(c));
    }
    return util::stringConcat(items, ", ");
}

std::string SqlOrder::toString() const {
    switch (direction_) {
        case Direction::Asc:
            return "ORDER BY " + column_ + " ASC";
        case Direction::Desc:
            return "ORDER BY " + column_ + " DESC";
        case Direction::None:
            break;
    }
    return {};
}

std::string sqlJsonSelect(sqlite3* ppDb, const std::string& table, const SqlColumns& cols,
                          const SqlCondition& condition) {
    const std::string sql = "SELECT json_object(" + cols.toString() + ") FROM " + table + " " + condition.toString();
    return singleText(ppDb, sql, condition.payloads);
}

std::string sqlJsonSelectAll(sqlite3* ppDb, const std::string& table, const SqlColumns& cols,
                             const std::optional<SqlCondition>& condition, const SqlOrder& order) {
    const std::string inner = "SELECT " + util::stringConcat(cols.names(), ", ") + " FROM " + table + " " +
                              (condition.has_value() ? condition->toString() : std::string()) + " " + order.toString();
    const std::string sql = "SELECT json_group_array(json_object(" + cols.toString() + ")) FROM (" + inner + ")";
    return singleText(ppDb, sql, condition.has_value() ? condition->payloads : std::vector<SqlVal>{});
}

std::string parseColumnArr(const std::string& table, const std::vector<std::string>& cols) {
    return "INSERT INTO " + table + " (" + util::stringConcat(cols, ",") + ") VALUES (" + placeholders(cols.size()) +
           ")";
}

std::pair<std::string, std::vector<SqlVal>> parseJsonColumn(const FastJsonObject& json) {
    std::vector<std::string> keys;
    std::vector<SqlVal> values;
    for (const auto& [key, value] : json.getFields()) {
        keys.push_back(key);
        values.push_back(jsonValToPayload(value));
    }
    std::string text(1, '(');
    text += util::stringConcat(keys, ",");
    text += ") VALUES (";
    text += placeholders(keys.size());
    text += ')';
    return {std::move(text), std::move(values)};
}

std::pair<std::string, std::vector<SqlVal>> parseJsonColumnSet(const FastJsonObject& json,
                                                               const std::vector<std::string>& discardKeys) {
    std::vector<std::string> sets;
    std::vector<SqlVal> values;
    for (const auto& [key, value] : json.getFields()) {
        if (std::find(discardKeys.begin(), discardKeys.end(), key) != discardKeys.end()) {
            continue;
        }
        sets.push_back(key + "=?");
        values.push_back(jsonValToPayload(value));
    }
    return {util::stringConcat(sets, ","), std::move(values)};
}

SqlVal jsonValToPayload(const JsonValue& value) {
    switch (value.kind()) {
        case JsonKind::String:
            return SqlVal(value.asString());
        case JsonKind::Boolean:
            return SqlVal(value.asBool());
        case JsonKind::Float:
            return SqlVal(value.asFloat());
        case JsonKind::Integer:
            if (value.isBigUnsigned()) {
                // Beyond int64: keep the exact digits as text.
                return SqlVal(value.dump());
            }
            return SqlVal(value.asInt());
        case JsonKind::Null:
            return SqlVal();
        case JsonKind::Array:
        case JsonKind::Object:
            return SqlVal(value.dump());
    }
    return SqlVal();
}

SqlType jsonKindToSqlType(JsonKind kind) {
    switch (kind) {
        case JsonKind::Boolean:
            return SqlType::BOOLEAN;
        case JsonKind::Integer:
            return SqlType::INTEGER;
        case JsonKind::Float:
            return SqlType::REAL;
        case JsonKind::Null:
            return SqlType::NULL_;
        case JsonKind::Array:
        case JsonKind::Object:
            return SqlType::JSON;
        case JsonKind::String:
            return SqlType::TEXT;
    }
    return SqlType::TEXT;
}

std::pair<bool, std::string> validateJsonData(const FastJsonObject& json,
                                              const std::vector<std::pair<std::string, SqlType>>& expected) {
    for (const auto& [key, type] : expected) {
        std::optional<JsonValue> value = json.get(key);
        if (!value.has_value()) {
            return {false, "Missing key '" + key + "' in json object"};
        }
        if (value->isNull()) {
            continue;
        }
        const SqlType actual = jsonKindToSqlType(value->kind());
        if (actual != type) {
            return {false, "Type validation failed: '" + key + "'- " + actual.toString() + ". " + type.toString() +
                               " expected"};
        }
    }
    return {true, ""};
}

}  // namespace base::sqlite
