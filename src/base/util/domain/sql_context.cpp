#include "base/util/domain/sql_context.h"

#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::util::domain {

std::string WhereLikeEnum::toString() const {
    switch (value_) {
        case any:
            return "any";
        case head:
            return "head";
        case tail:
            return "tail";
        case custom:
            return "custom";
    }
    return {};
}

std::string WhereLikeEnum::pattern(std::string_view v) const {
    switch (value_) {
        case any: {
            std::string out(1, '%');
            out += escapeLikeValue(v);
            out += '%';
            return out;
        }
        case head: {
            std::string out(1, '%');
            out += escapeLikeValue(v);
            return out;
        }
        case tail:
            return escapeLikeValue(v) + '%';
        case custom:
            break;
    }
    return std::string(v);
}

std::string escapeLikeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (char c : v) {
        if (c == '\\' || c == '%' || c == '_') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

void SqlContext::appendWhere(const WhereData& whereData, const WhereInData& whereInData,
                             const std::string& joinCondition, const WhereLikeData& whereLikeData, bool whereNot) {
    SqlUtil::formatWhere(*this, joinCondition, whereData, whereInData, whereLikeData, whereNot);
}

void SqlContext::appendInsert(const OrderedMap<std::string>& data) {
    SqlUtil::formatInsert(data, *this);
}

void SqlContext::appendInsert(OrderedMap<std::string>&& data) {
    SqlUtil::formatInsert(std::move(data), *this);
}

void SqlContext::appendOrderBy(const std::vector<json::FastJsonObject>& orderList) {
    SqlUtil::formatOrderBy(*this, orderList);
}

void SqlUtil::formatWhere(SqlContext& context, const std::string& joinCondition, const WhereData& whereData,
                          const WhereInData& whereInData, const WhereLikeData& whereLikeData, bool whereNot) {
    // An empty value stays a condition (column = ''): dropping it would widen an update or delete to the
    // whole table.
    for (const auto& [column, value] : whereData) {
        WhereCondition cond(whereNot);
        cond.key = column;
        cond.whereString = value;
        context.whereCondition.push_back(std::move(cond));
    }
    for (const auto& [column, list] : whereInData) {
        if (list.empty()) {
            continue;
        }
        WhereCondition cond(whereNot);
        cond.key = column;
        cond.whereList = list;
        cond.conditionType = "IN";
        context.whereCondition.push_back(std::move(cond));
    }
    for (const auto& [column, like] : whereLikeData) {
        WhereCondition cond(whereNot);
        cond.key = column;
        cond.likeType = like.first;
        cond.whereString = like.second;
        cond.conditionType = "LIKE";
        cond.joinCondition = joinCondition;
        context.whereCondition.push_back(std::move(cond));
    }
}

void SqlUtil::formatWhereLike(SqlContext& context, const std::vector<std::string>& whereLikeData,
                              const std::string& whereKey, WhereLikeEnum likeType, const std::string& joinCondition,
                              bool whereNot) {
    for (const auto& value : whereLikeData) {
        WhereCondition cond(whereNot);
        cond.key = whereKey;
        cond.likeType = likeType;
        cond.whereString = value;
        cond.conditionType = "LIKE";
        cond.joinCondition = joinCondition;
        context.whereCondition.push_back(std::move(cond));
    }
}

namespace {

template <typename Map>
std::vector<Insert> toInserts(Map&& insert) {
    std::vector<Insert> row;
    row.reserve(insert.size());
    for (auto& [key, value] : insert) {
        if constexpr (std::is_rvalue_reference_v<Map&&>) {
            row.push_back(Insert{std::move(key), std::move(value)});
        } else {
            row.push_back(Insert{key, value});
        }
    }
    return row;
}

template <typename Map>
void addInsertRow(Map&& insert, SqlContext& context) {
    if (insert.empty()) {
        return;
    }
    if (context.insert.empty() && context.insertBatch.empty()) {
        context.insert = toInserts(std::forward<Map>(insert));
        return;
    }
    // A further row: the pending row (possibly none) becomes a batch of its own, then the new row.
    InsertBatch pending;
    pending.list = std::move(context.insert);
    context.insert.clear();
    context.insertBatch.push_back(std::move(pending));
    InsertBatch row;
    row.list = toInserts(std::forward<Map>(insert));
    context.insertBatch.push_back(std::move(row));
}

}  // namespace

void SqlUtil::formatInsert(const OrderedMap<std::string>& insert, SqlContext& context) {
    addInsertRow(insert, context);
}

void SqlUtil::formatInsert(OrderedMap<std::string>&& insert, SqlContext& context) {
    addInsertRow(std::move(insert), context);
}

void SqlUtil::formatOrderBy(SqlContext& context, const std::vector<json::FastJsonObject>& orderList) {
    for (const auto& item : orderList) {
        OrderBy order;
        order.byType = item.getString("order");
        order.byValue = item.getString("data");
        context.orderBy.push_back(std::move(order));
    }
}

void SqlUtil::formatOrderBy(SqlContext& context, const std::vector<json::JsonValue>& orderList) {
    auto text = [](const json::JsonValue& v) { return v.isString() ? v.asString() : v.dump(); };
    for (const auto& value : orderList) {
        json::FastJsonObject item(value);
        OrderBy order;
        order.byType = text(item["order"]);
        order.byValue = text(item["data"]);
        context.orderBy.push_back(std::move(order));
    }
}

std::string getColValue(const SqlRow& row, std::string_view col) {
    auto it = row.find(col);
    if (it != row.end()) {
        return it->second;
    }
    DEBUG_LOG_ERROR("database col " + std::string(col) + " get failed");
    return {};
}

std::string sqlBoolToString(bool boolValue) {
    return boolValue ? "1" : "0";
}

bool sqlStringToBool(std::string_view strValue) {
    return strValue != "0";
}

}  // namespace base::util::domain
