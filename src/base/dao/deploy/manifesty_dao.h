#pragma once
// Manifest repository each workspace was cloned from, in the user database: SpaceName, MasterBranch,
// RemoteUrl.
// Reached through the generic operations of BaseDao only.

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestyDao : public BaseDao {
  public:
    explicit ManifestyDao(const httplib::Request& req);
};

}  // namespace base::dao::deploy
