#include "base/dao/deploy/manifest_deploy_status_dao.h"

#include "base/util/util_error.h"

namespace base::dao::deploy {

using base::util::domain::SqlContext;
using base::util::domain::WhereData;

namespace {

std::optional<ManifestDeployStatus> firstRow(const KestrelResult<SqlRow>& result) {
    if (!result.errorCode || result.data.empty()) {
        return std::nullopt;
    }
    return ManifestDeployStatus(result.data.front());
}

}  // namespace

ManifestDeployStatusDao::ManifestDeployStatusDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "manifest_deploy_status_v2";
}

ManifestDeployStatusDao::ManifestDeployStatusDao(const std::string& dbPath) : BaseDao() {
    tableName = "manifest_deploy_status_v2";
    this->dbPath = dbPath;
}

void ManifestDeployStatusDao::saveCurrentDeployStatus(const std::string& productName, const std::string& manifestBranch,
                                                      bool deployed, const std::string& stage) const {
    SqlContext context;
    context.appendInsert(WhereData{{"ProductName", productName},
                                   {"ManifestBranch", manifestBranch},
                                   {"Deployed", base::util::domain::sqlBoolToString(deployed)},
                                   {"IsCurrent", "1"},
                                   {"Stage", stage}});
    const auto result = insert(context);
    if (!result.errorCode) {
        throw base::util::UtilError::failed("Failed to save current deploy status: " + result.msg);
    }
}

void ManifestDeployStatusDao::resetCurrentDeployStatus() const {
    const auto result = update(WhereData{{"IsCurrent", "0"}}, WhereData{{"IsCurrent", "1"}});
    if (!result.errorCode) {
        throw base::util::UtilError::failed("Failed to reset current deploy status: " + result.msg);
    }
}

std::optional<ManifestDeployStatus> ManifestDeployStatusDao::getDeployStatusByProduct(
    const std::string& productName, const std::string& manifestBranch) const {
    return firstRow(select(WhereData{{"ProductName", productName}, {"ManifestBranch", manifestBranch}}));
}

std::optional<ManifestDeployStatus> ManifestDeployStatusDao::getCurrentDeployStatusData(
    const std::string& manifestBranch) const {
    return firstRow(select(WhereData{{"IsCurrent", "1"}, {"ManifestBranch", manifestBranch}}));
}

bool ManifestDeployStatusDao::checkAnyDeployed() const {
    SqlContext context;
    context.appendWhere(WhereData{{"Deployed", "1"}});
    return getCountNum(context) > 0;
}

}  // namespace base::dao::deploy
