#pragma once
// The file manager of the MDS files of the component repositories (folder "mds": service.json,
// model.json, ipmi.json, types.json and factory.json); ids carry the repository name in front.
//
// Besides the inherited file operations it lists the MDS items of every component, the factory files,
// the type definition files and the class tree offered to the CSR editor: each model class reduced to
// its properties meant for CSR files ("usage" holding "CSR"), sorted into CSR object categories.
#include <string>
#include <vector>

#include "base/common/repo_manager/repo_manager.h"

namespace base::common::repo_manager {

class MdsRepoManager : public RepoManager {
  public:
    MdsRepoManager();

    // The MDS items (service, model, ipmi, types; in that order) of every component repository of the
    // current workspace that has "mds/service.json", whatever kind the repository is. With filter, items
    // whose JSON did not parse are left out. withNotRegular, for a listing that names what it cannot use, adds
    // an unread item with validJson false for each item file that is no regular file (a link, a FIFO, a
    // folder), and of a folder whose "mds/service.json" is there but unusable (no JSON object, no string
    // "name", no regular file) its service item alone, with validJson false. No repository gives an empty
    // list, never an error.
    std::vector<repos::RepoFileItem> getMdsFileItems(users::User& user, bool filter = true,
                                                     bool withNotRegular = false) const;
    // The "mds/factory.json" files of the MDS repositories. No repository: 400 MODEL_REPO_MISSING.
    std::vector<repos::RepoFileItem> getFactoryFileItems(users::User& user, bool filter = true) const;
    // The "mds/types.json" files, without "content". No repository: 400 MODEL_REPO_MISSING. This and the
    // class tree pass over a repository whose "mds" folder is a symbolic link.
    RepoFilesResult getModelDefs(users::User& user) const;
    // The "mds/model.json" files, without "content", each "json" replaced by the array of its class-tree
    // entries (classes with CSR properties only): "Properties", "Interfaces", "Path", "Dirs", "Type"
    // ("Chip"), "Name", plus the class's other members. A model with no such class is left out.
    // No repository: 400 MODEL_REPO_MISSING. A non-string "path" or a malformed "usage" throws the JSON
    // kind error.
    RepoFilesResult getModelCsrFilesResult(users::User& user) const;

    // Removes, in place, every object member without a "usage" array holding "CSR"; members that are not
    // objects stay. A "usage" that is not an array, or holds a non-string item, throws the JSON kind error.
    static void filterCsrResult(util::json::FastJsonObject& modelData);

  private:
    // The MDS repositories, less those whose "mds" folder lies behind a symbolic link (logged): the
    // listings pass them over instead of failing.
    std::vector<repos::RepoInstance> listedInstances(users::User& user) const;
    // The MDS items of one component folder; none when it has no usable "mds/service.json" (with
    // withNotRegular, the unusable service item as getMdsFileItems says). Their ids begin with idName, their
    // repository name is `name`.
    std::vector<repos::RepoFileItem> getAppMdsItems(const std::string& name, const std::string& folder,
                                                    bool withNotRegular, const std::string& idName) const;
};

}  // namespace base::common::repo_manager
