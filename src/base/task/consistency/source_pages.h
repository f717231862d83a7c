#pragma once
// The pages of source rows read for one file, shared by the file's rules that read the same table: a rule
// gets the rows an earlier one read as long as nothing has written the table since. Holds a bounded number
// of rows; pages past the bound are read by each rule itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency {

class SourcePages {
  public:
    static constexpr std::size_t MAX_ROWS = 1000;

    // The page kept for the table of `dao` (in its database), or null.
    const std::vector<base::util::domain::SqlRow>* find(const base::dao::BaseDao& dao, std::int64_t page) const;
    // Keeps a page that was read while the table had `version` (BaseDao::tableVersion before the read).
    void keep(const base::dao::BaseDao& dao, std::int64_t page, std::uint64_t version,
              const std::vector<base::util::domain::SqlRow>& rows);

  private:
    struct Page {
        std::uint64_t version = 0;
        std::vector<base::util::domain::SqlRow> rows;
    };
    static std::string keyOf(const base::dao::BaseDao& dao, std::int64_t page);
    std::map<std::string, Page> pages_;
    std::size_t rows_ = 0;
};

}  // namespace base::task::consistency
