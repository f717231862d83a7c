#include "base/dao/deploy/manifest_async_status_dao.h"

namespace base::dao::deploy {

ManifestAsyncStatusDao::ManifestAsyncStatusDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = "manifest_async_status";
}

}  // namespace base::dao::deploy
