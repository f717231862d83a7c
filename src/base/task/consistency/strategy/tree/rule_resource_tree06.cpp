/*
 * Reports a resource-tree path that the MDS models of at least two different apps declare.
 * preparePage collects the app names for the distinct paths of a page, and appsOf serves doExecute
 * from that map or queries a single path that is not in it. doExecute removes repeated names,
 * counts what is left and hands path and apps to formatMessage. The page read must give the same
 * order as a read of one path, since the order of the apps decides their numbering in the message.
 */
#include "base/task/consistency/strategy/tree/rule_resource_tree06.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::fillStrict;
using shared::requireColumn;

RuleResourceTree06::RuleResourceTree06(base::common::users::User& user)
    : TreeRule(user, std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user), "RuleResourceTree06") {}

void RuleResourceTree06::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    pageApps_.clear();
    std::vector<std::string> paths;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto path = row.find("RegexPath");
        // try_emplace succeeds only the first time a path appears, so repeated rows put it into
        // the query once. It also creates the empty list that later stands for "looked up, no
        // apps".
        if (path != row.end() && !path->second.empty() && pageApps_.try_emplace(path->second).second) {
            paths.push_back(path->second);
        }
    }
    // (Id, app) per path; the rows of one path in the order of their ids, as a read by that path gives them.
    std::unordered_map<std::string, std::vector<std::pair<std::int64_t, std::string>>> found;
    try {
        const bool read =
            readRowsWhereIn(*dao, {"Id", "NewIntfPath", "AppName"}, {}, "NewIntfPath", paths,
                            [&found](const base::util::domain::SqlRow& appRow) {
                                const auto path = appRow.find("NewIntfPath");
                                const auto id = appRow.find("Id");
                                const auto app = appRow.find("AppName");
                                if (path != appRow.end() && id != appRow.end()) {
                                    // A non-numeric id makes std::stoll throw; the catch below
                                    // then drops the whole page map and not just this row.
                                    found[path->second].emplace_back(std::stoll(id->second),
                                                                     app != appRow.end() ? app->second : std::string());
                                }
                            });
        if (!read) {
            // The empty lists made above have to go: left in place, they would tell appsOf that
            // these paths have no apps, and conflicts would go unreported.
            pageApps_.clear();  // each row asks for itself
            return;
        }
    } catch (const std::exception&) {
        pageApps_.clear();
        return;
    }
    for (auto& [path, apps] : pageApps_) {
        auto rowsOfPath = found.find(path);
        if (rowsOfPath == found.end()) {
            // The path keeps its empty list, which is a valid answer and spares doExecute a query.
            continue;
        }
        // Ids are compared as numbers, so 9 comes before 10, which a comparison of their texts
        // would reverse. Rows (10, "b") and (9, "a") give the list "a", "b".
        std::sort(rowsOfPath->second.begin(), rowsOfPath->second.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [id, app] : rowsOfPath->second) {
            apps.push_back(std::move(app));
        }
    }
}

// nullopt means that the query failed, while an empty list means that no row declares the path.
// Names may repeat, as there is one per row.
std::optional<std::vector<std::string>> RuleResourceTree06::appsOf(const std::string& regexPath) const {
    if (auto kept = pageApps_.find(regexPath); kept != pageApps_.end()) {
        return kept->second;
    }
    base::util::domain::SqlContext sql;
    sql.select = {"AppName"};
    sql.appendWhere({{"NewIntfPath", regexPath}});
    const auto rows = dao->getData(sql);
    if (!rows.errorCode) {
        return std::nullopt;
    }
    std::vector<std::string> apps;
    for (const base::util::domain::SqlRow& appRow : rows.data) {
        if (auto app = appRow.find("AppName"); app != appRow.end()) {
            apps.push_back(app->second);
        }
    }
    return apps;
}

StringResult RuleResourceTree06::preExecute(CheckContext& context) {
    return requireColumn(context.dataMap, "RegexPath", "interface data is null", "interface path data is null");
}

StringResult RuleResourceTree06::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    auto regexPath = row.find("RegexPath");
    if (regexPath == row.end()) {
        return {false, "interface data is null in " + ConsistencyUtil::optionalText(row, "BatchId")};
    }
    // An absent or unparsable object, or one without "path", is an error of the row.
    const FastJsonObject object(rowValue(row, "ObjectPath"));
    const JsonValue& path = object["path"];
    if (!path.isString()) {
        return {false, "interface path has error in " + ConsistencyUtil::optionalText(row, "BatchId")};
    }
    const std::optional<std::vector<std::string>> found = appsOf(regexPath->second);
    if (!found) {
        return {false, "can not find app data by path " + regexPath->second};
    }
    // Counts apps, not rows: "a", "a", "b" leaves two names and is a conflict, while "a", "a"
    // leaves one and is not.
    OrderedNameSet apps;
    for (const std::string& app : *found) {
        apps.insert(app);
    }
    if (apps.size() < 2) {
        return {true, SUCCESS};
    }
    FastJsonObject data{{"intfPath", path}};
    data.put("appList", apps.items());
    // The strict filling in there can throw, and nothing here catches it, so an unsuitable
    // template surfaces as an exception of this method.
    formatMessage(data, context);
    return {true, SUCCESS};
}

bool RuleResourceTree06::formatMessage(const FastJsonObject& data, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (data.isEmpty() || !hasTemplates(context)) {
        return false;
    }
    const std::string path = data.getString("intfPath", false);
    const std::vector<std::string> apps = data.getStringArray("appList", false);
    std::vector<std::string> keys;
    FastJsonArray links;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // Keys count from 1 in the order of the apps: for "a" and "b" they are "1%" and "2%", each
        // tied to its app by the link added below.
        keys.push_back(std::to_string(i + 1) + "%");
        links.add(FastJsonObject{{"key", JsonValue(keys.back())},
                                 {"label", JsonValue(apps[i])},
                                 {"model", JsonValue("mds")},
                                 {"id", JsonValue(apps[i])}});
    }
    const std::string& suggestion = rule.repairSugTemplate.front();
    MessageArgMap values{{1, path}, {2, joinTexts(apps)}};
    // All texts are built in locals first. If a strict fill throws, the message members have not
    // been touched and no half-filled finding remains.
    const std::string error = fillStrict(rule.mainErrorTemplate, values);
    const std::string suggestionText = fillStrict(suggestion, values);
    // Argument 2 changes from the app names to their keys. The plain string above names "a" and
    // "b", while the linked message carries "1%" and "2%" for the links to resolve.
    values.put(2, joinTexts(keys));
    FastJsonObject entry{{"msg", JsonValue(fillStrict(suggestion, values))}};
    entry.put("data", links);

    errorMsg = error;
    repairSugString = suggestionText;
    repairSugJson.put("repairSug", FastJsonArray().add(entry));
    return true;
}

}  // namespace base::task::consistency::strategy::tree
