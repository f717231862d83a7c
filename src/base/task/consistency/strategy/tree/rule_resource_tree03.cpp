#include "base/task/consistency/strategy/tree/rule_resource_tree03.h"

#include <memory>
#include <optional>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

namespace {
const char PATH_LABEL[] = "资源协作路径";
const char INTF_LABEL[] = "资源协作接口";
}  // namespace

RuleResourceTree03::RuleResourceTree03(base::common::users::User& user)
    : TreeRule(user, std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user), "RuleResourceTree03") {}

StringResult RuleResourceTree03::preExecute(CheckContext& context) {
    const std::string intfName = rowValue(context.dataMap, "IntfName");
    if (intfName.empty() || base::task::shared_checks::MdbCheckCommon::isInterfaceWhiteListed(intfName)) {
        return {false, "interface name is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    if (!context.getUser().southRebuildBranch() &&
        intfName.find(base::constant::DEVICE_TREE_INTF_NAME) != std::string::npos) {
        return {false, "interface only supported on south rebuild branch"};
    }
    return {true, SUCCESS};
}

StringResult RuleResourceTree03::doExecute(CheckContext& context) {
    const std::string intfName = rowValue(context.dataMap, "IntfName");
    const std::optional<bool> used = listedByAnObject(intfName);
    if (!used) {
        return {false, "can not find infterface data by  " + intfName};
    }
    if (*used) {
        return {false, ""};  // used by some object
    }
    repairJson = FastJsonObject{{"intfName", JsonValue(intfName)}};
    formatMessage(repairJson, context);
    return {true, SUCCESS};
}

std::optional<bool> RuleResourceTree03::listedByAnObject(const std::string& intfName) {
    // The interfaces the tree's objects list, read once while the table stays unchanged.
    if (const auto* listed =
            listedInterfaces_.get(*dao, "Interface", {{"TableType", base::constant::RESOURCE_TREE_TYPE}})) {
        return listed->count(intfName) != 0;
    }
    // Whether some object of the tree has the interface: its first row's id answers it.
    base::util::domain::SqlContext sql;
    sql.select = {"Id"};
    sql.appendWhere({{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"Interface", intfName}});
    sql.pageSize = 1;
    sql.offSet = 0;
    sql.countRows = false;
    const auto rows = dao->getData(sql);
    if (!rows.errorCode) {
        return std::nullopt;
    }
    return !rows.data.empty();
}

bool RuleResourceTree03::formatMessage(const FastJsonObject& repair, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (repair.isEmpty() || !hasTemplates(context)) {
        return false;
    }
    const std::string filePath = rowValue(context.dataMap, "FilePath");
    const std::string intfName = repair.getString("intfName", false);
    const std::string& pathText = rule.repairSugTemplate.at(0);
    const std::string& intfText = rule.repairSugTemplate.at(1);  // both suggestions are required

    MessageArgMap values{{1, intfName}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    FastJsonArray suggestions;
    suggestions.add(formatSug(values, pathText, base::constant::TYPE_PATH));
    suggestions.add(formatSug(values, intfText, base::constant::TYPE_INTERFACE, filePath, intfName));
    repairSugJson.put("repairSug", suggestions);

    values.put(2, INTF_LABEL);
    const std::string intfLine = fillLenient(intfText, values);
    values.put(2, PATH_LABEL);
    repairSugString = intfLine + "\n" + fillLenient(pathText, values);
    return true;
}

FastJsonObject RuleResourceTree03::formatSug(const MessageArgMap& values, const std::string& text,
                                             const std::string& type, const std::string& intfId,
                                             const std::string& intfName) {
    FastJsonObject link;
    if (type == base::constant::TYPE_PATH) {
        link = FastJsonObject{{"key", JsonValue("2%")},
                              {"label", JsonValue(PATH_LABEL)},
                              {"model", JsonValue(base::constant::RESOURCE_TREE_TYPE)},
                              {"type", JsonValue(type)}};
    } else {
        link = FastJsonObject{{"id", JsonValue(intfId)},
                              {"key", JsonValue("2%")},
                              {"label", JsonValue(INTF_LABEL + intfName)},
                              {"model", JsonValue(base::constant::RESOURCE_TREE_TYPE)},
                              {"type", JsonValue(type)}};
    }
    FastJsonObject suggestion{{"msg", JsonValue(fillLenient(text, values))}};
    suggestion.put("data", FastJsonArray().add(link));
    return suggestion;
}

StringResult RuleResourceTree03::repairExecute(CheckContext& context) {
    const CheckResultContext* finding = nullptr;
    std::string intfName;
    StringResult named =
        RepairFile::findingText(context, "intfName", "the repair data names no interface", finding, intfName);
    if (!named.errorCode) {
        return named;
    }
    std::string path;
    base::util::json::FastJsonObject doc;
    StringResult opened = RepairFile::open(user, "mdb_interface", finding->filePath, path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    if (!doc.remove(intfName).has_value()) {
        return {false, finding->filePath + " no longer defines " + intfName};
    }
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::tree
