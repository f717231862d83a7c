/*
 * Compares the properties a model class gives an interface with those the resource tree defines
 * for it, and reports the ones the tree lacks. preparePage reads the property rows of all
 * interfaces on the page into pageProperties_; doExecute uses that entry, or queries for an
 * interface the page does not cover. The model's side comes from the keys of the row's IntfJson,
 * parsed through a memo because the same text recurs. What is missing goes into repairJson, from
 * which formatMessage builds the texts.
 */
#include "base/task/consistency/strategy/mds/rule_mds06.h"

#include <exception>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

RuleMds06::RuleMds06(base::common::users::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::parse_table::TreeIntfParserDao>(user);
}

void RuleMds06::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    pageProperties_.clear();
    std::vector<std::string> names;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto name = row.find("IntfName");
        // The entry is created empty before the read, so an interface without property rows stays
        // known as looked up. The same call filters out repeated names.
        if (name != row.end() && pageProperties_.try_emplace(name->second).second) {
            names.push_back(name->second);
        }
    }
    const bool read =
        readRowsWhereIn(*dao, {"IntfName", "DataKey", "FilePath"},
                        {{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"IntfType", "properties"}}, "IntfName",
                        names, [this](const base::util::domain::SqlRow& found) {
                            const auto entry = pageProperties_.find(sqlValue(found, "IntfName"));
                            // A row whose name equals none of the asked names exactly is dropped
                            // instead of opening a new entry.
                            if (entry != pageProperties_.end()) {
                                entry->second.emplace_back(sqlValue(found, "DataKey"), sqlValue(found, "FilePath"));
                            }
                        });
    if (!read) {
        // Empty lists left behind by a failed read would look like interfaces without properties,
        // and doExecute would pass over them.
        pageProperties_.clear();  // each row asks for itself
    }
}

StringResult RuleMds06::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "IntfJson").empty()) {
        return {false, "intfJson is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, SUCCESS};
}

StringResult RuleMds06::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    if (!row.contains("IntfName")) {
        return {false, "interface name is null in " + ConsistencyUtil::optionalText(row, "BatchId")};
    }
    const std::string& intfName = row.at("IntfName");
    // The memo is keyed by the whole text, so equal bodies are parsed once. A parse error is
    // handed back with the entry and thrown again below for each row that has the text.
    const auto& names = interfaceProperties_.get(
        rowValue(row, "IntfJson"), [](const std::string& text) { return FastJsonObject(text).getKeys(); });
    if (names.error) {
        std::rethrow_exception(names.error);
    }
    const std::vector<std::string> properties = names.value;
    std::vector<std::pair<std::string, std::string>> read;
    // Points either at the page's entry or at the local list filled by the query, so the page's
    // rows are not copied. The local list is declared out here to outlive the branch that fills
    // it.
    const std::vector<std::pair<std::string, std::string>>* found = &read;
    if (const auto page = pageProperties_.find(intfName); page != pageProperties_.end()) {
        found = &page->second;
    } else {
        SqlContext query;
        query.select = {"DataKey", "FilePath"};
        query.appendWhere(
            {{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"IntfName", intfName}, {"IntfType", "properties"}});
        const auto rows = dao->getData(query);
        if (!rows.errorCode) {
            return {false, "can not find interface " + intfName + " data"};
        }
        for (const auto& property : rows.data) {
            read.emplace_back(sqlValue(property, "DataKey"), sqlValue(property, "FilePath"));
        }
    }
    // Without this test every property of an interface the resource tree does not describe would
    // be reported as missing; the row ends as not checked instead.
    if (found->empty()) {
        return {false, "can not find interface " + intfName + " data"};
    }
    OrderedNameSet defined;
    for (const auto& [dataKey, filePath] : *found) {
        defined.insert(dataKey);
    }
    // The file of the first row defines the interface.
    const std::string definitionFile = found->front().second;
    // If the model gives A, B and C and the tree rows hold A and C, only B remains. Properties
    // that the tree defines but the model leaves out are not reported.
    const std::vector<std::string> missing = withoutNames(properties, defined);
    if (missing.empty()) {
        return {true, SUCCESS};
    }
    // Starts from an empty object, so no key put there earlier can remain beside the new ones.
    repairJson = FastJsonObject();
    repairJson.put("intfName", intfName);
    repairJson.put("dataList", missing);
    repairJson.put("appName", rowValue(row, "AppName"));
    repairJson.put("className", rowValue(row, "ClassName"));
    repairJson.put("intfPath", definitionFile);
    formatMessage(repairJson, context);
    return {true, SUCCESS};
}

std::string RuleMds06::toString() const {
    return "RuleMds06";
}

// Takes its data from the repair object, except the app name, which it reads from the row. Returns
// false and leaves the texts untouched when the object or a template is empty.
bool RuleMds06::formatMessage(const FastJsonObject& repair, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (repair.isEmpty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string intfName = repair.getString("intfName");
    const std::string intfLabel = std::string("接口") + intfName;
    MessageArgMap values{{1, appName}, {3, joinTexts(repair.getStringArray("dataList"))}};
    const std::string& text = rule.repairSugTemplate.front();
    FastJsonArray links;
    // The link's id is the file of the definition, so it leads to the tree that would need the
    // property; the second link leads to the app's model.
    links.add(linkObject({{"key", "4%"},
                          {"label", intfLabel},
                          {"model", base::constant::RESOURCE_TREE_TYPE},
                          {"id", repair.getString("intfPath")},
                          {"type", base::constant::TYPE_INTERFACE}}));
    links.add(linkObject({{"key", "5%"}, {"label", "MDS管理"}, {"model", "mds"}, {"id", appName}, {"type", ""}}));
    repairSugJson = suggestionJson(fillLenient(text, values), links);
    // These arguments come after the JSON suggestion on purpose: its labels sit in the links keyed
    // "4%" and "5%". The plain suggestion and the error message are filled from the complete set.
    values.put(2, intfName);
    values.put(4, intfLabel);
    values.put(5, "MDS管理");
    repairSugString = fillLenient(text, values);
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    return true;
}

}  // namespace base::task::consistency::strategy::mds
