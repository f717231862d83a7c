/*
 * Reports the device-tree interfaces a rule declares that no row of the DDS interface table lists.
 * preparePage may run first for a whole page of rows and store the listed interfaces in
 * pageListed_; preExecute then lets through rows that import the device tree, and doExecute
 * subtracts the listed interfaces from the declared ones. Without a stored page result, doExecute
 * queries for its own row. The finding is held in the inherited message members.
 */
#include "base/task/consistency/strategy/factory/rule_factory04.h"

#include <exception>
#include <vector>

#include "base/dao/parse_table/dds_intf_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::factory {

RuleFactory04::RuleFactory04(base::common::users::User& user) : FactoryCheck(user) {
    dao = std::make_shared<base::dao::parse_table::DdsIntfParserDao>(user);
}

void RuleFactory04::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    // Cleared first, so that a result from an earlier page cannot be applied to these rows if the
    // lookup below fails.
    pageListed_.reset();
    std::vector<std::string> wanted;
    std::unordered_set<std::string> seen;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto declareMap = row.find("DeclareMap");
        if (declareMap == row.end()) {
            continue;
        }
        DeclareMap device;
        DeclareMap resource;
        try {
            if (!splitDeclareMap(RowMap{{"DeclareMap", declareMap->second}}, device, resource)) {
                continue;
            }
        } catch (const std::exception&) {
            continue;  // the row meets it again in its own check
        }
        for (const auto& [name, intf] : device) {
            // Rows of a page often declare the same interfaces; seen keeps each one in wanted
            // once, in order of first appearance.
            if (seen.insert(intf).second) {
                wanted.push_back(intf);
            }
        }
    }
    try {
        pageListed_ = distinctValuesIn(*dao, "Interface", {}, wanted);  // nullopt: each row asks for itself
    } catch (const std::exception&) {
        pageListed_.reset();
    }
}

// Passes a row only if ImportList is a JSON object whose "import" array contains "DeviceTree".
// Absent text, or an "import" that is not an array, counts as skipped, not as an error.
StringResult RuleFactory04::preExecute(CheckContext& context) {
    const std::string skipped =
        ConsistencyUtil::optionalText(context.dataMap, "BatchId") + " does not import device tree";
    const std::string importText = rowValue(context.dataMap, "ImportList");
    if (importText.empty()) {
        return {false, skipped};
    }
    const FastJsonObject imports(importText);
    if (!imports.hasKey("import", base::util::json::JsonKind::Array)) {
        return {false, skipped};
    }
    bool device = false;
    for (const JsonValue& item : imports.getFastJsonArray("import")) {
        // Once true, device stays true: ["DeviceTree", "X"] gives true for the first item and
        // keeps it for the second.
        device = item.asString() == "DeviceTree" || device;
    }
    return device ? StringResult{true, SUCCESS} : StringResult{false, skipped};
}

StringResult RuleFactory04::doExecute(CheckContext& context) {
    DeclareMap deviceDeclareMap;
    DeclareMap resourceDeclareMap;
    if (!splitDeclareMap(context.dataMap, deviceDeclareMap, resourceDeclareMap) || deviceDeclareMap.empty()) {
        return {false, "fail"};
    }
    NameSet declared;
    for (const auto& [name, intf] : deviceDeclareMap) {
        declared.insert(intf);
    }
    // pageListed_ covers just the interfaces of the rows given to preparePage. A row from outside
    // that page would have its listed interfaces taken for unlisted ones.
    if (pageListed_) {
        const std::vector<std::string> names = declared.items();  // erasing below changes the set's list
        for (const std::string& intf : names) {
            if (pageListed_->contains(intf)) {
                declared.erase(intf);
            }
        }
    } else {
        SqlContext query;
        query.select = {"DISTINCT Interface"};
        query.appendWhere({}, {{"Interface", declared.items()}});
        const auto rows = dao->getData(query);
        if (!rows.errorCode) {
            return {false, rows.msg};
        }
        for (const auto& row : rows.data) {
            declared.erase(sqlValue(row, "Interface"));
        }
    }
    if (!declared.empty()) {
        formatMsg(declared, context);
    }
    return {true, SUCCESS};
}

bool RuleFactory04::formatMsg(const NameSet& unReferList, CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    // With either template empty no finding is written, and doExecute still reports success.
    if (unReferList.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    MessageArgMap values{{1, appName}, {2, className}, {3, joinTexts(unReferList.items())}};
    const std::string& text = rule.repairSugTemplate.front();
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    FastJsonArray data;
    data.add(linkObject({{"key", "4%"}, {"label", DDS_PAGE}, {"model", "dds"}}));
    data.add(factoryLink("5%", FACTORY_MODEL, context));
    // Filled while values holds only 1 to 3, since the links carry "4%" and "5%"; the two labels
    // are added afterwards for the plain suggestion.
    repairSugJson.put("repairSug", FastJsonArray().add(sugEntry(fillLenient(text, values), data)));
    values.put(4, DDS_PAGE);
    values.put(5, FACTORY_MODEL);
    repairSugString = fillLenient(text, values);
    return true;
}

}  // namespace base::task::consistency::strategy::factory
