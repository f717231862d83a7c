#include "base/task/consistency/strategy/tree/rule_device_tree04.h"

#include <algorithm>
#include <iterator>

#include "base/dao/parse_table/dds_intf_parser_dao.h"
#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::getDeclareSubStr;
using shared::lastPathComponent;
using shared::singleRepairSug;

namespace {
const char DEVICE_TREE_PREFIX[] = "DeviceTree[";
}  // namespace

RuleDeviceTree04::RuleDeviceTree04(base::common::users::User& user)
    : DefaultCheck(user), factoryParserDao(std::make_shared<base::dao::parse_table::FactoryParserDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::DdsIntfParserDao>(user);
}

StringResult RuleDeviceTree04::preExecute(CheckContext& context) {
    const std::string batch = ConsistencyUtil::optionalText(context.dataMap, "BatchId");
    if (rowValue(context.dataMap, "IntfName").empty()) {
        return {false, "interface name is null in " + batch};
    }
    const std::string intfData = rowValue(context.dataMap, "IntfData");
    if (intfData.empty()) {
        return {false, "interface data is null in " + batch};
    }
    const FastJsonObject intfDef(intfData);
    if (!intfDef.hasKey("properties") || FastJsonObject(intfDef.getJsonVal("properties")).isEmpty()) {
        return {false, "interface properties is null in " + batch};
    }
    return {true, SUCCESS};
}

StringResult RuleDeviceTree04::doExecute(CheckContext& context) {
    const std::string intfName = rowValue(context.dataMap, "IntfName");
    SqlContext ddsSql;
    ddsSql.appendWhere({{"Interface", intfName}});
    const auto ddsRows = dao->getData(ddsSql);
    if (!ddsRows.errorCode || ddsRows.data.empty()) {
        return {true, SUCCESS};  // no DDS object uses it: nothing to declare
    }
    // The text search narrows the factory rows; the parsed declarations decide.
    SqlContext factorySql;
    base::util::domain::SqlUtil::formatWhereLike(factorySql, {intfName}, "DeclareMap");
    const auto factoryRows = factoryParserDao->getData(factorySql);
    if (!factoryRows.errorCode) {
        return {false, factoryRows.msg};
    }
    if (isDeclared(factoryRows.data, intfName)) {
        return {true, SUCCESS};
    }
    OrderedNameSet ddsSet;
    for (const base::util::domain::SqlRow& row : ddsRows.data) {
        ddsSet.insert(sqlValue(row, "FilePath"));
    }
    formatMsg(intfName, ddsSet, context);
    formatRepairInfo(ddsRows.data, intfName);
    return {true, SUCCESS};
}

bool RuleDeviceTree04::isDeclared(const std::vector<base::util::domain::SqlRow>& factoryRows,
                                  const std::string& intfName) {
    for (const base::util::domain::SqlRow& row : factoryRows) {
        auto [ok, declare] = FastJsonObject::tryParse(sqlValue(row, "DeclareMap"));
        if (!ok) {
            continue;  // the factory checks report a broken declare object
        }
        for (const auto& [name, value] : declare.getFields()) {
            if (value.isString() && value.asString().starts_with(DEVICE_TREE_PREFIX) &&
                getDeclareSubStr(value.asString(), DEVICE_TREE_PREFIX) == intfName) {
                return true;
            }
        }
    }
    return false;
}

bool RuleDeviceTree04::formatMsg(const std::string& intfName, const OrderedNameSet& ddsSet,
                                 const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    std::vector<std::string> fileNames;
    for (const std::string& path : ddsSet) {
        fileNames.push_back(lastPathComponent(path));
    }
    const std::string& suggestion = rule.repairSugTemplate.front();
    MessageArgMap values{{1, intfName}, {2, joinTexts(fileNames)}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);

    FastJsonObject link{{"key", JsonValue("3%")}, {"label", JsonValue("Factory模型")}, {"model", JsonValue("factory")}};
    repairSugJson.put("repairSug", singleRepairSug(fillLenient(suggestion, values), link));

    values.put(3, "Factory模型");
    repairSugString = fillLenient(suggestion, values);
    return true;
}

void RuleDeviceTree04::formatRepairInfo(const std::vector<base::util::domain::SqlRow>& resultData,
                                        const std::string& intfName) {
    FastJsonArray dataList;
    for (const base::util::domain::SqlRow& row : resultData) {
        const std::string filePath = sqlValue(row, "FilePath");
        if (filePath.empty()) {
            continue;
        }
        dataList.add(FastJsonObject{{"filePath", JsonValue(filePath)},
                                    {"ddsType", JsonValue(sqlValue(row, "DdsType"))},
                                    {"objName", JsonValue(sqlValue(row, "ObjectName"))}});
    }
    repairJson.put("intfName", intfName);
    repairJson.put("dataList", dataList);
}

StringResult RuleDeviceTree04::repairExecute(CheckContext& context) {
    const CheckResultContext* finding = nullptr;
    std::string intfName;
    StringResult named =
        RepairFile::findingText(context, "intfName", "the repair data names no interface", finding, intfName);
    if (!named.errorCode) {
        return named;
    }
    if (!finding->repairJson.hasKey("dataList", base::util::json::JsonKind::Array)) {
        return {false, "the repair data has no dataList list"};
    }
    std::vector<RepairTarget> targets;
    for (const base::util::json::JsonValue& item : finding->repairJson.getArray("dataList")->items()) {
        if (!item.isObject()) {
            return {false, "the repair data's dataList holds a value that is no object"};
        }
        base::util::json::FastJsonObject entry(item);
        const std::string filePath = entry.getString("filePath", "");
        if (filePath.empty()) {
            return {false, "a dataList entry names no file"};
        }
        auto it = std::find_if(targets.begin(), targets.end(),
                               [&filePath](const RepairTarget& t) { return t.filePath == filePath; });
        if (it == targets.end()) {
            targets.push_back(RepairTarget{filePath, "", base::util::json::FastJsonObject(), {}});
            it = std::prev(targets.end());
        }
        it->entries.push_back(std::move(entry));
    }
    if (targets.empty()) {
        return {false, "the repair data's dataList list is empty"};
    }
    for (RepairTarget& target : targets) {
        StringResult changed = repairFile(target, intfName);
        if (!changed.errorCode) {
            return changed;
        }
    }
    std::string written;
    for (const RepairTarget& target : targets) {
        StringResult result = RepairFile::writeObject(target.path, target.doc);
        if (!result.errorCode) {
            return {false, written.empty() ? result.msg : result.msg + " (already written: " + written + ")"};
        }
        written += (written.empty() ? "" : ", ") + target.filePath;
    }
    return {true, "success"};
}

StringResult RuleDeviceTree04::repairFile(RepairTarget& target, const std::string& intfName) {
    StringResult opened = RepairFile::open(user, "vpd", target.filePath, target.path, target.doc);
    if (!opened.errorCode) {
        return opened;
    }
    int removed = 0;
    for (const base::util::json::FastJsonObject& entry : target.entries) {
        removed += deleteIntf(target.doc, entry, intfName);
    }
    if (removed == 0) {
        return {false, target.filePath + " no longer lists " + intfName};
    }
    return {true, "success"};
}

int RuleDeviceTree04::deleteIntf(base::util::json::FastJsonObject& doc, const base::util::json::FastJsonObject& entry,
                                 const std::string& intfName) {
    using base::util::json::JsonKind;
    base::util::json::FastJsonObject holder = doc;
    if (entry.getString("ddsType", "") != "Chip") {
        const std::string objName = entry.getString("objName", "");
        if (!doc.hasKey("Objects", JsonKind::Object) || !doc.getChild("Objects").hasKey(objName, JsonKind::Object)) {
            return 0;
        }
        holder = doc.getChild("Objects").getChild(objName);
    }
    if (!holder.hasKey("Interfaces", JsonKind::Array)) {
        return 0;
    }
    return RepairFile::removeStrings(*holder.getArray("Interfaces"), {intfName});
}

}  // namespace base::task::consistency::strategy::tree
