#pragma once
// Findings of the grammar and consistency checks, table consistency_check_result_v4 of the current
// workspace database. Besides the generic operations of BaseDao it offers the filtered, ordered and
// paged read of the result view.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"
#include "base/util/httplib_fwd.h"
#include "base/util/json/fast_json_object.h"

namespace base::dao::check_result {

class ConsistencyResultDao : public BaseDao {
  public:
    explicit ConsistencyResultDao(const httplib::Request& req);
    explicit ConsistencyResultDao(const DbOwner& owner);
    // The result table of that database file (a run's staged findings).
    explicit ConsistencyResultDao(const std::string& dbFile);

    using BaseDao::getCount;

    // SELECT * with the filter
    //   <IN group> <joinCondition> (<search group>) AND RuleId NOT IN (southList)
    // where the IN group is one "col IN (...)" per inMap entry joined by AND (an empty list matches no
    // row), the search group one "col LIKE %text%" per likeMap entry joined by OR (the text is matched
    // literally, ASCII case-insensitive), and each part is left out when its input is empty. Ordered by
    // orderList ({"data": column, "order": "ASC"/"DESC"}; entries with an empty column are skipped).
    // Paged when pageSize > 0 and offSet >= 0; count is then the number of all matching rows, otherwise
    // the number of rows returned.
    //
    // A failed page statement is answered unchanged; a failed count throws std::runtime_error. Column
    // names, directions and joinCondition ("AND"/"OR") go into the statement text and are checked first:
    // a bad one fails the read before anything runs. An orderList entry without "data" or "order" throws
    // the JSON object's missing-key failure.
    KestrelResult<SqlRow> selectData(const base::util::domain::WhereData& likeMap,
                                     const base::util::domain::WhereInData& inMap,
                                     const std::vector<std::string>& southList,
                                     const std::vector<base::util::json::FastJsonObject>& orderList,
                                     std::int64_t pageSize, std::int64_t offSet,
                                     const std::string& joinCondition = "AND") const;

    // The given columns (in this order) of the rows selectData answers for inMap and orderList, unpaged, each
    // handed to onRow as it is read instead of kept (BaseDao::forEachRow); count is the number of rows read.
    KestrelResult<SqlRow> eachRow(const std::vector<std::string>& columns, const base::util::domain::WhereInData& inMap,
                                  const std::vector<base::util::json::FastJsonObject>& orderList,
                                  const std::function<void(SqlRow&&)>& onRow) const;

  private:
    using BaseDao::formatOrderBy;
    // The filter text (without "WHERE") and its values in placeholder order.
    static std::pair<std::string, std::vector<std::string>> formatWhereSql(const base::util::domain::WhereData& likeMap,
                                                                           const base::util::domain::WhereInData& inMap,
                                                                           const std::vector<std::string>& southList,
                                                                           const std::string& joinCondition);
    static std::pair<std::string, std::vector<std::string>> formatIn(const base::util::domain::WhereInData& inMap);
    static std::pair<std::string, std::vector<std::string>> formatLike(const base::util::domain::WhereData& likeMap);
    // " ORDER BY a ASC , b DESC" or "".
    static std::string formatOrderBy(const std::vector<base::util::json::FastJsonObject>& orderList);
    // count(*) of the rows the filter matches.
    std::int64_t getCount(const std::string& filter, const std::vector<std::string>& values) const;
};

}  // namespace base::dao::check_result
