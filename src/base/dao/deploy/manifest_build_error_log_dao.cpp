#include "base/dao/deploy/manifest_build_error_log_dao.h"

namespace base::dao::deploy {

using base::util::domain::SqlContext;
using base::util::domain::WhereData;

ManifestBuildErrorLogDao::ManifestBuildErrorLogDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "manifest_build_error_log";
}

ManifestBuildErrorLogDao::ManifestBuildErrorLogDao(const std::string& dbPath) : BaseDao() {
    tableName = "manifest_build_error_log";
    this->dbPath = dbPath;
}

KestrelResult<std::string> ManifestBuildErrorLogDao::saveErrorLog(const std::string& productName,
                                                                  const std::string& manifestBranch,
                                                                  const std::string& errorLog,
                                                                  const std::string& lastBuildErrorTime) const {
    SqlContext context;
    context.appendInsert(WhereData{{"ProductName", productName},
                                   {"ManifestBranch", manifestBranch},
                                   {"ErrorLog", errorLog},
                                   {"CreateTime", lastBuildErrorTime}});
    return insert(context);
}

std::tuple<bool, std::string, std::string> ManifestBuildErrorLogDao::getErrorLog(
    const std::string& productName, const std::string& manifestBranch) const {
    const auto result = select(WhereData{{"ProductName", productName}, {"ManifestBranch", manifestBranch}});
    if (!result.errorCode || result.data.empty()) {
        return {false, "", ""};
    }
    const auto& row = result.data.front();
    return {true, base::util::domain::getColValue(row, "ErrorLog"), base::util::domain::getColValue(row, "CreateTime")};
}

KestrelResult<std::string> ManifestBuildErrorLogDao::deleteErrorLog(const std::string& productName,
                                                                    const std::string& manifestBranch) const {
    return deleteData(WhereData{{"ProductName", productName}, {"ManifestBranch", manifestBranch}});
}

}  // namespace base::dao::deploy
