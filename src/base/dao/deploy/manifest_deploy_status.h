#pragma once
// One row of manifest_deploy_status_v2 (deploy state of a product on a manifest branch) as a record.
#include <string>

#include "base/util/domain/sql_context.h"

namespace base::dao::deploy {

class ManifestDeployStatus {
  public:
    // Reads ProductName, ManifestBranch, Deployed, IsCurrent and Stage; a missing column throws
    // std::out_of_range. Flags are false only for "0".
    explicit ManifestDeployStatus(const base::util::domain::SqlRow& row);

    std::string productName;
    std::string manifestBranch;
    bool deployed = false;
    bool isCurrent = false;
    std::string stage;
};

}  // namespace base::dao::deploy
