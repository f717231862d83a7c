#pragma once
// The latest package builds per product and manifest branch, table manifest_build_history of the current
// workspace database: ProductName, ManifestBranch, BuildTime, FileName, ComponentList, PackageCode.

#include <string>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestBuildHistoryDao : public BaseDao {
  public:
    explicit ManifestBuildHistoryDao(const httplib::Request& req);
    // On the database at dbPath (work that outlives its request).
    explicit ManifestBuildHistoryDao(const std::string& dbPath);

    // A row of that product and branch exists; false also when the read fails.
    bool entryExists(const std::string& productName, const std::string& manifestBranch) const;
};

}  // namespace base::dao::deploy
