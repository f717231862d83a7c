/*
 * Turns folders on disk into repository names, and repository names into models. A workspace
 * listing passes each real sub-folder to matchRepo, which may read the service description, and
 * falls back to the scanner's name and then to the folder name. The search for git working trees
 * is a separate recursive walk that uses none of these names. The model lookups join the user's
 * repository paths with a fixed table. The provider class at the end puts the listing and the
 * scanner behind an interface, which is in use once installRepoDiscovery has run.
 */
#include "base/common/repos/repo_discovery.h"

#include <exception>
#include <memory>
#include <set>
#include <system_error>

#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/domain/input_log.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace fs = std::filesystem;

namespace {

constexpr char DEFAULT_REPO[] = "default";
using base::constant::MANIFEST_REPO;

// The last component, also for a path given with a trailing "/".
std::string folderName(const fs::path& folder) {
    // A path such as "/a/b/" has an empty filename, so its parent path "/a/b" is asked instead and
    // gives "b".
    fs::path name = folder.filename();
    return (name.empty() ? folder.parent_path().filename() : name).string();
}

// What a listing cannot look at: where unread input counts it is named and holds no repository; elsewhere the
// file system's error is thrown.
void cannotLookAt(const char* what, const fs::path& path, const std::error_code& ec) {
    if (!util::domain::UnreadInputs::enabled()) {
        throw fs::filesystem_error(what, path, ec);
    }
    util::domain::UnreadInputs::addUnreadable(path.string(), ec.message());
}

// A real folder of the listing: links are not followed and git's metadata is no repository.
bool isRealFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status describes the link itself, so a link to a folder is not of directory type and
    // is refused below. This also keeps walkDir from running round a loop of links.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec == std::errc::no_such_file_or_directory) {
        return false;  // vanished since the listing
    }
    if (ec) {
        cannotLookAt("cannot stat entry", entry.path(), ec);
        return false;
    }
    return fs::is_directory(status) && entry.path().filename() != ".git";
}

// A link to a folder stands where a repository is looked for: where unread input counts it is named, as the
// repository behind it is never read.
void noteLinkedFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // The first status looks at the link and the second at its target, so a dangling link or a
    // link to a file is not noted.
    if (entry.path().filename() != ".git" && fs::is_symlink(entry.symlink_status(ec)) &&
        fs::is_directory(fs::status(entry.path(), ec))) {
        util::domain::UnreadInputs::addUnreadable(entry.path().string(), util::files::FileOperate::SYMBOLIC_LINK);
    }
}

void walkDir(const fs::path& folder, std::map<std::string, std::string>& found) {
    if (util::git::isGitRepo(folder.string())) {
        // Assignment lets a later find win: with x/app and y/app both working trees, the one
        // listed last keeps the key "app".
        found[folderName(folder)] = folder.string();
        return;
    }
    util::domain::InputLog::noteFolder(folder);
    // No error code is taken here, so a folder that cannot be opened ends the whole walk with an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (isRealFolder(entry)) {
            walkDir(entry.path(), found);
        }
    }
}

const std::vector<std::string>& modelsOf(const std::string& repoName) {
    const auto* models = repoModelMap().find(repoName);
    // Relies on the table having a "default" row; without it this would dereference null.
    return models != nullptr ? *models : *repoModelMap().find(DEFAULT_REPO);
}

}  // namespace

// The parsed service description, or nothing when it is absent or unusable (logged).
std::optional<util::json::FastJsonObject> readServiceJson(const fs::path& folder) {
    const fs::path service = folder / constant::MDS_SERVICE_JSON;
    std::error_code ec;
    // The folder is checked on its own because symlink_status on the full path leaves just the
    // last component unfollowed: a linked "mds" folder would be read through unnoticed.
    const fs::file_status mdsStatus = fs::symlink_status(folder / "mds", ec);
    if (!fs::is_directory(mdsStatus)) {
        if (fs::is_symlink(mdsStatus)) {
            DEBUG_LOG_WARN("ignoring " + service.string() + ": its folder is a symbolic link");
            // Where unread input counts, the folder is named: none of its files is read.
            util::domain::UnreadInputs::addUnreadable((folder / "mds").string(),
                                                      util::files::FileOperate::SYMBOLIC_LINK);
        }
        return std::nullopt;
    }
    const fs::file_status status = fs::symlink_status(service, ec);
    if (!fs::exists(status)) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        const char* reason = util::files::FileOperate::notRegularReason(status);
        DEBUG_LOG_WARN("ignoring " + service.string() + ": " + reason);
        // Where unread input counts, a link, a FIFO or a folder there is named.
        util::domain::UnreadInputs::addUnreadable(service.string(), reason);
        return std::nullopt;
    }
    // An unusable file shows up either as a false flag or as an exception. Both end in a warning
    // and no result, so one bad file does not stop the listing of a workspace.
    try {
        auto [ok, obj] = util::json::FastJsonObject::tryParse(service);
        if (ok) {
            return obj;
        }
        DEBUG_LOG_WARN("ignoring " + service.string() + ": not a JSON object");
    } catch (const std::exception& e) {
        DEBUG_LOG_WARN("ignoring " + service.string() + ": " + e.what());
    }
    return std::nullopt;
}

std::string matchRepo(const fs::path& folder, const RepoTypeFilter& repoType, const RepoNameMatcher& filter,
                      bool southRebuild) {
    // This shortcut reads no file and consults neither repoType nor filter: "MyCSR_a" is returned
    // as it stands. With southRebuild true the same folder has to qualify through its service
    // file.
    if (!southRebuild) {
        std::string name = folderName(folder);
        if (util::toLower(name).find("csr") != std::string::npos) {
            return name;
        }
    }
    const std::optional<util::json::FastJsonObject> service = readServiceJson(folder);
    if (!service) {
        return "";
    }
    const std::string declaredType = service->getString("type", false);
    // Tested before the name, so a folder of another type is passed over without a warning about a
    // missing name.
    if (repoType && !(*repoType == declaredType)) {
        return "";
    }
    if (!service->hasKey("name", util::json::JsonKind::String)) {
        DEBUG_LOG_WARN("ignoring " + (folder / constant::MDS_SERVICE_JSON).string() + ": no string \"name\"");
        return "";
    }
    std::string name = service->getString("name");
    // An unset filter accepts each name. A refused name looks to the caller like a missing service
    // file, so findRepos still lists that folder, under its fallback name.
    return !filter || filter(name) ? name : "";
}

RepoPathList findRepos(const std::string& workspacePath, const RepoTypeFilter& repoType, const RepoNameMatcher& filter,
                       bool southRebuild) {
    RepoPathList repos;
    std::error_code ec;
    if (!fs::is_directory(workspacePath, ec)) {
        return repos;
    }
    // Fetched once before the loop, so all folders of a listing are named from one scanner result.
    const SrFolderMap srFolders = SrFileRepoScanner::srFileRepos();
    util::domain::InputLog::noteFolder(workspacePath);
    // The error code form keeps the constructor from throwing, which leaves it to cannotLookAt
    // whether a failure is thrown or noted with an empty result.
    fs::directory_iterator it(fs::path(workspacePath), ec);
    if (ec) {
        cannotLookAt("directory iterator cannot open directory", workspacePath, ec);
        return repos;
    }
    const fs::directory_iterator end;
    // A listing that fails half-way ends there.
    const auto advance = [&] {
        it.increment(ec);
        if (ec) {
            cannotLookAt("directory iterator cannot advance", workspacePath, ec);
            it = end;
        }
    };
    for (; it != end; advance()) {
        const fs::directory_entry& entry = *it;
        if (!isRealFolder(entry)) {
            noteLinkedFolder(entry);
            continue;
        }
        // The path keeps the form of workspacePath: a relative "w" gives "w/a". The scanner's name
        // is found just when the scanner holds the path in that same form.
        std::string path = entry.path().string();
        std::string name = matchRepo(entry.path(), repoType, filter, southRebuild);
        if (name.empty()) {
            const auto scanned = srFolders.find(path);
            name = scanned != srFolders.end() ? scanned->second : entry.path().filename().string();
        }
        repos.emplace_back(std::move(name), std::move(path));
    }
    return repos;
}

RepoPathList findRepos(const std::string& workspacePath, bool southRebuild) {
    return findRepos(workspacePath, std::nullopt, nullptr, southRebuild);
}

std::map<std::string, std::string> findGitRepos(const std::string& workspacePath) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    if (fs::is_directory(workspacePath, ec)) {
        // When the workspace is itself a working tree, the walk stops at once and the result holds
        // that single entry.
        walkDir(fs::path(workspacePath), found);
    }
    return found;
}

const constant::ConstantMap<std::vector<std::string>>& repoModelMap() {
    // Built once and never changed, so the row references handed out by modelsOf stay valid.
    static const constant::ConstantMap<std::vector<std::string>> TABLE{
        {DEFAULT_REPO, {"mds", "factory"}},
        {"mdb_interface", {"resource_tree", "device_tree"}},
        {"rackmount", {"interface_mapping"}},
        {"vpd", {"csr", "dds"}},
    };
    return TABLE;
}

std::vector<std::string> getModelByRepo(const users::User& user, const std::string& mainRepo) {
    // The set removes repeats and sorts: "vpd" together with a repository on the default row gives
    // csr, dds, factory, mds.
    std::set<std::string> models;
    auto addModels = [&models](const std::string& repoName) {
        const auto& row = modelsOf(repoName);
        models.insert(row.begin(), row.end());
    };
    // The manifest name stands for all of the user's repositories, so a user without any gets an
    // empty list, while an unknown single name still gets the default row.
    if (mainRepo == MANIFEST_REPO) {
        for (const auto& [name, path] : user.repoPaths()) {
            addModels(name);
        }
    } else {
        addModels(mainRepo);
    }
    return {models.begin(), models.end()};
}

std::map<std::string, std::vector<std::string>> getRepoMap(const users::User& user) {
    std::map<std::string, std::vector<std::string>> repoMap;
    for (const auto& [name, path] : user.repoPaths()) {
        // Rows are copied in table order, unlike the sorted result of getModelByRepo:
        // "mdb_interface" gives resource_tree before device_tree.
        repoMap.emplace(name, modelsOf(name));
    }
    return repoMap;
}

RepoPathList DiscoveryRepoPathProvider::findRepos(const std::string& workspacePath, bool southRebuild) {
    // The qualification is needed: a plain findRepos would resolve to this member and call itself
    // without end.
    return base::common::repos::findRepos(workspacePath, southRebuild);
}

void DiscoveryRepoPathProvider::refreshScanner() {
    SrFileRepoScanner::refresh();
}

void installRepoDiscovery() {
    setDefaultRepoPathProvider(std::make_shared<DiscoveryRepoPathProvider>());
    // The lambda captures nothing and asks the scanner at each call, instead of keeping a result
    // taken at start-up.
    setCsrFolderLookup([](const std::string& folderPath) { return SrFileRepoScanner::hasSrFileRepo(folderPath); });
}

}  // namespace base::common::repos
