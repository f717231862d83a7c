#include "base/dao/deploy/manifest_build_history_dao.h"

namespace base::dao::deploy {

ManifestBuildHistoryDao::ManifestBuildHistoryDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "manifest_build_history";
}

ManifestBuildHistoryDao::ManifestBuildHistoryDao(const std::string& dbPath) : BaseDao() {
    tableName = "manifest_build_history";
    this->dbPath = dbPath;
}

bool ManifestBuildHistoryDao::entryExists(const std::string& productName, const std::string& manifestBranch) const {
    const auto result =
        select(base::util::domain::WhereData{{"ProductName", productName}, {"ManifestBranch", manifestBranch}});
    return result.errorCode && !result.data.empty();
}

}  // namespace base::dao::deploy
