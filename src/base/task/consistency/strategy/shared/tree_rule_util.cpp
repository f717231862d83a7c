/*
 * Reads columns, fills message templates and builds findings with their repair suggestions for the
 * rules. A missing column reads as empty text through rowValue and sqlValue, while requireColumn
 * reports it as a failure with a message. The functions keep no state between calls, and each
 * result is a new value that the caller owns.
 */
#include "base/task/consistency/strategy/shared/tree_rule_util.h"

#include "base/constant/kestrel_constant.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/util/domain/row_value.h"
#include "base/util/string_util.h"

#include <algorithm>

namespace base::task::consistency::strategy::shared {

base::util::KestrelResult<std::string> requireColumn(const RowMap& row, const std::string& key,
                                                     const std::string& missing, const std::string& empty) {
    auto it = row.find(key);
    if (it == row.end()) {
        return {false, missing + " in " + rule_helpers::ConsistencyUtil::optionalText(row, "BatchId")};
    }
    // Only a text of length zero counts as empty, so a value of a single space passes the guard.
    if (it->second.empty()) {
        return {false, empty + " in " + rule_helpers::ConsistencyUtil::optionalText(row, "BatchId")};
    }
    return {true, "success"};
}

std::string rowValue(const RowMap& row, const std::string& key) {
    return base::util::domain::columnOrEmpty(row, key);
}

std::string sqlValue(const base::util::domain::SqlRow& row, std::string_view key) {
    return base::util::domain::columnOrEmpty(row, key);
}

std::string fillLenient(std::string_view text, const base::util::domain::MessageArgMap& values) {
    return base::util::domain::MessageBuilder::formatMessage(text, values, true);
}

std::string fillStrict(std::string_view text, const base::util::domain::MessageArgMap& values) {
    // The last argument is the whole difference from fillLenient: with false, a caller may pass
    // only placeholders that the template really contains.
    return base::util::domain::MessageBuilder::formatMessage(text, values, false);
}

std::string joinTexts(const std::vector<std::string>& texts, std::string_view delimiter) {
    return base::util::stringConcat(texts, delimiter);
}

CheckResultContext rowFinding(const CheckContext& context, const std::string& errorText, const std::string& repairText,
                              const base::util::json::FastJsonObject& suggestionJson) {
    CheckResultContext finding;
    finding.errorMsg = errorText;
    finding.repairSugString = repairText;
    finding.repairSugJson = suggestionJson;
    finding.filePath = rowValue(context.dataMap, "FilePath");
    finding.ruleId = context.ruleContext.ruleId;
    finding.modelName = context.ruleContext.modelName;
    return finding;
}

base::util::json::FastJsonArray singleRepairSug(const std::string& msg, const base::util::json::FastJsonObject& link) {
    base::util::json::FastJsonObject entry{{"msg", base::util::json::JsonValue(msg)}};
    entry.put("data", base::util::json::FastJsonArray().add(link));
    return base::util::json::FastJsonArray().add(entry);
}

base::util::json::FastJsonObject interfaceLink(const std::string& intfName, const std::string& treeType,
                                               const std::string& filePath) {
    return base::util::json::FastJsonObject{{"key", base::util::json::JsonValue("1%")},
                                            {"label", base::util::json::JsonValue("接口" + intfName)},
                                            {"model", base::util::json::JsonValue(treeType)},
                                            {"id", base::util::json::JsonValue(filePath)},
                                            {"type", base::util::json::JsonValue(base::constant::TYPE_INTERFACE)}};
}

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The search runs from the end, so "a/b/c.x" gives "c.x". A path that ends in a slash gives an
    // empty text, because substr may start exactly at the end.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With the prefix "Make[", the value "Make['Foo']" becomes "'Foo']", then "'Foo'" once the last
// character is gone, and finally "Foo". Without quotes, "Make[Foo]" reaches the same name.
std::string getDeclareSubStr(const std::string& value, std::string_view prefix) {
    std::string name = value.starts_with(prefix) ? value.substr(prefix.size()) : value;
    // A value equal to the prefix leaves nothing here, and pop_back on an empty string is
    // undefined.
    if (!name.empty()) {
        name.pop_back();  // the closing bracket
    }
    // The quotes are tested one after the other on the text as it then stands. A lone quote is
    // removed by the first test, and the second finds an empty text and does nothing.
    if (name.starts_with('\'')) {
        name.erase(0, 1);
    }
    if (name.ends_with('\'')) {
        name.pop_back();
    }
    return name;
}

}  // namespace base::task::consistency::strategy::shared
