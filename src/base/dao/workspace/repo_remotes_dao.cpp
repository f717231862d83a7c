#include "base/dao/workspace/repo_remotes_dao.h"

#include <stdexcept>
#include <utility>

#include "base/dao/db_owner.h"

namespace base::dao::workspace {

using base::util::domain::SqlContext;
using base::util::domain::WhereData;
using base::util::domain::WhereInData;

RepoRemotesDao::RepoRemotesDao(const httplib::Request& req, std::string workspace)
    : BaseDao(req, DbEnum::workspace), workspace_(std::move(workspace)) {
    tableName = "repo_remotes_data";
}

std::string RepoRemotesDao::workspace() const {
    if (!workspace_.empty()) {
        return workspace_;
    }
    return dbOwner().currentWorkspace();
}

std::string RepoRemotesDao::getDb() const {
    // The request's owner when made for a request (the constructor took it), else the built-in one.
    return dbOwner().getWorkspaceDbPath(workspace());
}

std::vector<SqlRow> RepoRemotesDao::getRemotes() const {
    auto result = getData(SqlContext());
    throwOnFailure(result);
    return std::move(result.data);
}

std::vector<SqlRow> RepoRemotesDao::getRemotesByRepo(const std::string& repoName) const {
    auto result = select(WhereData{{"RepoName", repoName}});
    throwOnFailure(result);
    return std::move(result.data);
}

void RepoRemotesDao::saveRemotes(const std::vector<RepoRemotes>& repoSettings) const {
    SqlContext context;
    for (const auto& setting : repoSettings) {
        context.appendInsert(WhereData{{"RepoName", setting.repoName},
                                       {"TrunkAddress", setting.trunkAddress},
                                       {"TrunkBranch", setting.trunkBranch},
                                       {"PersonAddress", setting.personAddress},
                                       {"PersonBranch", setting.personBranch}});
    }
    throwOnFailure(insert(context));
}

void RepoRemotesDao::updateName(const std::string& oldName, const std::string& newName) const {
    // Renaming onto itself would delete the entry in the first step.
    if (oldName == newName) {
        return;
    }
    const auto existing = select(WhereData{{"RepoName", oldName}});
    if (!existing.errorCode || existing.data.empty()) {
        return;
    }
    throwOnFailure(setDbData({
        {"DELETE from " + tableName + " WHERE RepoName = ?", {{newName}}},
        {"UPDATE " + tableName + " SET RepoName=? WHERE RepoName = ?", {{newName, oldName}}},
    }));
}

void RepoRemotesDao::deleteRemotesNotIn(const std::vector<std::string>& repoNames) const {
    SqlContext context;
    context.appendWhere(WhereData{}, WhereInData{{"RepoName", repoNames}}, "AND", {}, true);
    throwOnFailure(deleteData(context));
}

void RepoRemotesDao::replaceRemotes(const std::vector<std::string>& repoNames,
                                    const std::vector<RepoRemotes>& repoSettings) const {
    runInTransaction(databasePath(), {tableName}, [&](sqlite3* /*db*/) {
        deleteRemotesNotIn(repoNames);
        saveRemotes(repoSettings);
    });
}

}  // namespace base::dao::workspace
