#pragma once
// Starting git in a working copy, and the read-only questions asked of a working copy.
//
// git is always started from an argument vector (never through a shell), in a new session with
// standard input from /dev/null and the git environment of getGitCmdEnv (no prompts, no ext::
// transports). Four start modes:
//   runGitCmd                 1-minute time-out, success flag only
//   runGitCmdWithOutput       no time-out unless given, full result
//   runPlainGitCmd            10-minute time-out, success flag only
//   runPlainGitCmdWithOutput  no time-out unless given, full result
// A run that cannot start or passes its time-out counts as failed; none of them throws.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/process/cmd_util.h"

namespace base::util::git {

// Time-out of runGitCmd.
inline constexpr std::chrono::minutes GIT_REQUEST_TIMEOUT{1};

// One line of `git status --porcelain`. Groups: 1 letter A/M/D/T (T: a file became a link or back),
// 2 quoted path, 3 bare path, 4 letter R, 5/6 old path quoted/bare, 7/8 new path quoted/bare.
inline constexpr std::string_view GIT_STATUS_PATTERN =
    R"re((?:([AMDT])\s+(?:"(.+)"|(\S+)))|(?:(R)\s+(?:"(.+)"|(\S+))\s+->\s+(?:"(.+)"|(\S+))))re";

// The (success, text) pair most git wrappers return; which stream the text is depends on the wrapper.
struct GitResult {
    bool success = false;
    std::string text;

    bool operator==(const GitResult& other) const = default;
};

// Change state of one repository file; the text is the "modifiedType" shown to the UI.
class FileGitStatus {
  public:
    enum Value : std::uint8_t { CREATED, UPDATED, DELETED, UNCHANGED };

    constexpr FileGitStatus(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "created", "updated", "deleted", "unchanged".
    const std::string& toString() const;
    // The value whose text is `text`, or nothing.
    static std::optional<FileGitStatus> fromString(std::string_view text);

    constexpr bool operator==(const FileGitStatus& other) const = default;

  private:
    Value value_;
};

// Path relative to the repository root (as git prints it, unquoted) -> its change.
using GitChangedFiles = std::unordered_map<std::string, FileGitStatus>;

// ---- runners -------------------------------------------------------------------------------
// `folder` is git's working directory; an empty folder means the current directory.

// git run: 1-minute time-out (injectable), output discarded. True when git exits with 0.
bool runGitCmd(const std::string& folder, const std::vector<std::string>& args,
               std::chrono::milliseconds timeout = GIT_REQUEST_TIMEOUT);

// git run with output: the command result of runCmdWithOutput, including its failure form.
process::CmdResult runGitCmdWithOutput(const std::string& folder, const std::vector<std::string>& args,
                                       const std::optional<std::chrono::milliseconds>& timeout = std::nullopt);

// plain run: 10-minute time-out (injectable), output discarded.
bool runPlainGitCmd(const std::string& folder, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = base::constant::CMD_DEFAULT_TIMEOUT);

// plain run with output. `env` replaces the git environment when given (a caller that needs an
// environment of its own, such as the pull); otherwise getGitCmdEnv() is used.
process::CmdResult runPlainGitCmdWithOutput(const std::string& folder, const std::vector<std::string>& args,
                                            const std::optional<std::chrono::milliseconds>& timeout = std::nullopt,
                                            const std::optional<process::CmdEnv>& env = std::nullopt);

// The git environment in which every pathspec is read literally: a path handed to git names that one
// path, never a pattern ("*", "?", "[...]" and ":(...)" are parts of the name).
process::CmdEnv getGitLiteralPathEnv();

// True when a request value would be read by git as an option (it starts with "-"). Such a
// value must never be passed where git expects a URL, remote, branch or path.
bool isOptionLike(std::string_view value);

// ---- working-copy queries -----------------------------------------------------------------

// True when folder/.git is an existing directory (a ".git" file gives false). Runs nothing.
bool isGitRepo(const std::string& folder);

// Keeps the temporary files of FileOperate's replacing writes out of git in a working copy, before
// anything of it is staged: an entry in its ".git/info/exclude" (the user's own ignore files stay as
// they are), and, once per working copy and process, the leftovers of earlier processes' killed writes
// removed from its tree. No repository: nothing happens. Runs nothing.
void excludeWriterTemps(const std::string& repoPath);

// The changed files of the working tree, as if every change were staged: new files are
// CREATED, moves are DELETED (old path) + CREATED (new path). The repository's own index is
// left untouched (the staging happens in a temporary copy of it), and git never answers for a
// repository around it. A folder that is no repository, or a failing status, gives an empty map
// and one debug-log warning; for a failing status `failure` (when given) gets git's reason.
GitChangedFiles getGitChangedFiles(const std::string& repoPath, std::string* failure = nullptr);

// Why git will not work in the repository, by git's first line (a repository of another owner, a broken
// .git, a folder that is none); "" when it works there. Never answers for a repository around the folder.
std::string gitRefusal(const std::string& repoPath);

// Parses `git status --porcelain` output (with core.quotePath off) into the changed-file map;
// a later line for the same path wins. Unmerged and unknown lines add nothing.
GitChangedFiles parseGitStatusOutput(std::string_view porcelainOutput);

// The current branch; when HEAD is detached, the tag pointing exactly at HEAD; else "". Read from the folder's
// own .git alone, never from a repository around it.
std::string gitGetCurrentBranchOrTag(const std::string& repoPath);

// What gitGetCurrentBranchOrTag reads, and why it read no name: a caller that chooses by the name
// can say what it chose from.
struct CurrentRef {
    enum class Kind : std::uint8_t { BRANCH, TAG, NONE };
    Kind kind = Kind::NONE;
    std::string name;  // the branch or tag; "" for NONE
    // For NONE: no .git folder, or git's own first line (a detached HEAD without a tag, a repository
    // git refuses, git that cannot start).
    std::string reason;
    // For NONE: the folder has a .git that git could not read (refused, broken, unreadable; or git could not
    // start), so which branch it is on is not known.
    bool unreadable = false;
};
CurrentRef gitGetCurrentRef(const std::string& repoPath);

// The text of `relPath` (relative to the repository root) in HEAD, unchanged; "" when the file
// is not in the last commit or the folder is no repository. Throws std::runtime_error when the text
// is larger than git's output may be (it is never returned cut).
std::string gitShowFileBeforeChange(const std::string& repoPath, const std::string& relPath);

// True when the last commit or the index holds a file at exactly `relPath` (a folder there gives false):
// a file git can put back or unstage, whether or not it is on disk.
bool gitHasFile(const std::string& repoPath, const std::string& relPath);

// (success, standard output) of `git diff`: the unstaged changes of tracked files.
GitResult gitDiff(const std::string& repoPath);

}  // namespace base::util::git
