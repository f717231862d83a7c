#pragma once
// The paths of a parse table that a file filter selects, found in memory from the table's distinct paths,
// read once per table and kept while nothing writes the table (BaseDao::tableVersion).
//
// A file filter's terms (DefaultParser::appendFilter) hold a pattern that no index can seek: every read of a
// file's rows would match it against every path of the table, so reading the files of a table one by one
// cost the square of its size. With the paths resolved here, a read of one file seeks the table's path index
// instead, at the same cost whatever the table's size.
//
// The paths selected are exactly those the terms select in SQLite: "=" compares bytes, LIKE ignores the
// case of ASCII letters (and only theirs), and the filter's "%", "_" and "\" are literal.
//
// One resolver may serve several threads at once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/dao/base_dao.h"

namespace base::task::parser {

class FilePathResolver {
  public:
    // More paths than this for one filter go to the statement as the filter's terms instead.
    static constexpr std::size_t MAX_PATHS = 500;

    // The values of `column` in the table of `dao` that appendFilter(modelName, filter, column) selects, in
    // ascending byte order, each once. Empty filter, more than MAX_PATHS matches, or a table whose paths
    // could not be read: nullopt, and the caller filters by the terms themselves.
    std::optional<std::vector<std::string>> resolve(const base::dao::BaseDao& dao, const std::string& modelName,
                                                    const std::string& filter, const std::string& column = "FilePath");

  private:
    struct Table {
        std::uint64_t version = 0;
        std::vector<std::string> paths;   // distinct, ascending
        std::vector<std::string> folded;  // the same, ASCII letters in lower case
        std::unordered_map<std::string, std::size_t> exact;
        // Folded text after each "/" of a path -> the path's index.
        std::unordered_multimap<std::string, std::size_t> afterSlash;
    };

    std::shared_ptr<const Table> table(const base::dao::BaseDao& dao, const std::string& column);

    std::mutex mtx_;
    std::map<std::string, std::shared_ptr<const Table>> tables_;
};

}  // namespace base::task::parser
