#include "base/util/domain/component_model.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/util_error.h"

namespace fs = std::filesystem;

namespace base::util::domain {

namespace {

constexpr std::string_view MDB_COMPONENT = "mdb_interface";
constexpr std::string_view MAPPING_COMPONENT = "rackmount";
constexpr std::string_view PACKAGE_DIR = "package";

std::vector<std::string> splitKeepEmpty(std::string_view text, char sep) {
    std::vector<std::string> fields;
    while (true) {
        std::size_t pos = text.find(sep);
        fields.emplace_back(text.substr(0, pos));
        if (pos == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(pos + 1);
    }
}

bool allSafeSegments(const std::vector<std::string>& segments) {
    for (const std::string& s : segments) {
        if (!files::FileOperate::validateFileName(s)) {
            return false;
        }
    }
    return true;
}

// "name/version" or "name/version@user/channel", every part one safe path segment.
bool isSafeReference(std::string_view ref) {
    std::vector<std::string> halves = splitKeepEmpty(ref, '@');
    if (halves.size() > 2) {
        return false;
    }
    for (const std::string& half : halves) {
        std::vector<std::string> segments = splitKeepEmpty(half, '/');
        if (segments.size() != 2 || !allSafeSegments(segments)) {
            return false;
        }
    }
    return true;
}

// A package path: a reference as above, then "/package/" and one safe segment.
bool isSafePackagePath(std::string_view path) {
    std::size_t marker = path.rfind("/package/");
    if (marker == std::string_view::npos) {
        return false;
    }
    std::string id(path.substr(marker + 1 + PACKAGE_DIR.size() + 1));
    return isSafeReference(path.substr(0, marker)) && files::FileOperate::validateFileName(id);
}

fs::path conanCacheDir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return fs::path(home) / ".conan" / "data";
}

bool isDir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Component name -> package path of every usable node, a later node replacing an earlier one.
std::map<std::string, std::string> readPackageTable(const json::FastJsonObject& nodes) {
    std::map<std::string, std::string> table;
    json::FastJsonObjectIterator it = nodes.iterator();
    while (auto member = it.next()) {
        const json::FastJsonObject& node = member->second;
        if (!node.hasKey("package_id")) {
            continue;
        }
        std::string ref = node.getString("ref", false);
        std::string packageId = node.getString("package_id", false);
        if (ref.empty() || packageId.empty()) {
            continue;
        }
        std::string reference = ref.substr(0, ref.find('#'));
        std::string name = ref.substr(0, ref.find('/'));
        // The lock file names folders we create and read; anything but plain segments is refused.
        if (!isSafeReference(reference) || !files::FileOperate::validateFileName(packageId)) {
            DEBUG_LOG_ERROR("invalid package reference in package.lock: " + ref + " " + packageId);
            continue;
        }
        table.insert_or_assign(std::move(name), reference + "/package/" + packageId);
    }
    return table;
}

}  // namespace

void buildRepos(const std::string& workPath, const std::string& productName, const std::string& manifestPath,
                const ErrorCallback& errorCallback) {
    process::BuildOutcome build = process::buildConan(manifestPath, productName);
    if (!build.first) {
        errorCallback("gantry build failed, err:" + build.second);
        return;
    }
    const fs::path lockFile = fs::path(manifestPath) / "output" / "package.lock";
    std::error_code ec;
    if (!fs::exists(lockFile, ec)) {
        errorCallback("file package.lock not found after build");
        return;
    }
    json::FastJsonObject lock(lockFile, true);
    if (!lock.hasKey("graph_lock")) {
        errorCallback("key graph_lock missed in file package.lock");
        return;
    }
    json::FastJsonObject nodes = lock.getChild("graph_lock").getChild("nodes", false);
    for (const auto& [name, packagePath] : readPackageTable(nodes)) {
        copyMds(workPath, name, packagePath);
    }
}

bool copyMds(const std::string& workPath, const std::string& name, const std::string& ref) {
    if (!files::FileOperate::validateFileName(name) || !isSafePackagePath(ref)) {
        throw std::runtime_error("Invalid conan package '" + name + "' path '" + ref + "'");
    }
    const fs::path cache = conanCacheDir();
    if (!isDir(cache)) {
        DEBUG_LOG_ERROR(".conan/data not found");
        throw UtilError::refused(
            MessageBuilder::formatMessage(std::string(base::constant::MessagesCh::FILE_NOT_EXISTS), {".conan/data"}));
    }
    std::string cachePath = ref;
    for (char& c : cachePath) {
        if (c == '@') {
            c = '/';
        }
    }
    // Segments are checked above; links inside the user's own cache are followed.
    const fs::path module = cache / cachePath;
    if (!isDir(module)) {
        DEBUG_LOG_ERROR("module cache path " + module.string() + " not found");
        throw UtilError::refused(
            MessageBuilder::formatMessage(std::string(base::constant::MessagesCh::FILE_NOT_EXISTS), {module.string()}));
    }
    DEBUG_LOG_DEBUG("conanServicePath is " + module.string());

    // Written into the workspace: a link planted there must not carry the copy elsewhere.
    const fs::path target = files::FileOperate::pathJoin({workPath, name});
    files::FileOperate::createDir(target);
    const fs::path mds = module / "include" / "mds";
    if (isDir(mds)) {
        files::FileOperate::copyDirNoOverwrite(mds, target / "mds");
    }
    if (name == MDB_COMPONENT) {
        return copyMdb(module, target);
    }
    if (name == MAPPING_COMPONENT) {
        return copyMapping(module, target);
    }
    return true;
}

bool copyMdb(const fs::path& module, const fs::path& target) {
    const fs::path source = module / "opt" / "bmc" / "apps" / "mdb_interface";
    const fs::path destination = target / "json";
    if (isDir(destination)) {
        return true;  // trees of an earlier collection stay as the user left them
    }
    if (!isDir(source)) {
        DEBUG_LOG_ERROR("module cache path " + source.string() + " not found");
        return false;
    }
    files::FileOperate::createDir(destination);
    if (!files::FileOperate::copyDirNoOverwrite(source / "path", destination / "path")) {
        DEBUG_LOG_ERROR("copy mdb path from conan cache failed");
        return false;
    }
    if (!files::FileOperate::copyDirNoOverwrite(source / "intf", destination / "intf")) {
        DEBUG_LOG_ERROR("copy mdb intf from conan cache failed");
        return false;
    }
    return true;
}

bool copyMapping(const fs::path& module, const fs::path& target) {
    const fs::path source = module / "opt" / "bmc" / "apps";
    const fs::path destination = target / "interface_config";
    if (isDir(destination)) {
        return true;
    }
    if (!isDir(source)) {
        DEBUG_LOG_ERROR("module cache path " + source.string() + " not found");
        return false;
    }
    files::FileOperate::createDir(destination);
    for (const char* kind : {"cli", "redfish", "snmp", "web_backend"}) {
        // A package without one of the interfaces simply has nothing to give for it.
        files::FileOperate::copyDirNoOverwrite(source / kind / "interface_config", destination / kind);
    }
    return true;
}

}  // namespace base::util::domain
