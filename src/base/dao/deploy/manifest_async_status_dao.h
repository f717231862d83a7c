#pragma once
// Asynchronous-deploy switch per workspace, in the user database: SpaceName, IsAsync.
// Reached through the generic operations of BaseDao only.

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestAsyncStatusDao : public BaseDao {
  public:
    explicit ManifestAsyncStatusDao(const httplib::Request& req);
};

}  // namespace base::dao::deploy
