/*
 * Answers repository-path look-ups through SessionController with the bound request, and row
 * deletions through one shared workspace data-access object; the key search uses neither and is
 * static.
 */
#include "server/model/base_model.h"

#include "base/common/users/session_controller.h"
#include "base/util/domain/sql_context.h"

namespace server::model {

using base::common::users::SessionController;
using base::util::KestrelResult;

// The request is kept by reference, so it must outlive the model.
BaseModel::BaseModel(const httplib::Request& req)
    : request(req), dao(std::make_shared<base::dao::BaseDao>(req, base::dao::DbEnum::workspace)) {}

// The flag is true whatever the look-up gives, so a caller detects an unknown name by the empty
// path.
std::pair<bool, std::string> BaseModel::getWorkRepo(const std::string& appName) const {
    return {true, SessionController::getUserWorkRepoPath(request, appName)};
}

std::pair<bool, std::string> BaseModel::getTempRepo(const std::string& appName) const {
    return {true, SessionController::getUserTempRepoPath(request, appName)};
}

std::pair<bool, base::common::users::RepoPathMap> BaseModel::getWorkRepos() const {
    return {true, SessionController::getUserRepoPaths(request)};
}

KestrelResult<std::string> BaseModel::findClassName(const base::util::json::FastJsonObject& json,
                                                    const std::string& className) {
    KestrelResult<std::string> result(true, "success");
    for (const std::string& key : json.getKeys()) {
        if (!className.empty()) {
            if (key == className) {
                result.count = 1;
                return result;
            }
        } else if (!key.empty()) {
            result.data.push_back(key);
        }
    }
    // With a class name nothing was pushed, so a miss gives 0 here and a hit has returned above
    // with count 1 and empty data. Without one, keys "A", "" and "B" give data A, B and count 2.
    result.count = static_cast<std::int64_t>(result.data.size());
    return result;
}

// The DAO's result is passed on unchanged, so a failed delete shows only in what is returned.
KestrelResult<std::string> BaseModel::deleteDbByApp(const std::string& appName) const {
    base::util::domain::SqlContext context;
    base::util::domain::SqlUtil::formatWhere(context, "AND", {{"AppName", appName}});
    return dao->deleteData(context);
}

}  // namespace server::model
