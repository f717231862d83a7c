/*
 * Reads and writes the MDS item files of the apps in a user's workspace, where MDS_ITEMS maps each
 * item key to a path inside the app's folder. Reads collect those files into one "config" object
 * per app, and writes take such an object from the request body. A write has two stages: planMds
 * turns the config into a list of file changes without touching the disk, then saveMds carries the
 * list out. Creating an app puts the making of its folder and git repository between the two. The
 * session's repository map decides which apps exist, so it is refreshed after a creation or a
 * changed name.
 */
#include "server/model/mds_model.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/mds_repo_manager.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/mds_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/git/git_local.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"
#include "server/model/mds_factory_model.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::users::SessionController;
using base::constant::MDS_ITEMS;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;

namespace {

using base::common::repo_manager::RepoManager;

// An app's item file through the checked join: a link at "mds" or at the file is refused, never followed.
fs::path itemFile(const fs::path& appDir, const std::string& itemFileRel) {
    return RepoManager::repoFilePath(appDir.string(), itemFileRel);
}

}  // namespace

// Throws unless the name can serve as a folder name. The call to front() needs a non-empty name,
// which createApp and updateMds ensure by refusing an empty one first.
void MdsModel::checkAppName(const std::string& name) {
    // A leading '-' could be read as an option on a command line, and a folder called ".git" would
    // pass for repository data.
    if (!FileOperate::validateFileName(name) || name == ".git" || name.front() == '-' ||
        base::util::git::hasControlCharacter(name)) {
        throw BadRequestException(std::string(base::constant::MessagesCh::REPO_INVALID_NAME), {name});
    }
    // The app's folder bears its name.
    base::common::repos::checkFileNameLength(name);
}

// Returns the apps that have a valid service item, sorted by lowercased id, and beside them a
// (repo + "/mds", type) pair for each item whose JSON is invalid. An app whose service item is
// itself invalid therefore shows up in the second list but not in the first.
std::pair<std::vector<FastJsonObject>, std::vector<std::pair<std::string, std::string>>> MdsModel::getMdsItems() const {
    base::common::users::User& user = SessionController::getUser(request_);
    const auto items = base::common::repo_manager::RepoManagerPool::MDS().getMdsFileItems(user, false, true);
    std::vector<std::pair<std::string, std::string>> invalid;
    // The groups point into items, so that vector must stay alive and unchanged until the configs
    // are built.
    std::map<std::string, std::vector<const base::common::repos::RepoFileItem*>> groups;
    std::vector<std::string> order;
    for (const auto& item : items) {
        if (!item.validJson) {
            invalid.emplace_back(item.repoName + "/mds", item.json.getString("type", ""));
            continue;
        }
        // This test has to come before groups[...] below, which creates the entry: the other way
        // round, no name would ever reach order.
        if (!groups.contains(item.repoName)) {
            order.push_back(item.repoName);
        }
        groups[item.repoName].push_back(&item);
    }
    std::vector<FastJsonObject> apps;
    for (const std::string& name : order) {
        const auto& group = groups[name];
        const bool hasService = std::any_of(group.begin(), group.end(), [](const auto* item) {
            return item->json.getString("type", "") == base::constant::MDS_SERVICE;
        });
        if (!hasService) {
            continue;
        }
        FastJsonObject config;
        for (const auto* item : group) {
            config.put(item->json.getString("type", ""), item->json.getJsonVal("json"));
        }
        FastJsonObject app;
        app.put("id", name);
        app.put("config", config);
        apps.push_back(app);
    }
    std::sort(apps.begin(), apps.end(), [](const FastJsonObject& a, const FastJsonObject& b) {
        return base::util::toLower(a.getString("id")) < base::util::toLower(b.getString("id"));
    });
    return {apps, invalid};
}

FastJsonObject MdsModel::getMdsItem(const std::string& repoName) const {
    const auto repos = SessionController::getUserRepoPaths(request_);
    const auto it = repos.find(repoName);
    // The folder is taken from the session's map; the requested name is just a lookup key and is
    // not joined into a path.
    if (it == repos.end()) {
        throw BadRequestException("App '1%' does not exist", {repoName});
    }
    return getAppMdsData(repoName, it->second);
}

// Items whose file is absent or doesn't parse are left out, so "config" can come back as an empty
// object.
FastJsonObject MdsModel::getAppMdsData(const std::string& appName, const fs::path& appDir) const {
    const std::string workspace = SessionController::getUserWorkspacePath(request_);
    FastJsonObject config;
    for (const auto& [key, rel] : MDS_ITEMS()) {
        const fs::path file = itemFile(appDir, rel);
        RepoManager::refuseNonRegularFile(file, workspace);
        std::error_code ec;
        // symlink_status looks at the entry itself instead of following a link, and with the error
        // code a missing file is skipped rather than thrown.
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
            continue;
        }
        auto [ok, parsed] = FastJsonObject::tryParse(file, false);
        if (ok) {
            config.put(key, parsed);
        }
    }
    FastJsonObject data;
    data.put("id", appName);
    data.put("config", config);
    return data;
}

// The name and all files are checked before createAppDir runs, so a refused request leaves no new
// folder behind. The folder must then exist before saveMds writes into it.
std::string MdsModel::createApp() const {
    const base::common::http::RequestObject body(request_);
    const base::common::http::RequestObject config = body.getChild("config");
    const FastJsonObject service = config.getChild(base::constant::MDS_SERVICE);
    const std::string name = service.getString("name", "");
    if (name.empty()) {
        throw BadRequestException("Missing app name in service");
    }
    base::util::process::checkShellSpecialCharacters(name);
    checkAppName(name);
    if (SessionController::getUserRepoPaths(request_).contains(name)) {
        throw BadRequestException("App name '1%' already exists", {name});
    }
    const fs::path appDir = FileOperate::pathJoin({SessionController::getUserWorkspacePath(request_), name});
    // A folder that is a git repository already is reused: its files are checked before anything is made.
    const std::vector<MdsWrite> writes = planMds(config, appDir);
    createAppDir(appDir, name);
    saveMds(writes);
    // The new repository is known at once, so a second creation of the name is refused.
    SessionController::refreshUserRepoPaths(request_);
    return name;
}

void MdsModel::createAppDir(const fs::path& dir, const std::string& appName) {
    std::error_code ec;
    const bool existed = fs::exists(dir, ec);
    const bool isRepo = existed && fs::is_directory(dir / ".git", ec);
    if (existed && !isRepo) {
        throw BadRequestException("Directory '1%' already exists", {appName});
    }
    // Creating "mds" also creates the app folder above it, which gitInit needs.
    fs::create_directories(RepoManager::repoFilePath(dir.string(), "mds"));
    if (!isRepo) {
        base::util::git::gitInit(dir.string());
    }
}

// Files go into the folder already mapped to the id; this code doesn't move it. With id "a" and
// service name "b", the items are written in a's folder and "b" is returned.
std::string MdsModel::updateMds() const {
    const base::common::http::RequestObject body(request_);
    const base::common::http::RequestObject config = body.getChild("config");
    const std::string id = body.getString("id");
    const auto repos = SessionController::getUserRepoPaths(request_);
    const auto it = repos.find(id);
    if (it == repos.end()) {
        throw BadRequestException("App '1%' does not exist", {id});
    }
    std::string name = id;
    if (config.hasKey(base::constant::MDS_SERVICE)) {
        const FastJsonObject service = config.getChild(base::constant::MDS_SERVICE, false);
        const std::string newName = service.getString("name", "");
        if (newName.empty()) {
            throw BadRequestException("Missing app name in service");
        }
        base::util::process::checkShellSpecialCharacters(newName);
        checkAppName(newName);
        // Comparing with the id lets an app be saved under its present name, which is of course
        // among the known ones.
        if (newName != id && repos.contains(newName)) {
            throw BadRequestException("App name '1%' already exists", {newName});
        }
        name = newName;
    }
    saveMds(planMds(config, it->second));
    if (name != id) {
        SessionController::refreshUserRepoPaths(request_);
    }
    return name;
}

// A key absent from the config leaves its file alone, an empty object plans a deletion (no text),
// and a filled one plans a write.
std::vector<MdsModel::MdsWrite> MdsModel::planMds(const base::common::http::RequestObject& config,
                                                  const fs::path& appDir) const {
    // Every file is checked before the first one is written, so a refused one leaves the app as it was.
    const std::string workspace = SessionController::getUserWorkspacePath(request_);
    std::vector<MdsWrite> writes;
    for (const auto& [key, rel] : MDS_ITEMS()) {
        const auto value = config.get(key);
        if (!value) {
            continue;
        }
        // An item of another kind would be left unwritten by a save answered as done.
        const FastJsonObject item = config.getChild(key);
        const fs::path file = itemFile(appDir, rel);
        RepoManager::refuseNonRegularFile(file, workspace);
        if (item.isEmpty()) {
            // The service item is what makes a repository count as an app in getMdsItems, so an
            // empty one is ignored instead of deleting the file.
            if (key != base::constant::MDS_SERVICE) {
                writes.push_back({file, std::nullopt});
            }
            continue;
        }
        writes.push_back({file, FileOperate::keepFinalNewline(file, item.toJsonString())});
    }
    // Also reached when the config's sole known item is an empty service, since that adds no
    // entry.
    if (writes.empty()) {
        throw BadRequestException("Invalid 'config' in request body: it holds none of the MDS files (" +
                                  base::util::stringConcat(MDS_ITEMS().keys(), ", ") + ")");
    }
    return writes;
}

void MdsModel::saveMds(const std::vector<MdsWrite>& writes) {
    for (const auto& [file, text] : writes) {
        if (!text) {
            FileOperate::deleteFile(file);
            continue;
        }
        // updateMds doesn't go through createAppDir, so the "mds" folder may not exist yet.
        fs::create_directories(file.parent_path());
        FileOperate::writeFileReplacing(file, *text);
    }
}

// Starts a factory refresh in the background and lists names without waiting for it. Its result is
// dropped on purpose of listing: a call 2 seconds after the last refresh is turned down with 3
// seconds to go, yet still gets its names.
std::vector<std::string> MdsModel::getAppNames(const std::string& includeStr) const {
    try {
        MdsFactoryModel(request_).refreshAppFactory();
    } catch (const base::common::http::RequestException& e) {
        // The workspace is being deleted: the names are listed all the same.
        DEBUG_LOG_INFO(std::string("factory refresh skipped: ") + e.what());
    }
    const auto repos = SessionController::getUserRepoPaths(request_);
    // A text that is no MDS item key gives a null pointer, which turns the filter off and lists
    // every app. With a key, an app is listed if that file parses to a non-empty object.
    const std::string* rel = MDS_ITEMS().find(includeStr);
    std::vector<std::string> names;
    for (const auto& [name, folder] : repos) {
        if (rel != nullptr) {
            const std::optional<std::string> file = RepoManager::listedRepoFile(folder, *rel);
            if (!file) {
                continue;
            }
            auto [ok, parsed] = FastJsonObject::tryParse(fs::path(*file), false);
            if (!ok || parsed.isEmpty()) {
                continue;
            }
        }
        names.push_back(name);
    }
    base::util::sortByLowercase(names);
    return names;
}

}  // namespace server::model
