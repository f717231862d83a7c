#pragma once
// Where the user's repository cache gets the repositories of a workspace from. The repository layer
// registers its discovery and CSR folder scanner here at start-up; tests register fakes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace base::common::repos {

// (repository name, working-copy path) pairs in discovery order; a later pair of one name wins.
using RepoPathList = std::vector<std::pair<std::string, std::string>>;

class RepoPathProvider {
  public:
    virtual ~RepoPathProvider() = default;

    // The repositories below a workspace folder (empty when it is no folder). Runs under the asking
    // User's cache lock, so it takes no database monitor; a read of that User's cache from inside it
    // answers the previous map.
    virtual RepoPathList findRepos(const std::string& workspacePath, bool southRebuild) = 0;
    // Rescans the folders that hold CSR files, before a forced reload.
    virtual void refreshScanner() = 0;
};

// The process-wide provider that every User asks unless it was given one of its own. Until one is
// registered, workspaces have no repositories.
void setDefaultRepoPathProvider(std::shared_ptr<RepoPathProvider> provider);
std::shared_ptr<RepoPathProvider> getDefaultRepoPathProvider();

}  // namespace base::common::repos
