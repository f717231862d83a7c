#include "base/common/repo_manager/mds_repo_manager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/common/csr_object_category.h"
#include "base/common/repos/repo_discovery.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/users/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/mds_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using util::json::FastJsonArray;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

constexpr char FACTORY[] = "factory";
constexpr char CSR_USAGE[] = "CSR";

// A component is one only with a usable service description: a real "mds/service.json" (no link, in a
// real "mds" folder) holding a JSON object with a string "name". Anything else is logged and treated as
// absent; the folder's files stay reachable through the ordinary MDS listings, where it can be fixed.
bool hasUsableServiceJson(const fs::path& folder) {
    const std::optional<FastJsonObject> service = repos::readServiceJson(folder);
    if (!service) {
        return false;
    }
    if (!service->hasKey("name", JsonKind::String)) {
        DEBUG_LOG_WARN("ignoring " + (folder / constant::MDS_SERVICE_JSON).string() + ": no string \"name\"");
        return false;
    }
    return true;
}

repos::ItemPredicate nameIs(const std::string& name) {
    return [name](FastJsonObject& record) { return record.getString("name", false) == name; };
}

bool typesStep(FastJsonObject& record) {
    if (record.getString("name", false) != constant::MDS_TYPES) {
        return false;
    }
    record.remove("content");
    return true;
}

// Turns one class object of "mds/model.json" into its class-tree entry in place; false when the class
// has no property meant for CSR files.
bool toClassTreeEntry(const std::string& className, FastJsonObject& classObj) {
    FastJsonObject interfaces = classObj.getChild("interfaces", false);
    std::vector<std::string> dropped;
    for (const auto& [key, value] : interfaces.getFields()) {
        // Only object members are interfaces.
        if (!value.isObject()) {
            dropped.push_back(key);
            continue;
        }
        FastJsonObject properties = FastJsonObject(value).getChild("properties", false);
        MdsRepoManager::filterCsrResult(properties);
        if (properties.isEmpty()) {
            dropped.push_back(key);
        }
    }
    interfaces.removeAll(dropped);

    FastJsonObject properties = classObj.getChild("properties", false);
    MdsRepoManager::filterCsrResult(properties);
    if (properties.isEmpty() && interfaces.isEmpty()) {
        return false;
    }

    if (classObj.hasKey("properties")) {
        if (!properties.isEmpty()) {
            classObj.put("Properties", properties);
        }
        classObj.remove("properties");
    }
    if (classObj.hasKey("interfaces")) {
        if (!interfaces.isEmpty()) {
            classObj.put("Interfaces", interfaces);
        }
        classObj.remove("interfaces");
    }
    if (classObj.hasKey("path")) {
        classObj.put("Path", classObj.getString("path"));
        classObj.remove("path");
    }
    classObj.remove("methods");

    const std::string category = getCsrCategory(className);
    std::vector<std::string> dirs;
    if (getCsrShowType(category) == CSR_SHOW_TYPE::dir) {
        dirs.push_back(category);
    }
    classObj.put("Dirs", dirs);
    classObj.put("Type", "Chip");
    classObj.put("Name", className);
    return true;
}

bool classTreeStep(FastJsonObject& record) {
    if (record.getString("name", false) != constant::MDS_MODEL) {
        return false;
    }
    const FastJsonObject model = record.getChild("json", false);
    record.remove("content");
    FastJsonArray entries;
    for (auto [className, classObj] : model) {
        if (toClassTreeEntry(className, classObj)) {
            entries.add(classObj);
        }
    }
    if (entries.isEmpty()) {
        return false;
    }
    record.put("json", entries);
    return true;
}

}  // namespace

MdsRepoManager::MdsRepoManager() : RepoManager({&repos::RepoGenrePool::MDS()}, true) {}

std::vector<repos::RepoFileItem> MdsRepoManager::getMdsFileItems(users::User& user, bool filter,
                                                                 bool withNotRegular) const {
    std::vector<repos::RepoFileItem> items;
    const std::string workspace = user.currentWorkspacePath();
    repos::RepoPathList repos = repos::findRepos(workspace, user.southRebuildBranch());
    // A component of the user's map that lives outside the workspace wins over the workspace's folder
    // of that name: that is how a working copy is checked in place of its older copy there.
    const users::RepoPathMap mapped = user.repoPaths();
    for (const auto& [name, folder] : mapped) {
        if (workspace.empty() || folder == workspace || folder.starts_with(workspace + "/")) {
            continue;
        }
        auto same = std::find_if(repos.begin(), repos.end(), [&name](const auto& r) { return r.first == name; });
        if (same != repos.end()) {
            same->second = folder;
        } else if (repos::readServiceJson(folder)) {
            repos.emplace_back(name, folder);
        }
    }
    for (const auto& [name, folder] : repos) {
        // Another copy of a service than the folder the map gives its name (two folders of one name) is named by
        // its own folder in its files' ids, or by its whole path where the folder bears that name: a finding of
        // its files is its own, never the mapped copy's.
        const auto it = mapped.find(name);
        std::string idName = name;
        if (it != mapped.end() && it->second != folder) {
            idName = fs::path(folder).filename().string();
            if (idName == name) {
                idName = folder;
            }
        }
        for (repos::RepoFileItem& item : getAppMdsItems(name, folder, withNotRegular, idName)) {
            if (!filter || item.validJson) {
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

std::vector<repos::RepoFileItem> MdsRepoManager::getFactoryFileItems(users::User& user, bool filter) const {
    return getRepoFileItems(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::MDS, nameIs(FACTORY)}}, filter);
}

std::vector<repos::RepoInstance> MdsRepoManager::listedInstances(users::User& user) const {
    std::vector<repos::RepoInstance> instances = getRepoInstances(user);
    std::erase_if(instances, [](const repos::RepoInstance& repo) {
        return !listedRepoFilePath(repo.path, repo.getSubDirInfo(repos::RepoSubDir::MDS).path);
    });
    return instances;
}

RepoFilesResult MdsRepoManager::getModelDefs(users::User& user) const {
    return getRepoFilesResult(user, listedInstances(user),
                              repos::SubDirCallbackPairs{{repos::RepoSubDir::MDS, typesStep}});
}

RepoFilesResult MdsRepoManager::getModelCsrFilesResult(users::User& user) const {
    return getRepoFilesResult(user, listedInstances(user),
                              repos::SubDirCallbackPairs{{repos::RepoSubDir::MDS, classTreeStep}});
}

void MdsRepoManager::filterCsrResult(FastJsonObject& modelData) {
    std::vector<std::string> removed;
    for (const auto& [key, value] : modelData.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const FastJsonObject definition(value);
        bool csr = false;
        if (definition.hasKey("usage")) {
            for (const JsonValue& usage : definition.getFastJsonArray("usage")) {
                csr = (usage.asString() == CSR_USAGE) || csr;
            }
        }
        if (!csr) {
            removed.push_back(key);
        }
    }
    modelData.removeAll(removed);
}

std::vector<repos::RepoFileItem> MdsRepoManager::getAppMdsItems(const std::string& name, const std::string& folder,
                                                                bool withNotRegular, const std::string& idName) const {
    std::vector<repos::RepoFileItem> items;
    const fs::path repoDir(folder);
    const bool usable = hasUsableServiceJson(repoDir);
    if (!usable && !withNotRegular) {
        return items;
    }
    const repos::RepoInstance repo(idName, folder, repos::RepoGenrePool::MDS(), true);
    const repos::RepoSubDirInfo& info = repo.getSubDirInfo(repos::RepoSubDir::MDS);
    if (!usable) {
        // The folder is no component, but a listing names its service file as one that does not parse, so that
        // it can be found and mended: a file (or FIFO, folder, link) is there, in a real "mds" folder.
        const fs::path service = repoDir / constant::MDS_SERVICE_JSON;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(repoDir / "mds", ec)) && fs::exists(fs::symlink_status(service, ec))) {
            repos::RepoFileItem item(info, service, repo);
            item.validJson = false;
            item.fillRepoInfo(repo);
            item.repoName = name;
            items.push_back(std::move(item));
        }
        return items;
    }
    for (const auto& [itemName, relPath] : constant::MDS_ITEMS()) {
        const fs::path file = repoDir / relPath;
        const util::files::LinkStat stat = util::files::FileOperate::linkStat(file);
        const bool regular = stat.isRegular();
        if (!regular && !(withNotRegular && stat.holdsNoRegularFile())) {
            continue;
        }
        repos::RepoFileItem item(info, file, repo);
        // Nothing there to read: named as a file that does not parse.
        item.validJson = item.validJson && regular;
        item.fillRepoInfo(repo);
        item.repoName = name;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace base::common::repo_manager
