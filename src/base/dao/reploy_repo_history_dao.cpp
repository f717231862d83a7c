#include "base/dao/reploy_repo_history_dao.h"

namespace base::dao {

ReployRepoHistoryDao::ReployRepoHistoryDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = "reploy_repo_history";
}

}  // namespace base::dao
