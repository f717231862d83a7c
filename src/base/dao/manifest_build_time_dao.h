#pragma once
// Durations of finished package builds in the common database: TimeInSeconds.
// Reached through the generic operations of BaseDao only.
#include <httplib.h>

#include "base/dao/base_dao.h"

namespace base::dao {

class ManifestBuildTimeDao : public BaseDao {
  public:
    explicit ManifestBuildTimeDao(const httplib::Request& req);
};

}  // namespace base::dao
