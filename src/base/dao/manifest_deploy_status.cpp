/*
 * Turns one SQL row into a typed deploy status: the row must hold all five columns, and the text
 * of Deployed and IsCurrent becomes bool.
 */
#include "base/dao/manifest_deploy_status.h"

namespace base::dao {

ManifestDeployStatus::ManifestDeployStatus(const base::util::SqlRow& row)
    : productName(row.at("ProductName")),
      manifestBranch(row.at("ManifestBranch")),
      deployed(base::util::sqlStringToBool(row.at("Deployed"))),
      isCurrent(base::util::sqlStringToBool(row.at("IsCurrent"))),
      stage(row.at("Stage")) {}

}  // namespace base::dao
