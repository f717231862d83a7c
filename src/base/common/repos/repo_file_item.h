#pragma once
// One listed model file (or the folder item of a sub-directory) of a repository, and the interface
// record of an MDB interface file.
//
// The record `json` is what the file routes hand to the user interface and what parsers and checkers
// read. Its members, in insertion order:
//   "content" (file text), "json" (parsed content, JSON sub-directories only), "size", "lastModified",
//   "name", "path", "dirs", then from fillRepoInfo "id", "webkitRelativePath", "type" (when not empty);
//   change lists add "modifiedType" and drop "content" and "json".
// A folder item holds only "webkitRelativePath", "dirs", "path" and "type".
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/common/repos/repo_sub_dir.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repos {

class RepoInstance;

class RepoFileItem {
  public:
    // The item of one file, existing or deleted (then content "" and size 0, `deleted` set).
    RepoFileItem(const RepoSubDirInfo& subDir, const std::filesystem::path& filePath, const RepoInstance& repo);
    // The same from an lstat of the file already made (a listing's walk): no other look at the file's state.
    RepoFileItem(const RepoSubDirInfo& subDir, const std::filesystem::path& filePath, const util::files::LinkStat& stat,
                 const RepoInstance& repo);
    // The folder item of a sub-directory.
    RepoFileItem(const RepoSubDirInfo& subDir, const RepoInstance& repo);

    // Sort key: the "dirs" followed by the "name", lower-cased.
    std::vector<std::string> sections;
    // Absolute path of the file; empty for a folder item.
    std::filesystem::path filePath;
    // The record; shared by copies of the item (managers add members after construction).
    util::json::FastJsonObject json;
    RepoSubDirInfo subDir;
    std::string repoName;
    std::string repoPath;
    bool multiRepo = false;
    // Last modification of the file; the epoch for a deleted file or a folder item.
    std::chrono::system_clock::time_point updateTime{};
    // False when the file is in a JSON sub-directory and its content is not a JSON object.
    bool validJson = true;
    // The file does not exist in the working copy (it comes from a change list).
    bool deleted = false;
    // The file is there but could not be read (too large, no permission): no text to judge.
    bool unreadable = false;
    // Repository-relative folder shown in lists of invalid files (repository name first when multiRepo).
    std::string dirRelPath;

    // Adds "id", "webkitRelativePath" and "type" (from the kind's type getter).
    void fillRepoInfo(const RepoInstance& repo);
    // Puts "type" unless typeStr is empty.
    void setType(const std::string& typeStr);
};

// Lexicographic order of `sections` (a prefix sorts first): the order of every listing.
bool compareItemSections(const RepoFileItem& a, const RepoFileItem& b);

// The content of one MDB interface file: "defs" plus the "properties" and "methods" of its interface.
class InterfaceInfo {
  public:
    explicit InterfaceInfo(const util::json::FastJsonObject& interfaceJson);

    util::json::FastJsonObject content;
    std::string interfaceName;

    // Empty includeStr: `content` itself, given an empty "defs" when it lacks one. Otherwise a new object
    // holding only that member of `content`, when it is a non-empty object (else an empty object).
    util::json::FastJsonObject toJson(const std::string& includeStr = "");
};

}  // namespace base::common::repos
