/*
 * Points BaseDao at table manifest_data, choosing the user database rather than the workspace one.
 */
#include "base/dao/manifesty_dao.h"

namespace base::dao {

ManifestyDao::ManifestyDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = "manifest_data";
}

}  // namespace base::dao
