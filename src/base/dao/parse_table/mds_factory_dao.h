#pragma once
// Index of the MDS factory rules of the current workspace: AppName, ClassName, HashCode, UpdateTime.
// Reached through the generic operations of BaseDao only.

#include <string>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::parse_table {

class MdsFactoryDao : public BaseDao {
  public:
    explicit MdsFactoryDao(const httplib::Request& req);
    // Bound to one database file whatever the user's current workspace becomes later (background work
    // started in one workspace keeps writing there).
    MdsFactoryDao(const httplib::Request& req, std::string fixedDbPath);
};

}  // namespace base::dao::parse_table
