/*
 * Checks one required interface of an app against the resource tree and against the model classes,
 * and folds all failures into a single finding. preExecute filters the rows, then doExecute runs
 * the checks in a fixed order, each appending filled template texts to a shared errorList. Message
 * and repair data are written only when that list is not empty. Throughout, a query counts as
 * "nothing there" when errorCode is true and data is empty; when errorCode is false the checks
 * stay silent.
 */
#include "base/task/consistency/strategy/mds/rule_mds01.h"

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::mds {

namespace {

// Wildcard for a required path: checks that need a concrete path are skipped when they meet it.
const char ANY_PATH[] = "*";

// Error-list template indices.
constexpr std::int64_t UNDEFINED = 0;
// These values are positions in the rule's errorListTemplate, so they must change together with
// the configured order of the templates.
constexpr std::int64_t UNIMPLEMENTED = 1;
constexpr std::int64_t PATH_UNMANAGED = 2;
constexpr std::int64_t IMPL_UNMANAGED = 3;

}  // namespace

RuleMds01::RuleMds01(base::common::users::User& user)
    : DefaultCheck(user),
      pathDetailDao(std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user)),
      modelIntfDao(std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user)) {
    // dao is inherited from DefaultCheck; here it is pointed at the table of interface names that
    // hasDefinit queries.
    dao = std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user);
}

StringResult RuleMds01::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "InterfacePath").empty() || rowValue(context.dataMap, "IntfName").empty()) {
        return {false, "intfJson is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    // A prefix test, so every interface whose name begins with the constant is refused, not just
    // one exact name.
    if (rowValue(context.dataMap, "IntfName").starts_with(base::constant::DEVICE_TREE_INTF_NAME)) {
        return {false, "interface data is not a resource tree"};
    }
    return {true, SUCCESS};
}

StringResult RuleMds01::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string newIntfPath = rowValue(row, "NewIntfPath");
    const std::string interfacePath = rowValue(row, "InterfacePath");
    const std::string intfName = rowValue(row, "IntfName");
    const std::string appName = rowValue(row, "AppName");
    // A row without "RequireIndex" still yields a number: the text "-1" is parsed and ends up as
    // requiredIndex -1 in the repair data.
    const std::string indexText = row.contains("RequireIndex") ? row.at("RequireIndex") : "-1";
    const std::int64_t requireIndex = base::util::StringToInt64(indexText);

    std::vector<std::string> errorList;
    // The call order decides the order of the lines in the message: definition, implementation,
    // classes at the implementing paths, class at the required path.
    hasDefinit(intfName, context, appName, errorList);
    hasImple(intfName, interfacePath, newIntfPath, context, appName, errorList);
    ObjhasManage(newIntfPath, context, appName, errorList);
    if (errorList.empty()) {
        return {true, SUCCESS};
    }
    base::util::domain::MessageBuilder lines;
    for (std::size_t i = 0; i < errorList.size(); ++i) {
        // The number is the position in errorList, not the template index. If just the UNDEFINED
        // and PATH_UNMANAGED checks fail, the lines start with "0. " and "1. ", although their
        // templates are 0 and 2.
        lines.add(std::to_string(i).append(". ").append(errorList[i]));
    }
    errorMsg = lines.toString("\n");
    repairJson.put("intfName", intfName);
    repairJson.put("requiredIndex", requireIndex);
    formatRepairMsg(context, appName);
    return {true, SUCCESS};
}

std::string RuleMds01::toString() const {
    return "RuleMds01";
}

// Looks the name up among the resource tree definitions, whatever the path; an empty answer gives
// the UNDEFINED line.
void RuleMds01::hasDefinit(const std::string& intfName, const CheckContext& context, const std::string& appName,
                           std::vector<std::string>& errorList) const {
    const auto rows = dao->select({{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"IntfName", intfName}});
    if (rows.errorCode && rows.data.empty()) {
        formatErrorMsg(context, UNDEFINED, {{1, appName}, {2, intfName}}, errorList);
    }
}

// Fetches all tree paths that implement the interface and compares them with the required one. It
// can add up to two lines: UNIMPLEMENTED when the required path is not among them, and
// IMPL_UNMANAGED through intfhasManage. With required path /C and implementations at /A and /B,
// UNIMPLEMENTED is added, and intfhasManage is still asked about /A and /B.
void RuleMds01::hasImple(const std::string& intfName, const std::string& interfacePath, const std::string& newIntfPath,
                         const CheckContext& context, const std::string& appName,
                         std::vector<std::string>& errorList) const {
    // The wildcard names no path to compare with, so both the path check and the follow-up in
    // intfhasManage are left out.
    if (interfacePath == ANY_PATH) {
        return;
    }
    const auto rows =
        pathDetailDao->select({{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"Interface", intfName}});
    if (!rows.errorCode) {
        return;
    }
    const MessageArgMap values{{1, appName}, {2, interfacePath}, {3, intfName}};
    // With no implementing path there is nothing to look up in the models, so intfhasManage must
    // not run with an empty path list.
    if (rows.data.empty()) {
        formatErrorMsg(context, UNIMPLEMENTED, values, errorList);
        return;
    }
    std::vector<std::string> paths;
    bool atRequiredPath = false;
    for (const auto& pathRow : rows.data) {
        paths.push_back(sqlValue(pathRow, "RegexPath"));
        // The comparison uses NewIntfPath, the form matched against RegexPath, while the message
        // shows InterfacePath as the row has it.
        atRequiredPath = atRequiredPath || paths.back() == newIntfPath;
    }
    if (!atRequiredPath) {
        formatErrorMsg(context, UNIMPLEMENTED, values, errorList);
    }
    intfhasManage(intfName, paths, context, appName, errorList);
}

// Asks for model classes at any of the given paths in one query. One match is enough: with paths
// /A and /B, a class at /A alone keeps the check quiet.
void RuleMds01::intfhasManage(const std::string& intfName, const std::vector<std::string>& paths,
                              const CheckContext& context, const std::string& appName,
                              std::vector<std::string>& errorList) const {
    SqlContext query;
    query.select = {"DISTINCT NewIntfPath"};
    query.appendWhere({}, {{"NewIntfPath", paths}});
    const auto rows = modelIntfDao->getData(query);
    if (rows.errorCode && rows.data.empty()) {
        formatErrorMsg(context, IMPL_UNMANAGED, {{1, appName}, {2, intfName}}, errorList);
    }
}

// Looks for a class of whichever app at the required path itself, independent of whether the tree
// implements the interface there. The wildcard is tested on newIntfPath here, whereas hasImple
// tests interfacePath.
void RuleMds01::ObjhasManage(const std::string& newIntfPath, const CheckContext& context, const std::string& appName,
                             std::vector<std::string>& errorList) const {
    if (newIntfPath == ANY_PATH) {
        return;
    }
    SqlContext query;
    query.select = {"DISTINCT NewIntfPath"};
    query.appendWhere({{"NewIntfPath", newIntfPath}});
    const auto rows = modelIntfDao->getData(query);
    if (rows.errorCode && rows.data.empty()) {
        formatErrorMsg(context, PATH_UNMANAGED, {{1, appName}, {2, newIntfPath}}, errorList);
    }
}

void RuleMds01::formatErrorMsg(const CheckContext& context, std::int64_t index, const MessageArgMap& values,
                               std::vector<std::string>& errorList) {
    const auto& templates = context.ruleContext.errorListTemplate;
    // A rule configured with fewer templates loses the line instead of reading past the end; if no
    // line remains, doExecute reports nothing. The sign test comes first because a negative index
    // would turn into a huge unsigned value in the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= templates.size()) {
        return;
    }
    errorList.push_back(fillLenient(templates[static_cast<std::size_t>(index)], values));
}

// Without a repair template the finding keeps its error message and simply has no suggestion.
void RuleMds01::formatRepairMsg(const CheckContext& context, const std::string& appName) {
    const auto& templates = context.ruleContext.repairSugTemplate;
    if (templates.empty()) {
        return;
    }
    const std::string& text = templates.front();
    repairSugString = fillLenient(text, {{1, appName + " APP"}});
    // The JSON form keeps the template unfilled and supplies the app as a link under key "1%",
    // while repairSugString above has the app name already written in.
    repairSugJson = suggestionJson(
        text, FastJsonArray().add(
                  linkObject({{"key", "1%"}, {"label", appName + " APP"}, {"model", "mds"}, {"id", appName}})));
}

}  // namespace base::task::consistency::strategy::mds
