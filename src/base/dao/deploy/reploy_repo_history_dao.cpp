/*
 * Points the generic BaseDao operations at table reploy_repo_history in the request's workspace
 * database.
 */
#include "base/dao/deploy/reploy_repo_history_dao.h"

namespace base::dao::deploy {

ReployRepoHistoryDao::ReployRepoHistoryDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "reploy_repo_history";
}

}  // namespace base::dao::deploy
