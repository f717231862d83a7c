#include "base/dao/deploy/manifest_build_time_dao.h"

namespace base::dao::deploy {

ManifestBuildTimeDao::ManifestBuildTimeDao(const httplib::Request& req) : BaseDao(req, DbEnum::common) {
    tableName = "manifest_build_time";
}

}  // namespace base::dao::deploy
