#pragma once
// Query descriptions for the data-access classes: which columns to read, which terms filter the rows,
// which rows to write, the order and the page. The builders only record entries; BaseDao turns a context
// into one statement whose values are all bound parameters.
#include <cstdint>
#include <initializer_list>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::util::domain {

// A small map that keeps insertion order (lookups are linear: meant for rows and column maps).
// operator[] appends a missing key; assigning an existing key keeps its place.
template <typename V>
class OrderedMap {
  public:
    using value_type = std::pair<std::string, V>;
    using Storage = std::vector<value_type>;
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& entry : init) {
            (*this)[entry.first] = entry.second;
        }
    }
    // From any range of (key, value) pairs, e.g. a std::map.
    template <std::ranges::input_range R>
    requires(!std::same_as<std::remove_cvref_t<R>, OrderedMap>) explicit OrderedMap(const R& range) {
        for (const auto& [k, v] : range) {
            (*this)[std::string_view(k)] = V(v);
        }
    }

    V& operator[](std::string_view key) {
        auto it = find(key);
        if (it != items_.end()) {
            return it->second;
        }
        items_.emplace_back(std::string(key), V());
        return items_.back().second;
    }
    // Sets the key (appending it when new).
    void put(std::string key, V value) {
        auto it = find(key);
        if (it != items_.end()) {
            it->second = std::move(value);
        } else {
            items_.emplace_back(std::move(key), std::move(value));
        }
    }
    // Appends without looking for the key; the caller knows it is new.
    void putNew(std::string key, V value) { items_.emplace_back(std::move(key), std::move(value)); }
    const V& at(std::string_view key) const {
        auto it = find(key);
        if (it == items_.end()) {
            throw std::out_of_range("OrderedMap: no key '" + std::string(key) + "'");
        }
        return it->second;
    }
    iterator find(std::string_view key) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return items_.end();
    }
    const_iterator find(std::string_view key) const {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return items_.end();
    }
    bool contains(std::string_view key) const { return find(key) != items_.end(); }
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    bool erase(std::string_view key) {
        auto it = find(key);
        if (it == items_.end()) {
            return false;
        }
        items_.erase(it);
        return true;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void reserve(std::size_t n) { items_.reserve(n); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // Same entries in the same order.
    bool operator==(const OrderedMap& other) const = default;

  private:
    Storage items_;
};

// One result row: column name -> text, in the statement's column order.
using SqlRow = OrderedMap<std::string>;

// Where the wildcards of a LIKE term go around the value v.
class WhereLikeEnum {
  public:
    enum Value : std::uint8_t {
        any,    // %v%
        head,   // %v  (the text ends with v)
        tail,   // v%  (the text starts with v)
        custom  // v as the caller wrote it, wildcards included
    };

    constexpr WhereLikeEnum(Value v = any) : value_(v) {}  // NOLINT(google-explicit-constructor)
    constexpr Value value() const { return value_; }
    // "any", "head", "tail", "custom".
    std::string toString() const;
    // The pattern to bind. For any, head and tail the value is literal: "\", "%" and "_" in it are escaped
    // (the statement says ESCAPE '\'); custom is used unchanged, under the same ESCAPE, so literal parts
    // of a custom pattern go through escapeLikeValue.
    std::string pattern(std::string_view v) const;
    bool operator==(const WhereLikeEnum& other) const { return toString() == other.toString(); }

  private:
    Value value_;
};

// "\", "%" and "_" escaped with "\" so that the text matches itself in LIKE ... ESCAPE '\'.
std::string escapeLikeValue(std::string_view v);

// One filter term.
class WhereCondition {
  public:
    explicit WhereCondition(bool whereNot = false) : whereNot(whereNot) {}

    std::string key;
    std::string joinCondition = "AND";  // written before the term when it is not the first
    std::string conditionType = "=";    // "=", "IN" or "LIKE"
    std::string whereString;
    WhereLikeEnum likeType = WhereLikeEnum::any;
    std::vector<std::string> whereList;
    bool whereNot;
    // False for an "=" term that keeps about every row: it filters the rows found, but never finds them.
    // Only for a TEXT column: the term is written "+key = ?", which compares without the column's affinity.
    bool indexed = true;
};

// One column of a row to write.
struct Insert {
    std::string key;
    std::string value;
};

// One row of a multi-row write.
struct InsertBatch {
    std::vector<Insert> list;
};

// One sort key.
struct OrderBy {
    std::string byValue;         // the column
    std::string byType = "ASC";  // "ASC" or "DESC"
};

using WhereData = OrderedMap<std::string>;
using WhereInData = OrderedMap<std::vector<std::string>>;
using WhereLikeData = OrderedMap<std::pair<WhereLikeEnum, std::string>>;

class SqlContext {
  public:
    SqlContext() = default;

    std::vector<Insert> insert;            // the single pending row
    std::vector<InsertBatch> insertBatch;  // the rows of a multi-row write
    std::vector<std::string> select;       // empty: all columns; entries may be expressions
    std::vector<WhereCondition> whereCondition;
    std::vector<OrderBy> orderBy;
    std::int64_t pageSize = 0;  // a read is paged when pageSize > 0 and offSet >= 0
    std::int64_t offSet = -1;
    // A paged read also answers the number of all matching rows; a caller that never reads it skips that query.
    bool countRows = true;
    // A paged read that goes on where an earlier page of the same read ended: the sort key values of that
    // page's last row, one per key of orderBy (all ascending, the last one unique). The page is then the
    // pageSize rows that sort after them, found from there instead of by walking offSet rows again.
    std::vector<std::string> after;

    // SqlUtil::formatWhere(*this, joinCondition, whereData, whereInData, whereLikeData, whereNot).
    void appendWhere(const WhereData& whereData = {}, const WhereInData& whereInData = {},
                     const std::string& joinCondition = "AND", const WhereLikeData& whereLikeData = {},
                     bool whereNot = false);
    // SqlUtil::formatInsert(data, *this).
    void appendInsert(const OrderedMap<std::string>& data);
    void appendInsert(OrderedMap<std::string>&& data);
    // SqlUtil::formatOrderBy(*this, orderList).
    void appendOrderBy(const std::vector<json::FastJsonObject>& orderList);
};

class SqlUtil {
  public:
    SqlUtil() = delete;

    // Appends, in this order: one "=" term per whereData entry (an empty value is a real condition: it
    // matches the empty text), one "IN" term per non-empty whereInData list, one "LIKE" term per
    // whereLikeData entry. Only the LIKE terms take joinCondition; whereNot applies to all of them.
    static void formatWhere(SqlContext& context, const std::string& joinCondition = "AND",
                            const WhereData& whereData = {}, const WhereInData& whereInData = {},
                            const WhereLikeData& whereLikeData = {}, bool whereNot = false);
    // One LIKE term on whereKey per value, each joined by joinCondition.
    static void formatWhereLike(SqlContext& context, const std::vector<std::string>& whereLikeData,
                                const std::string& whereKey, WhereLikeEnum likeType = WhereLikeEnum::any,
                                const std::string& joinCondition = "AND", bool whereNot = false);
    // The first row goes to context.insert; further rows move everything into context.insertBatch.
    static void formatInsert(const OrderedMap<std::string>& insert, SqlContext& context);
    static void formatInsert(OrderedMap<std::string>&& insert, SqlContext& context);
    // One OrderBy per object from its required string members "order" and "data".
    static void formatOrderBy(SqlContext& context, const std::vector<json::FastJsonObject>& orderList);
    // The same for JSON objects held as values; each member's JSON text is taken.
    static void formatOrderBy(SqlContext& context, const std::vector<json::JsonValue>& orderList);
};

// The row's text for col; a missing column is logged on the debug log and gives "".
std::string getColValue(const SqlRow& row, std::string_view col);
// The stored form of a flag: "1" or "0".
std::string sqlBoolToString(bool boolValue);
// False only for "0".
bool sqlStringToBool(std::string_view strValue);

}  // namespace base::util::domain
