#include "base/dao/repo_remotes.h"

#include <utility>

namespace base::dao {

RepoRemotes::RepoRemotes(std::string name) : repoName(std::move(name)) {}

RepoRemotes::RepoRemotes(const base::util::SqlRow& row)
    : repoName(row.at("RepoName")),
      trunkAddress(row.at("TrunkAddress")),
      trunkBranch(row.at("TrunkBranch")),
      personAddress(row.at("PersonAddress")),
      personBranch(row.at("PersonBranch")) {}

}  // namespace base::dao
