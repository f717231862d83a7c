/*
 * Turns rows of the tree parse tables into JSON lookups and a path trie, and answers whether a
 * path or interface is exempt. The property and method lookups are both filtered from one private
 * read of the interface table, while the path, file and definition lookups read their own tables.
 * Two hot spots have a fast route with a general fallback: interface name lists are scanned by
 * hand before the JSON reader is tried, and exemption patterns are searched as plain text before a
 * regex is used. Each fast route must give the same answer as its fallback.
 */
#include "base/task/shared_checks/mdb_check_common.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "base/util/domain/sql_context.h"
#include "base/util/regex.h"
#include "base/util/utf8.h"

namespace base::task::shared_checks {

namespace {

using base::util::domain::getColValue;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

// Cut from the front of file paths by getDefsByFile, so its keys are relative to this directory.
constexpr std::string_view INTF_FILE_PREFIX = "json/intf/mdb/";

// A whitelist pattern, compiled once, with its literal when it is one between optional ".*" ends: such a
// pattern is found in a path exactly when the literal is.
struct WhitelistPattern {
    // Always present, even beside a literal, because long or non-ASCII paths are still matched
    // with it.
    base::util::Regex regex;
    std::optional<std::string> literal;
};

std::optional<std::string> literalOf(std::string_view pattern) {
    constexpr std::string_view ANY = ".*";
    if (pattern.starts_with(ANY)) {
        pattern.remove_prefix(ANY.size());
    }
    if (pattern.ends_with(ANY)) {
        pattern.remove_suffix(ANY.size());
    }
    // Any special character left over means the text is not literal, and the caller keeps the
    // regex. This also covers an escaped dot: "a\.*" loses its last two characters, and the
    // backslash that remains rejects it.
    if (pattern.empty() || pattern.find_first_of("\\^$.|?*+()[]{}") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(pattern);
}

// Built on first use and kept for the life of the process, so a path check does not compile
// patterns again.
const std::vector<WhitelistPattern>& pathWhitelist() {
    static const std::vector<WhitelistPattern> PATTERNS = [] {
        std::vector<WhitelistPattern> out;
        for (const std::string& pattern : MDB_PATH_WHITELIST()) {
            out.push_back({base::util::Regex(pattern), literalOf(pattern)});
        }
        return out;
    }();
    return PATTERNS;
}

// Paths up to this size are far below the patterns' match limit, so a literal test gives the search's answer.
constexpr std::size_t LITERAL_PATH_MAX = 4096;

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

// The names of a path row's "Interface" column as the tree parser writes it, ["a", "b"] with plain printable
// ASCII names, read without the JSON reader (one such text per path row); nothing for any other text, which
// goes to the reader.
std::optional<std::vector<std::string_view>> plainNameList(std::string_view text) {
    // The size test keeps front() and back() off an empty text. "[]" passes and gives an empty
    // list, which differs from nothing: the caller then skips the JSON reader.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    std::vector<std::string_view> names;
    std::size_t at = 1;
    const std::size_t end = text.size() - 1;
    // For ["a", "b"], end is 9: the first name closes at 3, the separator moves at from 4 to 6,
    // the second name closes at 8, and at reaches 9.
    while (at < end) {
        if (!names.empty()) {
            // Only a comma with one space is accepted. Other valid JSON spacing, such as
            // ["a","b"], is not an error but goes to the reader.
            if (text.compare(at, 2, ", ") != 0) {
                return std::nullopt;
            }
            at += 2;
        }
        // Catches a separator with no name after it, as in ["a", ].
        if (at >= end || text[at] != '"') {
            return std::nullopt;
        }
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos || close >= end) {
            return std::nullopt;
        }
        const std::string_view name = text.substr(at + 1, close - at - 1);
        // A backslash would start a JSON escape, making the raw text differ from the name it
        // stands for, so such lists are left to the reader.
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~' && c != '\\'; })) {
            return std::nullopt;
        }
        // The views point into the caller's text, which must stay alive and unchanged while the
        // names are used.
        names.push_back(name);
        at = close + 1;
    }
    return names;
}

}  // namespace

const std::vector<std::string>& INTF_NAME_WHITELIST() {
    static const std::vector<std::string> NAMES = {"bmc.vireo.Object.Properties", "bmc.vireo.MicroComponent.Reboot",
                                                   "bmc.vireo.MicroComponent.Debug",
                                                   "bmc.vireo.MicroComponent.ConfigManage", "bmc.vireo.MicroComponent"};
    return NAMES;
}

// Entries without ".*" also cover longer paths, since they are searched: "/bmc/vireo/Chip/SMC"
// also exempts "/bmc/vireo/Chip/SMC/Fan". An entry with other regex syntax works too, but each
// lookup that reaches it runs the regex.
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

// A row whose data does not parse still puts its name in the result, which is how getDataByIntf
// can list interfaces that have neither properties nor methods.
FastJsonObject MdbCheckCommon::getIntfObjects(base::constant::MdbType mdbType) const {
    FastJsonObject intfs;
    const auto rows = intfNameDao_.select({{"TableType", mdbType.toString()}});
    for (const auto& row : rows.data) {
        intfs.put(getColValue(row, "IntfName"), FastJsonObject::tryParse(getColValue(row, "IntfData")).second);
    }
    return intfs;
}

// Interfaces with missing, empty or non-object properties are left out, so an absent name does not
// mean that the interface is unknown.
FastJsonObject MdbCheckCommon::getPropsByIntf(base::constant::MdbType mdbType) const {
    FastJsonObject propsByIntf;
    for (const auto& [name, intf] : getIntfObjects(mdbType)) {
        if (auto props = nonEmptyChild(intf, "properties")) {
            propsByIntf.put(name, *props);
        }
    }
    return propsByIntf;
}

// All three parts come from a single read, so each key in the two maps is also in the list of
// names.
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
        // The node may already hold data from an earlier row with the same normalised path.
        // Emplacing unconditionally would discard the interface names gathered so far.
        if (!node.dataMap) {
            node.dataMap.emplace();
        }
        // Filled in place: the names are texts only, so they are compared as texts, not dumped.
        base::util::json::JsonObject& data = node.dataMap->getFields();
        JsonValue* names = data.find("intfNames");
        if (names == nullptr || !names->isArray()) {
            data.put("intfNames", JsonValue(std::make_shared<base::util::json::JsonArray>()));
            // Looked up again because the earlier pointer is null or was taken before the put
            // replaced the value.
            names = data.find("intfNames");
        }
        base::util::json::JsonArray& intfNames = names->arrayRef();
        // Keeps the list free of duplicates by scanning it: rows ["a", "b"] and ["b", "c"] for one
        // path leave ["a", "b", "c"], in order of first appearance.
        const auto addName = [&intfNames](std::string_view intf) {
            const bool known = std::any_of(intfNames.begin(), intfNames.end(), [intf](const JsonValue& name) {
                return name.isString() && name.asString() == intf;
            });
            if (!known) {
                intfNames.push_back(JsonValue(intf));
            }
        };
        // Held in a named variable because the views from plainNameList refer to it until the
        // names have been added.
        const std::string text = getColValue(row, "Interface");
        if (const std::optional<std::vector<std::string_view>> plain = plainNameList(text)) {
            std::for_each(plain->begin(), plain->end(), addName);
        } else {
            const FastJsonArray parsed = FastJsonArray::tryParse(text).second;
            for (const JsonValue& intf : *parsed.asArray()) {
                // The reader accepts any JSON values, so entries that are not strings are dropped
                // here.
                if (intf.isString()) {
                    addName(intf.asString());
                }
            }
        }
        data.put("path", JsonValue(getColValue(row, "RawPath")));
    }
}

// Keyed by the normalised path, the same column that places nodes in buildMdbPathTrie, so a path
// from the trie's table can be looked up here.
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
        // Only a leading match is removed: "json/intf/mdb/bmc/Fan.json" becomes "bmc/Fan.json",
        // and a path outside that directory stays whole as its key.
        if (key.starts_with(INTF_FILE_PREFIX)) {
            key.erase(0, INTF_FILE_PREFIX.size());
        }
        defsByFile.put(key, FastJsonObject::tryParse(getColValue(row, "DefsData")).second);
    }
    return defsByFile;
}

// Stops at the first pattern that matches. A path that is too long or not ASCII runs every test
// through the regex, and a pattern without a literal always does.
bool MdbCheckCommon::isPathWhiteListed(const std::string& path) {
    const auto& patterns = pathWhitelist();
    // Invalid UTF-8 stops the patterns' ".*", so only ASCII paths are looked up as texts.
    const bool plain = path.size() <= LITERAL_PATH_MAX && base::util::isAscii(path);
    return std::any_of(patterns.begin(), patterns.end(), [&path, plain](const WhitelistPattern& pattern) {
        if (pattern.literal && plain) {
            return path.find(*pattern.literal) != std::string::npos;
        }
        return pattern.regex.search(path);
    });
}

// Names are compared whole, so listing "bmc.vireo.MicroComponent" does not exempt the interfaces
// whose names extend it.
bool MdbCheckCommon::isInterfaceWhiteListed(const std::string& intfName) {
    const auto& names = INTF_NAME_WHITELIST();
    return std::find(names.begin(), names.end(), intfName) != names.end();
}

}  // namespace base::task::shared_checks
