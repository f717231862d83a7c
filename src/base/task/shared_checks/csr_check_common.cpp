/*
 * Supplies the lookups that checks of CSR files share: the targets named in property texts, the
 * sets of chip, bus and connector classes, and the definitions of classes and interfaces. The text
 * functions are static and work on their arguments alone, while the name and definition functions
 * query the parse tables, which must be filled beforehand. The user's southRebuildBranch decides
 * whether class names come from DDS rows or from the built-in category map. Query results are not
 * kept, so a repeated call queries again, and a failed query counts as one without rows.
 */
#include "base/task/shared_checks/csr_check_common.h"

#include <algorithm>
#include <utility>

#include "base/common/csr_object_category.h"
#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/mds_repo_manager.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/string_util.h"

namespace base::task::shared_checks {

using base::common::repo_manager::CsrRepoManager;
using base::common::repo_manager::MdsRepoManager;
using base::util::Regex;
using base::util::domain::getColValue;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

namespace {

constexpr char FILE_TYPE_CHIP[] = "Chip";
constexpr char FILE_TYPE_COMPONENT[] = "Component";
constexpr char DEV_PATH_PREFIX[] = "/bmc/dev";

// The ASCII word characters of \w (the patterns are compiled without Unicode properties).
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Returns pos itself when no word character stands there, which visitTargets reads as a missing
// name.
std::size_t wordEnd(std::string_view value, std::size_t pos) {
    while (pos < value.size() && isWordChar(value[pos])) {
        ++pos;
    }
    return pos;
}

// Every match of lead + "(:{0,2})(\w+)(?:\.(\w+))?" in value, left to right and without overlap, as
// REF_PATTERN and SYNC_PATTERN find them; nothing when there is none. Scanned by hand: the values of every
// object property of every CSR file pass here, several times per run.
// onTarget(scoped, name, property) per match, the texts viewing value.
template <typename OnTarget>
void visitTargets(std::string_view lead, std::string_view value, OnTarget&& onTarget) {
    std::size_t pos = value.find(lead);
    while (pos != std::string_view::npos) {
        // For "#/:Chip1.Name" the lead is at 0, colonsAt is 2, nameAt 3 and nameEnd 8; the
        // property runs from 9 to 13, so onTarget gets true, "Chip1" and "Name".
        const std::size_t colonsAt = pos + lead.size();
        std::size_t nameAt = colonsAt;
        while (nameAt < value.size() && value[nameAt] == ':') {
            ++nameAt;
        }
        const std::size_t nameEnd = wordEnd(value, nameAt);
        // With three or more colons the pattern finds no word character where the name must start.
        // The search goes on one character later rather than giving up, so a valid target further
        // on is still found.
        if (nameAt - colonsAt > 2 || nameEnd == nameAt) {
            pos = value.find(lead, pos + 1);
            continue;
        }
        std::size_t end = nameEnd;
        std::string_view prop;
        // The dot belongs to the match only when a word character follows. "#/Chip1." therefore
        // gives the name "Chip1" with an empty property, and end stays on the dot.
        if (end + 1 < value.size() && value[end] == '.' && isWordChar(value[end + 1])) {
            const std::size_t propEnd = wordEnd(value, end + 1);
            prop = value.substr(end + 1, propEnd - end - 1);
            end = propEnd;
        }
        onTarget(nameAt > colonsAt, value.substr(nameAt, nameEnd - nameAt), prop);
        // Continues behind the whole match, which keeps matches from overlapping.
        pos = value.find(lead, end);
    }
}

std::optional<std::vector<CsrRefTarget>> findTargets(std::string_view lead, std::string_view value) {
    std::vector<CsrRefTarget> targets;
    visitTargets(lead, value, [&targets](bool scoped, std::string_view name, std::string_view prop) {
        targets.emplace_back(scoped, std::string(name), std::string(prop));
    });
    if (targets.empty()) {
        return std::nullopt;
    }
    return targets;
}

// NONE is static so that the reference returned for an unknown category stays valid after the
// call.
const std::vector<std::string>& categoryRow(std::string_view category) {
    static const std::vector<std::string> NONE;
    const auto* row = base::common::CSR_TYPE_MODEL_MAP().find(category);
    return row != nullptr ? *row : NONE;
}

// errorCode is true on success, so the data is used only then. Callers cannot tell a failed query
// from an empty one.
std::vector<SqlRow> rowsOf(const base::util::KestrelResult<SqlRow>& result) {
    return result.errorCode ? result.data : std::vector<SqlRow>{};
}

// The file name of a repository-relative path.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const std::vector<std::string>& CsrCheckCommon::CENTRAL_CHIP_DDS_DIRS() {
    static const std::vector<std::string> DIRS{std::string(BUS_DDS_DIR), std::string(CHIP_DDS_DIR),
                                               std::string(CONNECTOR_DDS_DIR), std::string(MUX_DDS_DIR)};
    return DIRS;
}

const Regex& CsrCheckCommon::refRegex() {
    static const Regex REGEX(REF_PATTERN);
    return REGEX;
}

const Regex& CsrCheckCommon::syncRegex() {
    static const Regex REGEX(SYNC_PATTERN);
    return REGEX;
}

const Regex& CsrCheckCommon::staticRefRegex() {
    static const Regex REGEX(STATIC_REF_PATTERN);
    return REGEX;
}

// ---- Reference and data-sync syntax ----

bool CsrCheckCommon::isRef(std::string_view value) {
    // Looks at the start only. A bare "#/" passes here, yet getRefTarget finds no name in it and
    // answers nullopt.
    return value.starts_with("#/");
}

bool CsrCheckCommon::isSync(std::string_view value) {
    return value.starts_with("<=/");
}

std::optional<std::vector<CsrRefTarget>> CsrCheckCommon::getRefTarget(std::string_view value) {
    if (!isRef(value)) {
        return std::nullopt;
    }
    // Only the first target has to stand at the start; the rest are collected from the whole text.
    // "#/A.x;#/B" gives A with property x, then B without one.
    return findTargets("#/", value);
}

std::optional<std::vector<CsrRefTarget>> CsrCheckCommon::getSyncTarget(std::string_view value) {
    if (!isSync(value)) {
        return std::nullopt;
    }
    return findTargets("<=/", value);
}

std::optional<std::vector<std::string>> CsrCheckCommon::getStaticRefTarget(std::string_view value) {
    // Most values hold no "${": spare them the pattern.
    if (value.find("${") == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& match : staticRefRegex().findAll(value)) {
        // Names are kept in order of appearance, repeated ones included.
        names.push_back(match.group(1));
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return names;
}

// Works like getRefTarget and getSyncTarget but builds no strings: the visitors get views into
// value and must copy what they keep longer than it lives. The two prefixes exclude each other, so
// at most one of the visitors is called.
void CsrCheckCommon::visitRefAndSyncTargets(std::string_view value, const TargetVisitor& onRef,
                                            const TargetVisitor& onSync) {
    const auto toRef = [&onRef](bool, std::string_view name, std::string_view prop) { onRef(name, prop); };
    const auto toSync = [&onSync](bool, std::string_view name, std::string_view prop) { onSync(name, prop); };
    if (isRef(value)) {
        visitTargets("#/", value, toRef);
    }
    if (isSync(value)) {
        visitTargets("<=/", value, toSync);
    }
}

RefOrSyncTargets CsrCheckCommon::getRefOrSyncTargets(std::string_view value) {
    // A static reference may stand anywhere in the text, so the first part can be set together
    // with one of the other two. The reference and sync parts are never both set.
    return RefOrSyncTargets(getStaticRefTarget(value), getRefTarget(value), getSyncTarget(value));
}

bool CsrCheckCommon::isDynamicValue(const JsonValue& value) {
    if (!value.isString()) {
        return false;
    }
    const std::string& text = value.asString();
    return isRef(text) || isSync(text) || (text.find("${") != std::string::npos && staticRefRegex().search(text));
}

bool CsrCheckCommon::isScanner(const JsonValue& scannerNames, const std::string& objectName) {
    if (!scannerNames.isArray()) {
        return false;
    }
    // The translated name is compared, not the object's own name. Items of the list that are no
    // text are passed over.
    const std::string className = CsrRepoManager::translateObjectName(objectName);
    for (const JsonValue& item : scannerNames.arrayRef()) {
        if (item.isString() && item.asString() == className) {
            return true;
        }
    }
    return false;
}

bool CsrCheckCommon::isDebounce(const std::string& objectName) {
    const auto& row = categoryRow("Debounce");
    return std::find(row.begin(), row.end(), CsrRepoManager::translateObjectName(objectName)) != row.end();
}

// ---- Name sets and DDS lookups ----

CsrCheckCommon::CsrCheckCommon(base::common::users::User& user)
    : user_(&user), ddsDao_(user), ddsFileDao_(user), treeIntfNameDao_(user), mdsModelClassDao_(user) {}

// Takes both a folder and a category because the user's branch decides at call time which one
// counts: the BaseName of the Chip rows below the folder, or the category's row in the built-in
// map.
std::set<std::string> CsrCheckCommon::namesOf(std::string_view ddsDir, std::string_view category) const {
    if (user_->southRebuildBranch()) {
        return getDdsChipNames({std::string(ddsDir)});
    }
    const auto& row = categoryRow(category);
    return {row.begin(), row.end()};
}

std::set<std::string> CsrCheckCommon::getBusNames() const {
    return namesOf(BUS_DDS_DIR, "Bus");
}

std::set<std::string> CsrCheckCommon::getChipNames() const {
    return namesOf(CHIP_DDS_DIR, "Chip");
}

std::set<std::string> CsrCheckCommon::getConnectorNames() const {
    return namesOf(CONNECTOR_DDS_DIR, "Connector");
}

// Stands apart from namesOf because its other source is one fixed name instead of a category row.
std::set<std::string> CsrCheckCommon::getScannerNames() const {
    if (user_->southRebuildBranch()) {
        return getDdsChipNames({std::string(SCANNER_DDS_DIR)});
    }
    return {"Scanner"};
}

std::vector<SqlRow> CsrCheckCommon::getDdsChipData(const std::vector<std::string>& pathPrefixes) const {
    std::vector<SqlRow> rows = rowsOf(ddsFileDao_.select({{"FileType", FILE_TYPE_CHIP}}));
    // No prefixes means no restriction, not an empty result; getNonChipNames and
    // getDdsChipInterfaces rely on this to see every Chip row.
    if (pathPrefixes.empty()) {
        return rows;
    }
    // The prefix test is made here, case-sensitively: SQL's LIKE ignores ASCII case, and a chain of
    // OR-joined LIKE terms would not stay bound to the FileType condition.
    std::vector<SqlRow> kept;
    for (auto& row : rows) {
        const std::string path = getColValue(row, "FilePath");
        // A plain text comparison: the prefix "a/chip" would also accept "a/chipset/x.json", so a
        // prefix that is to stop at a folder must end with its slash.
        const bool inFolder = std::any_of(pathPrefixes.begin(), pathPrefixes.end(),
                                          [&path](const std::string& prefix) { return path.starts_with(prefix); });
        if (inFolder) {
            kept.push_back(std::move(row));
        }
    }
    return kept;
}

std::set<std::string> CsrCheckCommon::getDdsChipNames(const std::vector<std::string>& pathPrefixes) const {
    std::set<std::string> names;
    for (const auto& row : getDdsChipData(pathPrefixes)) {
        names.insert(getColValue(row, "BaseName"));
    }
    return names;
}

std::map<std::string, std::vector<std::string>> CsrCheckCommon::getDdsChipInterfaces() const {
    std::map<std::string, std::vector<std::string>> interfaces;
    for (const auto& row : getDdsChipData({})) {
        const auto [ok, array] = FastJsonArray::tryParse(getColValue(row, "Interfaces"));
        // When several rows share a BaseName, the list of the last one read replaces the earlier
        // ones.
        interfaces[getColValue(row, "BaseName")] = array.toStringArray();
    }
    return interfaces;
}

std::vector<SqlRow> CsrCheckCommon::getDdsComponentData(const std::string& componentId) const {
    return rowsOf(ddsFileDao_.select({{"FileType", FILE_TYPE_COMPONENT}, {"ComponentId", componentId}}));
}

std::set<std::string> CsrCheckCommon::getCentralChipNames() const {
    std::set<std::string> names;
    if (user_->southRebuildBranch()) {
        names = getDdsChipNames(CENTRAL_CHIP_DDS_DIRS());
    } else {
        for (const char* category : {"Bus", "Chip", "Connector"}) {
            const auto& row = categoryRow(category);
            names.insert(row.begin(), row.end());
        }
        names.insert("I2cMux");
    }
    // Removed after both branches have met, so these two connectors are left out whichever source
    // the names came from.
    names.erase("UBCPortConnector");
    names.erase("IEUPortConnector");
    return names;
}

std::vector<std::string> CsrCheckCommon::getCsrObjectKeys(const std::string& csrObjects) {
    const auto [ok, objects] = FastJsonObject::tryParse(csrObjects);
    return ok ? objects.getKeys() : std::vector<std::string>{};
}

// Each class is listed once, in the order of its first key, however many objects share it. Classes
// are compared with the Chip rows of all folders, whatever the user's branch.
std::vector<std::string> CsrCheckCommon::getNonChipNames(const std::vector<std::string>& csrObjectKeys) const {
    const std::set<std::string> chipNames = getDdsChipNames({});
    std::vector<std::string> classes;
    for (const auto& key : csrObjectKeys) {
        const std::string className = CsrRepoManager::translateObjectName(key);
        if (!chipNames.contains(className) && std::find(classes.begin(), classes.end(), className) == classes.end()) {
            classes.push_back(className);
        }
    }
    return classes;
}

std::vector<std::string> CsrCheckCommon::getNonChipNames(const std::string& csrObjects) const {
    return getNonChipNames(getCsrObjectKeys(csrObjects));
}

// Finds the Component files that hold every non-chip class of the CSR objects and have no object
// below /bmc/dev. Further classes in a file do no harm: for the classes A and B, a file with A, B
// and C matches, while one with only A does not.
std::vector<std::string> CsrCheckCommon::matchDdsFiles(const std::string& csrObjects) const {
    const std::vector<std::string> nonChip = getNonChipNames(csrObjects);
    // Needed because all_of is true for an empty list: without this return, a CSR made of chips
    // alone would match every file that has no device object.
    if (nonChip.empty()) {
        return {};
    }
    // File -> (object classes, an object lies below /bmc/dev), in first-row order.
    struct FileObjects {
        std::set<std::string> classes;
        bool device = false;
    };
    std::vector<std::pair<std::string, FileObjects>> files;
    for (const auto& row : rowsOf(ddsDao_.select({{"DdsType", FILE_TYPE_COMPONENT}}))) {
        const std::string path = getColValue(row, "FilePath");
        // A vector with a linear search keeps the files in the order of their first rows, which a
        // map sorted by path would lose.
        auto it = std::find_if(files.begin(), files.end(), [&path](const auto& f) { return f.first == path; });
        if (it == files.end()) {
            files.emplace_back(path, FileObjects{});
            it = std::prev(files.end());
        }
        it->second.classes.insert(CsrRepoManager::translateObjectName(getColValue(row, "ObjectName")));
        // Once set it stays set, so a single object below the device path rules out the whole
        // file.
        it->second.device = it->second.device || getColValue(row, "DdsPath").starts_with(DEV_PATH_PREFIX);
    }
    std::vector<std::string> matched;
    for (const auto& [path, objects] : files) {
        const bool covers = std::all_of(nonChip.begin(), nonChip.end(),
                                        [&objects](const std::string& c) { return objects.classes.contains(c); });
        if (covers && !objects.device) {
            // Only the file name is kept, so files of the same name in different folders give
            // equal entries.
            matched.push_back(fileNameOf(path));
        }
    }
    return matched;
}

// ---- Class and interface information ----

std::map<std::string, FastJsonObject> CsrCheckCommon::getIntfPropDef() const {
    std::map<std::string, FastJsonObject> defs;
    for (const auto& row : rowsOf(treeIntfNameDao_.select({{"TableType", base::constant::RESOURCE_TREE_TYPE}}))) {
        const auto [ok, intf] = FastJsonObject::tryParse(getColValue(row, "IntfData"));
        // An interface name found in several rows keeps the properties of the last row read.
        defs.insert_or_assign(getColValue(row, "IntfName"), intf.getChild("properties", false));
    }
    return defs;
}

// Adds the interface's definitions to the properties a class states for it. Without definitions
// props stays as it is.
void CsrCheckCommon::mergeProps(FastJsonObject& props, const std::optional<FastJsonObject>& defs) {
    if (!defs) {
        return;
    }
    for (const auto& [name, definition] : *defs) {
        if (props.hasKey(name, base::util::json::JsonKind::Object)) {
            FastJsonObject merged;
            // The order matters: the definition goes in first and the class's own object is laid
            // over it, so what the class states itself takes precedence.
            definition.copyTo(merged);
            props.getChild(name).copyTo(merged);
            props.put(name, merged);
        } else {
            // Reached when the class lacks the property or holds it as something other than an
            // object; the definition is then taken whole.
            props.put(name, definition);
        }
    }
}

// Gives every property with an alias that alias as its name. With A (alias X), B and C the result
// is B, C, X: the others keep their order and the aliased ones follow. The changes are collected
// first, because the object must not be altered while it is being iterated.
void CsrCheckCommon::renameIntfProps(FastJsonObject& intfProps) {
    std::vector<std::pair<std::string, JsonValue>> renamed;
    std::set<std::string> removed;
    for (const auto& [name, definition] : intfProps) {
        const std::string alias = definition.getString("alias", false);
        if (!alias.empty()) {
            // The definition moves unchanged, so it still holds its "alias" member under the new
            // name.
            renamed.emplace_back(alias, JsonValue(definition.asObject()));
            removed.insert(name);
        }
    }
    // Without aliases the object is left untouched and the rebuild is spared.
    if (removed.empty()) {
        return;
    }
    // Rebuilt rather than removed and re-added: the object would give a freed slot to the next new key,
    // and the aliased members belong at the end.
    std::vector<std::pair<std::string, JsonValue>> kept;
    for (const auto& [name, value] : intfProps.getFields()) {
        if (!removed.contains(name)) {
            kept.emplace_back(name, value);
        }
    }
    auto& fields = intfProps.getFields();
    // Both kept and renamed must be complete before this point, since the old members are gone
    // afterwards.
    fields.clear();
    for (auto& [name, value] : kept) {
        fields.put(name, std::move(value));
    }
    for (auto& [alias, value] : renamed) {
        fields.put(alias, std::move(value));
    }
}

// Returns two tables keyed by class name: the properties per interface, and the app that owns the
// class. Rows are taken in Id order, so a later row of the same class replaces the earlier one. A
// class left without properties is missing from the first table but still appears in the second.
std::pair<FastJsonObject, FastJsonObject> CsrCheckCommon::getClassInfoTab(bool filterCSR, bool renameProps) const {
    FastJsonObject classInfo;
    FastJsonObject appsByClass;
    const auto defs = getIntfPropDef();

    SqlContext context;
    context.orderBy.push_back({"Id", "ASC"});
    for (const auto& row : rowsOf(mdsModelClassDao_.getData(context))) {
        const std::string className = getColValue(row, "ClassName");
        const std::string appName = getColValue(row, "AppName");
        // Leaves out this one pair only; an Event class of another app is still taken.
        if (className == "Event" && appName == "event_policy") {
            continue;
        }
        const auto [ok, classData] = FastJsonObject::tryParse(getColValue(row, "ClassData"));
        if (!ok || classData.isEmpty()) {
            continue;
        }

        FastJsonObject entry;
        for (const auto& [intfName, intf] : classData.getChild("interfaces", false)) {
            FastJsonObject props = intf.getChild("properties", false);
            const auto def = defs.find(intfName);
            // An interface unknown to the resource tree keeps just the properties the class states
            // for it.
            mergeProps(props, def == defs.end() ? std::nullopt : std::optional<FastJsonObject>(def->second));
            // Filtering follows the merge, so it sees the definitions' members as well, and
            // precedes the renaming, so it still sees the original property names.
            if (filterCSR) {
                MdsRepoManager::filterCsrResult(props);
            }
            if (renameProps) {
                renameIntfProps(props);
            }
            // Interfaces with no property left are dropped, which can leave the entry itself
            // empty.
            if (!props.isEmpty()) {
                entry.put(intfName, props);
            }
        }
        FastJsonObject ownProps = classData.getChild("properties", false);
        // The class's own properties are filtered whatever filterCSR says, and they are neither
        // merged with definitions nor renamed.
        MdsRepoManager::filterCsrResult(ownProps);
        if (!ownProps.isEmpty()) {
            entry.put("", ownProps);
        }

        if (!entry.isEmpty()) {
            classInfo.put(className, entry);
        }
        appsByClass.put(className, appName);
    }
    return {classInfo, appsByClass};
}

FastJsonObject CsrCheckCommon::getMdsClass(const std::string& className) const {
    const auto rows = rowsOf(mdsModelClassDao_.select({{"ClassName", className}}));
    // A class without a row and a class whose ClassData cannot be read both give an empty object,
    // so the caller cannot tell them apart.
    if (rows.empty()) {
        return FastJsonObject();
    }
    const auto [ok, classData] = FastJsonObject::tryParse(getColValue(rows.front(), "ClassData"));
    return ok ? classData : FastJsonObject();
}

FastJsonObject CsrCheckCommon::getMdsClasses() const {
    FastJsonObject classes;
    SqlContext context;
    context.orderBy.push_back({"Id", "ASC"});
    for (const auto& row : rowsOf(mdsModelClassDao_.getData(context))) {
        const std::string className = getColValue(row, "ClassName");
        // The row with the lowest Id wins here, unlike in getClassInfoTab, where a later row
        // replaces an earlier one.
        if (classes.hasKey(className)) {
            continue;
        }
        const auto [ok, classData] = FastJsonObject::tryParse(getColValue(row, "ClassData"));
        // An unreadable first row still claims the class with an empty object, so a later readable
        // row does not take its place.
        classes.put(className, ok ? classData : FastJsonObject());
    }
    return classes;
}

// Answers the property names and the file of each requested interface. Names without a row are
// missing from both maps, so callers must look them up rather than expect an entry.
std::pair<std::map<std::string, std::vector<std::string>>, std::map<std::string, std::string>>
CsrCheckCommon::getIntfInfo(const std::set<std::string>& interfaceNames) const {
    std::map<std::string, std::vector<std::string>> propNames;
    std::map<std::string, std::string> files;
    if (interfaceNames.empty()) {
        return {propNames, files};
    }
    SqlContext context;
    // Reads the device tree's rows, whereas getIntfPropDef reads the resource tree's; an interface
    // found by one need not be known to the other.
    context.appendWhere({{"TableType", base::constant::DEVICE_TREE_TYPE}},
                        {{"IntfName", std::vector<std::string>(interfaceNames.begin(), interfaceNames.end())}});
    for (const auto& row : rowsOf(treeIntfNameDao_.getData(context))) {
        const std::string intfName = getColValue(row, "IntfName");
        const auto [ok, intf] = FastJsonObject::tryParse(getColValue(row, "IntfData"));
        // Both maps are written from the same row, so with several rows for one interface the last
        // one read supplies the names and the file together.
        propNames[intfName] = intf.getChild("properties", false).getKeys();
        files[intfName] = getColValue(row, "FilePath");
    }
    return {propNames, files};
}

}  // namespace base::task::shared_checks
