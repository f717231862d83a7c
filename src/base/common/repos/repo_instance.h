#pragma once
// One repository of the current workspace bound to the kind that accepted it: walks the kind's
// sub-directories and turns model files and git changes into RepoFileItems.
//
// Walks never follow symbolic links (to folders or files) and never enter ".git", so a working copy
// holding a link to "/" or a link loop cannot hang a listing nor serve files from outside. A link on the
// way to a kind's sub-directory (a linked "mds" or "json"), which the walk's join refuses, and a link to a
// folder met inside are noted as unread input, as a link in a model file's place is; not a link where the walk
// reads no model file: ".git", another kind's folder that a root kind's walk leaves out, or in (or in the
// place of) one of the kind's ignored folders.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_sub_dir.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repos {

// Receives an item's record and keeps the item when it answers true; it may change the record.
using ItemPredicate = std::function<bool(util::json::FastJsonObject& record)>;
// A sub-directory to list with the predicate for its items.
using SubDirCallbackPair = std::pair<RepoSubDir, ItemPredicate>;
using SubDirCallbackPairs = std::vector<SubDirCallbackPair>;

// A predicate that keeps every item.
ItemPredicate acceptAllItems();
// Pairs each sub-directory with acceptAllItems(), in order.
SubDirCallbackPairs toAcceptAllPairs(const std::vector<RepoSubDir>& subDirs);

// Called for every regular file a walk meets (never for links, folders or anything below ".git").
using RepoFileVisitor = std::function<void(const std::filesystem::directory_entry& entry)>;
// Like RepoFileVisitor; answering true stops the walk.
using RepoFileFinder = std::function<bool(const std::filesystem::directory_entry& entry)>;
// Like RepoFileVisitor, also handed the walk's own lstat of the file.
using RepoFileStatVisitor =
    std::function<void(const std::filesystem::directory_entry& entry, const util::files::LinkStat& stat)>;

// Depth-first walk of `directory` in listing order. Entries that are symbolic links are skipped, not
// followed; a folder named ".git" is not entered; folders that cannot be read are skipped. The starting
// folder itself is trusted (the caller checked it); nothing happens when it is not a folder.
void walkRepoFiles(const std::filesystem::path& directory, const RepoFileVisitor& visitor);
// The same walk, stopping at the first file `finder` accepts; answers whether one did.
bool findRepoFile(const std::filesystem::path& directory, const RepoFileFinder& finder);

class RepoInstance {
  public:
    RepoInstance(std::string name, std::string path, const RepoGenre& genre, bool multiRepo = false);

    // The repository's folder name (as the workspace's repository map names it).
    std::string name;
    // Absolute path of the repository folder.
    std::string path;
    // The kind that accepted the repository; kinds outlive every instance.
    const RepoGenre* genre;
    // The owning manager spans several repositories: ids and paths start with the repository name.
    bool multiRepo;

    // Creation time of the repository folder (its birth time where the file system keeps one, else its
    // last change), local time as "yyyyMMddHHmmss".
    std::string getCreateTime() const;
    // The kind's record of subDir; throws std::runtime_error
    // "Invalid subDir <text> for repo '<name>'" when the kind lacks it.
    const RepoSubDirInfo& getSubDirInfo(RepoSubDir subDir) const;

    // Every file of the sub-directory (at any depth) whose extension equals the record's suffix
    // (a file without extension matches the empty suffix). A missing folder yields nothing.
    void traverseSubDir(RepoSubDir subDir, const RepoFileVisitor& callback) const;
    // The same walk of a record of the kind, handing each file's lstat along (one per file and walk). With
    // `notRegular`, what bears a model file's name there but is no regular file (a link, a FIFO, a folder
    // "x.json") is kept in it with its kind.
    void traverseSubDirStats(
        const RepoSubDirInfo& info, const RepoFileStatVisitor& callback,
        std::vector<std::pair<std::filesystem::path, util::files::LinkStat>>* notRegular = nullptr) const;
    // The same for a repository-relative folder from a request (checked like a request path); a folder
    // in none of the kind's sub-directories visits nothing.
    void traverseDirectory(const std::string& directory, const RepoFileVisitor& callback) const;
    // Like traverseSubDir, stopping at the first file for which callback answers true; answers whether
    // one did. A missing folder answers false.
    bool findSubDirFile(RepoSubDir subDir, const RepoFileFinder& callback) const;

    // (absolute path, parsed object) of every file of the sub-directories whose content is a JSON
    // object, leaving out repository path joined with excludeFile. Not sorted.
    std::vector<std::pair<std::string, util::json::FastJsonObject>> getFileList(
        const std::vector<RepoSubDir>& subDirs, const std::string& excludeFile = "") const;

    // The file name to create for a requested name: "." + suffix appended when the record has a suffix
    // and the name lacks it. Shell special characters throw their 400 error.
    static std::string getFileName(const std::string& rawName, const RepoSubDirInfo& subDirInfo);

    // The pairs whose sub-directory belongs to the kind, in the given order.
    SubDirCallbackPairs filterSubDirCallbacks(const SubDirCallbackPairs& pairs) const;
    // The items of the pairs' sub-directories, each sub-directory sorted on its own, in the pairs' order;
    // with filter, items whose JSON did not parse are dropped. withNotRegular adds an item, with validJson
    // false and nothing read, for each entry bearing a model file's name that is no regular file (listings
    // name them beside the files that do not parse).
    // (Plain sub-directories: pass toAcceptAllPairs(subDirs).)
    std::vector<RepoFileItem> getFileItems(const SubDirCallbackPairs& pairs, bool filter,
                                           bool withNotRegular = false) const;
    // The items of one sub-directory (plus its folder item where the kind asks for one), sorted.
    std::vector<RepoFileItem> getSubDirFileItems(RepoSubDir subDir, const ItemPredicate& callback,
                                                 bool withNotRegular = false) const;
    // The item lies in one of the kind's ignored first-level folders (compared lower-cased).
    bool isFileItemIgnored(const RepoFileItem& item) const;
    // The git-changed files of the pairs' sub-directories as items with "modifiedType" and without
    // "content" and "json", sorted. A changed JSON file that does not parse is left out; one that cannot be
    // read (over the size limit) is listed, as is a link or anything else that is no regular file in a changed
    // file's place, unread; a repository git cannot read
    // gives none and is noted in the thread's ChangeReadFailures.
    std::vector<RepoFileItem> getFileDiffItems(const SubDirCallbackPairs& pairs) const;
};

}  // namespace base::common::repos
