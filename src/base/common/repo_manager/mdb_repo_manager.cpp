#include "base/common/repo_manager/mdb_repo_manager.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_path_util.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/mds_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/domain/input_log.h"
#include "base/util/files/file_operate.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using constant::MDB_ESCAPED_INTF;
using constant::MDB_ESCAPED_PATH;
using constant::MessagesCh;
using util::json::FastJsonArray;
using util::json::FastJsonObject;
using util::json::JsonKind;

namespace {

constexpr char BMC_PATH_PREFIX[] = "/bmc/";

// The object of a file, or nothing when it cannot be read or is not a JSON object.
std::optional<FastJsonObject> parseFile(const fs::path& file) {
    try {
        auto [ok, json] = FastJsonObject::tryParse(file);
        if (ok) {
            return json;
        }
    } catch (const std::runtime_error&) {
        // unreadable or not UTF-8: treated like a file that does not parse
    }
    return std::nullopt;
}

bool isIntfEscaped(const std::string& name) {
    return MdbRepoManager::checkNameInEscapeList(name + ".", MDB_ESCAPED_INTF());
}

bool isResourcePathEscaped(const std::string& path) {
    return MdbRepoManager::checkNameInEscapeList(repos::translatePath(path, false) + "/", MDB_ESCAPED_PATH());
}

// Tested on the path inside the repository, so the workspace's own location never hides a file.
bool isFileEscaped(const repos::RepoInstance& repo, const fs::path& file) {
    const std::string rel = util::files::FileOperate::getRelativePath(file, repo.path);
    return MdbRepoManager::checkNameInEscapeList("/" + rel + "/", MDB_ESCAPED_PATH());
}

[[noreturn]] void throwInterfaceNotFound() {
    throw http::BadRequestException("Interface not found");
}

[[noreturn]] void throwInvalidPath() {
    throw http::RequestException("Invalid path", static_cast<std::uint16_t>(400));
}

// The interfaces of a member of new Path-file content; absent or not an array is the user's mistake.
FastJsonArray requireInterfaces(const FastJsonObject& member) {
    if (!member.hasKey("interfaces")) {
        throw http::BadRequestException("Missing key 'interfaces' in json object");
    }
    if (!member.hasKey("interfaces", JsonKind::Array)) {
        throw http::BadRequestException("Key 'interfaces' in json object is not an array");
    }
    return member.getFastJsonArray("interfaces");
}

bool isDirectoryNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool isRegularFileNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

MdbRepoManager::MdbRepoManager() : RepoManager({&repos::RepoGenrePool::MDB()}, false) {}

// ---- Listings and change lists ---------------------------------------------------------------------

RepoFilesResult MdbRepoManager::getResourceTreeFilesResult(users::User& user) const {
    const repos::PathOwnerMap owners = repos::getPathOwner(user);
    repos::ItemPredicate pathStep = [owners](FastJsonObject& record) {
        const FastJsonObject json = record.getChild("json");
        std::string owner;
        std::string ownerClass;
        for (const auto& [name, member] : json) {
            if (!member.hasKey("path", JsonKind::String)) {
                continue;
            }
            const std::string p = repos::translatePath(member.getString("path"), false);
            if (checkNameInEscapeList(p + "/", MDB_ESCAPED_PATH())) {
                return false;
            }
            const auto it = owners.find(p);
            if (it != owners.end()) {
                owner = it->second.first;
                ownerClass = it->second.second;
            }
        }
        record.put("owner", owner);
        record.put("ownerClass", ownerClass);
        return true;
    };
    return getRepoFilesResult(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::MDB_INTF, intfFilterCallback},
                                                               {repos::RepoSubDir::MDB_PATH, pathStep}});
}

RepoFilesResult MdbRepoManager::getDeviceTreeFilesResult(users::User& user) const {
    return getRepoFilesResult(user, std::vector<repos::RepoSubDir>{repos::RepoSubDir::MDB_DEV_INTF});
}

std::vector<repos::RepoFileItem> MdbRepoManager::getResourceTreeFileItems(users::User& user, bool filter) const {
    return getRepoFileItems(user,
                            repos::SubDirCallbackPairs{{repos::RepoSubDir::MDB_INTF, intfFilterCallback},
                                                       {repos::RepoSubDir::MDB_PATH, pathFilterCallback}},
                            filter);
}

std::vector<repos::RepoFileItem> MdbRepoManager::getDeviceTreeFileItems(users::User& user, bool filter) const {
    return getRepoFileItems(user, std::vector<repos::RepoSubDir>{repos::RepoSubDir::MDB_DEV_INTF}, filter);
}

std::vector<repos::RepoFileItem> MdbRepoManager::getResourceTreePathDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::MDB_PATH, pathFilterCallback}});
}

std::vector<repos::RepoFileItem> MdbRepoManager::getResourceTreeInterfaceDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::MDB_INTF, intfFilterCallback}});
}

std::vector<repos::RepoFileItem> MdbRepoManager::getDeviceTreeInterfaceDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, std::vector<repos::RepoSubDir>{repos::RepoSubDir::MDB_DEV_INTF});
}

// ---- Virtual slots -----------------------------------------------------------------------------------

void MdbRepoManager::validateJsonContent(users::User& user, const std::string& relPath, const FastJsonObject& content,
                                         const std::string& oldPath) const {
    const std::string& pathDir = repos::RepoSubDir(repos::RepoSubDir::MDB_PATH).toString();
    if (relPath != pathDir && !relPath.starts_with(pathDir + "/")) {
        return;
    }
    const std::vector<std::string> names = getResourceTreeInterfaceNames(user);
    const std::set<std::string> known(names.begin(), names.end());
    for (const auto& [memberName, member] : content) {
        for (const std::string& intf : requireInterfaces(member).toStringArray()) {
            if (!known.contains(intf)) {
                throw http::BadRequestException(std::string(MessagesCh::RESOURCE_TREE_INTERFACE_UNDEFINED), {intf});
            }
        }
    }

    const std::string path = getPathFromFile(content);
    const std::string key = repos::getPathWithoutParam(path);
    const RepoFileList list = getRepoFileList(user, {repos::RepoSubDir::MDB_PATH}, oldPath);
    if (list.empty()) {
        return;
    }
    for (const auto& [file, json] : list.front().second) {
        if (getPathFromFile(json, true) == key) {
            throw http::BadRequestException(std::string(MessagesCh::RESOURCE_TREE_PATH_EXISTS), {path});
        }
    }
}

void MdbRepoManager::fillValidationInfo(users::User& /*user*/, std::vector<repos::RepoFileItem>& items) const {
    std::set<std::string> definedInterfaces;
    std::set<std::string> seenPaths;
    std::set<std::string> duplicatePaths;
    for (const repos::RepoFileItem& item : items) {
        if (!item.json.hasKey("json", JsonKind::Object)) {
            continue;
        }
        const FastJsonObject json = item.json.getChild("json");
        if (item.json.getString("type", false) == constant::TYPE_INTERFACE) {
            for (const std::string& key : json.getKeys()) {
                if (key != "defs") {
                    definedInterfaces.insert(key);
                }
            }
        } else {
            const std::string path = getPathFromFile(json, true);
            if (!seenPaths.insert(path).second) {
                duplicatePaths.insert(path);
            }
        }
    }

    for (repos::RepoFileItem& item : items) {
        if (!item.json.hasKey("json", JsonKind::Object) || item.json.getString("type", false) != constant::TYPE_PATH) {
            continue;
        }
        bool unique = true;
        std::vector<std::string> undefined;
        for (const auto& [memberName, member] : item.json.getChild("json")) {
            for (const std::string& intf : member.getStringArray("interfaces", false)) {
                if (!definedInterfaces.contains(intf)) {
                    undefined.push_back(intf);
                }
            }
            if (unique) {
                unique = !duplicatePaths.contains(repos::getPathWithoutParam(member.getString("path", false)));
            }
        }
        FastJsonObject validation;
        validation.put("uniquePath", unique);
        validation.put("undefinedInterfaces", undefined);
        item.json.put("validation", validation);
    }
}

// ---- Interface names and definitions -----------------------------------------------------------------

std::vector<std::string> MdbRepoManager::getResourceTreeInterfaceNames(users::User& user) const {
    return getInterfaceNames(user, repos::RepoSubDir::MDB_INTF, true);
}

std::vector<std::string> MdbRepoManager::getDeviceTreeInterfaceNames(users::User& user) const {
    return getInterfaceNames(user, repos::RepoSubDir::MDB_DEV_INTF, false);
}

std::vector<std::string> MdbRepoManager::getInterfaceNames(users::User& user, repos::RepoSubDir subDir,
                                                           bool escape) const {
    const repos::RepoInstance repo = getRepoInstances(user).front();
    std::vector<std::string> names;
    repo.traverseSubDir(subDir, [&](const fs::directory_entry& entry) {
        const std::optional<FastJsonObject> json = parseFile(entry.path());
        if (!json) {
            return;
        }
        for (const std::string& key : json->getKeys()) {
            if (escape && isIntfEscaped(key)) {
                return;
            }
            if (key != "defs") {
                names.push_back(key);
            }
        }
    });
    return names;
}

std::vector<std::string> MdbRepoManager::getInterfaceNamesByPath(users::User& user, const std::string& path) const {
    if (!path.starts_with(BMC_PATH_PREFIX)) {
        throwInvalidPath();
    }
    const std::vector<std::string> segments = repos::getPathSegments(path);
    // The segments name folders: only plain names, never "..", ".git" or the like.
    for (const std::string& segment : segments) {
        try {
            repos::checkRequestPathSegment(segment);
        } catch (const http::BadRequestException&) {
            throwInvalidPath();
        }
    }
    const repos::RepoInstance repo = getRepoInstances(user).front();
    fs::path dir = fs::path(repo.path) / "json/path/mdb";
    for (const std::string& segment : segments) {
        dir /= segment;
        // A link on the way is never followed: it counts as a missing folder.
        if (!isDirectoryNoFollow(dir)) {
            return {};
        }
    }

    const std::string target = repos::getPathWithoutParam(path);
    std::error_code ec;
    util::domain::InputLog::noteFolder(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        if (!isRegularFileNoFollow(entry.path()) || entry.path().extension() != ".json") {
            continue;
        }
        const std::optional<FastJsonObject> json = parseFile(entry.path());
        if (!json) {
            continue;
        }
        for (const auto& [memberName, member] : *json) {
            // An entry lacking its path or its interface list names nothing: pass over it.
            if (!member.hasKey("path", util::json::JsonKind::String) ||
                !member.hasKey("interfaces", util::json::JsonKind::Array)) {
                continue;
            }
            if (repos::getPathWithoutParam(member.getString("path")) != target) {
                continue;
            }
            std::vector<std::string> interfaces;
            for (const util::json::JsonValue& value : member.getFastJsonArray("interfaces")) {
                interfaces.push_back(util::json::getJsonStringValue(value));
            }
            return interfaces;
        }
    }
    return {};
}

FastJsonObject MdbRepoManager::getResourceTreeInterfaces(users::User& user, const std::string& includeStr,
                                                         const std::string& targetInterface, bool keepEmpty) const {
    return getInterfaces(user, repos::RepoSubDir::MDB_INTF, includeStr, targetInterface, true, keepEmpty);
}

FastJsonObject MdbRepoManager::getDeviceTreeInterfaces(users::User& user, const std::string& includeStr,
                                                       const std::string& targetInterface, bool keepEmpty) const {
    return getInterfaces(user, repos::RepoSubDir::MDB_DEV_INTF, includeStr, targetInterface, false, keepEmpty);
}

FastJsonObject MdbRepoManager::getInterfaces(users::User& user, repos::RepoSubDir subDir, const std::string& includeStr,
                                             const std::string& targetInterface, bool escape, bool keepEmpty) const {
    const repos::RepoInstance repo = getRepoInstances(user).front();
    FastJsonObject result;
    repo.findSubDirFile(subDir, [&](const fs::directory_entry& entry) {
        if (escape && isFileEscaped(repo, entry.path())) {
            return false;
        }
        const std::optional<FastJsonObject> json = parseFile(entry.path());
        if (!json) {
            return false;
        }
        repos::InterfaceInfo info(*json);
        if (info.interfaceName.empty()) {
            return false;
        }
        const FastJsonObject j = info.toJson(includeStr);
        if (keepEmpty || !j.isEmpty()) {
            result.put(info.interfaceName, j);
        }
        return !targetInterface.empty() && targetInterface == info.interfaceName;
    });
    if (targetInterface.empty()) {
        return result;
    }
    if (!result.hasKey(targetInterface, JsonKind::Object)) {
        throwInterfaceNotFound();
    }
    return result.getChild(targetInterface);
}

FastJsonObject MdbRepoManager::getResourceTreePaths(users::User& user, const std::string& targetInterface,
                                                    bool removeParams) const {
    const repos::RepoInstance repo = getRepoInstances(user).front();
    FastJsonObject index;
    repo.traverseSubDir(repos::RepoSubDir::MDB_PATH, [&](const fs::directory_entry& entry) {
        if (isFileEscaped(repo, entry.path())) {
            return;
        }
        const std::optional<FastJsonObject> json = parseFile(entry.path());
        if (!json) {
            return;
        }
        for (const auto& [memberName, member] : *json) {
            if (!member.hasKey("path", JsonKind::String) || !member.hasKey("interfaces")) {
                continue;
            }
            std::string p = member.getString("path");
            if (removeParams) {
                p = repos::getPathWithoutParam(p);
            }
            for (const util::json::JsonValue& value : member.getFastJsonArray("interfaces")) {
                const std::string intf = util::json::getJsonStringValue(value);
                if (!index.hasKey(intf)) {
                    index.put(intf, FastJsonArray());
                }
                index.getFastJsonArray(intf).add(p);
            }
        }
    });
    if (targetInterface.empty()) {
        return index;
    }
    if (!index.hasKey(targetInterface)) {
        throwInterfaceNotFound();
    }
    FastJsonObject single;
    single.put(targetInterface, index.getFastJsonArray(targetInterface));
    return single;
}

// ---- Filters and escape test -------------------------------------------------------------------------

bool MdbRepoManager::pathFilterCallback(FastJsonObject& item) {
    const FastJsonObject json = item.getChild("json", false);
    for (const auto& [name, member] : json) {
        if (member.hasKey("path", JsonKind::String) && isResourcePathEscaped(member.getString("path"))) {
            return false;
        }
    }
    return true;
}

bool MdbRepoManager::intfFilterCallback(FastJsonObject& item) {
    const FastJsonObject json = item.getChild("json", false);
    for (const std::string& key : json.getKeys()) {
        if (isIntfEscaped(key)) {
            return false;
        }
    }
    return true;
}

bool MdbRepoManager::checkNameInEscapeList(const std::string& resourceName,
                                           const std::vector<std::string>& escapedList) {
    for (const std::string& entry : escapedList) {
        if (resourceName.find(entry) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string MdbRepoManager::getPathFromFile(const FastJsonObject& json, bool removeParams) {
    for (const auto& [name, member] : json) {
        const std::string path = member.getString("path", false);
        return removeParams ? repos::getPathWithoutParam(path) : path;
    }
    return "";
}

}  // namespace base::common::repo_manager
