/*
 * Carries a finding from the held fields into context.resultContext and gives it a hash as its
 * unique code. The base steps refuse; a derived rule fills the fields in doExecute and postExecute
 * copies them out. cleanHistory has to run before the next row, or the old finding would be
 * recorded again.
 */
#include "base/task/consistency/strategy/default_check.h"

#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/grammar/unique_code.h"

namespace base::task::consistency::strategy {

using base::util::json::FastJsonObject;
using rule_helpers::ConsistencyUtil;

DefaultCheck::DefaultCheck(base::common::users::User& user)
    : user(user), dao(std::make_shared<base::dao::BaseDao>(user)) {}

StringResult DefaultCheck::preExecute(CheckContext& /*context*/) {
    return {false, "use default strategy"};
}

StringResult DefaultCheck::doExecute(CheckContext& /*context*/) {
    return {false, "use default strategy"};
}

StringResult DefaultCheck::postExecute(CheckContext& context) {
    if (errorMsg.empty() && (repairSugString.empty() || repairSugJson.isEmpty())) {
        return {false, "success"};
    }
    CheckResultContext result;
    result.errorMsg = errorMsg;
    result.repairSugString = repairSugString;
    result.repairSugJson = repairSugJson;
    result.repairJson = repairJson;
    const RowMap& row = context.dataMap;
    // Both columns are optional here: a row without them still gives a finding, whose filePath or
    // fileType keeps its initial value.
    if (auto it = row.find("FilePath"); it != row.end()) {
        result.filePath = it->second;
    }
    if (auto it = row.find("FileType"); it != row.end()) {
        result.fileType = it->second;
    }
    result.ruleId = context.ruleContext.ruleId;
    result.modelName = context.ruleContext.modelName;
    result.uniqueCode = std::to_string(formatUniqueCode(context));
    context.resultContext.push_back(std::move(result));
    return {true, "success"};
}

StringResult DefaultCheck::repairExecute(CheckContext& /*context*/) {
    return {false, "use default strategy"};
}

void DefaultCheck::cleanHistory() {
    errorMsg.clear();
    repairSugString.clear();
    // Findings already recorded share the old objects, so emptying those in place would also empty
    // the recorded JSON.
    repairSugJson = FastJsonObject();
    repairJson = FastJsonObject();
}

std::string DefaultCheck::toString() const {
    return "DefaultCheck";
}

CheckStrategy DefaultCheck::findStrategyById(const std::string& target) {
    for (const CheckStrategy& value : STRATEGY_LIST()) {
        if (value == target) {
            return value;
        }
    }
    return {};
}

std::vector<std::string> DefaultCheck::findStrategyByDao(const std::string& daoName, base::common::users::User& user) {
    std::vector<std::string> ids;
    for (const CheckStrategy& value : STRATEGY_LIST()) {
        if (value.getDaoName(user) == daoName) {
            ids.push_back(value.toString());
        }
    }
    return ids;
}

namespace {

std::string codePrefix(const CheckContext& context) {
    std::string text = context.ruleContext.modelName;
    text.append("-").append(context.ruleContext.ruleId).append("-");
    text.append(ConsistencyUtil::optionalText(context.dataMap, "FilePath"));
    return text;
}

}  // namespace

// With model "dds", rule "rule_x", file "a.dds" and one identity column holding "Fan", the text is
// "dds-rule_x-Some(a.dds)-Some(Fan)"; if the row lacks that column, it ends in "-None". An id that
// is not in STRATEGY_LIST takes the columns of the fallback value.
std::string DefaultCheck::uniqueCodeText(const CheckContext& context) {
    std::string text = codePrefix(context);
    for (const std::string& column : findStrategyById(context.ruleContext.ruleId).uniqueKeyColumns()) {
        text.append("-").append(ConsistencyUtil::optionalText(context.dataMap, column));
    }
    return text;
}

std::int64_t DefaultCheck::keyedUniqueCode(const CheckContext& context, const std::vector<std::string>& identity) {
    std::string text = codePrefix(context);
    for (const std::string& value : identity) {
        // The values go in bare, without Some or None, and their order counts: {"a", "b"} adds
        // "-a-b" and {"b", "a"} adds "-b-a", which are two different texts to hash.
        text.append("-").append(value);
    }
    return base::task::grammar::hashUniqueCode(text);
}

// postExecute calls this virtually, so a rule can override it to change the code of its finding
// and keep the rest of the recording.
std::int64_t DefaultCheck::formatUniqueCode(CheckContext& context) {
    return base::task::grammar::hashUniqueCode(uniqueCodeText(context));
}

}  // namespace base::task::consistency::strategy
