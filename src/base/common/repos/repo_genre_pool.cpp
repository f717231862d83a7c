/*
 * Sets what tells one repository kind from another and hands out one shared constant instance of
 * each. A kind's constructor gives the base class a name matcher, adds the sub-directory records
 * in matching order, and replaces the default callbacks that do not fit. The kinds stay fixed
 * after that, but the answer of the product CSR path matcher can change: it asks a process-wide
 * lookup, guarded by a mutex, that setCsrFolderLookup replaces at run time. Typing a DDS item may
 * also read committed text through git.
 */
#include "base/common/repos/repo_genre_pool.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_file_item.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/mds_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_runner.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace {

// Folder of new files for the kinds that choose it by the request's "type".
std::string lookupTypePrefix(const constant::ConstantMap<std::string>& table,
                             const util::json::FastJsonObject& reqBody) {
    const std::string type = reqBody.getString("type");
    const std::string* prefix = table.find(type);
    // An unknown type is refused, with the accepted values in the message, instead of falling back
    // to a default folder, so a new file cannot land in a place the request did not name.
    if (prefix == nullptr) {
        throw http::BadRequestException("Invalid 'type' in request body: '1%' is none of 2%",
                                        {type, util::joinList(table.keys())});
    }
    return *prefix;
}

// The function is held through a shared pointer so that a reader can take its own reference under
// the mutex and make the call after releasing it.
struct CsrFolderLookupHolder {
    std::mutex mtx;
    std::shared_ptr<const CsrFolderLookup> lookup;
};

CsrFolderLookupHolder& csrFolderLookupHolder() {
    // Created on first use, with initialisation that C++ makes thread-safe, so a lookup can be
    // registered even while other static objects are still being set up.
    static CsrFolderLookupHolder holder;
    return holder;
}

}  // namespace

void setCsrFolderLookup(CsrFolderLookup lookup) {
    auto& holder = csrFolderLookupHolder();
    std::shared_ptr<const CsrFolderLookup> next;
    // An empty function is stored as a null pointer. That leaves one form of "no lookup" for
    // isCsrFolder to test; calling an empty std::function would throw.
    if (lookup) {
        next = std::make_shared<const CsrFolderLookup>(std::move(lookup));
    }
    // The allocation is already done, so the lock covers little more than the pointer exchange.
    std::lock_guard<std::mutex> lock(holder.mtx);
    holder.lookup = std::move(next);
}

bool isCsrFolder(const std::string& folderPath) {
    std::shared_ptr<const CsrFolderLookup> lookup;
    {
        auto& holder = csrFolderLookupHolder();
        std::lock_guard<std::mutex> lock(holder.mtx);
        // The copied pointer keeps the function alive during the call below, even if another
        // thread replaces the lookup meanwhile. Such a call still answers from the old one.
        lookup = holder.lookup;
    }
    // Asked outside our lock: the scanner takes its own.
    return lookup != nullptr && (*lookup)(folderPath);
}

// ---- MDS ---------------------------------------------------------------------------------------

MdsRepo::MdsRepo() : RepoGenre(RepoNameMatcher([](const std::string&) { return true; })) {
    // The type text is empty because one folder holds files of several types; getMdsType derives
    // the type from the file name instead.
    subDirsInfo.emplace_back(RepoSubDir::MDS, "", "", "json");
    typeGetter = &MdsRepo::getMdsType;
}

std::string MdsRepo::getMdsType(const RepoFileItem& item) {
    // stem drops only the last extension: "factory.json" gives "factory", but "factory.old.json"
    // gives "factory.old". A folder item has an empty filePath and so gets no type.
    const std::string name = item.filePath.stem().string();
    if (name.empty()) {
        return "";
    }
    if (constant::MDS_ITEMS().contains(name) || name == "factory") {
        return name;
    }
    return "";
}

// ---- MDB ---------------------------------------------------------------------------------------

MdbRepo::MdbRepo() : RepoGenre(std::string("mdb_interface")) {
    subDirsInfo.emplace_back(RepoSubDir::MDB_INTF, constant::MDB_INTF_DIR, constant::TYPE_INTERFACE, "json");
    subDirsInfo.emplace_back(RepoSubDir::MDB_PATH, constant::MDB_PATH_DIR, constant::TYPE_PATH, "json");
    // Shares its prefix and type with the first record, so files from either sub-directory show
    // folders relative to the same place and carry the same type.
    subDirsInfo.emplace_back(RepoSubDir::MDB_DEV_INTF, constant::MDB_INTF_DIR, constant::TYPE_INTERFACE, "json");
    includeRootItem = true;
    // The lambda captures nothing and reaches the table through a static method, so it stays valid
    // in copies of the kind.
    pathPrefixGetter = [](const util::json::FastJsonObject& reqBody) {
        return lookupTypePrefix(typeToPathPrefix(), reqBody);
    };
}

const constant::ConstantMap<std::string>& MdbRepo::typeToPathPrefix() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const constant::ConstantMap<std::string> TABLE{
        {constant::TYPE_INTERFACE, constant::MDB_INTF_DIR},
        {constant::TYPE_PATH, constant::MDB_PATH_DIR},
    };
    return TABLE;
}

// ---- Mapping -----------------------------------------------------------------------------------

MappingRepo::MappingRepo() : RepoGenre(std::string("rackmount")) {
    struct Row {
        RepoSubDir subDir;
        const char* prefix;
        const char* type;
        const char* suffix;
    };
    using constant::MAPPING_CLI_DIR, constant::MAPPING_REDFISH_DIR, constant::MAPPING_SNMP_DIR,
        constant::MAPPING_WEB_BACKEND_DIR, constant::TYPE_CLI, constant::TYPE_REDFISH, constant::TYPE_SNMP,
        constant::TYPE_WEB_BACKEND;
    // Row order is matching order. The suffix also decides the shown name: RepoFileItem cuts
    // ".json" or ".lua", but the echoes rows have an empty suffix and keep their file names whole.
    const Row rows[] = {
        {RepoSubDir::CLI_TARVGET, MAPPING_CLI_DIR, TYPE_CLI, "json"},
        {RepoSubDir::CLI_TARVSET, MAPPING_CLI_DIR, TYPE_CLI, "json"},
        {RepoSubDir::REDFISH_MAPPING_CONFIG, MAPPING_REDFISH_DIR, TYPE_REDFISH, "json"},
        {RepoSubDir::SNMP_MAPPING_CONFIG, MAPPING_SNMP_DIR, TYPE_SNMP, "json"},
        {RepoSubDir::WEB_BACKEND_MAPPING_CONFIG, MAPPING_WEB_BACKEND_DIR, TYPE_WEB_BACKEND, "json"},
        {RepoSubDir::CLI_PLUGINS, MAPPING_CLI_DIR, TYPE_CLI, "lua"},
        {RepoSubDir::CLI_SCRIPT, MAPPING_CLI_DIR, TYPE_CLI, "lua"},
        {RepoSubDir::REDFISH_PLUGINS, MAPPING_REDFISH_DIR, TYPE_REDFISH, "lua"},
        {RepoSubDir::REDFISH_SCRIPT, MAPPING_REDFISH_DIR, TYPE_REDFISH, "lua"},
        {RepoSubDir::SNMP_PLUGINS, MAPPING_SNMP_DIR, TYPE_SNMP, "lua"},
        {RepoSubDir::SNMP_SCRIPT, MAPPING_SNMP_DIR, TYPE_SNMP, "lua"},
        {RepoSubDir::WEB_BACKEND_PLUGINS, MAPPING_WEB_BACKEND_DIR, TYPE_WEB_BACKEND, "lua"},
        {RepoSubDir::WEB_BACKEND_SCRIPT, MAPPING_WEB_BACKEND_DIR, TYPE_WEB_BACKEND, "lua"},
        {RepoSubDir::CLI_ECHOES_TARVGET, MAPPING_CLI_DIR, TYPE_CLI, ""},
        {RepoSubDir::CLI_ECHOES_TARVSET, MAPPING_CLI_DIR, TYPE_CLI, ""},
    };
    for (const Row& row : rows) {
        subDirsInfo.emplace_back(row.subDir, row.prefix, row.type, row.suffix);
    }
    // The table is separate from the rows above: a type added only to the rows would be listed,
    // yet a request to create a file of that type would be refused.
    pathPrefixGetter = [](const util::json::FastJsonObject& reqBody) {
        return lookupTypePrefix(typeToPathPrefix(), reqBody);
    };
}

const constant::ConstantMap<std::string>& MappingRepo::typeToPathPrefix() {
    static const constant::ConstantMap<std::string> TABLE{
        {constant::TYPE_CLI, constant::MAPPING_CLI_DIR},
        {constant::TYPE_REDFISH, constant::MAPPING_REDFISH_DIR},
        {constant::TYPE_SNMP, constant::MAPPING_SNMP_DIR},
        {constant::TYPE_WEB_BACKEND, constant::MAPPING_WEB_BACKEND_DIR},
    };
    return TABLE;
}

std::string MappingRepo::getContentType(RepoSubDir subDir) {
    switch (subDir.value()) {
        case RepoSubDir::CLI_PLUGINS:
        case RepoSubDir::REDFISH_PLUGINS:
        case RepoSubDir::SNMP_PLUGINS:
        case RepoSubDir::WEB_BACKEND_PLUGINS:
            return PLUGINS;
        case RepoSubDir::CLI_SCRIPT:
        case RepoSubDir::REDFISH_SCRIPT:
        case RepoSubDir::SNMP_SCRIPT:
        case RepoSubDir::WEB_BACKEND_SCRIPT:
            return SCRIPT;
        case RepoSubDir::CLI_ECHOES_TARVGET:
        case RepoSubDir::CLI_ECHOES_TARVSET:
            return ECHOES;
        // Also the answer for sub-directories of other kinds, such as the root. A new mapping
        // folder with other content needs its own case, or it is reported as "json".
        default:
            return "json";
    }
}

// ---- CSR ---------------------------------------------------------------------------------------

VpdCsrRepo::VpdCsrRepo() : RepoGenre(std::string("vpd")) {
    // The root contains every path, so the record alone narrows nothing: validateRelPath keeps
    // requests out of folders that other kinds own, and validateFilePath demands a name ending in
    // ".sr".
    subDirsInfo.emplace_back(RepoSubDir::ROOT, "", "", "sr");
    includeRootItem = true;
}

ProductCsrRepo::ProductCsrRepo()
    : RepoGenre(RepoNameMatcher(
          [](const std::string& name) { return util::toLower(name).find("csr") != std::string::npos; })) {
    subDirsInfo.emplace_back(RepoSubDir::ROOT, "", "", "sr");
    includeRootItem = true;
    // Asked anew on each call, so folders the scanner finds later are accepted although the kind
    // itself never changes.
    pathMatcher = [](const std::string& path) { return isCsrFolder(path); };
    ignoredFolders = constant::PRODUCT_SR_IGNORED_FOLDERS();
}

// ---- DDS ---------------------------------------------------------------------------------------

VpdDdsRepo::VpdDdsRepo() : RepoGenre(std::string("vpd")) {
    // This kind and VpdCsrRepo match the same repository name; the sub-directory is what separates
    // them.
    subDirsInfo.emplace_back(RepoSubDir::VENDOR, "vendor", "", "dds");
    typeGetter = &VpdDdsRepo::getItemType;
    pathPrefixGetter = [](const util::json::FastJsonObject&) { return std::string("vendor"); };
}

std::string VpdDdsRepo::getDdsType(const util::json::FastJsonObject& ddsJson) {
    return ddsJson.getString("Type", std::string());
}

std::string VpdDdsRepo::getItemType(const RepoFileItem& item) {
    // A file gone, or one too large to read, is of the kind it was committed as: a change list by kind still
    // lists it, so that it can be revoked or pushed.
    if (item.deleted || item.unreadable) {
        std::string relPath;
        try {
            relPath = util::files::FileOperate::getRelativePath(item.filePath, item.repoPath);
        } catch (const std::runtime_error&) {
            return "";
        }
        std::string committed;
        try {
            // Runs for each deleted or unreadable item, and nothing here keeps the result, so a
            // change list with many such files asks git as many times.
            committed = util::git::gitShowFileBeforeChange(item.repoPath, relPath);
        } catch (const std::runtime_error&) {
            return "";
        }
        auto [ok, parsed] = util::json::FastJsonObject::tryParse(committed);
        return ok ? getDdsType(parsed) : "";
    }
    // The type must be worked out while the record still holds "json", before a change list drops
    // that member. A file with invalid content has an empty object there and ends up with no type.
    if (!item.json.hasKey("json", util::json::JsonKind::Object)) {
        return "";
    }
    return getDdsType(item.json.getChild("json"));
}

// ---- Pool --------------------------------------------------------------------------------------

const MdsRepo& RepoGenrePool::MDS() {
    // Constructed by the first call, under the language's thread-safe initialisation; later calls
    // return the same object, so its address can serve as the kind's identity. The other accessors
    // work the same way.
    static const MdsRepo GENRE;
    return GENRE;
}

const MdbRepo& RepoGenrePool::MDB() {
    static const MdbRepo GENRE;
    return GENRE;
}

const VpdCsrRepo& RepoGenrePool::VPD_CSR() {
    static const VpdCsrRepo GENRE;
    return GENRE;
}

const ProductCsrRepo& RepoGenrePool::PRODUCT_CSR() {
    static const ProductCsrRepo GENRE;
    return GENRE;
}

const VpdDdsRepo& RepoGenrePool::VPD_DDS() {
    // Matches the same repository name as VPD_CSR, and MDS accepts every name, so a name alone
    // does not settle the kind; callers choose it through the accessor.
    static const VpdDdsRepo GENRE;
    return GENRE;
}

const MappingRepo& RepoGenrePool::MAPPING() {
    static const MappingRepo GENRE;
    return GENRE;
}

}  // namespace base::common::repos
