/*
 * Builds parameterised SELECT statements over one result table and runs them through BaseDao.
 * Values are bound to "?" placeholders, while column names, sort directions and the join word
 * become part of the statement text and are therefore validated first. The validators throw
 * std::invalid_argument, which both public reads turn into a failed result before any SQL runs.
 * Filter text and value list are built side by side and must stay in the same order, because
 * binding is positional.
 */
#include "base/dao/check_result/consistency_result_dao.h"

#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "base/util/string_util.h"

namespace base::dao::check_result {

using base::util::domain::WhereData;
using base::util::domain::WhereInData;
using base::util::json::FastJsonObject;

namespace {

constexpr char TABLE[] = "consistency_check_result_v4";

// Identifiers cannot be bound as statement parameters, so a name has to pass here before it is
// concatenated into SQL.
void checkColumn(const std::string& column) {
    if (!isSqlIdentifier(column)) {
        throw std::invalid_argument("Invalid column name: " + column);
    }
}

// Folds only ASCII letters, independent of the locale. Both texts must end together: "as" against
// "ASC" stops at i = 2 with 'C' left over, so a mere prefix does not match.
bool equalsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// Gives "?,?,?" for 3 and an empty text for 0. The caller must add exactly n values to its list.
std::string placeholders(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += i == 0 ? "?" : ",?";
    }
    return text;
}

}  // namespace

ConsistencyResultDao::ConsistencyResultDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = TABLE;
}

ConsistencyResultDao::ConsistencyResultDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = TABLE;
}

ConsistencyResultDao::ConsistencyResultDao(const std::string& dbFile) {
    tableName = TABLE;
    dbPath = dbFile;
}

// Each list's values are appended right after its placeholders. For example, column A with {x, y}
// and B with {z} give "A IN (?,?) AND B IN (?)" and {x, y, z}, if the map yields A first.
std::pair<std::string, std::vector<std::string>> ConsistencyResultDao::formatIn(const WhereInData& inMap) {
    std::string text;
    std::vector<std::string> values;
    for (const auto& [column, list] : inMap) {
        checkColumn(column);
        if (!text.empty()) {
            text += " AND ";
        }
        // An empty list stays a term: "IN ()" matches no row.
        text += column + " IN (" + placeholders(list.size()) + ")";
        values.insert(values.end(), list.begin(), list.end());
    }
    return {text, values};
}

std::pair<std::string, std::vector<std::string>> ConsistencyResultDao::formatLike(const WhereData& likeMap) {
    std::string text;
    std::vector<std::string> values;
    for (const auto& [column, search] : likeMap) {
        checkColumn(column);
        if (!text.empty()) {
            text += " OR ";
        }
        // The search text is literal: its "%" and "_" must not act as wildcards.
        text += column + " LIKE ? ESCAPE '\\'";
        // The wildcards are added after escaping, so these two "%" stay active while those in the
        // search text are literal. A search for "5%" matches any value containing "5%", provided
        // the escape character used is the backslash named in the ESCAPE clause.
        std::string pattern(1, '%');
        pattern.append(base::util::domain::escapeLikeValue(search)).push_back('%');
        values.push_back(std::move(pattern));
    }
    if (text.empty()) {
        return {text, values};
    }
    // The parentheses keep the OR terms together; without them, a preceding AND would bind to the
    // first LIKE alone.
    std::string group(1, '(');
    group.append(text).push_back(')');
    return {group, values};
}

std::pair<std::string, std::vector<std::string>> ConsistencyResultDao::formatWhereSql(
    const WhereData& likeMap, const WhereInData& inMap, const std::vector<std::string>& southList,
    const std::string& joinCondition) {
    // Checked even when there is no search group to join, so a bad word fails regardless of the
    // other inputs.
    if (!equalsNoCase(joinCondition, "AND") && !equalsNoCase(joinCondition, "OR")) {
        throw std::invalid_argument("Invalid join condition: " + joinCondition);
    }
    auto [filter, values] = formatIn(inMap);
    auto [search, searchValues] = formatLike(likeMap);
    if (!search.empty()) {
        filter = filter.empty() ? search : filter + " " + joinCondition + " " + search;
        // Appended behind the IN values because the search group stands behind the IN group in the
        // text; the southList values follow last for the same reason.
        values.insert(values.end(), std::make_move_iterator(searchValues.begin()),
                      std::make_move_iterator(searchValues.end()));
    }
    if (!southList.empty()) {
        const std::string exclusion = "RuleId NOT IN (" + placeholders(southList.size()) + ")";
        // Parenthesised so that an OR inside the filter cannot lift the exclusion.
        filter = filter.empty() ? exclusion : "(" + filter + ") AND " + exclusion;
        values.insert(values.end(), southList.begin(), southList.end());
    }
    return {filter, values};
}

// Entries keep their list order, so the first one is the primary sort key. Both keys are read
// before the empty-column skip, so even a skipped entry needs an "order".
std::string ConsistencyResultDao::formatOrderBy(const std::vector<FastJsonObject>& orderList) {
    std::string clause;
    for (const auto& entry : orderList) {
        const std::string order = entry.getString("order");
        const std::string column = entry.getString("data");
        if (column.empty()) {
            continue;
        }
        checkColumn(column);
        if (!equalsNoCase(order, "ASC") && !equalsNoCase(order, "DESC")) {
            throw std::invalid_argument("Invalid sort direction: " + order);
        }
        clause += clause.empty() ? " ORDER BY " : " , ";
        clause += column + " " + order;
    }
    return clause;
}

KestrelResult<SqlRow> ConsistencyResultDao::eachRow(const std::vector<std::string>& columns, const WhereInData& inMap,
                                                    const std::vector<FastJsonObject>& orderList,
                                                    const std::function<void(SqlRow&&)>& onRow) const {
    std::string sql;
    std::vector<std::string> values;
    try {
        for (const std::string& column : columns) {
            checkColumn(column);
        }
        // With no search and no exclusions, only the IN terms remain, and "AND" merely satisfies
        // the join check.
        auto [filter, filterValues] = formatWhereSql({}, inMap, {}, "AND");
        sql = "SELECT " + (columns.empty() ? std::string("*") : base::util::stringConcat(columns, ",")) + " FROM " +
              tableName;
        if (!filter.empty()) {
            sql += " WHERE " + filter;
        }
        if (const std::string order = formatOrderBy(orderList); !order.empty()) {
            sql += " " + order;
        }
        // Moved out of the try block's scope, since the statement runs after it. Only building the
        // statement is guarded here: an exception from eachDbRow or onRow is not turned into a
        // result by this handler.
        values = std::move(filterValues);
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
    return eachDbRow(sql, values, onRow);
}

// Takes the filter and values as formatWhereSql returned them, so the count covers the same rows
// as the page query without its LIMIT. Failures are thrown because the plain integer return has no
// room for an error.
std::int64_t ConsistencyResultDao::getCount(const std::string& filter, const std::vector<std::string>& values) const {
    std::string sql = "SELECT count(*) as Num FROM " + tableName;
    if (!filter.empty()) {
        sql += " WHERE " + filter;
    }
    const auto result = getDbData(sql, values);
    if (!result.errorCode || result.data.empty()) {
        throw std::runtime_error(result.errorCode ? std::string("count answered no row") : result.msg);
    }
    const auto& row = result.data.front();
    return base::util::StringToInt64(row.contains("Num") ? row.at("Num") : std::string("0"));
}

KestrelResult<SqlRow> ConsistencyResultDao::selectData(const WhereData& likeMap, const WhereInData& inMap,
                                                       const std::vector<std::string>& southList,
                                                       const std::vector<FastJsonObject>& orderList,
                                                       std::int64_t pageSize, std::int64_t offSet,
                                                       const std::string& joinCondition) const {
    std::string filter;
    std::vector<std::string> values;
    std::string order;
    try {
        std::tie(filter, values) = formatWhereSql(likeMap, inMap, southList, joinCondition);
        order = formatOrderBy(orderList);
    } catch (const std::invalid_argument& e) {
        return {false, e.what()};
    }
    // The table has no Id column: the row id stands in for it.
    std::string sql = "SELECT rowid AS Id, * FROM " + tableName;
    if (!filter.empty()) {
        sql += " WHERE " + filter;
    }
    if (!order.empty()) {
        sql += " " + order;
    }
    // A pageSize of 0 or a negative offSet turns paging off and returns every match. With pageSize
    // 20 and offSet 40, rows 41 to 60 of the ordered matches are read.
    const bool paged = pageSize > 0 && offSet >= 0;
    if (paged) {
        sql += " LIMIT " + std::to_string(pageSize) + " OFFSET " + std::to_string(offSet);
    }
    auto result = getDbData(sql, values);
    // A true errorCode means success, so this branch returns the failure before any count is
    // tried.
    if (!result.errorCode) {
        return result;
    }
    // A page holds at most pageSize rows, so the total needs a second query; unpaged, the rows at
    // hand already are the total.
    result.count = paged ? getCount(filter, values) : static_cast<std::int64_t>(result.data.size());
    return result;
}

}  // namespace base::dao::check_result
