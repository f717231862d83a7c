#pragma once
// Deploy state per product and manifest branch, table manifest_deploy_status_v2 of the current workspace
// database. The row flagged IsCurrent "1" is the product the user works on.

#include <optional>
#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/deploy/manifest_deploy_status.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestDeployStatusDao : public BaseDao {
  public:
    explicit ManifestDeployStatusDao(const httplib::Request& req);
    // On the database at dbPath (background work that outlives its request).
    explicit ManifestDeployStatusDao(const std::string& dbPath);

    // Writes {ProductName, ManifestBranch, Deployed, IsCurrent "1", Stage}, replacing the row of that
    // product and branch; other rows keep their flags. Failure: a UtilError failure
    // "Failed to save current deploy status: " + the failure text.
    void saveCurrentDeployStatus(const std::string& productName, const std::string& manifestBranch, bool deployed,
                                 const std::string& stage) const;
    // IsCurrent "0" on every current row, of every branch. Failure: a UtilError failure
    // "Failed to reset current deploy status: " + the failure text.
    void resetCurrentDeployStatus() const;
    // The row of that product and branch; none when there is none or the read fails.
    std::optional<ManifestDeployStatus> getDeployStatusByProduct(const std::string& productName,
                                                                 const std::string& manifestBranch) const;
    // The current row of that branch; none when there is none or the read fails.
    std::optional<ManifestDeployStatus> getCurrentDeployStatusData(const std::string& manifestBranch) const;
    // Some row has Deployed "1". A failed count throws std::runtime_error.
    bool checkAnyDeployed() const;
};

}  // namespace base::dao::deploy
