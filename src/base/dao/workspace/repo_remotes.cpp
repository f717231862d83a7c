#include "base/dao/workspace/repo_remotes.h"

#include <utility>

namespace base::dao::workspace {

RepoRemotes::RepoRemotes(std::string name) : repoName(std::move(name)) {}

RepoRemotes::RepoRemotes(const base::util::domain::SqlRow& row)
    : repoName(row.at("RepoName")),
      trunkAddress(row.at("TrunkAddress")),
      trunkBranch(row.at("TrunkBranch")),
      personAddress(row.at("PersonAddress")),
      personBranch(row.at("PersonBranch")) {}

}  // namespace base::dao::workspace
