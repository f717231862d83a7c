#include "base/util/git/git_local.h"

#include "base/constant/kestrel_constant.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/git/git_remote.h"
#include "base/util/process/cmd_util.h"
#include "base/util/util_error.h"

namespace base::util::git {

namespace {

// Cuts at each newline, keeping empty lines (blanks inside a line are part of the message).
std::vector<std::string> messageLines(const std::string& message) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(message.substr(start));
            break;
        }
        lines.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

void gitInit(const std::string& repoPath) {
    if (!runPlainGitCmd(repoPath, {"init"})) {
        throw UtilError::failed("Git init failed");
    }
}

void gitAdd(const std::string& repoPath, bool ignoreError) {
    excludeWriterTemps(repoPath);
    if (!runPlainGitCmd(repoPath, {"add", "."}) && !ignoreError) {
        throw UtilError::failed("Git add failed");
    }
}

GitResult gitCommit(const std::string& repoPath, const std::vector<std::string>& files, const std::string& message) {
    for (const std::string& file : files) {
        process::checkShellSpecialCharacters(file);
    }
    // Without a message git would wait for an editor.
    if (message.empty()) {
        return {false, "Commit message must not be empty"};
    }
    std::vector<std::string> args{"commit"};
    for (std::string& line : messageLines(message)) {
        args.emplace_back("-m");
        args.push_back(std::move(line));
    }
    // After "--" and read literally, a path is the one file of that name (one named "-x" or "S*" too).
    if (!files.empty()) {
        args.emplace_back("--");
        args.insert(args.end(), files.begin(), files.end());
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, args, std::nullopt, getGitLiteralPathEnv());
    if (r.success) {
        return {true, r.out};
    }
    // git reports "nothing to commit" on standard output only; without it the caller's hint
    // for an unchanged working copy could never apply.
    return {false, r.err.empty() ? r.out : r.err};
}

void gitDiscardChanges(const std::string& repoPath, const std::string& relPath) {
    process::checkShellSpecialCharacters(repoPath);
    process::checkShellSpecialCharacters(relPath);
    const char* failed = "Failed to discard git changes";
    if (relPath.empty()) {
        throw UtilError::failed(failed);
    }
    // Read literally, the path changes only the file of that very name: as a pattern "S*.sr" would revert
    // or delete every file it matches.
    const process::CmdEnv env = getGitLiteralPathEnv();
    const auto run = [&repoPath, &env](const std::vector<std::string>& args) {
        return runPlainGitCmdWithOutput(repoPath, args, base::constant::CMD_DEFAULT_TIMEOUT, env).success;
    };
    if (run({"checkout", "HEAD", "--", relPath})) {
        return;
    }
    // Not in the last commit: unstage it, then delete the now untracked file.
    if (!run({"reset", "--", relPath}) || !run({"clean", "-f", "--", relPath})) {
        throw UtilError::failed(failed);
    }
}

GitResult gitchangeBranch(const std::string& repoPath, const std::string& branchName, bool force,
                          const std::string& remoteName) {
    if (!remoteName.empty()) {
        gitFetch(repoPath, remoteName);
    }
    process::checkShellSpecialCharacters(branchName);
    // An empty name would make "checkout --" a successful no-op.
    if (branchName.empty() || isOptionLike(branchName)) {
        return {false, ""};
    }
    if (!isValidGitBranchName(branchName)) {
        return {false, invalidBranchNameMessage(branchName)};
    }
    std::vector<std::string> args{"checkout"};
    if (force) {
        args.emplace_back("-f");
    }
    // "--" keeps the name from being read as a path; tags and remote branch names still resolve.
    args.push_back(branchName);
    args.emplace_back("--");
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, args);
    // git gives its reason for a failed checkout (no such branch, changes in the way) on standard error.
    return {r.success, r.success ? r.out : r.err};
}

std::vector<std::string> gitBranchList(const std::string& repoPath) {
    std::vector<std::string> branches;
    if (!isGitRepo(repoPath)) {
        return branches;
    }
    process::CmdResult r = runGitCmdWithOutput(repoPath, {"branch"});
    if (!r.success) {
        return branches;
    }
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) {
            end = r.out.size();
        }
        std::string_view line(r.out.data() + start, end - start);
        start = end + 1;
        std::size_t last = line.find_last_not_of(' ');
        if (last == std::string_view::npos) {
            continue;
        }
        std::size_t first = line.find_last_of(' ', last);
        first = first == std::string_view::npos ? 0 : first + 1;
        branches.emplace_back(line.substr(first, last - first + 1));
    }
    return branches;
}

}  // namespace base::util::git
