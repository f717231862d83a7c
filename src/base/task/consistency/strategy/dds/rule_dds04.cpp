#include "base/task/consistency/strategy/dds/rule_dds04.h"

#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/consistency/util/consistency_util.h"
#include "base/util/json_writer.h"
#include "base/util/message_builder.h"

namespace base::task::consistency::strategy::dds {

namespace {

// The name without its last extension ("Lm75.dds" -> "Lm75").
std::string withoutExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

RuleDds04::RuleDds04(base::common::User& user) : DdsCheck(user) {}

StringResult RuleDds04::preExecute(CheckContext& context) {
    return util::ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "BaseName", "FileType"});
}

StringResult RuleDds04::doExecute(CheckContext& context) {
    if (context.dataMap.at("FileType") != "Chip") {
        return {true, "success"};
    }
    const std::string& chip = context.dataMap.at("BaseName");
    // Let the database narrow the CSR files to those whose "Objects" text holds a key starting with the chip
    // name. The name is written as the stored JSON text writes it (quote, escapes) and taken literally.
    std::string quoted = base::util::toCompactJson(base::util::JsonValue(chip));
    quoted.pop_back();  // the closing quote: the key may go on with "_" and an instance
    std::string pattern(1, '%');
    pattern.append(base::util::escapeLikeValue(quoted)).push_back('%');
    base::util::SqlContext query;
    base::util::SqlUtil::formatWhereLike(query, {pattern}, "Objects", base::util::WhereLikeEnum::custom);
    const auto candidates = csrParserDao->getData(query);
    if (!candidates.errorCode) {
        return {false, candidates.msg};
    }
    OrderedNameSet names{chip};
    if (getUnusedDdsObjects(candidates.data, names).empty()) {
        return {true, "success"};
    }
    const std::string fileName = ddsFileName(context);
    errorMsg = base::util::MessageBuilder::formatMessage(context.ruleContext.mainErrorTemplate, {fileName});
    const std::string suggestion = base::util::MessageBuilder::formatMessage(
        firstRepairSugTemplate(context), base::util::MessageArgMap{{3, withoutExtension(fileName)}});
    holdSuggestion(suggestion, {{"CSR模型", "csr", std::nullopt, std::nullopt},
                                {"DDS模型", "dds", context.dataMap.at("FilePath"), "Chip"}});
    return {true, "success"};
}

std::string RuleDds04::toString() const {
    return "RuleDds04";
}

StringResult RuleDds04::repairExecute(CheckContext& context) {
    return deleteVpdFile(context);
}

}  // namespace base::task::consistency::strategy::dds
