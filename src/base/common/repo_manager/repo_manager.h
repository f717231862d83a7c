#pragma once
// The file manager of one model family (MDS, MDB, CSR, DDS, interface mapping) over the repositories of
// a user's current workspace: listings, change lists, owner resolution of ids and folders, and the file
// operations (read, create, update, move, compare, revoke, rename folder, delete).
//
// File ids and folders come from requests. Before anything is matched or touched they are refused when
// they hold a "." / ".." / ".git" segment, a leading "/", a backslash or an empty segment inside the
// path; a kind that covers the repository root (CSR) only accepts ids ending in its suffix and never
// reaches into the other kinds' folders. Writes go to a hidden temporary file in the target folder that
// is renamed over the target. Completed changes write one operation-log line; creation, update and
// deletion stage the repository in git.
//
// Managers hold no state beyond their kinds and the multi-repository flag; every operation reads the
// user's repository map afresh, so they may be shared by all requests. The concrete managers derive from
// RepoManager and refine it only through the four virtual slots.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/repos/repo_sub_dir.h"
#include "base/util/httplib_fwd.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::users {
class User;
}  // namespace base::common::users

namespace base::common::repo_manager {

// (dirRelPath, record "name") of a listed file whose JSON did not parse, or that is no regular file (a link,
// a FIFO, a folder bearing a model file's name).
using InvalidFile = std::pair<std::string, std::string>;

// The listing result of every manager.
struct RepoFilesResult {
    // The earliest of the current time and the creation times of the repository folders, "yyyyMMddHHmmss".
    std::string createTime;
    // The latest modification time of the listed valid items, "yyyyMMddHHmmss"; "" without one.
    std::string updateTime;
    // The files whose JSON parsed, in listing order, after fillValidationInfo.
    std::vector<repos::RepoFileItem> items;
    std::vector<InvalidFile> invalidFiles;
};

// (absolute file path, parsed object) of the files of one repository.
using RepoJsonFiles = std::vector<std::pair<std::string, util::json::FastJsonObject>>;
// (repository folder path, its files) per repository.
using RepoFileList = std::vector<std::pair<std::string, RepoJsonFiles>>;

class RepoManager {
  public:
    // Kinds are the process-wide ones of RepoGenrePool (they outlive every manager), in priority order.
    explicit RepoManager(std::vector<const repos::RepoGenre*> genres, bool multiRepo = false);
    virtual ~RepoManager() = default;
    RepoManager(const RepoManager&) = delete;
    RepoManager& operator=(const RepoManager&) = delete;

    const std::vector<const repos::RepoGenre*> genres;
    // Ids and folders begin with the repository name.
    const bool multiRepo;

    // ---- Virtual slots ---------------------------------------------------------------------------------
    // Called by createFile / updateFile before anything is written; relPath is the file's path inside its
    // repository, oldPath the previous one on an update ("" on a creation). A rejected content throws a
    // BadRequestException. The base accepts everything.
    virtual void validateJsonContent(users::User& user, const std::string& relPath,
                                     const util::json::FastJsonObject& content, const std::string& oldPath) const;
    virtual void validateTextContent(users::User& user, const std::string& relPath, const std::string& content,
                                     const std::string& oldPath) const;
    // Called by createFile / updateFile on a "json" object before it is validated: leaves out what the kind's
    // listing adds to a file's "json" that is no part of the file, so that saving what was listed writes the
    // file as it was. `replaced` is the file the save replaces ("" on a creation). The base leaves all.
    virtual void dropListedMembers(const std::string& relPath, util::json::FastJsonObject& content,
                                   const std::string& replaced) const;
    // Called at the end of every listing result with its valid items. The base does nothing.
    virtual void fillValidationInfo(users::User& user, std::vector<repos::RepoFileItem>& items) const;

    // ---- Repositories -----------------------------------------------------------------------------------

    // The user's repositories (map order) that one of the kinds accepts, each bound to the first such kind;
    // a single-repository manager stops at the first. Empty with requireExists: BadRequestException
    // MODEL_REPO_MISSING.
    std::vector<repos::RepoInstance> getRepoInstances(users::User& user, bool requireExists = true) const;
    // The first kind, in order, whose name matcher accepts repoName; nullptr when none does.
    const repos::RepoGenre* matchRepoGenre(const std::string& repoName) const;
    // The same, a kind also accepting by its path matcher (the name is tried first within each kind).
    const repos::RepoGenre* matchRepoGenre(const std::string& repoName, const std::string& repoPath) const;
    // Every kind's sub-directories, in kind then table order, without repeats.
    std::vector<repos::RepoSubDir> getAllSubDirs() const;

    // Repository name -> folder path (a later repository of one name wins).
    static std::map<std::string, std::string> getRepoPaths(const std::vector<repos::RepoInstance>& instances);
    // The folder of the request user's repository targetName; BadRequestException REPO_NOT_EXISTS when it
    // is not in the user's map or its folder is no directory.
    static std::string getRepoPathByName(const httplib::Request& req, const std::string& targetName);
    // relPath inside a repository folder through the file routes' checked join: no symbolic link below the
    // folder, no traversal. The join's refusal is thrown (a request answers it 500 "Internal Error").
    static std::string repoFilePath(const std::string& repoFolder, const std::string& relPath);
    // The same for listings, which pass such a file over: nothing, and a warning naming the path.
    static std::optional<std::string> listedRepoFilePath(const std::string& repoFolder, const std::string& relPath);
    // The same for a file a listing reads: nothing as well when no regular file is there (missing, or a
    // FIFO, which would block the reader, or a folder, which it cannot read); what is there is named by
    // the warning.
    static std::optional<std::string> listedRepoFile(const std::string& repoFolder, const std::string& relPath);
    // Something is at `file` (a link not followed) that is no regular file; false when nothing is there or
    // it cannot be looked at.
    static bool holdsNoRegularFile(const std::filesystem::path& file);
    // "Path '<file>' is not a regular file", `file` shown relative to the workspace folder (by its name alone
    // when it lies elsewhere), control characters escaped.
    static std::string notRegularFileMessage(const std::filesystem::path& file, const std::string& workspace);
    // Refuses with that 400 what lies at `file` when it is there and is no regular file: a FIFO would block
    // its reader, a folder has no text, and a write would put a file in the place of either. Nothing there
    // passes. Routes that read or write one file call it before anything is read or written.
    static void refuseNonRegularFile(const std::filesystem::path& file, const std::string& workspace);
    // Refuses with 400 "Path '<entry>' is not a folder" a file or FIFO that stands on the way from repoFolder to
    // relPath where a folder was: git, putting the file back, would replace it with that folder.
    static void refuseNoFolderOnTheWay(const std::string& repoFolder, const std::string& relPath,
                                       const std::string& workspace);

    // ---- Listings (no sorting beyond what each repository does) ----------------------------------------

    std::vector<repos::RepoFileItem> getRepoFileItems(users::User& user, bool filter = true) const;
    std::vector<repos::RepoFileItem> getRepoFileItems(users::User& user, const std::vector<repos::RepoSubDir>& subDirs,
                                                      bool filter = true) const;
    std::vector<repos::RepoFileItem> getRepoFileItems(users::User& user, const repos::SubDirCallbackPairs& pairs,
                                                      bool filter = true) const;

    // One item per git-changed file ("modifiedType"), repository by repository.
    std::vector<repos::RepoFileItem> getRepoFileDiffItems(users::User& user) const;
    std::vector<repos::RepoFileItem> getRepoFileDiffItems(users::User& user,
                                                          const std::vector<repos::RepoSubDir>& subDirs) const;
    std::vector<repos::RepoFileItem> getRepoFileDiffItems(users::User& user,
                                                          const repos::SubDirCallbackPairs& pairs) const;

    RepoFilesResult getRepoFilesResult(users::User& user) const;
    // Every sub-directory, each with `callback`.
    RepoFilesResult getRepoFilesResult(users::User& user, const repos::ItemPredicate& callback) const;
    RepoFilesResult getRepoFilesResult(users::User& user, const std::vector<repos::RepoSubDir>& subDirs) const;
    RepoFilesResult getRepoFilesResult(users::User& user, const repos::SubDirCallbackPairs& pairs) const;

    // Per repository: its folder and the parsed JSON objects of those sub-directories, leaving out the file
    // excludeFile (repository-relative).
    RepoFileList getRepoFileList(users::User& user, const std::vector<repos::RepoSubDir>& subDirs,
                                 const std::string& excludeFile = "") const;

    // ---- Owner resolution ---------------------------------------------------------------------------------

    // Single-repository: the first instance. Multi-repository: the instance named by the first segment;
    // none (or no segment): BadRequestException MODEL_REPO_MISSING.
    repos::RepoInstance matchRepoInstance(const std::vector<repos::RepoInstance>& instances,
                                          const std::vector<std::string>& segments) const;
    // (repository, path inside it) of a file id. The id is checked as a request path first.
    std::pair<repos::RepoInstance, std::string> getOldFileOwner(const std::vector<repos::RepoInstance>& instances,
                                                                const std::string& id) const;
    // (repository, folder inside it) from the body's required "dirs".
    std::pair<repos::RepoInstance, std::string> getNewFileOwner(const std::vector<repos::RepoInstance>& instances,
                                                                const util::json::FastJsonObject& reqBody) const;
    // The kind's new-file folder for the body, then dirs (without the repository name when multiRepo);
    // empty parts vanish, each part is checked as a request path.
    std::string getParentDir(const repos::RepoInstance& repo, const util::json::FastJsonObject& reqBody,
                             const std::vector<std::string>& dirs) const;
    // relPath, with the repository name and "/" in front when multiRepo.
    std::string getFileId(const repos::RepoInstance& repo, const std::string& relPath) const;

    // ---- File operations ---------------------------------------------------------------------------------
    // Bodies are usually RequestObjects, whose required reads answer 400 naming the missing key.

    // (file path, its sub-directory record); BadRequestException "File '<id>' does not exist".
    std::pair<std::filesystem::path, repos::RepoSubDirInfo> getFile(users::User& user, const std::string& id) const;
    // (file path, parsed object); BadRequestException FILE_INVALID_JSON with the id when it does not parse.
    std::pair<std::filesystem::path, util::json::FastJsonObject> getJsonFile(users::User& user,
                                                                             const std::string& id) const;
    // Body: "dirs", "name", optional "json" / "content" (an empty file without). Answers the new file's id.
    std::string createFile(users::User& user, const util::json::FastJsonObject& reqBody) const;
    // Body: "id", "dirs", "name", and "json" / "content" (optional for a rename or move). Rewrites, renames
    // or moves within one repository; a rewritten JSON file keeps its final line feed. Answers the file's new
    // id.
    std::string updateFile(users::User& user, const util::json::FastJsonObject& reqBody) const;
    // (committed text, working text); "" for a side that does not exist.
    std::pair<std::string, std::string> compareFile(users::User& user, const std::string& id) const;
    // Body: "ids". Puts each file back to its committed state (an untracked one is removed). A repository git
    // will not work in is refused before anything is reverted (400 REPO_REVOKE_ERROR with git's reason).
    void revokeFile(users::User& user, const util::json::FastJsonObject& reqBody) const;
    // (repository, normalised path inside it) of a file id that names one file of the kind for git to revert or
    // commit: a regular file, or one deleted since the last commit that git still knows. Refused with 400: a
    // folder (REPO_FILEPATH_UNACCEPTABLE), a path through a link (by the checked join), whatever else lies there
    // and is no regular file (a FIFO: "Path '<file>' is not a regular file", whether or not git knows the path),
    // and nothing there that git does not know ("File '<id>' does not exist").
    std::pair<repos::RepoInstance, std::string> getExistingFileOwner(users::User& user,
                                                                     const std::vector<repos::RepoInstance>& instances,
                                                                     const std::string& id) const;
    // Refuses with 400 REPO_REVOKE_ERROR, naming the repository and git's reason, a repository git will not
    // work in (another owner's, a broken .git, a folder that is none).
    static void refuseRevokeIn(const std::string& repoName, const std::string& repoPath);
    // Body: "path" (folder in id form), "newName" (one plain name).
    void renameFolder(users::User& user, const util::json::FastJsonObject& reqBody) const;
    // Body: optional "directory" (folder in id form; MDB and mapping also read "type") and optional "ids".
    // Answers the deleted entries: the folder with a trailing "/" first, then the ids in request order.
    // A folder that does not exist is refused (400 "Directory '<directory>' does not exist"), as is a path
    // through a symbolic link; an id whose file is already gone is deleted as it is. A body that names
    // nothing to delete (neither key, an empty "ids" list, a "directory" of "" or "/" without ids) is refused
    // with 400 too.
    std::vector<std::string> deleteFile(users::User& user, const util::json::FastJsonObject& reqBody) const;

  protected:
    // getRepoFilesResult over the given repositories.
    RepoFilesResult getRepoFilesResult(users::User& user, const std::vector<repos::RepoInstance>& instances,
                                       const repos::SubDirCallbackPairs& pairs) const;
    // (found, text) to write for a file at relPath: the printed "json" object (validated) in a JSON
    // sub-directory, the "content" string (validated) otherwise. A body with neither key gives (false, "{}") /
    // (false, "") unless the content is `required`; one with content under the other key or of another kind
    // is refused naming the file's own key (400 "Missing 'json' ..." / "Invalid 'json' ..."). `replaced` is
    // the absolute path of the file the save replaces ("" on a creation).
    std::pair<bool, std::string> getFileContent(users::User& user, const util::json::FastJsonObject& reqBody,
                                                const std::string& relPath, const std::string& oldPath,
                                                const std::string& replaced, bool isJson, bool required) const;
};

}  // namespace base::common::repo_manager
