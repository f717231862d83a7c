#include "base/util/git/git_runner.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "base/util/files/file_operate.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/process_runner.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace base::util::git {

namespace {

std::optional<std::filesystem::path> workDir(const std::string& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(folder);
}

const Regex& statusRegex() {
    static const Regex REGEX(GIT_STATUS_PATTERN);
    return REGEX;
}

// Undoes git's C-style quoting of a path ("a\"b", "tab\there", "\303\244"), so the key is the
// real file name and can be compared with paths found on disk.
std::string unquoteGitPath(std::string_view quoted) {
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c != '\\' || i + 1 >= quoted.size()) {
            out += c;
            continue;
        }
        char n = quoted[i + 1];
        if (n >= '0' && n <= '3' && i + 3 < quoted.size() && quoted[i + 2] >= '0' && quoted[i + 2] <= '7' &&
            quoted[i + 3] >= '0' && quoted[i + 3] <= '7') {
            out += static_cast<char>(((n - '0') << 6) | ((quoted[i + 2] - '0') << 3) | (quoted[i + 3] - '0'));
            i += 3;
            continue;
        }
        char decoded = 0;
        switch (n) {
            case 'a':
                decoded = '\a';
                break;
            case 'b':
                decoded = '\b';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'v':
                decoded = '\v';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'r':
                decoded = '\r';
                break;
            case '"':
                decoded = '"';
                break;
            case '\\':
                decoded = '\\';
                break;
            default:
                break;
        }
        if (decoded == 0) {
            out += c;
            continue;
        }
        out += decoded;
        ++i;
    }
    return out;
}

// The path of one alternative: the quoted group when it has text, else the bare one.
std::string pathOf(const RegexMatch& m, std::size_t quotedGroup) {
    if (m.matched(quotedGroup) && !m.group(quotedGroup).empty()) {
        return unquoteGitPath(std::string(trimView(m.group(quotedGroup))));
    }
    return std::string(trimView(m.group(quotedGroup + 1)));
}

// Removes a temporary folder on every way out of a scope.
class TempDirGuard {
  public:
    TempDirGuard() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "kestrel-git-index-XXXXXX").string();
        if (ec) {
            tmpl = "/tmp/kestrel-git-index-XXXXXX";
        }
        if (::mkdtemp(tmpl.data()) != nullptr) {
            path_ = tmpl;
        }
    }
    ~TempDirGuard() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDirGuard(const TempDirGuard&) = delete;
    TempDirGuard& operator=(const TempDirGuard&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

const std::string& FileGitStatus::toString() const {
    static const std::string TEXTS[] = {"created", "updated", "deleted", "unchanged"};
    return TEXTS[value_];
}

std::optional<FileGitStatus> FileGitStatus::fromString(std::string_view text) {
    for (Value v : {CREATED, UPDATED, DELETED, UNCHANGED}) {
        if (FileGitStatus(v).toString() == text) {
            return FileGitStatus(v);
        }
    }
    return std::nullopt;
}

namespace {

// git's environment for a command that only the folder's own .git may answer: one git cannot read (empty,
// broken, unreadable, a link to nothing) must not make it look for a repository around the folder.
process::CmdEnv ownRepoEnv(const std::string& repoPath) {
    std::filesystem::path folder = std::filesystem::absolute(repoPath);
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    process::CmdEnv env = process::getGitCmdEnv();
    env["GIT_CEILING_DIRECTORIES"] = folder.parent_path().string();
    return env;
}

// git's output is data (file texts, branch names, listings): a cut one is a failure. Whatever a hook
// or helper of git left running in its process group ends with it.
process::CmdResult runGitWithOutput(const std::string& folder, const std::vector<std::string>& args,
                                    const std::optional<std::chrono::milliseconds>& timeout,
                                    const process::CmdEnv& env) {
    process::CmdResult r = process::runCmdWithOutput("git", args, workDir(folder), timeout, env, true);
    if (r.truncated) {
        r.success = false;
        r.err = "git output exceeds " + std::to_string(process::PROCESS_OUTPUT_MAX_SIZE) + " bytes";
    }
    return r;
}

// Git refuses to work while another git of the same working copy holds index.lock, so commands of
// one working copy run one at a time (parallel saves would otherwise fail at random).
std::shared_ptr<std::mutex> workingCopyLock(const std::string& folder) {
    static std::mutex registryMtx;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
    if (ec) {
        key = folder;
    }
    std::lock_guard<std::mutex> guard(registryMtx);
    std::shared_ptr<std::mutex> lock = locks[key.string()].lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        locks[key.string()] = lock;
    }
    // Forget the locks nobody holds any more.
    if (locks.size() > 1024) {
        for (auto it = locks.begin(); it != locks.end();) {
            it = it->second.expired() ? locks.erase(it) : std::next(it);
        }
    }
    return lock;
}

}  // namespace

bool runGitCmd(const std::string& folder, const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    const auto lock = workingCopyLock(folder);
    std::lock_guard<std::mutex> guard(*lock);
    return process::runCmd("git", args, workDir(folder), timeout, process::getGitCmdEnv(), true);
}

process::CmdResult runGitCmdWithOutput(const std::string& folder, const std::vector<std::string>& args,
                                       const std::optional<std::chrono::milliseconds>& timeout) {
    const auto lock = workingCopyLock(folder);
    std::lock_guard<std::mutex> guard(*lock);
    return runGitWithOutput(folder, args, timeout, process::getGitCmdEnv());
}

bool runPlainGitCmd(const std::string& folder, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout) {
    const auto lock = workingCopyLock(folder);
    std::lock_guard<std::mutex> guard(*lock);
    return process::runCmd("git", args, workDir(folder), timeout, process::getGitCmdEnv(), true);
}

process::CmdResult runPlainGitCmdWithOutput(const std::string& folder, const std::vector<std::string>& args,
                                            const std::optional<std::chrono::milliseconds>& timeout,
                                            const std::optional<process::CmdEnv>& env) {
    const auto lock = workingCopyLock(folder);
    std::lock_guard<std::mutex> guard(*lock);
    return runGitWithOutput(folder, args, timeout, env ? *env : process::getGitCmdEnv());
}

process::CmdEnv getGitLiteralPathEnv() {
    process::CmdEnv env = process::getGitCmdEnv();
    // git refuses the literal setting beside any other global pathspec setting a user's environment may hold.
    for (const char* other : {"GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"}) {
        env.erase(other);
    }
    env.insert_or_assign("GIT_LITERAL_PATHSPECS", std::string(1, '1'));
    return env;
}

bool isOptionLike(std::string_view value) {
    return !value.empty() && value.front() == '-';
}

bool isGitRepo(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(folder) / ".git", ec);
}

namespace {

constexpr char WRITER_TEMPS_COMMENT[] = "# temporary files of BMC Kestrel's file writes";

bool hasLine(std::string_view text, std::string_view line) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (trimView(text.substr(start, end - start)) == line) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

void excludeWriterTemps(const std::string& repoPath) {
    if (!isGitRepo(repoPath)) {
        return;
    }
    static std::mutex mtx;
    static std::set<std::string> swept;
    const std::string pattern = std::string(files::FileOperate::REPLACING_TEMP_PREFIX) + "*";
    const std::filesystem::path info = std::filesystem::path(repoPath) / ".git" / "info";
    const std::filesystem::path exclude = info / "exclude";
    bool sweep = false;
    {
        std::lock_guard lock(mtx);
        try {
            std::error_code ec;
            const std::filesystem::file_status status = std::filesystem::symlink_status(exclude, ec);
            if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
                DEBUG_LOG_WARN("not excluding temporary files in " + repoPath + ": " + exclude.string() +
                               " is no regular file");
            } else {
                const std::string text = std::filesystem::exists(status) ? files::FileOperate::readFile(exclude) : "";
                if (!hasLine(text, pattern)) {
                    files::FileOperate::createDir(info);
                    const std::string gap = text.empty() || text.back() == '\n' ? "" : "\n";
                    files::FileOperate::writeFile(exclude, gap + WRITER_TEMPS_COMMENT + "\n" + pattern + "\n",
                                                  std::ios_base::app);
                }
            }
        } catch (const std::exception& e) {
            DEBUG_LOG_WARN("not excluding temporary files in " + repoPath + ": " + e.what());
        }
        sweep = swept.insert(repoPath).second;
    }
    if (sweep) {
        files::FileOperate::removeReplacingLeftovers(repoPath, true);
    }
}

GitChangedFiles parseGitStatusOutput(std::string_view porcelainOutput) {
    GitChangedFiles changed;
    std::size_t start = 0;
    while (start < porcelainOutput.size()) {
        std::size_t end = porcelainOutput.find('\n', start);
        if (end == std::string_view::npos) {
            end = porcelainOutput.size();
        }
        std::string_view line = porcelainOutput.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::optional<RegexMatch> m = statusRegex().find(line);
        // The status letters stand in the first two columns; a letter found further on is part
        // of a path (an unmerged "UU" line naming "a D b" must add nothing).
        if (!m || m->position() > 1) {
            continue;
        }
        if (m->matched(1)) {
            std::string path = pathOf(*m, 2);
            if (path.empty()) {
                continue;
            }
            char letter = m->group(1)[0];
            FileGitStatus status = letter == 'A'                    ? FileGitStatus::CREATED
                                   : letter == 'M' || letter == 'T' ? FileGitStatus::UPDATED
                                                                    : FileGitStatus::DELETED;
            changed.insert_or_assign(std::move(path), status);
        } else if (m->matched(4)) {
            std::string oldPath = pathOf(*m, 5);
            std::string newPath = pathOf(*m, 7);
            if (!oldPath.empty()) {
                changed.insert_or_assign(std::move(oldPath), FileGitStatus::DELETED);
            }
            if (!newPath.empty()) {
                changed.insert_or_assign(std::move(newPath), FileGitStatus::CREATED);
            }
        }
    }
    return changed;
}

namespace {

// The first line of what git wrote on failing, or `fallback` when it wrote nothing.
std::string firstLine(std::string_view text, const std::string& fallback) {
    text = trimView(text);
    const std::string_view line = trimView(text.substr(0, text.find('\n')));
    return line.empty() ? fallback : std::string(line);
}

}  // namespace

GitChangedFiles getGitChangedFiles(const std::string& repoPath, std::string* failure) {
    const std::string warning = "git status failed: " + repoPath;
    std::error_code ec;
    // Without its own ".git" git would answer for an enclosing repository. One that is no folder (a worktree's
    // or a separate git folder's file, a link) is git's to read.
    if (!std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(repoPath) / ".git", ec))) {
        DEBUG_LOG_WARN(warning);
        return {};
    }
    const auto failed = [&warning, failure](const std::string& reason) {
        DEBUG_LOG_WARN(warning + ": " + reason);
        if (failure != nullptr) {
            *failure = reason;
        }
        return GitChangedFiles{};
    };
    process::CmdEnv env = ownRepoEnv(repoPath);
    std::filesystem::path realIndex = std::filesystem::path(repoPath) / ".git" / "index";
    if (!isGitRepo(repoPath)) {
        const process::CmdResult index =
            runGitWithOutput(repoPath, {"rev-parse", "--git-path", "index"}, base::constant::CMD_DEFAULT_TIMEOUT, env);
        if (!index.success) {
            return failed(firstLine(index.err, "git rev-parse failed"));
        }
        realIndex = std::filesystem::path(repoPath) / std::string(trimView(index.out));
    }
    // Stage into a copy of the index so new files show as A and moves as R, while the user's
    // own staging stays as it was.
    TempDirGuard tmp;
    if (!tmp.ok()) {
        return failed("no temporary folder for a copy of the index");
    }
    std::filesystem::path tmpIndex = tmp.path() / "index";
    if (std::filesystem::is_regular_file(realIndex, ec)) {
        std::filesystem::copy_file(realIndex, tmpIndex, ec);
        if (ec) {
            return failed("cannot copy the index: " + ec.message());
        }
    }
    excludeWriterTemps(repoPath);
    env["GIT_INDEX_FILE"] = tmpIndex.string();
    // fsmonitor off: a repository's own config must not make a listing run its programs. A FIFO in a tracked
    // file's place cannot be staged; without --ignore-errors it would keep every other change unstaged, and
    // new files would show as untracked, which no list names.
    process::runCmd("git", {"-c", "core.fsmonitor=false", "add", "-A", "--ignore-errors"}, workDir(repoPath),
                    base::constant::CMD_DEFAULT_TIMEOUT, env, true);
    // quotePath off: non-ASCII names come out as they are instead of as octal escapes.
    process::CmdResult status = runGitWithOutput(
        repoPath, {"-c", "core.fsmonitor=false", "-c", "core.quotePath=false", "status", "--porcelain"},
        base::constant::CMD_DEFAULT_TIMEOUT, env);
    if (!status.success) {
        return failed(firstLine(status.err, "git status failed"));
    }
    return parseGitStatusOutput(status.out);
}

std::string gitRefusal(const std::string& repoPath) {
    const process::CmdResult r = runGitWithOutput(repoPath, {"rev-parse", "--git-dir"},
                                                  base::constant::CMD_DEFAULT_TIMEOUT, ownRepoEnv(repoPath));
    return r.success ? std::string() : firstLine(r.err, "git rev-parse failed");
}

std::string gitGetCurrentBranchOrTag(const std::string& repoPath) {
    return gitGetCurrentRef(repoPath).name;
}

CurrentRef gitGetCurrentRef(const std::string& repoPath) {
    if (!isGitRepo(repoPath)) {
        return {CurrentRef::Kind::NONE, "", repoPath + " has no .git folder"};
    }
    const process::CmdEnv env = ownRepoEnv(repoPath);
    const process::CmdResult branch =
        runPlainGitCmdWithOutput(repoPath, {"branch", "--show-current"}, std::nullopt, env);
    std::string name(trimView(branch.out));
    if (!name.empty()) {
        return {CurrentRef::Kind::BRANCH, std::move(name), ""};
    }
    const process::CmdResult tag =
        runPlainGitCmdWithOutput(repoPath, {"describe", "--exact-match", "--tags"}, std::nullopt, env);
    name = std::string(trimView(tag.out));
    if (!name.empty()) {
        return {CurrentRef::Kind::TAG, std::move(name), ""};
    }
    if (!branch.success) {
        // git refuses the repository (owned by another user, a broken .git) or cannot start.
        return {CurrentRef::Kind::NONE, "", firstLine(branch.err, "git branch --show-current failed"), true};
    }
    return {CurrentRef::Kind::NONE, "",
            "HEAD is detached and no tag points at it: " + firstLine(tag.err, "git describe found no tag")};
}

std::string gitShowFileBeforeChange(const std::string& repoPath, const std::string& relPath) {
    if (!isGitRepo(repoPath)) {
        return {};
    }
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"show", "HEAD:" + relPath});
    if (r.truncated) {
        // Never pass a cut text off as the committed file.
        throw std::runtime_error(relPath + ": " + r.err);
    }
    return r.success ? r.out : std::string();
}

bool gitHasFile(const std::string& repoPath, const std::string& relPath) {
    if (!isGitRepo(repoPath) || relPath.empty()) {
        return false;
    }
    // "HEAD:<path>" names one path of the commit, never a pattern.
    const process::CmdResult committed = runPlainGitCmdWithOutput(repoPath, {"cat-file", "-t", "HEAD:" + relPath});
    if (committed.success && trimView(committed.out) == "blob") {
        return true;
    }
    const process::CmdResult indexed =
        runPlainGitCmdWithOutput(repoPath, {"ls-files", "-z", "--", relPath}, std::nullopt, getGitLiteralPathEnv());
    // One entry, "<relPath>\0": a folder would list the files below it.
    return indexed.success && indexed.out.size() == relPath.size() + 1 && indexed.out.starts_with(relPath) &&
           indexed.out.back() == '\0';
}

GitResult gitDiff(const std::string& repoPath) {
    process::CmdResult r = runPlainGitCmdWithOutput(repoPath, {"-c", "core.fsmonitor=false", "diff"});
    return {r.success, r.out};
}

}  // namespace base::util::git
