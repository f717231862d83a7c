#pragma once
// Repository discovery: names the repositories of a workspace folder, finds the git working trees below a
// folder and tells which models a repository holds. Nothing here keeps state; every call reads the file
// system (and the CSR folder scanner's last result) afresh.
//
// Walks never follow symbolic links, to folders or files, and never enter ".git".
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_path_provider.h"
#include "base/constant/constant_map.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/repo_type.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::users {
class User;
}  // namespace base::common::users

namespace base::common::repos {

// The repository type a discovery asks for; nothing accepts every "type" (present, absent or of any kind).
using RepoTypeFilter = std::optional<constant::RepoType>;

// The parsed mds/service.json of a component folder, or nothing when it is absent or unusable (logged);
// links are never followed.
std::optional<util::json::FastJsonObject> readServiceJson(const std::filesystem::path& folder);

// The name of the repository in `folder`, or "" when it does not qualify:
// - with southRebuild false, a folder whose name contains "csr" in any letter case is named by its folder
//   name as written;
// - otherwise by the "name" of its "mds/service.json" when that file is a regular file holding a JSON
//   object whose "type" (a string, else "") matches `repoType` and whose string "name" `filter` accepts.
// A service file that cannot be read, is not a JSON object or has no string "name" is logged and treated
// as absent.
std::string matchRepo(const std::filesystem::path& folder, const RepoTypeFilter& repoType,
                      const RepoNameMatcher& filter, bool southRebuild);

// One (name, path) pair per real sub-folder of the workspace, in listing order: the name from matchRepo,
// else the scanner's name for the path, else the folder name. Duplicate names are kept. A link to a folder
// is no repository and is noted as unread input. Empty when the workspace is not an existing folder; a
// workspace that cannot be listed throws the file system's error.
RepoPathList findRepos(const std::string& workspacePath, const RepoTypeFilter& repoType, const RepoNameMatcher& filter,
                       bool southRebuild);
// Every type, every name.
RepoPathList findRepos(const std::string& workspacePath, bool southRebuild);

// Folder name -> path of every git working tree (a folder holding a ".git" directory) at or below the
// folder; working trees are not looked into, so nested ones are not reported. A later folder of the same
// name replaces an earlier one. Empty when the folder does not exist.
std::map<std::string, std::string> findGitRepos(const std::string& workspacePath);

// Repository name -> the model names (wire texts) it holds; "default" stands for every other name.
const constant::ConstantMap<std::vector<std::string>>& repoModelMap();

// The models held by mainRepo, or with "manifest" by every repository of the user's cached map (read as
// it stands, without a reload); each name counts as itself or as "default". No repeats, sorted.
std::vector<std::string> getModelByRepo(const users::User& user, const std::string& mainRepo = constant::MANIFEST_REPO);

// Repository name -> its models, for every repository of the user's cached map (no reload).
std::map<std::string, std::vector<std::string>> getRepoMap(const users::User& user);

// The repository path provider over findRepos and the CSR folder scanner.
class DiscoveryRepoPathProvider : public RepoPathProvider {
  public:
    RepoPathList findRepos(const std::string& workspacePath, bool southRebuild) override;
    // SrFileRepoScanner::refresh; its failure reaches the caller.
    void refreshScanner() override;
};

// Wires discovery into the process: registers DiscoveryRepoPathProvider as the default repository path
// provider of every User and the scanner's map as the product CSR kind's folder lookup. Both programs call
// it once at start-up, before the first repository read. Calling it again is harmless.
void installRepoDiscovery();

}  // namespace base::common::repos
