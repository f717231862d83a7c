/*
 * Checks a DDS row of type "Component" by counting csr_parser rows and holds a finding when the
 * count is zero; the repair passes the context on to deleteVpdFile. preExecute has to pass first,
 * because doExecute reads the row's columns with at(), which throws on a missing key.
 */
#include "base/task/consistency/strategy/dds/rule_dds03.h"

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy::dds {

RuleDds03::RuleDds03(base::common::users::User& user) : DdsCheck(user) {}

StringResult RuleDds03::preExecute(CheckContext& context) {
    return rule_helpers::ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "ComponentId", "FileType"});
}

StringResult RuleDds03::doExecute(CheckContext& context) {
    if (context.dataMap.at("FileType") != "Component") {
        return {true, "success"};
    }
    // Any CSR file of the workspace named after the component will do.
    base::util::domain::SqlContext query;
    query.appendWhere({{"BaseName", context.dataMap.at("ComponentId")}});
    if (csrParserDao->getCountNum(query) != 0) {
        return {true, "success"};
    }
    const std::string fileName = ddsFileName(context);
    errorMsg = base::util::domain::MessageBuilder::formatMessage(context.ruleContext.mainErrorTemplate, {fileName});
    // The CSR link carries neither a file id nor a type, since no CSR row was found to point at;
    // the DDS link carries the path of the file itself.
    holdSuggestion(firstRepairSugTemplate(context),
                   {{"CSR模型", "csr", std::nullopt, std::nullopt},
                    {"DDS模型" + fileName, "dds", context.dataMap.at("FilePath"), "Component"}});
    return {true, "success"};
}

std::string RuleDds03::toString() const {
    return "RuleDds03";
}

StringResult RuleDds03::repairExecute(CheckContext& context) {
    return deleteVpdFile(context);
}

}  // namespace base::task::consistency::strategy::dds
