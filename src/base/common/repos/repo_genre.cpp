/*
 * Decides whether a repository-relative path from a request belongs to a repository kind, and
 * supplies the default callbacks a kind starts with. validateRelPath checks shell characters, then
 * the segments, then the sub-directory match, and a failed step throws, so a returned record means
 * that all of them passed. validateFilePath adds a suffix rule on top. Matching follows the order
 * of subDirsInfo and stops at the first hit, so that order is part of a kind's behaviour.
 */
#include "base/common/repos/repo_genre.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_file_item.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace {

[[noreturn]] void refusePath(const std::string& relPath) {
    throw http::BadRequestException(std::string(constant::MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relPath});
}

// Empty parts are kept so that the caller can see stray slashes: "a//b" gives "a", "", "b" and
// "/a" gives "", "a". The views point into text, which must outlive them.
std::vector<std::string_view> splitKeepEmpty(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

bool isForbiddenSegment(std::string_view segment) {
    // The whole segment is compared, so ".GIT" is forbidden while ".gitignore" passes.
    return segment == "." || segment == ".." || util::toLower(segment) == ".git";
}

}  // namespace

void checkRequestRelPath(const std::string& relPath) {
    if (relPath.empty()) {
        return;  // the repository root
    }
    // A backslash would not be seen by the split at "/", and a NUL would end the path early in
    // system calls that take C strings.
    if (relPath.find('\\') != std::string::npos || relPath.find('\0') != std::string::npos) {
        refusePath(relPath);
    }
    std::vector<std::string_view> parts = splitKeepEmpty(relPath);
    // Traced: "a/b/" splits into three parts and its empty last one passes; "a//b" is refused at
    // index 1 and "/" at index 0.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A leading "/" gives an empty first part; one trailing "/" is a harmless empty last part.
        if (parts[i].empty() ? (i + 1 < parts.size() || i == 0) : isForbiddenSegment(parts[i])) {
            refusePath(relPath);
        }
        checkFileNameLength(std::string(parts[i]));
    }
}

void checkFileNameLength(const std::string& name) {
    http::withRequestErrors([&name] { util::files::FileOperate::checkNameLength(name); });
}

void checkRequestPathSegment(const std::string& name) {
    // Tested here because checkRequestRelPath accepts both an empty path and several segments,
    // neither of which is a single name.
    if (name.empty() || name.find('/') != std::string::npos) {
        refusePath(name);
    }
    checkRequestRelPath(name);
}

// The matcher owns its copy of the name, so it does not depend on the argument's lifetime.
// Delegating gives both constructors the same defaults.
RepoGenre::RepoGenre(std::string name)
    : RepoGenre(RepoNameMatcher([name = std::move(name)](const std::string& repoName) { return repoName == name; })) {}

RepoGenre::RepoGenre(RepoNameMatcher matcher)
    : nameMatcher(std::move(matcher)),
      typeGetter([](const RepoFileItem& item) { return item.subDir.typeStr; }),
      pathPrefixGetter([](const util::json::FastJsonObject&) { return std::string(); }),
      pathMatcher([](const std::string&) { return false; }) {}

std::optional<RepoSubDir> RepoGenre::matchSubDir(const std::string& relPath, const std::vector<RepoSubDir>& subDirs) {
    for (const RepoSubDir& subDir : subDirs) {
        const std::string& text = subDir.toString();
        // The "/" after the text is required, so "vendor" contains "vendor/x.dds" but not
        // "vendor2/x.dds". An entry with empty text matches everything and hides the entries after
        // it.
        if (text.empty() || relPath == text ||
            (relPath.size() > text.size() && relPath.compare(0, text.size(), text) == 0 &&
             relPath[text.size()] == '/')) {
            return subDir;
        }
    }
    return std::nullopt;
}

std::optional<RepoSubDirInfo> RepoGenre::matchRepoSubDir(const std::string& relPath) const {
    std::optional<RepoSubDir> found = matchSubDir(relPath, getSubDirs());
    if (!found) {
        return std::nullopt;
    }
    // The entry was taken from subDirsInfo by getSubDirs, so the search finds a record and the
    // pointer is not null.
    return *findSubDirInfo(*found);
}

RepoSubDirInfo RepoGenre::validateRelPath(const std::string& relPath) const {
    http::withRequestErrors([&relPath] { util::process::checkShellSpecialCharacters(relPath); });
    checkRequestRelPath(relPath);
    std::optional<RepoSubDirInfo> info = matchRepoSubDir(relPath);
    if (!info) {
        // refusePath does not return, so info holds a value from here on.
        refusePath(relPath);
    }
    // The root covers everything, so keep root kinds out of the folders the other kinds own.
    if (info->entry == RepoSubDir::ROOT && isInsideKnownSubDir(relPath)) {
        refusePath(relPath);
    }
    return *info;
}

RepoSubDirInfo RepoGenre::validateFilePath(const std::string& relPath) const {
    RepoSubDirInfo info = validateRelPath(relPath);
    if (info.entry == RepoSubDir::ROOT && !info.fileSuffix.empty()) {
        std::string_view name = relPath;
        std::size_t slash = name.rfind('/');
        if (slash != std::string_view::npos) {
            name.remove_prefix(slash + 1);
        }
        const std::string dotSuffix = "." + info.fileSuffix;
        // The size test comes first, or the subtraction would wrap around for short names. With
        // suffix "sr", "b.sr" passes, while "b.json" and the two-letter name "sr" are refused.
        if (name.size() < dotSuffix.size() || name.substr(name.size() - dotSuffix.size()) != dotSuffix) {
            refusePath(relPath);
        }
    }
    return info;
}

std::string RepoGenre::getFileType(const RepoFileItem& item) const {
    for (const RepoSubDirInfo& info : subDirsInfo) {
        // Compares paths, not entries, and the first equal path decides.
        if (info.path == item.subDir.path) {
            return info.typeStr;
        }
    }
    return "";
}

// The pointer leads into subDirsInfo, so adding or removing records can leave it dangling.
const RepoSubDirInfo* RepoGenre::findSubDirInfo(RepoSubDir subDir) const {
    auto it = std::find_if(subDirsInfo.begin(), subDirsInfo.end(),
                           [&](const RepoSubDirInfo& info) { return info.entry == subDir; });
    return it == subDirsInfo.end() ? nullptr : &*it;
}

std::vector<RepoSubDir> RepoGenre::getSubDirs() const {
    std::vector<RepoSubDir> out;
    out.reserve(subDirsInfo.size());
    for (const RepoSubDirInfo& info : subDirsInfo) {
        out.push_back(info.entry);
    }
    return out;
}

bool RepoGenre::coversRoot() const {
    return findSubDirInfo(RepoSubDir::ROOT) != nullptr;
}

}  // namespace base::common::repos
