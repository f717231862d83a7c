#include "base/dao/deploy/manifesty_dao.h"

namespace base::dao::deploy {

ManifestyDao::ManifestyDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = "manifest_data";
}

}  // namespace base::dao::deploy
