#include "base/common/repo_manager/dds_repo_manager.h"

#include <filesystem>

#include "base/common/http/request_exception.h"
#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_path_util.h"
#include "base/constant/messages_ch.h"
#include "base/util/string_util.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using constant::MessagesCh;
using util::json::FastJsonObject;
using util::json::JsonKind;

namespace {

constexpr char CHIP[] = "Chip";
constexpr char COMPONENT[] = "Component";

// A key of new user content that the checks below need: absent or of another kind is the user's
// mistake (400), never a server failure.
std::string requireContentString(const FastJsonObject& content, const std::string& key) {
    if (!content.hasKey(key)) {
        throw http::BadRequestException("Missing key '" + key + "' in json object");
    }
    if (!content.hasKey(key, JsonKind::String)) {
        throw http::BadRequestException("Key '" + key + "' in json object is not a string");
    }
    return content.getString(key);
}

std::set<std::string> deviceTreeInterfaceSet(users::User& user) {
    const std::vector<std::string> names = RepoManagerPool::MDB().getDeviceTreeInterfaceNames(user);
    return {names.begin(), names.end()};
}

// A file on disk without a string "Type" is no chip.
bool isChip(const FastJsonObject& ddsJson) {
    return repos::VpdDdsRepo::getDdsType(ddsJson) == CHIP;
}

repos::ItemPredicate typeIs(const std::string& type) {
    return [type](FastJsonObject& record) { return record.getString("type", false) == type; };
}

// The CSR file's base name: file name without extension, one trailing "_soft" removed.
std::string csrBaseName(const std::string& csrId) {
    std::string base = fs::path(csrId).filename().empty() ? std::string() : fs::path(csrId).stem().string();
    constexpr std::string_view SOFT = "_soft";
    if (base.ends_with(SOFT)) {
        base.resize(base.size() - SOFT.size());
    }
    return base;
}

}  // namespace

DdsRepoManager::DdsRepoManager() : RepoManager({&repos::RepoGenrePool::VPD_DDS()}, false) {}

std::vector<repos::RepoFileItem> DdsRepoManager::getDdsFileItems(users::User& user, bool filter) const {
    return getRepoFileItems(user, std::vector<repos::RepoSubDir>{repos::RepoSubDir::VENDOR}, filter);
}

RepoFilesResult DdsRepoManager::getDdsFilesResult(users::User& user, const std::string& csrId) const {
    if (csrId.empty()) {
        return getRepoFilesResult(user, std::vector<repos::RepoSubDir>{repos::RepoSubDir::VENDOR});
    }
    const std::string baseName = csrBaseName(csrId);
    const std::string prefix = CHIP_PATH_PREFIX;
    repos::ItemPredicate select = [baseName, prefix](FastJsonObject& record) {
        const FastJsonObject content = record.getChild("json");
        if (isChip(content)) {
            const std::string path = record.getString("path", false);
            // Only the library folder itself and what lies below it, not a sibling sharing the prefix text.
            if (path != prefix && !path.starts_with(prefix + "/")) {
                return false;
            }
            std::string rest = path.substr(prefix.size());
            if (rest.starts_with('/')) {
                rest.erase(0, 1);
            }
            record.put("path", rest);
            record.put("dirs", repos::splitPathDropEmpty(rest));
            return true;
        }
        return !baseName.empty() && content.hasKey("ID", JsonKind::String) && content.getString("ID") == baseName;
    };
    return getRepoFilesResult(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::VENDOR, select}});
}

std::vector<repos::RepoFileItem> DdsRepoManager::getChipDdsDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::VENDOR, typeIs(CHIP)}});
}

std::vector<repos::RepoFileItem> DdsRepoManager::getComponentDdsDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, repos::SubDirCallbackPairs{{repos::RepoSubDir::VENDOR, typeIs(COMPONENT)}});
}

void DdsRepoManager::validateJsonContent(users::User& user, const std::string& relPath, const FastJsonObject& content,
                                         const std::string& oldPath) const {
    const std::vector<std::string> undefined = getUndefinedInterfaces(content, deviceTreeInterfaceSet(user));
    if (!undefined.empty()) {
        throw http::BadRequestException(std::string(MessagesCh::DEVICE_TREE_INTERFACE_UNDEFINED),
                                        {util::stringConcat(undefined, ", ")});
    }
    if (requireContentString(content, "Type") != CHIP) {
        return;
    }
    const std::string name = fs::path(relPath).stem().string();
    const std::string path = requireContentString(content, "Path");

    const RepoFileList list = getRepoFileList(user, {repos::RepoSubDir::VENDOR}, oldPath);
    if (list.empty()) {
        return;
    }
    for (const auto& [file, json] : list.front().second) {
        if (!isChip(json)) {
            continue;
        }
        if (fs::path(file).stem().string() == name) {
            throw http::BadRequestException(std::string(MessagesCh::DDS_CHIP_NAME_EXISTS), {name});
        }
        if (json.getString("Path", false) == path) {
            throw http::BadRequestException(std::string(MessagesCh::DDS_CHIP_PATH_EXISTS), {path});
        }
    }
}

void DdsRepoManager::fillValidationInfo(users::User& user, std::vector<repos::RepoFileItem>& items) const {
    std::set<std::string> names;
    std::set<std::string> paths;
    std::set<std::string> duplicateNames;
    std::set<std::string> duplicatePaths;
    for (const repos::RepoFileItem& item : items) {
        const FastJsonObject content = item.json.getChild("json", false);
        if (!isChip(content)) {
            continue;
        }
        const std::string name = item.json.getString("name", false);
        if (!names.insert(name).second) {
            duplicateNames.insert(name);
        }
        const std::string path = content.getString("Path", false);
        if (!paths.insert(path).second) {
            duplicatePaths.insert(path);
        }
    }

    const std::set<std::string> defined = deviceTreeInterfaceSet(user);
    for (repos::RepoFileItem& item : items) {
        const FastJsonObject content = item.json.getChild("json", false);
        const bool chip = isChip(content);
        FastJsonObject validation;
        validation.put("undefinedInterfaces", getUndefinedInterfaces(content, defined));
        validation.put("uniqueName", !chip || !duplicateNames.contains(item.json.getString("name", false)));
        validation.put("uniquePath", !chip || !duplicatePaths.contains(content.getString("Path", false)));
        item.json.put("validation", validation);
    }
}

std::vector<std::string> DdsRepoManager::getUndefinedInterfaces(const FastJsonObject& content,
                                                                const std::set<std::string>& defined) {
    std::set<std::string> undefined;
    const auto collect = [&](const FastJsonObject& owner) {
        for (const std::string& name : owner.getStringArray("Interfaces", false)) {
            if (!defined.contains(name)) {
                undefined.insert(name);
            }
        }
    };
    collect(content);
    for (const auto& [objectName, object] : content.getChild("Objects", false)) {
        collect(object);
    }
    return {undefined.begin(), undefined.end()};
}

}  // namespace base::common::repo_manager
