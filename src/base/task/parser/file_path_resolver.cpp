/*
 * Turns a file filter into the concrete stored paths it selects, so that a read can name them
 * exactly rather than match patterns. One step loads a column's distinct paths and indexes them,
 * keeping the result until the table's version changes; the other looks the filter up in that
 * index. The cached tables are shared between callers under a mutex, and each is handed out as a
 * read-only snapshot that outlives its replacement in the cache.
 */
#include "base/task/parser/file_path_resolver.h"

#include <algorithm>
#include <utility>

#include "base/task/parser/default_parser.h"
#include "base/util/domain/sql_context.h"
#include "base/util/string_util.h"

namespace base::task::parser {

std::shared_ptr<const FilePathResolver::Table> FilePathResolver::table(const base::dao::BaseDao& dao,
                                                                       const std::string& column) {
    const std::string key = dao.databasePath() + '\n' + dao.tableName + '\n' + column;
    // Held across the database read as well, so callers that miss at the same time wait for one
    // load instead of each running the query.
    std::lock_guard<std::mutex> lock(mtx_);
    // Taken before the read: a write that lands during it makes the next call read again.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(dao.tableName);
    if (const auto it = tables_.find(key); it != tables_.end() && it->second->version == version) {
        return it->second;
    }
    base::util::domain::SqlContext sql;
    sql.select.push_back("DISTINCT " + column);
    const base::util::KestrelResult<base::util::domain::SqlRow> rows = dao.getData(sql);
    if (!rows.errorCode) {
        // Drops the outdated entry too, so a failed read leaves nothing cached and the next call
        // tries again.
        tables_.erase(key);
        return nullptr;
    }
    auto read = std::make_shared<Table>();
    read->version = version;
    read->paths.reserve(rows.data.size());
    for (const base::util::domain::SqlRow& row : rows.data) {
        read->paths.push_back(base::util::domain::getColValue(row, column));
    }
    // A NULL reads as the empty text, beside a real empty text: one entry for both (neither is selected).
    std::sort(read->paths.begin(), read->paths.end());
    read->paths.erase(std::unique(read->paths.begin(), read->paths.end()), read->paths.end());
    read->folded.reserve(read->paths.size());
    for (std::size_t i = 0; i < read->paths.size(); ++i) {
        const std::string& path = read->paths[i];
        read->exact.emplace(path, i);
        std::string low = base::util::toLower(path);
        // Indexes the text after each slash: "/ws/app1/mds/factory.json" is found under
        // "ws/app1/mds/factory.json", "app1/mds/factory.json", "mds/factory.json" and
        // "factory.json". A suffix match thus becomes a key lookup.
        for (std::size_t slash = low.find('/'); slash != std::string::npos; slash = low.find('/', slash + 1)) {
            read->afterSlash.emplace(low.substr(slash + 1), i);
        }
        read->folded.push_back(std::move(low));
    }
    tables_[key] = read;
    return read;
}

// No value means the paths cannot stand in for the filter: it is empty, the table could not be
// read, or too many paths match. An empty list is a real answer: the filter selects nothing.
std::optional<std::vector<std::string>> FilePathResolver::resolve(const base::dao::BaseDao& dao,
                                                                  const std::string& modelName,
                                                                  const std::string& filter,
                                                                  const std::string& column) {
    if (filter.empty()) {
        return std::nullopt;
    }
    const std::shared_ptr<const Table> paths = table(dao, column);
    if (!paths) {
        return std::nullopt;
    }
    std::vector<std::size_t> hits;
    // The file terms: the path itself ("="), or any path ending in "/" + it (LIKE "%/target").
    if (const auto it = paths->exact.find(filter); it != paths->exact.end()) {
        hits.push_back(it->second);
    }
    // Unlike the exact lookup, this one ignores case, since both the keys and the filter are
    // lowered.
    const auto [begin, end] =
        paths->afterSlash.equal_range(base::util::toLower(base::util::stringPadLeft(filter, "/").substr(1)));
    for (auto it = begin; it != end; ++it) {
        hits.push_back(it->second);
    }
    if (!DefaultParser::isFileTarget(modelName, filter)) {
        // The folder target's terms: the path starts with "dir/" (LIKE "dir/%") or holds "/dir/" (LIKE
        // "%/dir/%").
        const std::string dir = base::util::toLower(base::util::stringPadEnds(filter, "/"));
        const std::string head = dir.substr(1);
        for (std::size_t i = 0; i < paths->folded.size(); ++i) {
            const std::string& low = paths->folded[i];
            // With the filter "app1/mds", "app1/mds/x" matches at its start and "/ws/app1/mds/x"
            // inside, but "app1/mds2/x" does not, because the closing slash is part of the
            // comparison.
            if (low.compare(0, head.size(), head) == 0 || low.find(dir) != std::string::npos) {
                hits.push_back(i);
            }
        }
    }
    // One path can be hit several times: "/ws/a.sr" as a filter finds itself both as the exact
    // path and after its first slash. Duplicates must go before the count is held against the
    // limit.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    if (hits.size() > MAX_PATHS) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(hits.size());
    for (std::size_t i : hits) {
        out.push_back(paths->paths[i]);
    }
    return out;
}

}  // namespace base::task::parser
