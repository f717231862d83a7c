/*
 * Reports a required interface whose path is also the path of a class in the requiring app's own
 * model. preExecute guarantees the row members, and doExecute then makes one query for app and
 * path and, on a hit, fills the error text, both forms of the suggestion and the repair data.
 */
#include "base/task/consistency/strategy/mds/rule_mds02.h"

#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

RuleMds02::RuleMds02(base::common::users::User& user)
    : DefaultCheck(user), modelIntfPathDao(std::make_shared<base::dao::parse_table::MdsModelIntfPathParserDao>(user)) {}

// doExecute reads these members with at(), which throws on a missing key, so a member used there
// has to be listed here.
StringResult RuleMds02::preExecute(CheckContext& context) {
    return ConsistencyUtil::validateDataMap(context.dataMap,
                                            {"InterfacePath", "FilePath", "NewIntfPath", "AppName", "IntfName"});
}

StringResult RuleMds02::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& newIntfPath = row.at("NewIntfPath");
    // A wildcard requirement names no particular class, so it cannot be tied to the app's own
    // model.
    if (newIntfPath == "*") {
        return {true, SUCCESS};
    }
    const std::string& appName = row.at("AppName");
    const auto own = modelIntfPathDao->select({{"AppName", appName}, {"NewIntfPath", newIntfPath}});
    // A failed query is treated like no match: the row passes without a finding.
    if (!own.errorCode || own.data.empty()) {
        return {true, SUCCESS};
    }
    const RuleContext& rule = context.ruleContext;
    // Several classes may match; the first row alone supplies the path shown in the message.
    errorMsg =
        MessageBuilder::formatMessage(rule.mainErrorTemplate, {appName, sqlValue(own.data.front(), "InterfacePath")});
    // Fills placeholder 2 and leaves placeholder 1 open, because the two suggestion forms below
    // complete it differently.
    const std::string msg =
        MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), MessageArgMap{{2, row.at("InterfacePath")}});
    repairSugJson = suggestionJson(
        msg,
        FastJsonArray().add(linkObject(
            {{"key", "1%"}, {"label", appName + " APP"}, {"model", "mds"}, {"id", appName}, {"type", "service"}})));
    // Completes the same half-filled text with the app name, whereas the JSON form leaves that
    // place to the link with key "1%".
    repairSugString = MessageBuilder::formatMessage(msg, {appName + " APP"});
    repairJson.put("requiredPath", row.at("InterfacePath"));
    repairJson.put("requiredInterface", row.at("IntfName"));
    return {true, SUCCESS};
}

std::string RuleMds02::toString() const {
    return "RuleMds02";
}

}  // namespace base::task::consistency::strategy::mds
