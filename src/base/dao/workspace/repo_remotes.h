#pragma once
// The git remote settings of one repository: the shared upstream ("trunk") and the user's personal
// remote, each an address and a branch. Addresses may carry credentials: never log them in clear.
#include <string>

#include "base/util/domain/sql_context.h"

namespace base::dao::workspace {

class RepoRemotes {
  public:
    // Only the name set.
    explicit RepoRemotes(std::string name = "");
    // From a row of repo_remotes_data; a missing column throws std::out_of_range.
    explicit RepoRemotes(const base::util::domain::SqlRow& row);

    std::string repoName;
    std::string trunkAddress;
    std::string trunkBranch;
    std::string personAddress;
    std::string personBranch;
};

}  // namespace base::dao::workspace
