#pragma once
// The file manager of the DDS device descriptions: the ".dds" files below "vendor" of the "vpd"
// repository. Chip files below CHIP_PATH_PREFIX make up the device library; the other files describe
// components, each tied to one CSR file by its "ID".
//
// Saving a file is refused when it names device interfaces that the MDB device tree does not define, or
// when a chip takes a name or path already in the device library. Listings carry the same findings per
// item under "validation".
#include <set>
#include <string>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"

namespace base::common::repo_manager {

class DdsRepoManager : public RepoManager {
  public:
    // Folder below "vendor" of the device library; chip listings show their paths relative to it.
    static constexpr char CHIP_PATH_PREFIX[] = "Norvane/General";

    DdsRepoManager();

    // Every DDS file of "vendor"; with filter, files whose content is not a JSON object are left out.
    std::vector<repos::RepoFileItem> getDdsFileItems(users::User& user, bool filter = true) const;
    // Empty csrId: every DDS file. Otherwise the chips of the device library, their "path" and "dirs"
    // re-rooted at CHIP_PATH_PREFIX, and the components whose "ID" is the CSR file's base name (file name
    // without extension and without one trailing "_soft").
    RepoFilesResult getDdsFilesResult(users::User& user, const std::string& csrId) const;
    // Change lists of "vendor" restricted to the items of type "Chip", respectively "Component".
    std::vector<repos::RepoFileItem> getChipDdsDiffItems(users::User& user) const;
    std::vector<repos::RepoFileItem> getComponentDdsDiffItems(users::User& user) const;

    // Refuses (400) undefined device interfaces (DEVICE_TREE_INTERFACE_UNDEFINED, names joined by ", "),
    // and for a chip an existing chip name (DDS_CHIP_NAME_EXISTS) or "Path" (DDS_CHIP_PATH_EXISTS) among the
    // other chips; oldPath, the file being replaced, takes no part. A content without a string "Type", or
    // a chip without a string "Path", is refused with a 400 naming the key.
    void validateJsonContent(users::User& user, const std::string& relPath, const util::json::FastJsonObject& content,
                             const std::string& oldPath) const override;
    // Puts "validation" {"undefinedInterfaces", "uniqueName", "uniquePath"} into each item's record. Files
    // without a string "Type" count as non-chip files.
    void fillValidationInfo(users::User& user, std::vector<repos::RepoFileItem>& items) const override;

  private:
    // The strings of the content's "Interfaces" and of each object of "Objects"' "Interfaces" that are not
    // in `defined`, each once.
    static std::vector<std::string> getUndefinedInterfaces(const util::json::FastJsonObject& content,
                                                           const std::set<std::string>& defined);
};

}  // namespace base::common::repo_manager
