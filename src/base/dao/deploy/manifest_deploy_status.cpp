#include "base/dao/deploy/manifest_deploy_status.h"

namespace base::dao::deploy {

ManifestDeployStatus::ManifestDeployStatus(const base::util::domain::SqlRow& row)
    : productName(row.at("ProductName")),
      manifestBranch(row.at("ManifestBranch")),
      deployed(base::util::domain::sqlStringToBool(row.at("Deployed"))),
      isCurrent(base::util::domain::sqlStringToBool(row.at("IsCurrent"))),
      stage(row.at("Stage")) {}

}  // namespace base::dao::deploy
