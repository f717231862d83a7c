/*
 * Caches pages of source rows by database path, table name and page number. Each page carries the
 * table version passed to keep, and find returns it only while that version is current, so a write
 * to the table needs no explicit removal here.
 */
#include "base/task/consistency/source_pages.h"

namespace base::task::consistency {

using base::util::domain::SqlRow;

std::string SourcePages::keyOf(const base::dao::BaseDao& dao, std::int64_t page) {
    return dao.databasePath() + '\n' + dao.tableName + '\n' + std::to_string(page);
}

const std::vector<SqlRow>* SourcePages::find(const base::dao::BaseDao& dao, std::int64_t page) const {
    const auto it = pages_.find(keyOf(dao, page));
    if (it == pages_.end() || it->second.version != base::dao::BaseDao::tableVersion(dao.tableName)) {
        return nullptr;
    }
    return &it->second.rows;
}

void SourcePages::keep(const base::dao::BaseDao& dao, std::int64_t page, std::uint64_t version,
                       const std::vector<SqlRow>& rows) {
    const std::string key = keyOf(dao, page);
    // The old page leaves the count before the bound is tested, so replacing a page does not count
    // it twice. If the new one does not fit, neither remains.
    if (const auto it = pages_.find(key); it != pages_.end()) {
        rows_ -= it->second.rows.size();
        pages_.erase(it);
    }
    if (rows_ + rows.size() > MAX_ROWS) {
        return;
    }
    rows_ += rows.size();
    pages_.emplace(key, Page{version, rows});
}

}  // namespace base::task::consistency
