#pragma once
// Look-ups a rule makes once for a whole page of source rows instead of once per row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy {

// A read of a whole table that a rule keeps across its rows and files: good while the table's database and
// version (BaseDao::tableVersion) stay those it was read with.
class KeptRead {
  public:
    // True when a read is kept and the table of dao has neither moved nor been written since.
    bool current(const base::dao::BaseDao& dao) const;
    // Runs the query on dao's table and hands each row to onRow, in the order read. True, and kept, when the
    // read succeeded and nothing wrote the table meanwhile; false otherwise (what onRow got is then not to be
    // used). The table is read only when nothing wrote it since the previous call: the first call, and the
    // first after a write, answer false without reading.
    bool read(const base::dao::BaseDao& dao, const base::util::domain::SqlContext& query,
              const std::function<void(const base::util::domain::SqlRow&)>& onRow);
    void forget() { kept_ = false; }

  private:
    bool kept_ = false;
    std::string db_;
    std::uint64_t version_ = 0;
    // What the previous call of read saw.
    bool asked_ = false;
    std::string askedDb_;
    std::uint64_t askedVersion_ = 0;
};

// The distinct texts of one column of a table (of the rows that match `equal`), read once and kept while the
// table stays unchanged: the answer of an existence probe per value without a query per value.
class KeptValues {
  public:
    // The values, read again when the table changed; nullptr when they could not be read whole.
    const std::unordered_set<std::string>* get(const base::dao::BaseDao& dao, const std::string& column,
                                               const base::util::domain::WhereData& equal = {});

  private:
    KeptRead read_;
    std::unordered_set<std::string> values_;
};

// What LIKE '%<literal>%' (literal escaped) answers in SQL: the text holds the literal, ASCII letters
// compared regardless of case.
bool likeContains(std::string_view text, std::string_view literal);

// Reads the `select` columns of the rows whose `column` is one of `values` (and that match `equal`), in
// chunks well below the statement's parameter limit, and hands each row to onRow. False when a read fails.
bool readRowsWhereIn(const base::dao::BaseDao& dao, const std::vector<std::string>& select,
                     const base::util::domain::WhereData& equal, const std::string& column,
                     const std::vector<std::string>& values,
                     const std::function<void(const base::util::domain::SqlRow&)>& onRow);

// The values among `values` that rows of the table hold in `column` (and that match `equal`), each looked up
// by its first row. nullopt when a read fails.
std::optional<std::unordered_set<std::string>> distinctValuesIn(const base::dao::BaseDao& dao,
                                                                const std::string& column,
                                                                const base::util::domain::WhereData& equal,
                                                                const std::vector<std::string>& values);

// The names among `names` that rows of the interface-name table (its "IntfName" column) hold for the tree
// type ("TableType"), as distinctValuesIn finds them. nullopt when a read fails.
std::optional<std::unordered_set<std::string>> definedInterfaceNames(const base::dao::BaseDao& dao,
                                                                     const std::string& tableType,
                                                                     const std::vector<std::string>& names);

}  // namespace base::task::consistency::strategy
