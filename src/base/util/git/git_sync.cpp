#include "base/util/git/git_sync.h"

#include "base/constant/messages_ch.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/git/git_local.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::util::git {

namespace {

using base::constant::MessagesCh;

// The submit log lines name git as their source, whatever file writes them.
constexpr std::string_view SUBMIT_LOG_SOURCE = "git";

// remote.name + "/" + remote.branch: the remote-tracking branch the last fetch brought in.
std::string remoteBranchOperand(const GitRemote& remote) {
    return remote.name + "/" + remote.branch;
}

bool isRefusedRemote(const GitRemote& remote) {
    return isOptionLike(remote.name) || isOptionLike(remote.branch) || !isValidGitBranchName(remote.branch);
}

// The text of a refused branch: git's rules name the fault; a value read as an option gets none.
std::string refusedBranchText(const std::string& branch) {
    return isOptionLike(branch) || isValidGitBranchName(branch) ? "" : invalidBranchNameMessage(branch);
}

std::string withHint(std::string_view hint, std::string_view error) {
    std::string text(hint);
    text.append(". ");
    text.append(logging::redactUrlCredentials(error));
    return text;
}

// What a run tells: its standard output when it worked; when it failed, git's own message (standard error)
// first, then what it wrote on standard output (a pull's conflicts).
std::string outcomeText(const process::CmdResult& r) {
    if (r.success || r.err.empty()) {
        return r.out;
    }
    std::string text = r.err;
    if (!r.out.empty()) {
        if (text.back() != '\n') {
            text += '\n';
        }
        text += r.out;
    }
    return text;
}

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

}  // namespace

process::CmdEnv getGitPullEnv() {
    // The git environment (no prompts) stays; only the proxies are switched off.
    process::CmdEnv env = process::getGitCmdEnv();
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        env[proxy] = "";
    }
    return env;
}

GitResult gitPull(const std::string& repoPath, const std::string& branchName, bool withTime,
                  std::chrono::milliseconds timeout) {
    process::checkShellSpecialCharacters(branchName);
    if (!isGitRepo(repoPath) || isOptionLike(branchName) || !isValidGitBranchName(branchName)) {
        return {false, refusedBranchText(branchName)};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"pull", "origin", branchName}, timeout, getGitPullEnv());
    std::string text = logging::redactUrlCredentials(outcomeText(r));
    if (withTime) {
        text = getTimeStamp() + "\t" + text;
    }
    return {r.success, std::move(text)};
}

GitResult gitRebase(const std::string& repoPath, const GitRemote& remote) {
    if (!isGitRepo(repoPath) || isRefusedRemote(remote)) {
        return {false, refusedBranchText(remote.branch)};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"rebase", remoteBranchOperand(remote)});
    if (!r.success) {
        // Never leave a half-done rebase behind; the caller reports a conflict.
        runPlainGitCmd(repoPath, {"rebase", "--abort"});
    }
    return {r.success, r.out};
}

GitResult gitResetHard(const std::string& repoPath, const GitRemote& remote) {
    if (!isGitRepo(repoPath) || isRefusedRemote(remote)) {
        return {false, refusedBranchText(remote.branch)};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"reset", "--hard", remoteBranchOperand(remote)});
    return {r.success, logging::redactUrlCredentials(outcomeText(r))};
}

GitResult gitMergeAbort(const std::string& repoPath) {
    if (!isGitRepo(repoPath)) {
        return {false, ""};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"merge", "--abort"});
    return {r.success, r.out};
}

GitResult gitPush(const std::string& repoPath, const GitRemote& remote, std::chrono::milliseconds timeout) {
    // A branch git refuses would also turn the refspec into another one ("HEAD:refs/heads/a:b").
    if (!isGitRepo(repoPath) || isRefusedRemote(remote)) {
        return {false, refusedBranchText(remote.branch)};
    }
    process::CmdResult r =
        runGitCmdWithOutput(repoPath, {"push", remote.name, "HEAD:refs/heads/" + remote.branch}, timeout);
    return {r.success, logging::redactUrlCredentials(r.err)};
}

GitResult gitSubmit(const std::string& repoPath, const GitRemote& remote, const std::vector<std::string>& files,
                    const std::string& message, std::chrono::milliseconds pushTimeout) {
    // Refused before anything is staged or committed, so there is nothing to take back.
    if (!isGitRepo(repoPath) || isRefusedRemote(remote)) {
        return {false, refusedBranchText(remote.branch)};
    }
    gitAdd(repoPath);
    GitResult commit = gitCommit(repoPath, files, message);
    if (!commit.success) {
        return commit;
    }
    GitResult push = gitPush(repoPath, remote, pushTimeout);
    std::string target = "git submit change of " + repoPath + " to " + remote.name + ":" + remote.branch;
    if (!push.success) {
        logging::operationLogger().error(SUBMIT_LOG_SOURCE, __LINE__, target + " failed");
        // Take the commit back; its changes stay staged so the user can retry.
        runGitCmd(repoPath, {"reset", "--soft", "HEAD~1"});
        return {false, push.text};
    }
    logging::operationLogger().info(SUBMIT_LOG_SOURCE, __LINE__, target + " success");
    return {true, push.text};
}

GitResult gitSubmitFiles(const std::string& repoPath, const std::vector<std::string>& relPaths, const GitRemote& remote,
                         const std::string& commitMessage, std::chrono::milliseconds pushTimeout) {
    return gitSubmit(repoPath, remote, relPaths, commitMessage, pushTimeout);
}

GitResult gitSubmitAll(const std::string& repoPath, const GitRemote& remote, const std::string& commitMessage,
                       std::chrono::milliseconds pushTimeout) {
    return gitSubmit(repoPath, remote, {}, commitMessage, pushTimeout);
}

GitResult gitAddRemoteBranch(const std::string& repoPath, const std::string& branchName,
                             std::chrono::milliseconds timeout) {
    process::checkShellSpecialCharacters(branchName);
    if (!isGitRepo(repoPath) || isOptionLike(branchName) || !isValidGitBranchName(branchName)) {
        return {false, refusedBranchText(branchName)};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"push", "-u", "origin", branchName}, timeout);
    return {r.success, logging::redactUrlCredentials(r.out)};
}

std::string translateGitError(std::string_view error) {
    if (contains(error, "tip of your current branch is behind") || contains(error, "the remote contains work that")) {
        return withHint(MessagesCh::REPO_PUSH_HINT_CONFLICT, error);
    }
    if (contains(error, "nothing to commit")) {
        return withHint(MessagesCh::REPO_PUSH_HINT_NO_CHANGE, error);
    }
    if (contains(error, "Could not read from remote repository") || contains(error, "unable to access")) {
        return withHint(MessagesCh::REPO_PUSH_HINT_REMOTE_ACCESS_ERROR, error);
    }
    if (contains(error, "could not read Username")) {
        return std::string(MessagesCh::REPO_PUSH_HINT_USER_ERROR);
    }
    return logging::redactUrlCredentials(error);
}

}  // namespace base::util::git
