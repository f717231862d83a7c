#pragma once
// The file manager of the MDB repository ("mdb_interface"): the resource tree (interface files below
// json/intf/mdb/bmc and Path files below json/path/mdb/bmc) and the device tree (interface files below
// json/intf/mdb/bmc/dev).
//
// Demonstration, example and device parts are kept out of the resource tree by the escape lists
// MDB_ESCAPED_INTF (interface names + ".") and MDB_ESCAPED_PATH (resource paths and repository-relative
// file paths + "/"); the device tree filters nothing.
#include <string>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repo_manager {

class MdbRepoManager : public RepoManager {
  public:
    MdbRepoManager();

    // ---- Listings and change lists -------------------------------------------------------------------

    // Interface files without escaped names and Path files without escaped paths; every Path record gets
    // "owner" and "ownerClass" (repository and class whose MDS model declares one of its paths, a later
    // member winning; "" when none) and "validation".
    RepoFilesResult getResourceTreeFilesResult(users::User& user) const;
    RepoFilesResult getDeviceTreeFilesResult(users::User& user) const;
    std::vector<repos::RepoFileItem> getResourceTreeFileItems(users::User& user, bool filter = true) const;
    std::vector<repos::RepoFileItem> getDeviceTreeFileItems(users::User& user, bool filter = true) const;
    std::vector<repos::RepoFileItem> getResourceTreePathDiffItems(users::User& user) const;
    std::vector<repos::RepoFileItem> getResourceTreeInterfaceDiffItems(users::User& user) const;
    std::vector<repos::RepoFileItem> getDeviceTreeInterfaceDiffItems(users::User& user) const;

    // ---- Virtual slots ---------------------------------------------------------------------------------

    // Path files only (relPath below json/path/mdb/bmc): every interface of every member must be a
    // resource-tree interface (RESOURCE_TREE_INTERFACE_UNDEFINED), and the first member's path, parameters
    // emptied, must not be the first-member path of another Path file (RESOURCE_TREE_PATH_EXISTS; oldPath
    // takes no part). A member without an "interfaces" array is refused with a 400 naming the key.
    void validateJsonContent(users::User& user, const std::string& relPath, const util::json::FastJsonObject& content,
                             const std::string& oldPath) const override;
    // Path records get "validation" {"uniquePath", "undefinedInterfaces"} against the listed items.
    void fillValidationInfo(users::User& user, std::vector<repos::RepoFileItem>& items) const override;

    // ---- Interface names and definitions ---------------------------------------------------------------

    // Top-level names (not "defs") of the resource-tree interface files, a file being read up to its first
    // escaped name; a name defined twice is listed twice.
    std::vector<std::string> getResourceTreeInterfaceNames(users::User& user) const;
    std::vector<std::string> getDeviceTreeInterfaceNames(users::User& user) const;
    // The interfaces of the Path-file member whose path (parameters emptied) equals `path`, looked up in the
    // folder that follows the path's plain segments; [] when there is none. A path outside "/bmc/" (or with
    // a segment that is not a plain name) is refused with RequestException "Invalid path" (400).
    std::vector<std::string> getInterfaceNamesByPath(users::User& user, const std::string& path) const;
    // Empty targetInterface: interface name -> its JSON (InterfaceInfo::toJson(includeStr)). Otherwise the
    // JSON of that interface itself; BadRequestException "Interface not found" when no file gives it.
    // Without `keepEmpty` an interface whose asked member is absent or empty is left out (so a target of
    // that kind is not found either); with it that interface is listed, as {} (the route's listing).
    util::json::FastJsonObject getResourceTreeInterfaces(users::User& user, const std::string& includeStr,
                                                         const std::string& targetInterface,
                                                         bool keepEmpty = false) const;
    util::json::FastJsonObject getDeviceTreeInterfaces(users::User& user, const std::string& includeStr,
                                                       const std::string& targetInterface,
                                                       bool keepEmpty = false) const;
    // Interface name -> the paths (as written, or with parameters emptied) of the Path-file members that
    // name it, over the non-escaped Path files. With a targetInterface: an object holding only that member;
    // BadRequestException "Interface not found" when the index lacks it.
    util::json::FastJsonObject getResourceTreePaths(users::User& user, const std::string& targetInterface,
                                                    bool removeParams = false) const;

    // ---- Filters and escape test -----------------------------------------------------------------------

    // False when an object member of the record's "json" has a string "path" that is escaped.
    static bool pathFilterCallback(util::json::FastJsonObject& item);
    // False when a top-level name of the record's "json" is escaped.
    static bool intfFilterCallback(util::json::FastJsonObject& item);
    // True when resourceName contains one of the entries.
    static bool checkNameInEscapeList(const std::string& resourceName, const std::vector<std::string>& escapedList);

  private:
    std::vector<std::string> getInterfaceNames(users::User& user, repos::RepoSubDir subDir, bool escape) const;
    util::json::FastJsonObject getInterfaces(users::User& user, repos::RepoSubDir subDir, const std::string& includeStr,
                                             const std::string& targetInterface, bool escape, bool keepEmpty) const;
    // The string "path" of the first object member; "" without one.
    static std::string getPathFromFile(const util::json::FastJsonObject& json, bool removeParams = false);
};

}  // namespace base::common::repo_manager
