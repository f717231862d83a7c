#pragma once
// git operations that change one working copy without talking to a remote (except the optional
// fetch before a branch change). All of them run git with `repoPath` as working directory.
#include <string>
#include <vector>

#include "base/util/git/git_runner.h"

namespace base::util::git {

// Makes repoPath a repository (re-initialising an existing one is harmless).
// Throws a UtilError failure "Git init failed".
void gitInit(const std::string& repoPath);

// Stages every change of the working tree ("add ."). With ignoreError false a failure throws
// a UtilError failure "Git add failed".
void gitAdd(const std::string& repoPath, bool ignoreError = true);

// Commits `files` (relative paths, one argument each, each the one file of that name, never a
// pattern; empty: everything staged) with `message`. Each message line becomes one "-m" argument,
// blanks kept. Returns (true, stdout) or (false, stderr; stdout when stderr is empty, as for
// "nothing to commit"). An empty message fails before git runs; a file name with a shell special
// character throws its refusal.
GitResult gitCommit(const std::string& repoPath, const std::vector<std::string>& files, const std::string& message);

// Puts the one file `relPath` (never a pattern) back as it was in the last commit; a file the last
// commit lacks is unstaged and deleted. Shell special characters in either argument throw their
// refusal; any other failure throws a UtilError failure "Failed to discard git changes".
void gitDiscardChanges(const std::string& repoPath, const std::string& relPath);

// Checks out a branch, tag or remote branch name ("-f" first when force); after "--", a name that is only a
// file's is never taken as a path to restore. When remoteName is not empty that remote is fetched first
// (outcome ignored). Returns (success, stdout), or (false, git's stderr) when the checkout fails; a name
// starting with "-" gives (false, "") without running git, one that git's branch-name rules refuse gives
// (false, the message naming it); shell special characters throw their refusal.
GitResult gitchangeBranch(const std::string& repoPath, const std::string& branchName, bool force = false,
                          const std::string& remoteName = "");

// Names of the local branches in git's order; empty when git fails.
std::vector<std::string> gitBranchList(const std::string& repoPath);

}  // namespace base::util::git
