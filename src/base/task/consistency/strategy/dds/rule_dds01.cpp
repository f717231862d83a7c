/*
 * Checks the schema version a DDS file declares and, on repair, writes the standard one into the
 * file. The check reads the parsed row, whereas the repair reads the file again, so it notices a
 * version corrected in between.
 */
#include "base/task/consistency/strategy/dds/rule_dds01.h"

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::dds {

RuleDds01::RuleDds01(base::common::users::User& user) : DdsCheck(user) {}

StringResult RuleDds01::preExecute(CheckContext& context) {
    // doExecute reads "Schema" with at(), which throws when the key is missing.
    return rule_helpers::ConsistencyUtil::validateDataMap(context.dataMap, {"Schema", "FilePath"});
}

StringResult RuleDds01::doExecute(CheckContext& context) {
    const std::string& schema = context.dataMap.at("Schema");
    // The comparison is exact, so "DDS-V1" is a finding as well.
    if (schema == DDS_STANDARD_SCHEMA_VERSION) {
        return {true, "success"};
    }
    // An absent version reads "空" in the message.
    errorMsg = base::util::domain::MessageBuilder::formatMessageCh(context.ruleContext.mainErrorTemplate,
                                                                   {ddsFileName(context), schema});
    holdSuggestion(firstRepairSugTemplate(context), {});
    // Success here means the check ran; the finding itself is carried by errorMsg and the held
    // suggestion.
    return {true, "success"};
}

std::string RuleDds01::toString() const {
    return "RuleDds01";
}

StringResult RuleDds01::repairExecute(CheckContext& context) {
    std::string path;
    base::util::json::FastJsonObject doc;
    StringResult opened = openVpdFile(context, path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    // The kind is tested before the value, so a "Schema" that is a number, say 1, is not read as a
    // string but replaced below.
    if (doc.hasKey("Schema", base::util::json::JsonKind::String) &&
        doc.getString("Schema") == DDS_STANDARD_SCHEMA_VERSION) {
        return {false, context.resultContext.front().filePath + " already declares schema dds-v1"};
    }
    doc.put("Schema", std::string(DDS_STANDARD_SCHEMA_VERSION));
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::dds
