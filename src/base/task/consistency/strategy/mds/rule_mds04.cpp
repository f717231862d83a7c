/*
 * Reports model classes whose normalised path no tree object has. For each page of rows,
 * preparePage asks the tree path table once about all the distinct paths and keeps two sets, the
 * paths asked about and those found. doExecute then answers each row from these sets and queries
 * the table only for a path that was not asked about. A missing path fills repairJson and, through
 * formatMsg, the error and suggestion texts held by the rule object.
 */
#include "base/task/consistency/strategy/mds/rule_mds04.h"

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

namespace {

const char RESOURCE_INTF_LABEL[] = "资源协作接口管理";

}  // namespace

// The dao is inherited, so it is set in the body; both the page lookup and the single-row query
// read through it.
RuleMds04::RuleMds04(base::common::users::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::parse_table::TreePathParseDao>(user);
}

void RuleMds04::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    pageAsked_.clear();
    pagePlaced_.clear();
    std::vector<std::string> paths;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto path = row.find("NewIntfPath");
        // The insert doubles as the duplicate test: ten rows sharing one path put it into the
        // query once.
        if (path != row.end() && !path->second.empty() && pageAsked_.insert(path->second).second) {
            paths.push_back(path->second);
        }
    }
    const bool read = readRowsWhereIn(*dao, {"DISTINCT RegexPath"}, {}, "RegexPath", paths,
                                      [this](const base::util::domain::SqlRow& found) {
                                          if (const auto it = found.find("RegexPath"); it != found.end()) {
                                              pagePlaced_.insert(it->second);
                                          }
                                      });
    if (!read) {
        // Both sets must go together. If the asked paths stayed while the found ones were lost,
        // doExecute would take every path of the page for missing and report it.
        pageAsked_.clear();  // each row asks for itself
        pagePlaced_.clear();
    }
}

StringResult RuleMds04::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "InterfacePath").empty() || rowValue(context.dataMap, "NewIntfPath").empty()) {
        return {false, "intf path in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, SUCCESS};
}

StringResult RuleMds04::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& interfacePath = row.at("InterfacePath");
    const std::string& className = row.at("ClassName");
    const std::string& appName = row.at("AppName");
    const std::string& newIntfPath = row.at("NewIntfPath");
    // Being asked about and not found is an answer in itself, so such a path goes straight to the
    // finding below without a query.
    if (pageAsked_.contains(newIntfPath)) {
        if (pagePlaced_.contains(newIntfPath)) {
            return {true, SUCCESS};
        }
    } else {
        SqlContext query;
        query.select = {"DISTINCT RegexPath"};
        query.appendWhere({{"RegexPath", newIntfPath}});
        const auto placed = dao->getData(query);
        if (!placed.errorCode) {
            // A failed query must not be read as "no such path", so the row ends as not checked
            // instead of giving a finding.
            return {false, placed.msg};
        }
        if (!placed.data.empty()) {
            return {true, SUCCESS};
        }
    }
    // The returned true says that the check ran, not that the row passed; the finding lies in the
    // members filled here.
    repairJson.put("appName", appName);
    repairJson.put("className", className);
    repairJson.put("intfPath", interfacePath);
    formatMsg(interfacePath, appName, context);
    return {true, SUCCESS};
}

bool RuleMds04::formatMsg(const std::string& intfPath, const std::string& appName, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (intfPath.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    MessageArgMap values{{1, appName}, {2, intfPath}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    repairSugJson = suggestionJson(fillLenient(rule.repairSugTemplate.front(), values),
                                   FastJsonArray().add(linkObject({{"key", "3%"},
                                                                   {"label", RESOURCE_INTF_LABEL},
                                                                   {"model", base::constant::RESOURCE_TREE_TYPE},
                                                                   {"type", base::constant::TYPE_PATH}})));
    // Argument 3 is added only after the JSON suggestion is built. There the label travels as the
    // link keyed "3%", while the plain text needs it written in.
    values.put(3, RESOURCE_INTF_LABEL);
    repairSugString = fillLenient(rule.repairSugTemplate.front(), values);
    return true;
}

std::int64_t RuleMds04::formatUniqueCode(CheckContext& context) {
    const RowMap& row = context.dataMap;
    // The key takes InterfacePath as the row gives it, not the NewIntfPath used for the lookup, so
    // classes that differ only in the former keep separate key parts.
    return keyedUniqueCode(
        context, {ConsistencyUtil::optionalText(row, "AppName"), ConsistencyUtil::optionalText(row, "ClassName"),
                  ConsistencyUtil::optionalText(row, "InterfacePath")});
}

}  // namespace base::task::consistency::strategy::mds
