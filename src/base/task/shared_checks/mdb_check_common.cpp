#include "base/task/shared_checks/mdb_check_common.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/util/domain/sql_context.h"
#include "base/util/regex.h"

namespace base::task::shared_checks {

namespace {

using base::util::domain::getColValue;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

constexpr std::string_view INTF_FILE_PREFIX = "json/intf/mdb/";

// Compiled once, on first use.
const std::vector<base::util::Regex>& pathWhitelistRegexes() {
    static const std::vector<base::util::Regex> REGEXES = [] {
        std::vector<base::util::Regex> out;
        for (const std::string& pattern : MDB_PATH_WHITELIST()) {
            out.emplace_back(pattern);
        }
        return out;
    }();
    return REGEXES;
}

// The member when it is an object with members, else nothing.
std::optional<FastJsonObject> nonEmptyChild(const FastJsonObject& obj, std::string_view key) {
    if (!obj.hasKey(key, JsonKind::Object)) {
        return std::nullopt;
    }
    FastJsonObject child = obj.getChild(key);
    if (child.isEmpty()) {
        return std::nullopt;
    }
    return child;
}

}  // namespace

const std::vector<std::string>& INTF_NAME_WHITELIST() {
    static const std::vector<std::string> NAMES = {"bmc.vireo.Object.Properties", "bmc.vireo.MicroComponent.Reboot",
                                                   "bmc.vireo.MicroComponent.Debug",
                                                   "bmc.vireo.MicroComponent.ConfigManage", "bmc.vireo.MicroComponent"};
    return NAMES;
}

const std::vector<std::string>& MDB_PATH_WHITELIST() {
    static const std::vector<std::string> PATTERNS = {"/bmc/vireo/Example.*",
                                                      "/bmc/vireo/Demo.*",
                                                      "/bmc/demo.*",
                                                      "/bmc/vireo/Debug.*",
                                                      ".*FileTransfer.*",
                                                      ".*SSDP.*",
                                                      ".*Ssdp.*",
                                                      ".*TPCM.*",
                                                      ".*Tpcm.*",
                                                      "/bmc/vireo/UpdateService/TaskService/.*",
                                                      ".*/TaskService/Tasks",
                                                      ".*/TaskService/Tasks/.*",
                                                      "/bmc/vireo/Chip/SMC",
                                                      "/bmc/vireo/Persistence",
                                                      "/bmc/vireo/Mdb.*",
                                                      "/bmc/vireo/MdbService"};
    return PATTERNS;
}

MdbCheckCommon::MdbCheckCommon(base::common::users::User& user)
    : user_(&user), intfNameDao_(user), pathDao_(user), defsDao_(user) {}

FastJsonObject MdbCheckCommon::getIntfObjects(base::constant::MdbType mdbType) const {
    FastJsonObject intfs;
    const auto rows = intfNameDao_.select({{"TableType", mdbType.toString()}});
    for (const auto& row : rows.data) {
        intfs.put(getColValue(row, "IntfName"), FastJsonObject::tryParse(getColValue(row, "IntfData")).second);
    }
    return intfs;
}

FastJsonObject MdbCheckCommon::getPropsByIntf(base::constant::MdbType mdbType) const {
    FastJsonObject propsByIntf;
    for (const auto& [name, intf] : getIntfObjects(mdbType)) {
        if (auto props = nonEmptyChild(intf, "properties")) {
            propsByIntf.put(name, *props);
        }
    }
    return propsByIntf;
}

MdbCheckCommon::IntfData MdbCheckCommon::getDataByIntf(base::constant::MdbType mdbType) const {
    FastJsonArray names;
    FastJsonObject propsByIntf;
    FastJsonObject methodsByIntf;
    for (const auto& [name, intf] : getIntfObjects(mdbType)) {
        names.add(name);
        if (auto props = nonEmptyChild(intf, "properties")) {
            propsByIntf.put(name, *props);
        }
        if (auto methods = nonEmptyChild(intf, "methods")) {
            methodsByIntf.put(name, *methods);
        }
    }
    return {names, propsByIntf, methodsByIntf};
}

void MdbCheckCommon::buildMdbPathTrie(base::util::domain::PathTrieNode& root) const {
    const auto rows = pathDao_.getData(base::util::domain::SqlContext());
    for (const auto& row : rows.data) {
        base::util::domain::PathTrieNode& node = root.addNodeFromPath(getColValue(row, "RegexPath"));
        FastJsonObject data = node.dataMap.value_or(FastJsonObject());
        FastJsonArray intfNames = data.getFastJsonArray("intfNames", false);
        const FastJsonArray rowIntfs = FastJsonArray::tryParse(getColValue(row, "Interface")).second;
        for (const std::string& intf : rowIntfs.toStringArray()) {
            if (!intfNames.findInValues(JsonValue(intf))) {
                intfNames.add(intf);
            }
        }
        data.put("intfNames", intfNames);
        data.put("path", getColValue(row, "RawPath"));
        node.dataMap = data;
    }
}

FastJsonObject MdbCheckCommon::getFileByPath() const {
    FastJsonObject fileByPath;
    const auto rows = pathDao_.getData(base::util::domain::SqlContext());
    for (const auto& row : rows.data) {
        fileByPath.put(getColValue(row, "RegexPath"), getColValue(row, "FilePath"));
    }
    return fileByPath;
}

FastJsonObject MdbCheckCommon::getDefsByFile() const {
    FastJsonObject defsByFile;
    const auto rows = defsDao_.getData(base::util::domain::SqlContext());
    for (const auto& row : rows.data) {
        std::string key = getColValue(row, "FilePath");
        if (key.starts_with(INTF_FILE_PREFIX)) {
            key.erase(0, INTF_FILE_PREFIX.size());
        }
        defsByFile.put(key, FastJsonObject::tryParse(getColValue(row, "DefsData")).second);
    }
    return defsByFile;
}

bool MdbCheckCommon::isPathWhiteListed(const std::string& path) {
    const auto& regexes = pathWhitelistRegexes();
    return std::any_of(regexes.begin(), regexes.end(),
                       [&path](const base::util::Regex& regex) { return regex.search(path); });
}

bool MdbCheckCommon::isInterfaceWhiteListed(const std::string& intfName) {
    const auto& names = INTF_NAME_WHITELIST();
    return std::find(names.begin(), names.end(), intfName) != names.end();
}

}  // namespace base::task::shared_checks
