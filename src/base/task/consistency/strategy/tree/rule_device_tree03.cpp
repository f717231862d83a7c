#include "base/task/consistency/strategy/tree/rule_device_tree03.h"

#include <memory>

#include "base/dao/parse_table/dds_intf_parser_dao.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::requireColumn;

RuleDeviceTree03::RuleDeviceTree03(base::common::users::User& user)
    : TreeRule(user, std::make_shared<base::dao::parse_table::DdsIntfParserDao>(user)) {}

StringResult RuleDeviceTree03::preExecute(CheckContext& context) {
    return requireColumn(context.dataMap, "IntfName", "interface name is null", "interface name is null");
}

StringResult RuleDeviceTree03::doExecute(CheckContext& context) {
    const std::string intfName = rowValue(context.dataMap, "IntfName");
    // Whether any DDS object has the interface: its first row's id answers it (an interface can be on
    // thousands of them).
    base::util::domain::SqlContext sql;
    sql.select = {"Id"};
    sql.appendWhere({{"Interface", intfName}});
    sql.pageSize = 1;
    sql.offSet = 0;
    sql.countRows = false;
    const auto rows = dao->getData(sql);
    if (!rows.errorCode) {
        return {false, "can not find data by path " + intfName};
    }
    if (rows.data.empty()) {
        formatMessage(intfName, context);
    }
    return {true, SUCCESS};
}

bool RuleDeviceTree03::formatMessage(const std::string& intfName, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (!hasTemplates(context)) {
        return false;
    }
    const std::string& suggestion = rule.repairSugTemplate.front();
    errorMsg = fillLenient(rule.mainErrorTemplate, MessageArgMap{{1, intfName}});

    std::vector<FastJsonObject> links;
    formatMap("1%", "DDS", "dds", links);
    formatMap("2%", "CSR", "csr", links);
    formatMap("3%", "Factory", "factory", links);
    FastJsonObject entry{{"msg", JsonValue(suggestion)}};
    entry.put("data", FastJsonArray(links));
    repairSugJson.put("repairSug", FastJsonArray().add(entry));

    repairSugString = fillLenient(suggestion, MessageArgMap{{1, "DDS"}, {2, "CSR"}, {3, "Factory"}});
    return true;
}

void RuleDeviceTree03::formatMap(const std::string& key, const std::string& label, const std::string& model,
                                 std::vector<FastJsonObject>& list) {
    list.push_back(FastJsonObject{{"key", JsonValue(key)}, {"label", JsonValue(label)}, {"model", JsonValue(model)}});
}

}  // namespace base::task::consistency::strategy::tree
