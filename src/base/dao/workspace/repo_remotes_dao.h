#pragma once
// Trunk and personal remote of every repository of a workspace, table repo_remotes_data of that
// workspace's database. Every operation that runs a statement throws std::runtime_error with the
// failure text when it fails.

#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/workspace/repo_remotes.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::workspace {

class RepoRemotesDao : public BaseDao {
  public:
    // The table of the named workspace; "" means the current workspace of the request's user.
    explicit RepoRemotesDao(const httplib::Request& req, std::string workspace = "");

    // The stored name, or the user's current workspace when none was given.
    std::string workspace() const;

    // Every row.
    std::vector<SqlRow> getRemotes() const;
    // The rows of that repository.
    std::vector<SqlRow> getRemotesByRepo(const std::string& repoName) const;
    // One REPLACE per setting, all in one transaction. An empty list writes nothing and throws "data nil".
    void saveRemotes(const std::vector<RepoRemotes>& repoSettings) const;
    // Renames a repository's entry; an entry already stored under newName gives way. Nothing happens when
    // oldName has no entry (or its read fails) or the names are equal. The delete and the rename are one
    // transaction.
    void updateName(const std::string& oldName, const std::string& newName) const;
    // Deletes every row whose RepoName is none of repoNames; an empty list deletes every row.
    void deleteRemotesNotIn(const std::vector<std::string>& repoNames) const;
    // deleteRemotesNotIn(repoNames), then saveRemotes(repoSettings), in one transaction: when either fails,
    // the rows stay as they were.
    void replaceRemotes(const std::vector<std::string>& repoNames, const std::vector<RepoRemotes>& repoSettings) const;

  protected:
    // getWorkspaceDbPath(workspace()) of the request's user.
    std::string getDb() const override;

  private:
    std::string workspace_;
};

}  // namespace base::dao::workspace
