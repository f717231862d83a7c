#pragma once
// Durations of finished package builds in the common database: TimeInSeconds.
// Reached through the generic operations of BaseDao only.

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestBuildTimeDao : public BaseDao {
  public:
    explicit ManifestBuildTimeDao(const httplib::Request& req);
};

}  // namespace base::dao::deploy
