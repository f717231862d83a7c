#pragma once
// The remotes of a working copy: listing and changing them, the branches a remote offers,
// checking that a URL answers, cloning and fetching.
//
// Remote names, URLs and branch names come from requests; one that starts with "-" never reaches
// git (it would be read as an option) and is reported like a failed run of the operation. A clone
// branch that git's rules refuse is reported as a failed run whose text is the message naming it.
// Error texts handed back (git's standard error, exception messages) have the password or token of
// any URL masked; URLs read from the repository are returned exactly as git reports them.
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/util/git/git_runner.h"
#include "base/util/process/cmd_util.h"

namespace base::util::git {

// Bound of the runs that talk to a remote (clone, fetch, ls-remote, pull, push): the background
// task watchdog's 10 minutes, after which the process group is killed.
inline constexpr std::chrono::minutes GIT_REMOTE_TIMEOUT{10};

// One remote target. `name` is also the folder a clone creates.
struct GitRemote {
    std::string name;
    std::string url;
    std::string branch;

    GitRemote() = default;
    GitRemote(std::string name, std::string url, std::string branch)
        : name(std::move(name)), url(std::move(url)), branch(std::move(branch)) {}

    bool operator==(const GitRemote& other) const = default;
};

// Remote name -> URL.
using GitRemoteUrlMap = std::unordered_map<std::string, std::string>;

// Fetch and push URL per remote, each read whole by the remote's name (blanks included).
struct GitRemoteUrls {
    GitRemoteUrlMap fetch;
    GitRemoteUrlMap push;
};

// Remote name -> its branches, in the order git lists them.
using GitRemoteBranches = std::unordered_map<std::string, std::vector<std::string>>;

// Fetch and push URLs of every remote. Throws a UtilError failure "Git show remote failed", followed by
// ": " and git's reason when git gave one.
GitRemoteUrls gitListRemotes(const std::string& repoPath);

// The fetch URL of "origin", else of another remote (the first in name order); "" without remotes.
// Throws like gitListRemotes.
std::string gitFindUrl(const std::string& repoPath);

// Makes sure the remote exists with this URL (add, then set-url). Throws a UtilError failure
// "Git remote set-url failed" when the set-url fails or a value is refused.
void gitRemoteSetUrl(const std::string& repoPath, const std::string& remoteName, const std::string& remoteUrl);

// (success, standard output) of `git remote remove`.
GitResult gitDelRemotes(const std::string& repoPath, const std::string& remoteName);

// Remote-tracking branches of the remotes that are keys of `fetch` (HEAD left out; a branch name
// with "/" stays whole). Throws a UtilError failure "Git show branch failed".
GitRemoteBranches gitListRemoteBranches(const std::string& repoPath, const GitRemoteUrlMap& fetch);

// Branch heads offered at a URL, by the last "/" segment of each ref. Runs in `path`, or the
// current directory when empty. Throws a UtilError failure "Git show remote failed: " + error.
std::vector<std::string> gitRemoteBranchByUrl(const std::string& remoteUrl, const std::string& path = "",
                                              std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// The whole result of `git ls-remote <url>`: success, every ref of the URL, the error text.
process::CmdResult checkRemoteUrl(const std::string& repoPath, const std::string& remoteUrl,
                                  std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// Clones remote.branch of remote.url into the folder remote.name inside targetDir:
// `git clone -b <branch> -- <url> <name>`. remote.name must be one plain path segment without
// control characters.
// (success, standard error).
GitResult gitClone(const std::string& targetDir, const GitRemote& remote,
                   std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// Clones url into targetDir under git's own folder name. (success, standard error).
GitResult gitClone(const std::string& targetDir, const std::string& url,
                   std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// Updates the remote-tracking branches of remoteName. (success, standard error).
GitResult gitFetch(const std::string& repoPath, const std::string& remoteName,
                   std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

}  // namespace base::util::git
