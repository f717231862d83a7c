/*
 * Answers which values a table holds, or reads the rows for many values, with as few queries as
 * the case allows. KeptRead guards a whole-table read by database path and table version, and
 * KeptValues fills its set through it, so a kept set serves later calls until the table changes.
 * readRowsWhereIn and distinctValuesIn keep nothing between calls and query for just the values
 * given. Throughout, a result's errorCode is true on success, so the negated test is the failure
 * branch.
 */
#include "base/task/consistency/strategy/page_lookup.h"

#include <algorithm>
#include <cstddef>

#include "base/util/domain/row_value.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy {

namespace {

// Names per IN list: far below the statement's parameter limit.
constexpr std::size_t QUERY_CHUNK = 500;

char foldAscii(char c) {
    // Bytes outside A to Z pass unchanged, so accented letters in multi-byte text still differ by
    // case.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool KeptRead::current(const base::dao::BaseDao& dao) const {
    // tableVersion is given the table name alone, so the database path is compared too; otherwise
    // a same-named table in another database could pass for the one read.
    return kept_ && version_ == base::dao::BaseDao::tableVersion(dao.tableName) && db_ == dao.databasePath();
}

bool KeptRead::read(const base::dao::BaseDao& dao, const base::util::domain::SqlContext& query,
                    const std::function<void(const base::util::domain::SqlRow&)>& onRow) {
    // Dropped first, so that each early return below leaves current() answering false.
    kept_ = false;
    const std::string db = dao.databasePath();
    // Taken before the query: a write that lands during the read then shows as a difference in the
    // check after the rows.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(dao.tableName);
    // Example: a first call at version 7 answers false, a second at 7 reads. After a write to 8,
    // the next call answers false again and the one after it reads.
    const bool quiet = asked_ && version == askedVersion_ && db == askedDb_;
    asked_ = true;
    askedVersion_ = version;
    askedDb_ = db;
    if (!quiet) {
        // Written since the last call (or never asked): while a parse still fills the table, every call
        // would read it whole again. The caller asks for its row alone until the table stays unchanged
        // from one call to the next.
        return false;
    }
    const auto rows = dao.getData(query);
    if (!rows.errorCode) {
        return false;
    }
    // Rows go out before the final version check, so onRow should only collect into something the
    // caller can discard.
    for (const auto& row : rows.data) {
        onRow(row);
    }
    if (base::dao::BaseDao::tableVersion(dao.tableName) != version) {
        return false;  // written meanwhile: the rows may not fit together
    }
    kept_ = true;
    db_ = db;
    version_ = version;
    return true;
}

const std::unordered_set<std::string>* KeptValues::get(const base::dao::BaseDao& dao, const std::string& column,
                                                       const base::util::domain::WhereData& equal) {
    // The kept set is recognised by version and database only, so one instance must be asked about
    // the same table, column and filter every time.
    if (read_.current(dao)) {
        return &values_;
    }
    values_.clear();
    base::util::domain::SqlContext query;
    query.select = {"DISTINCT " + column};
    query.appendWhere(equal);
    query.countRows = false;
    const bool kept = read_.read(dao, query, [this, &column](const base::util::domain::SqlRow& row) {
        values_.insert(base::util::domain::columnOrEmpty(row, column));
    });
    // A read that was refused halfway may have filled part of the set. nullptr means "not known",
    // which the caller must keep apart from an empty set.
    if (!kept) {
        values_.clear();
        return nullptr;
    }
    return &values_;
}

bool likeContains(std::string_view text, std::string_view literal) {
    // Needed for an empty text: std::search would return begin, which equals end there, and the
    // answer would be false although '%%' matches.
    if (literal.empty()) {
        return true;
    }
    if (literal.size() > text.size()) {
        return false;
    }
    const auto equal = [](char a, char b) { return foldAscii(a) == foldAscii(b); };
    return std::search(text.begin(), text.end(), literal.begin(), literal.end(), equal) != text.end();
}

bool readRowsWhereIn(const base::dao::BaseDao& dao, const std::vector<std::string>& select,
                     const base::util::domain::WhereData& equal, const std::string& column,
                     const std::vector<std::string>& values,
                     const std::function<void(const base::util::domain::SqlRow&)>& onRow) {
    // With 1200 values the chunks are 0 to 500, 500 to 1000 and 1000 to 1200. No values means no
    // query and a true answer. A value repeated in two chunks delivers its rows twice.
    for (std::size_t begin = 0; begin < values.size(); begin += QUERY_CHUNK) {
        const std::size_t end = std::min(values.size(), begin + QUERY_CHUNK);
        base::util::domain::SqlContext query;
        query.select = select;
        query.appendWhere(equal,
                          {{column, std::vector<std::string>(values.begin() + static_cast<std::ptrdiff_t>(begin),
                                                             values.begin() + static_cast<std::ptrdiff_t>(end))}});
        const auto rows = dao.getData(query);
        // Rows of earlier chunks have already reached onRow by now, so after false the caller
        // holds a partial result.
        if (!rows.errorCode) {
            return false;
        }
        for (const auto& row : rows.data) {
            onRow(row);
        }
    }
    return true;
}

std::optional<std::unordered_set<std::string>> distinctValuesIn(const base::dao::BaseDao& dao,
                                                                const std::string& column,
                                                                const base::util::domain::WhereData& equal,
                                                                const std::vector<std::string>& values) {
    // One probe per value for its first row: a DISTINCT over the values reads every row that holds one of
    // them, and a common value is held by a share of the table that grows with the table.
    std::unordered_set<std::string> found;
    std::unordered_set<std::string> asked;
    for (const std::string& value : values) {
        if (!asked.insert(value).second) {
            continue;
        }
        base::util::domain::WhereData terms = equal;
        terms.put(column, value);
        base::util::domain::SqlContext query;
        query.select = {column};
        query.appendWhere(terms);
        // One row is enough to prove that the value exists, and no total is needed.
        query.pageSize = 1;
        query.offSet = 0;
        query.countRows = false;
        const auto rows = dao.getData(query);
        // One failed probe voids the whole answer, so a value that could not be looked up is never
        // reported as absent.
        if (!rows.errorCode) {
            return std::nullopt;
        }
        if (!rows.data.empty()) {
            found.insert(value);
        }
    }
    return found;
}

std::optional<std::unordered_set<std::string>> definedInterfaceNames(const base::dao::BaseDao& dao,
                                                                     const std::string& tableType,
                                                                     const std::vector<std::string>& names) {
    return distinctValuesIn(dao, "IntfName", {{"TableType", tableType}}, names);
}

}  // namespace base::task::consistency::strategy
