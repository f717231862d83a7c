#pragma once
// The file manager of the CSR files (".sr" JSON documents describing one hardware unit) at the root of
// the "vpd" repository and of the product CSR repositories; ids carry the repository name in front.
//
// A unit may come in up to three files: the hardware file N.sr, its software part N_soft.sr (beside it,
// or in a folder "software" whose hardware counterpart is the sibling "src") and its customisation file
// N_cust.sr. The merged listing folds each software part into its hardware file; customisation files
// are never merged and stand on their own.
#include <map>
#include <string>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"

namespace base::common::repo_manager {

class CsrRepoManager : public RepoManager {
  public:
    CsrRepoManager();

    // The ".sr" files of every CSR repository (folder items left out); with filter, files that are not a
    // JSON object are left out. With mergeSoftSr each software part's objects are merged into its hardware
    // file; the software parts and customisation files themselves (and files that did not parse) are then
    // returned unchanged only when filter is false. No CSR repository: 400 MODEL_REPO_MISSING.
    std::vector<repos::RepoFileItem> getCsrFileItems(users::User& user, bool filter = true,
                                                     bool mergeSoftSr = false) const;
    // The editor's listing: every record with "json" gets "csrUid" (its UID or ""), and the "json" of a
    // software part gets "HardwareObjects", the "Objects" of its hardware file (shared, not copied), in a
    // document of its own (the parsed file is left unchanged).
    RepoFilesResult getCsrFilesResult(users::User& user) const;
    // A software part's "HardwareObjects" is the listing's view of its hardware file: it is written only
    // into a software part that holds one of its own.
    void dropListedMembers(const std::string& relPath, util::json::FastJsonObject& content,
                           const std::string& replaced) const override;
    // The git change list of the CSR files.
    std::vector<repos::RepoFileItem> getCsrDiffItems(users::User& user) const;

    // The class of an object name: the text before the first "_", the whole name without one.
    static std::string translateObjectName(const std::string& objectName);
    // The unit's unique id: the "UID" of the first object named "SRUpgrade_<digit>" when it has one,
    // else the first "UID" of a depth-first search for the board interface "bmc.dev.Board.Sorrel" (its own
    // "UID", else its holder's). RequestException 400: "'Objects' not found in sr file", "UID not found in
    // sr file", "Component unique ID exceeds length limit." (over 24 bytes); a non-string "UID" throws the
    // JSON kind error.
    static std::string getUID(const util::json::FastJsonObject& srJson);
    // getUID, or "" instead of any failure.
    static std::string getUIDNoExcept(const util::json::FastJsonObject& srJson);

  private:
    // Hardware file path -> the "Objects" of its software part.
    using SoftObjectTable = std::map<std::string, util::json::FastJsonObject>;

    // Merges the software objects kept for path into the item's "Objects"; the software value wins member
    // by member, a new object is added as it is. The item gets its own merged document: the parsed file
    // itself is left unchanged.
    static void mergeSoftwareIntoHardware(const SoftObjectTable& softObjects, repos::RepoFileItem& item,
                                          const std::string& path);
    // The hardware file of a software part: N_soft.sr -> N.sr in the same folder, or, when that file does
    // not exist and the folder is named "software", N.sr in the sibling folder "src".
    static std::string getHardwareSrPath(const std::string& softPath);
    // Depth-first search below `object` (named `name`, held by `parent`) for the board interface's UID.
    static std::string findUIDFromObject(const util::json::FastJsonObject& parent, const std::string& name,
                                         const util::json::FastJsonObject& object);
};

}  // namespace base::common::repo_manager
