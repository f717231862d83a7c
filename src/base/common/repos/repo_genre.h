#pragma once
// A repository kind: which repositories it applies to, the known sub-directories in which it keeps its
// model files, the "type" of a listed file and the folder of a new file. Kinds are built once (see
// repo_genre_pool.h) and are read-only afterwards, so they may be shared by every thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/common/repos/repo_sub_dir.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repos {

class RepoFileItem;

// Accepts a repository by its folder name.
using RepoNameMatcher = std::function<bool(const std::string& repoName)>;
// Accepts a repository by its folder path.
using RepoPathMatcher = std::function<bool(const std::string& repoPath)>;
// The "type" of a listed item ("" = none).
using RepoTypeGetter = std::function<std::string(const RepoFileItem& item)>;
// Folder, relative to the repository root, in which the new files and folders of a request go. The
// body is usually a RequestObject, whose required reads answer 400 for a missing key.
using RepoPathPrefixGetter = std::function<std::string(const util::json::FastJsonObject& reqBody)>;

class RepoGenre {
  public:
    // The name matcher accepts exactly `name` (case-sensitive).
    explicit RepoGenre(std::string name);
    explicit RepoGenre(RepoNameMatcher matcher);
    virtual ~RepoGenre() = default;

    RepoGenre(const RepoGenre&) = default;
    RepoGenre& operator=(const RepoGenre&) = default;

    RepoNameMatcher nameMatcher;
    // The kind's sub-directories in the kind's own order, which decides the winner when several match.
    std::vector<RepoSubDirInfo> subDirsInfo;
    // Default: the typeStr of the item's sub-directory.
    RepoTypeGetter typeGetter;
    // Default: "" (the repository root).
    RepoPathPrefixGetter pathPrefixGetter;
    // Listings add one folder item per sub-directory.
    bool includeRootItem = false;
    // Default: accepts nothing.
    RepoPathMatcher pathMatcher;
    // First-level folder names whose files the listings leave out.
    std::vector<std::string> ignoredFolders;

    // The first of subDirs, in order, that contains relPath: its text is "", equals relPath, or followed
    // by "/" begins relPath. Exact and case-sensitive; relPath is not normalised.
    static std::optional<RepoSubDir> matchSubDir(const std::string& relPath, const std::vector<RepoSubDir>& subDirs);
    // The record of the first of the kind's sub-directories that contains relPath.
    std::optional<RepoSubDirInfo> matchRepoSubDir(const std::string& relPath) const;

    // Checks a repository-relative path (file or folder) that comes from a request and answers the record
    // of its sub-directory. Refused with BadRequestException (400): shell special characters (their own
    // message); a leading "/", a backslash, a "." / ".." / ".git" segment, an empty segment inside a
    // non-empty path, or a path in none of the kind's sub-directories (REPO_FILEPATH_UNACCEPTABLE with the
    // path). A kind that covers the repository root also refuses paths inside the other kinds' known
    // folders ("vendor", "mds", ...). The empty path is the repository root.
    RepoSubDirInfo validateRelPath(const std::string& relPath) const;
    // validateRelPath for the path of a file. When the matched sub-directory is the repository root, the
    // file name must also end in "." + its suffix (a CSR request can only name CSR files).
    RepoSubDirInfo validateFilePath(const std::string& relPath) const;

    // The typeStr of the kind's sub-directory whose path equals the item's sub-directory path, else "".
    virtual std::string getFileType(const RepoFileItem& item) const;

    // The kind's record of subDir, or nullptr.
    const RepoSubDirInfo* findSubDirInfo(RepoSubDir subDir) const;
    // The kind's sub-directories in order.
    std::vector<RepoSubDir> getSubDirs() const;
    // True when the kind holds the repository root.
    bool coversRoot() const;
};

// The hostile-path part of validateRelPath, usable on its own: throws BadRequestException
// REPO_FILEPATH_UNACCEPTABLE (path in place of "1%") for a leading "/", a backslash, a NUL, a "." / ".."
// / ".git" segment (any letter case) or an empty segment inside a non-empty path; and a segment longer than
// FileOperate::NAME_MAX_BYTES (checkFileNameLength).
void checkRequestRelPath(const std::string& relPath);
// One plain folder or file name (e.g. a new folder name): not empty, no "/" and the rules above.
void checkRequestPathSegment(const std::string& name);
// Throws BadRequestException "File name '<name>' is longer than the limit of 255 bytes" for a name longer
// than FileOperate::NAME_MAX_BYTES (FileOperate::checkNameLength); checkRequestRelPath applies it to every
// segment.
void checkFileNameLength(const std::string& name);

}  // namespace base::common::repos
