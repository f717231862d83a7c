#pragma once
// Personal remote settings of the manifest's repositories, table manifest_repo_data of the current
// workspace database: ReportName (the repository), ServceName, RemoteUrl, Branch, Person (stored names).

#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::deploy {

class ManifestyRepoDao : public BaseDao {
  public:
    explicit ManifestyRepoDao(const httplib::Request& req);

    // The rows of that repository. A failed read throws std::runtime_error with the failure text.
    std::vector<SqlRow> getRemoteConfigsByRepo(const std::string& repoName) const;
};

}  // namespace base::dao::deploy
