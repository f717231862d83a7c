/*
 * Finds interface names that a DDS file uses but the device tree does not define, and removes them
 * from the file on repair. The check gathers names from the file level and from each object, then
 * drops the defined ones using a cached name set, or chunked queries when that set can't be
 * loaded. What remains goes into the message, the suggestion and repairJson. The repair works from
 * that stored list and does not query the database again.
 */
#include "base/task/consistency/strategy/dds/rule_dds02.h"

#include <algorithm>
#include <cstddef>

#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::dds {

using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;

namespace {

// Names per IN list: far below the statement's parameter limit.
constexpr std::size_t QUERY_CHUNK = 500;

}  // namespace

RuleDds02::RuleDds02(base::common::users::User& user) : DdsCheck(user) {}

StringResult RuleDds02::preExecute(CheckContext& context) {
    return rule_helpers::ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "Interfaces", "Objects"});
}

OrderedNameSet RuleDds02::collectInterfaceNames(const FastJsonArray& interfaces, const FastJsonObject& objects) {
    // A name used in both places counts once: file-level [A, B] and an object's [B, C] give A, B
    // and C.
    OrderedNameSet names;
    for (const std::string& name : interfaces.toStringArray()) {
        names.insert(name);
    }
    auto members = objects.iterator();
    while (auto member = members.next()) {
        for (const std::string& name : member->second.getStringArray("Interfaces", false)) {
            names.insert(name);
        }
    }
    return names;
}

// Returns the cached names, reloading them when the database path or the table version differs
// from the one they were loaded for. Null means the query gave no usable result. The pointer
// refers to the member, so it holds only until the next reload.
const std::unordered_set<std::string>* RuleDds02::deviceTreeNames() const {
    const std::string db = treeIntfNameDao->databasePath();
    // Read before the query: if the version moves on while the rows load, the older number is
    // stored and the next call reloads.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(treeIntfNameDao->tableName);
    if (!deviceTreeNames_ || db != namesDb_ || version != namesVersion_) {
        // Cleared first, so a failed query leaves no outdated names behind and the next call tries
        // again.
        deviceTreeNames_.reset();
        base::util::domain::SqlContext query;
        query.select = {"DISTINCT IntfName"};
        query.appendWhere({{"TableType", "device_tree"}});
        const auto defined = treeIntfNameDao->getData(query);
        if (!defined.errorCode) {
            return nullptr;
        }
        deviceTreeNames_.emplace();
        for (const auto& row : defined.data) {
            const auto it = row.find("IntfName");
            if (it != row.end()) {
                deviceTreeNames_->insert(it->second);
            }
        }
        namesDb_ = db;
        namesVersion_ = version;
    }
    return &*deviceTreeNames_;
}

// Works on the caller's set in place: defined names are erased from it, and the rest are returned.
std::vector<std::string> RuleDds02::getUndefinedInterfaces(OrderedNameSet& names) const {
    // The loop walks a copy of the list, because erasing from the set while iterating over its own
    // names would disturb the iteration.
    if (const auto* defined = deviceTreeNames()) {
        // The same answer as the query per row below, without one.
        for (const std::string& name : std::vector<std::string>(names.names())) {
            if (defined->count(name) != 0) {
                names.erase(name);
            }
        }
        return names.names();
    }
    // A fixed copy keeps the chunk positions steady while names shrinks. With 1200 names the
    // queries cover 0 to 499, 500 to 999 and 1000 to 1199.
    const std::vector<std::string> wanted = names.names();
    for (std::size_t begin = 0; begin < wanted.size(); begin += QUERY_CHUNK) {
        const std::size_t end = std::min(wanted.size(), begin + QUERY_CHUNK);
        base::util::domain::SqlContext query;
        query.select = {"DISTINCT IntfName"};
        query.appendWhere({{"TableType", "device_tree"}},
                          {{"IntfName", std::vector<std::string>(wanted.begin() + static_cast<std::ptrdiff_t>(begin),
                                                                 wanted.begin() + static_cast<std::ptrdiff_t>(end))}});
        const auto defined = treeIntfNameDao->getData(query);
        if (!defined.errorCode) {
            continue;  // nothing found defined
        }
        for (const auto& row : defined.data) {
            const auto it = row.find("IntfName");
            if (it != row.end()) {
                names.erase(it->second);
            }
        }
    }
    return names.names();
}

StringResult RuleDds02::doExecute(CheckContext& context) {
    // at() relies on preExecute having required both keys.
    const auto interfaces = FastJsonArray::tryParse(context.dataMap.at("Interfaces")).second;
    const auto objects = FastJsonObject::tryParse(context.dataMap.at("Objects")).second;
    OrderedNameSet names = collectInterfaceNames(interfaces, objects);
    if (names.empty()) {
        return {true, "success"};
    }
    const std::vector<std::string> undefined = getUndefinedInterfaces(names);
    if (undefined.empty()) {
        return {true, "success"};
    }
    const std::string joined = base::util::stringConcat(undefined, ", ");
    errorMsg = base::util::domain::MessageBuilder::formatMessage(context.ruleContext.mainErrorTemplate,
                                                                 {ddsFileName(context), joined});
    // Only argument 2, the joined names such as "A, B", is filled in here. Argument 1 is left for
    // holdSuggestion, which puts in the label of the first link.
    const std::string suggestion = base::util::domain::MessageBuilder::formatMessage(
        firstRepairSugTemplate(context), base::util::domain::MessageArgMap{{2, joined}});
    holdSuggestion(suggestion, {{"设备树接口", "device_tree", std::nullopt, std::nullopt}});
    // repairExecute looks the list up under this same key, so the two must change together.
    repairJson.put("undefinedInterfaces", undefined);
    return {true, "success"};
}

std::string RuleDds02::toString() const {
    return "RuleDds02";
}

StringResult RuleDds02::repairExecute(CheckContext& context) {
    const CheckResultContext* finding = nullptr;
    std::vector<std::string> names;
    std::string path;
    base::util::json::FastJsonObject doc;
    StringResult opened = openListedRepair(context, "undefinedInterfaces", finding, names, path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    int removed = 0;
    // A missing member or one of another kind is skipped, so the objects are still searched when
    // the file level has no array.
    if (doc.hasKey("Interfaces", base::util::json::JsonKind::Array)) {
        removed += RepairFile::removeStrings(*doc.getArray("Interfaces"), names);
    }
    if (doc.hasKey("Objects", base::util::json::JsonKind::Object)) {
        for (auto [name, object] : doc.getChild("Objects").getFields()) {
            // Only object values can be wrapped and searched for their own "Interfaces".
            if (object.isObject()) {
                const base::util::json::FastJsonObject entry(object);
                if (entry.hasKey("Interfaces", base::util::json::JsonKind::Array)) {
                    // The edit has to reach doc through this wrapper, since doc is what gets
                    // written at the end.
                    removed += RepairFile::removeStrings(*entry.getArray("Interfaces"), names);
                }
            }
        }
    }
    // With [A, B] to remove, a file listing A at the top and both under one object counts 3. At 0
    // the file is left unwritten and the repair reports failure.
    if (removed == 0) {
        return {false, finding->filePath + " lists none of the undefined interfaces any more"};
    }
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::dds
