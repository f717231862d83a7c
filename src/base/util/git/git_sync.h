#pragma once
// Bringing a working copy in line with a remote and publishing its changes: pull, rebase, hard
// reset, merge abort, push, the submit flow (stage, commit, push; the commit is taken back when
// the push fails), and the user hint for git's error texts.
//
// Remote names and branch names that start with "-" never reach git; they are reported like a
// failed run. Nor does a branch name that git's rules refuse (isValidGitBranchName): it is reported
// as a failed run whose text is the message naming it. Error texts handed back have the password or
// token of any URL masked.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/git/git_remote.h"
#include "base/util/git/git_runner.h"
#include "base/util/process/cmd_util.h"

namespace base::util::git {

// The git environment with http_proxy, HTTP_PROXY, https_proxy and HTTPS_PROXY set to "".
process::CmdEnv getGitPullEnv();

// `git pull origin <branchName>` with the pull environment: (success, standard output; on failure git's
// message on standard error followed by the standard output), the text prefixed with the local time
// ("yyyyMMddHHmmss") and a tab when withTime. branchName passes checkShellSpecialCharacters first (its
// refusal, nothing runs).
GitResult gitPull(const std::string& repoPath, const std::string& branchName, bool withTime = false,
                  std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// Rebases the current branch onto remote.name/remote.branch; a failed rebase is aborted.
// (success, standard output) of the rebase.
GitResult gitRebase(const std::string& repoPath, const GitRemote& remote);

// `git reset --hard <remote.name>/<remote.branch>` (nothing is fetched). (success, standard output; on
// failure git's message on standard error, then the standard output).
GitResult gitResetHard(const std::string& repoPath, const GitRemote& remote);

// `git merge --abort`. (success, standard output).
GitResult gitMergeAbort(const std::string& repoPath);

// Pushes HEAD to the branch remote.branch of remote.name (created when absent; no force).
// (success, standard error).
GitResult gitPush(const std::string& repoPath, const GitRemote& remote,
                  std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// Stages everything, commits `files` (all staged changes when empty) with `message` and pushes to
// `remote`. A failed commit is returned as it is; after a failed push the commit is taken back
// with a soft reset (the changes stay staged) and the push's failure is returned.
GitResult gitSubmit(const std::string& repoPath, const GitRemote& remote, const std::vector<std::string>& files,
                    const std::string& message, std::chrono::milliseconds pushTimeout = GIT_REMOTE_TIMEOUT);

// gitSubmit of the given repository-relative paths.
GitResult gitSubmitFiles(const std::string& repoPath, const std::vector<std::string>& relPaths, const GitRemote& remote,
                         const std::string& commitMessage, std::chrono::milliseconds pushTimeout = GIT_REMOTE_TIMEOUT);

// gitSubmit of every change of the working copy.
GitResult gitSubmitAll(const std::string& repoPath, const GitRemote& remote, const std::string& commitMessage,
                       std::chrono::milliseconds pushTimeout = GIT_REMOTE_TIMEOUT);

// `git push -u origin <branchName>`: (success, standard output). branchName passes
// checkShellSpecialCharacters first.
GitResult gitAddRemoteBranch(const std::string& repoPath, const std::string& branchName,
                             std::chrono::milliseconds timeout = GIT_REMOTE_TIMEOUT);

// The hint shown to the user for git's error text: a catalogue hint + ". " + the text for a
// rejected push, nothing to commit or an unreachable remote; the hint alone for a failed
// authentication; the text itself otherwise. Credentials in URLs of the text are masked.
std::string translateGitError(std::string_view error);

}  // namespace base::util::git
