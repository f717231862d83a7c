#include "base/dao/deploy/manifesty_repo_dao.h"

#include <stdexcept>

namespace base::dao::deploy {

ManifestyRepoDao::ManifestyRepoDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "manifest_repo_data";
}

std::vector<SqlRow> ManifestyRepoDao::getRemoteConfigsByRepo(const std::string& repoName) const {
    auto result = select(base::util::domain::WhereData{{"ReportName", repoName}});
    if (!result.errorCode) {
        throw std::runtime_error(result.msg);
    }
    return std::move(result.data);
}

}  // namespace base::dao::deploy
