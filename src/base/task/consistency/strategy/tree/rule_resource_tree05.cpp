/*
 * Reports resource-tree objects whose normalised path no MDS model row declares. doExecute
 * validates the row, asks modelDeclares about "RegexPath" and, on a clear no, has formatMessage
 * build the texts from the path as written in "ObjectPath". modelDeclares answers from a kept set
 * of all declared paths if it can be had, otherwise from a query for the one path. A failed
 * look-up stays apart from a missing path, so it ends as an error of the row and not as a finding.
 */
#include "base/task/consistency/strategy/tree/rule_resource_tree05.h"

#include <memory>
#include <optional>

#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::requireColumn;

RuleResourceTree05::RuleResourceTree05(base::common::users::User& user)
    : TreeRule(user, std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user)) {}

StringResult RuleResourceTree05::preExecute(CheckContext& context) {
    return requireColumn(context.dataMap, "RegexPath", "regex path data is null", "regex path data is null");
}

StringResult RuleResourceTree05::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string batch = ConsistencyUtil::optionalText(row, "BatchId");
    if (row.find("RegexPath") == row.end()) {
        return {false, "regex path data is null in " + batch};
    }
    if (row.find("ObjectPath") == row.end()) {
        return {false, "path data has error in " + batch};
    }
    const std::string regexPath = row.at("RegexPath");
    const std::string objectPath = row.at("ObjectPath");
    if (regexPath.empty() || objectPath.empty()) {
        return {false, "regex path data is null in " + batch};
    }
    // "ObjectPath" is JSON text whose "path" member is the readable path. It is checked before the
    // look-up, so a malformed object is an error even if its normalised path is declared.
    const std::optional<JsonValue> path = FastJsonObject(objectPath).get("path");
    if (!path || !path->isString()) {
        return {false, "path data is null in " + batch};
    }
    // Three outcomes: nullopt is a failed look-up and fails the row, false leads to a finding, and
    // true means there is nothing to report.
    const std::optional<bool> declared = modelDeclares(regexPath);
    if (!declared) {
        return {false, "can not find mds data by  " + rowValue(row, "ObjectName")};
    }
    if (!*declared) {
        formatMessage(path->asString(), context);
    }
    return {true, SUCCESS};
}

std::optional<bool> RuleResourceTree05::modelDeclares(const std::string& regexPath) {
    // Every declared path, read once while the table stays unchanged instead of one probe per row.
    if (const auto* paths = modelPaths_.get(*dao, "NewIntfPath")) {
        // The set was read without a filter on the path, so absence from it is a definite no and
        // needs no further query.
        return paths->count(regexPath) != 0;
    }
    // Whether any model row has the path: its first row's id answers it.
    base::util::domain::SqlContext sql;
    // Only existence matters, so one narrow row without a total count is enough.
    sql.select = {"Id"};
    sql.appendWhere({{"NewIntfPath", regexPath}});
    sql.pageSize = 1;
    sql.offSet = 0;
    sql.countRows = false;
    const auto rows = dao->getData(sql);
    if (!rows.errorCode) {
        return std::nullopt;
    }
    return !rows.data.empty();
}

bool RuleResourceTree05::formatMessage(const std::string& path, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (!hasTemplates(context)) {
        return false;
    }
    // Tested before any member is written. doExecute ignores the result, so an exempt path still
    // counts as a checked row.
    if (base::task::shared_checks::MdbCheckCommon::isPathWhiteListed(path)) {
        return false;
    }
    const std::string& suggestion = rule.repairSugTemplate.front();
    // Placeholder 1 is the path in the error text, but in the suggestion below it is the MDS
    // label; the two templates number their arguments separately.
    errorMsg = fillLenient(rule.mainErrorTemplate, MessageArgMap{{1, path}});

    std::vector<FastJsonObject> links;
    formatMap("1%", "MDS", "mds", links);
    formatMap("2%", "Factory", "factory", links);
    // The suggestion goes in unfilled: its "1%" and "2%" must survive, because the links in "data"
    // refer to them by key.
    FastJsonObject entry{{"msg", JsonValue(suggestion)}};
    entry.put("data", FastJsonArray(links));
    repairSugJson.put("repairSug", FastJsonArray().add(entry));

    // The plain form has no links, so the labels are filled in directly.
    repairSugString = fillLenient(suggestion, MessageArgMap{{1, "MDS"}, {2, "Factory"}});
    return true;
}

void RuleResourceTree05::formatMap(const std::string& key, const std::string& label, const std::string& model,
                                   std::vector<FastJsonObject>& list) {
    list.push_back(FastJsonObject{{"key", JsonValue(key)}, {"label", JsonValue(label)}, {"model", JsonValue(model)}});
}

}  // namespace base::task::consistency::strategy::tree
