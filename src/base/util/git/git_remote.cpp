#include "base/util/git/git_remote.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <set>
#include <string_view>

#include "base/util/git/git_branch_name.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/util_error.h"

namespace base::util::git {

namespace {

// Parts of `text` between the separators, empty parts dropped.
std::vector<std::string_view> splitDropEmpty(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Parts of `text` between the separators, empty parts kept.
std::vector<std::string_view> splitKeepEmpty(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Lines of git output; a trailing "\r" (core.autocrlf setups) is not part of the line.
std::vector<std::string_view> outputLines(std::string_view out) {
    std::vector<std::string_view> lines = splitDropEmpty(out, '\n');
    for (std::string_view& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
    }
    return lines;
}

// A folder named by a request must be exactly one path segment inside the target folder.
bool isPlainSegment(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !isOptionLike(name) &&
           !hasControlCharacter(name);
}

// git's message on a remote: credentials redacted, and the request's values it repeats (the URL, the branch)
// cut as messages show them.
std::string gitMessage(const std::string& err, std::initializer_list<std::string_view> echoed) {
    std::string text = logging::redactUrlCredentials(err);
    for (const std::string_view value : echoed) {
        text = cutEchoes(text, logging::redactUrlCredentials(value));
    }
    return text;
}

}  // namespace

GitRemoteUrls gitListRemotes(const std::string& repoPath) {
    // Without its own ".git" git would answer for an enclosing repository. The names first: in a repository git
    // refuses this fails with git's reason.
    process::CmdResult r = isGitRepo(repoPath) ? runPlainGitCmdWithOutput(repoPath, {"remote"}) : process::CmdResult{};
    if (!r.success) {
        // git's reason (a repository of another owner, a broken .git) is what the user can act on.
        const std::string_view reason = trimView(r.err);
        throw UtilError::failed(reason.empty() ? std::string("Git show remote failed")
                                               : "Git show remote failed: " + logging::redactUrlCredentials(reason));
    }
    // The addresses come from the configuration, whole: in the lines of "remote -v" an address holding a blank
    // cannot be told from the "(fetch)" after it. Each entry is "remote.<name>.<key>", a line feed, the value
    // and a NUL; git exits with 1, saying nothing, when there is none.
    const process::CmdResult config =
        runPlainGitCmdWithOutput(repoPath, {"config", "--null", "--get-regexp", R"(^remote\..*\.(url|pushurl)$)"});
    if (!config.success && !trimView(config.err).empty()) {
        throw UtilError::failed("Git show remote failed: " + logging::redactUrlCredentials(trimView(config.err)));
    }
    GitRemoteUrls urls;
    GitRemoteUrlMap pushUrls;
    const std::set<std::string, std::less<>> names = [&r] {
        std::set<std::string, std::less<>> listed;
        for (std::string_view line : outputLines(r.out)) {
            listed.emplace(line);
        }
        return listed;
    }();
    for (std::string_view entry : splitDropEmpty(config.out, '\0')) {
        const std::size_t feed = entry.find('\n');
        const std::string_view key = entry.substr(0, feed);
        const std::string value(feed == std::string_view::npos ? std::string_view() : entry.substr(feed + 1));
        const bool isUrl = key.ends_with(".url");
        const std::size_t suffix = isUrl ? 4 : std::string_view(".pushurl").size();
        constexpr std::string_view PREFIX = "remote.";
        if (!key.starts_with(PREFIX) || key.size() <= PREFIX.size() + suffix) {
            continue;
        }
        const std::string_view name = key.substr(PREFIX.size(), key.size() - PREFIX.size() - suffix);
        if (names.find(name) == names.end()) {
            continue;
        }
        // The first address of a remote is the one git fetches from; its first push address (else that one) the
        // one it pushes to.
        (isUrl ? urls.fetch : pushUrls).emplace(std::string(name), value);
    }
    for (const auto& [name, url] : urls.fetch) {
        const auto push = pushUrls.find(name);
        urls.push.emplace(name, push != pushUrls.end() ? push->second : url);
    }
    return urls;
}

std::string gitFindUrl(const std::string& repoPath) {
    GitRemoteUrlMap fetch = gitListRemotes(repoPath).fetch;
    auto origin = fetch.find("origin");
    if (origin != fetch.end()) {
        return origin->second;
    }
    // The hash map has no order; the smallest name keeps the answer the same from call to call.
    auto first =
        std::min_element(fetch.begin(), fetch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return first == fetch.end() ? std::string() : first->second;
}

void gitRemoteSetUrl(const std::string& repoPath, const std::string& remoteName, const std::string& remoteUrl) {
    if (!isGitRepo(repoPath) || isOptionLike(remoteName) || isOptionLike(remoteUrl)) {
        throw UtilError::failed("Git remote set-url failed");
    }
    // Fails harmlessly when the remote exists; set-url decides.
    runPlainGitCmd(repoPath, {"remote", "add", remoteName, remoteUrl});
    if (!runPlainGitCmd(repoPath, {"remote", "set-url", remoteName, remoteUrl})) {
        throw UtilError::failed("Git remote set-url failed");
    }
}

GitResult gitDelRemotes(const std::string& repoPath, const std::string& remoteName) {
    if (!isGitRepo(repoPath) || isOptionLike(remoteName)) {
        return {false, ""};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"remote", "remove", remoteName});
    return {r.success, r.out};
}

GitRemoteBranches gitListRemoteBranches(const std::string& repoPath, const GitRemoteUrlMap& fetch) {
    process::CmdResult r =
        isGitRepo(repoPath) ? runPlainGitCmdWithOutput(repoPath, {"branch", "-a"}) : process::CmdResult{};
    if (!r.success) {
        throw UtilError::failed("Git show branch failed");
    }
    GitRemoteBranches branches;
    for (std::string_view line : outputLines(r.out)) {
        std::vector<std::string_view> fields = splitDropEmpty(line, ' ');
        if (fields.empty()) {
            continue;
        }
        std::string_view ref = fields[0];
        std::vector<std::string_view> segs = splitKeepEmpty(ref, '/');
        if (segs.size() < 3 || segs[0] != "remotes" || segs[2] == "HEAD") {
            continue;
        }
        std::string remote(segs[1]);
        if (fetch.find(remote) == fetch.end()) {
            continue;
        }
        std::size_t prefix = std::string_view("remotes/").size() + remote.size() + 1;
        branches[remote].emplace_back(ref.substr(prefix));
    }
    return branches;
}

std::vector<std::string> gitRemoteBranchByUrl(const std::string& remoteUrl, const std::string& path,
                                              std::chrono::milliseconds timeout) {
    if (isOptionLike(remoteUrl)) {
        throw UtilError::failed("Git show remote failed: ");
    }
    process::CmdResult r = runGitCmdWithOutput(path, {"ls-remote", "--heads", remoteUrl}, timeout);
    if (!r.success) {
        throw UtilError::failed("Git show remote failed: " + gitMessage(r.err, {remoteUrl}));
    }
    std::vector<std::string> names;
    for (std::string_view line : outputLines(r.out)) {
        std::vector<std::string_view> byTab = splitDropEmpty(line, '\t');
        if (byTab.size() != 2) {
            continue;
        }
        std::string_view ref = byTab[1];
        std::string_view last = ref.substr(ref.rfind('/') == std::string_view::npos ? 0 : ref.rfind('/') + 1);
        if (!last.empty()) {
            names.emplace_back(last);
        }
    }
    return names;
}

process::CmdResult checkRemoteUrl(const std::string& repoPath, const std::string& remoteUrl,
                                  std::chrono::milliseconds timeout) {
    if (isOptionLike(remoteUrl)) {
        return {false, "", ""};
    }
    process::CmdResult r = runGitCmdWithOutput(repoPath, {"ls-remote", remoteUrl}, timeout);
    r.err = logging::redactUrlCredentials(r.err);
    return r;
}

GitResult gitClone(const std::string& targetDir, const GitRemote& remote, std::chrono::milliseconds timeout) {
    if (!isPlainSegment(remote.name) || isOptionLike(remote.url) || isOptionLike(remote.branch)) {
        return {false, ""};
    }
    if (!isValidGitBranchName(remote.branch)) {
        return {false, invalidBranchNameMessage(remote.branch)};
    }
    process::CmdResult r =
        runGitCmdWithOutput(targetDir, {"clone", "-b", remote.branch, "--", remote.url, remote.name}, timeout);
    return {r.success, gitMessage(r.err, {remote.url, remote.branch})};
}

GitResult gitClone(const std::string& targetDir, const std::string& url, std::chrono::milliseconds timeout) {
    if (isOptionLike(url)) {
        return {false, ""};
    }
    process::CmdResult r = runGitCmdWithOutput(targetDir, {"clone", "--", url}, timeout);
    return {r.success, gitMessage(r.err, {url})};
}

GitResult gitFetch(const std::string& repoPath, const std::string& remoteName, std::chrono::milliseconds timeout) {
    if (!isGitRepo(repoPath) || isOptionLike(remoteName)) {
        return {false, ""};
    }
    process::CmdResult r = runGitCmdWithOutput(repoPath, {"fetch", remoteName}, timeout);
    return {r.success, logging::redactUrlCredentials(r.err)};
}

}  // namespace base::util::git
