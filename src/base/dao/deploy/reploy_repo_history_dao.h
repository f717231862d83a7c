#pragma once
// Deploy history of the repositories of the current workspace (the table name is stored so).
// Reached through the generic operations of BaseDao only.

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ReployRepoHistoryDao : public BaseDao {
  public:
    explicit ReployRepoHistoryDao(const httplib::Request& req);
};

}  // namespace base::dao::deploy
