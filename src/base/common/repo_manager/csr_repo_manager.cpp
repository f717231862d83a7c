/*
 * Lists the files of two repository kinds and relates software parts to their hardware files in
 * two opposite ways. getCsrFileItems merges the software objects into the hardware item, paired by
 * file path; getCsrFilesResult leaves both items and attaches the hardware objects to the software
 * one, paired by id. dropListedMembers takes that attached member out of a content again. Parsed
 * contents are shared with other listings, so changes go into shallow copies. The UID functions
 * search "Objects" for a component's identifier.
 */
#include "base/common/repo_manager/csr_repo_manager.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/constant/kestrel_constant.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using constant::CUST_SR_SUFFIX;
using constant::OBJECTS;
using constant::SOFT_SR_SUFFIX;
using constant::SOFT_SUFFIX;
using util::json::FastJsonObject;
using util::json::JsonKind;

namespace {

constexpr char UID[] = "UID";
constexpr char HARDWARE_OBJECTS[] = "HardwareObjects";
constexpr char SOFTWARE_FOLDER[] = "software";
constexpr char SRC_FOLDER[] = "src";
constexpr std::size_t MAX_UID_BYTES = 24;

// Looks at the path itself, so a symbolic link to a regular file does not count. A missing or
// unreadable path gives false rather than an exception.
bool isRegularFileNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// "SRUpgrade" followed by "_" and exactly one decimal digit.
bool isUpgradeObjectName(const std::string& name) {
    const std::string prefix = std::string(constant::SR_UPGRADE) + "_";
    // The size test comes first and keeps back() off an empty name. The cast is needed because
    // isdigit is undefined for negative char values.
    return name.size() == prefix.size() + 1 && name.starts_with(prefix) &&
           std::isdigit(static_cast<unsigned char>(name.back())) != 0;
}

// The "Objects" of a parsed file, shared; a detached empty object when it has none.
FastJsonObject objectsOf(const FastJsonObject& srJson) {
    return srJson.getChild(OBJECTS, false);
}

// A new object holding the members of `source` (shared, not copied), in their order.
FastJsonObject shallowCopy(const FastJsonObject& source) {
    // Adding or removing members of the copy leaves `source` alone, but an object nested in it is
    // still the shared one and needs a copy of its own before it is changed.
    FastJsonObject copy;
    source.copyTo(copy);
    return copy;
}

// The parsed content of an item's record, shared; a detached empty object when it has none.
FastJsonObject contentOf(const repos::RepoFileItem& item) {
    return item.json.getChild("json", false);
}

// The id of the hardware file of a software part id: "<dir>/N_soft.sr" -> "<dir>/N.sr", or, when that is
// not one of `known` and the part lies in a folder "software" inside its repository, "<parent>/src/N.sr".
std::string hardwareIdOf(const std::string& softId, const std::map<std::string, FastJsonObject>& known) {
    // `softId` must end with SOFT_SR_SUFFIX, which the caller checks; the subtraction relies on
    // it.
    std::string hardwareId = softId.substr(0, softId.size() - std::string_view(SOFT_SR_SUFFIX).size()) + ".sr";
    if (known.contains(hardwareId)) {
        return hardwareId;
    }
    // The id is "<repository>/<path>"; only a folder of the path itself can be the software folder.
    const std::size_t fileSlash = hardwareId.rfind('/');
    const std::size_t repoSlash = hardwareId.find('/');
    // Equal slashes mean the file lies directly in the repository: in "software/N.sr" the first
    // part is the repository's name, so the id stays as it is.
    if (fileSlash == std::string::npos || fileSlash == repoSlash) {
        return hardwareId;
    }
    // For "repo/software/N.sr" the slashes stand at 4 and 13, the folder between them is
    // "software", and the result is "repo/src/N.sr". An earlier slash surely exists here, since
    // the first and last one differ.
    const std::size_t folderSlash = hardwareId.rfind('/', fileSlash - 1);
    const std::string folder = hardwareId.substr(folderSlash + 1, fileSlash - folderSlash - 1);
    if (folder != SOFTWARE_FOLDER) {
        return hardwareId;
    }
    return hardwareId.substr(0, folderSlash + 1) + SRC_FOLDER + hardwareId.substr(fileSlash);
}

}  // namespace

CsrRepoManager::CsrRepoManager()
    : RepoManager({&repos::RepoGenrePool::VPD_CSR(), &repos::RepoGenrePool::PRODUCT_CSR()}, true) {}

// `filter` works twice: it is passed on to the listing, and when merging it also drops the
// software parts, customisation files and unparsable files that would otherwise stand as items of
// their own.
std::vector<repos::RepoFileItem> CsrRepoManager::getCsrFileItems(users::User& user, bool filter,
                                                                 bool mergeSoftSr) const {
    std::vector<repos::RepoFileItem> items;
    for (repos::RepoFileItem& item : getRepoFileItems(user, filter)) {
        // Folder items carry no content.
        if (item.json.hasKey("json")) {
            items.push_back(std::move(item));
        }
    }
    if (!mergeSoftSr) {
        return items;
    }

    // Filled completely before any merge, because a software part may be listed after its hardware
    // file. If two parts lead to the same hardware path, the later one wins.
    SoftObjectTable softObjects;
    for (const repos::RepoFileItem& item : items) {
        if (item.validJson && item.filePath.string().ends_with(SOFT_SR_SUFFIX)) {
            softObjects.insert_or_assign(getHardwareSrPath(item.filePath.string()), objectsOf(contentOf(item)));
        }
    }

    std::vector<repos::RepoFileItem> result;
    for (repos::RepoFileItem& item : items) {
        // A copy of the path, since the item is moved away below. The merge finds its software
        // part only when this text equals the path getHardwareSrPath built.
        const std::string path = item.filePath.string();
        const bool companion = path.ends_with(SOFT_SR_SUFFIX) || path.ends_with(CUST_SR_SUFFIX);
        if (item.validJson && !companion) {
            mergeSoftwareIntoHardware(softObjects, item, path);
            result.push_back(std::move(item));
        } else if (!filter) {
            // Software parts, customisation files and unparsable files stand on their own.
            result.push_back(std::move(item));
        }
    }
    return result;
}

RepoFilesResult CsrRepoManager::getCsrFilesResult(users::User& user) const {
    RepoFilesResult result = getRepoFilesResult(user);

    // A first pass gathers the hardware objects by id, so the second can serve a software part
    // wherever its hardware file stands in the list. Files without a non-empty "Objects" are not
    // gathered, and their software parts get no HardwareObjects.
    std::map<std::string, FastJsonObject> hardwareObjects;
    for (const repos::RepoFileItem& item : result.items) {
        const FastJsonObject content = contentOf(item);
        if (item.json.getString("name", false).ends_with(SOFT_SUFFIX) || content.isEmpty() ||
            !content.hasKey(OBJECTS, JsonKind::Object)) {
            continue;
        }
        FastJsonObject objects = objectsOf(content);
        if (!objects.isEmpty()) {
            hardwareObjects.insert_or_assign(item.json.getString("id", false), objects);
        }
    }

    for (repos::RepoFileItem& item : result.items) {
        if (!item.json.hasKey("json")) {
            continue;
        }
        FastJsonObject content = contentOf(item);
        // Set before the software check, so each item with content gets a "csrUid", which is ""
        // when no valid one is found.
        item.json.put("csrUid", getUIDNoExcept(content));
        const std::string id = item.json.getString("id", false);
        if (!item.json.getString("name", false).ends_with(SOFT_SUFFIX) || !id.ends_with(SOFT_SR_SUFFIX)) {
            continue;
        }
        const auto hardware = hardwareObjects.find(hardwareIdOf(id, hardwareObjects));
        if (hardware != hardwareObjects.end()) {
            // HardwareObjects belongs to this answer only; putting it into `content` itself would
            // add it to the parsed file that others share.
            FastJsonObject own = shallowCopy(content);
            own.put(HARDWARE_OBJECTS, hardware->second);
            item.json.put("json", own);
        }
    }
    return result;
}

// Undoes what getCsrFilesResult adds: a software content that came from that listing would
// otherwise carry a copy of the hardware's objects. `content` is changed in place.
void CsrRepoManager::dropListedMembers(const std::string& relPath, FastJsonObject& content,
                                       const std::string& replaced) const {
    if (!relPath.ends_with(SOFT_SR_SUFFIX) || !content.hasKey(HARDWARE_OBJECTS)) {
        return;
    }
    // The member stays when the file at `replaced` has one itself, as it is then part of the
    // file's own content. With an empty path, a symbolic link or a file that does not parse, it is
    // removed.
    if (!replaced.empty() && isRegularFileNoFollow(replaced)) {
        const auto [parsed, onDisk] = FastJsonObject::tryParse(fs::path(replaced), false);
        if (parsed && onDisk.hasKey(HARDWARE_OBJECTS)) {
            return;
        }
    }
    content.remove(HARDWARE_OBJECTS);
}

std::vector<repos::RepoFileItem> CsrRepoManager::getCsrDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user);
}

// Cuts at the first underscore: "Name_1_2" gives "Name". Without one, find returns npos and substr
// keeps the whole name.
std::string CsrRepoManager::translateObjectName(const std::string& objectName) {
    return objectName.substr(0, objectName.find('_'));
}

// The upgrade object takes precedence. Only the first one is looked at, and if its UID is absent
// or empty, the search goes through all objects in their order. Each failure found here is a
// RequestException 400.
std::string CsrRepoManager::getUID(const FastJsonObject& srJson) {
    if (!srJson.hasKey(OBJECTS)) {
        throw http::RequestException(std::string("'") + OBJECTS + "' not found in sr file", 400);
    }
    const FastJsonObject objects = srJson.getChild(OBJECTS);
    std::string uid;
    for (const auto& [name, object] : objects) {
        if (isUpgradeObjectName(name)) {
            if (object.hasKey(UID)) {
                uid = object.getString(UID);
            }
            break;
        }
    }
    if (uid.empty()) {
        for (const auto& [name, object] : objects) {
            uid = findUIDFromObject(objects, name, object);
            if (!uid.empty()) {
                break;
            }
        }
    }
    if (uid.empty()) {
        throw http::RequestException("UID not found in sr file", 400);
    }
    // Counts bytes, not characters: 24 pass, 25 are refused.
    if (uid.size() > MAX_UID_BYTES) {
        throw http::RequestException("Component unique ID exceeds length limit.", 400);
    }
    return uid;
}

// Swallows every failure, so one malformed file cannot break a whole listing. The caller cannot
// tell a missing UID from one that is too long.
std::string CsrRepoManager::getUIDNoExcept(const FastJsonObject& srJson) {
    try {
        return getUID(srJson);
    } catch (...) {
        return "";
    }
}

// Merges one level deep, with software values winning: hardware {"a":1,"b":2} and software
// {"b":3,"c":4} give {"a":1,"b":3,"c":4}. A nested value under a common key is replaced whole.
void CsrRepoManager::mergeSoftwareIntoHardware(const SoftObjectTable& softObjects, repos::RepoFileItem& item,
                                               const std::string& path) {
    const auto soft = softObjects.find(path);
    if (soft == softObjects.end()) {
        return;
    }
    const FastJsonObject stored = contentOf(item);
    if (!stored.hasKey(OBJECTS, JsonKind::Object)) {
        return;  // nothing to merge into
    }
    // The parsed file is shared by the run's other listings: the merge goes into copies of the levels it
    // changes (document, "Objects", each merged object), the rest stays shared.
    FastJsonObject content = shallowCopy(stored);
    FastJsonObject hardware = shallowCopy(objectsOf(stored));
    // The loop writes into `hardware` after it was put here, and so relies on put keeping the
    // object shared rather than copying it.
    content.put(OBJECTS, hardware);
    for (const auto& [name, softObject] : soft->second) {
        if (hardware.hasKey(name, JsonKind::Object)) {
            FastJsonObject hardwareObject = shallowCopy(hardware.getChild(name));
            for (const auto& [key, value] : softObject.getFields()) {
                hardwareObject.put(key, value);
            }
            hardware.put(name, hardwareObject);
        } else {
            // Also reached when the hardware holds something other than an object under this name;
            // the software object then replaces it.
            hardware.put(name, softObject);
        }
    }
    item.json.put("json", content);
}

// Unlike hardwareIdOf, this asks the disk: "x/software/N_soft.sr" gives "x/software/N.sr" if that
// is a regular file, else "x/src/N.sr". The second path is not checked; if no such file is listed,
// the software part is simply not merged.
std::string CsrRepoManager::getHardwareSrPath(const std::string& softPath) {
    const fs::path soft(softPath);
    const fs::path folder = soft.parent_path();
    std::string name = soft.stem().string();
    if (name.ends_with(SOFT_SUFFIX)) {
        name.resize(name.size() - std::string_view(SOFT_SUFFIX).size());
    }
    name += ".sr";
    fs::path candidate = folder / name;
    if (!isRegularFileNoFollow(candidate) && folder.filename() == SOFTWARE_FOLDER) {
        candidate = folder.parent_path() / SRC_FOLDER / name;
    }
    return candidate.string();
}

// Searches depth first and returns the first non-empty UID. It counts only on an object named
// constant::SORREL or, failing that, on the object directly around it; a UID elsewhere is ignored.
std::string CsrRepoManager::findUIDFromObject(const FastJsonObject& parent, const std::string& name,
                                              const FastJsonObject& object) {
    if (name == constant::SORREL) {
        // The object's own UID decides even when it is empty: "" goes back to the caller, which
        // moves on to the next sibling without asking the parent.
        if (object.hasKey(UID)) {
            return object.getString(UID);
        }
        if (parent.hasKey(UID)) {
            return parent.getString(UID);
        }
    }
    for (const auto& [key, child] : object) {
        std::string uid = findUIDFromObject(object, key, child);
        if (!uid.empty()) {
            return uid;
        }
    }
    return "";
}

}  // namespace base::common::repo_manager
