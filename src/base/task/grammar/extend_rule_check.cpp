/*
 * Checks user-defined rules from the plugin data folder's definition file and feeds them to the
 * rule registry. checkEntries does the checking for both users: the constructor, which keeps ids,
 * error texts and per-model counts, and loadRules, which registers the entries. A faulty rule is
 * not dropped: it keeps its id and carries its error text along.
 */
#include "base/task/grammar/extend_rule_check.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "base/constant/kestrel_constant.h"
#include "base/constant/model_name.h"
#include "base/constant/rule_category.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/string_util.h"

namespace base::task::grammar {

namespace {

// Both limits count bytes, not characters: at three UTF-8 bytes per Chinese character, 127 bytes
// hold 42 of them.
constexpr std::size_t NAME_MAX_BYTES = 127;
constexpr std::size_t TEXT_MAX_BYTES = 1023;
constexpr std::int64_t RULE_NUMBER_MIN = 1;
constexpr std::int64_t RULE_NUMBER_MAX = 999;

bool isAllowed(const std::string& attribute, const std::string& value) {
    // at() throws for an attribute that is not a key of ATTRIBUTE_RANGE, so a new attribute needs
    // its row there first.
    const std::vector<std::string>& allowed = ExtendRuleCheck::ATTRIBUTE_RANGE().at(attribute);
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// A list template is usable when it has a string item and its items joined stay within the limit.
bool listTemplateUsable(const util::json::FastJsonObject& entry, const char* key) {
    std::vector<std::string> items = entry.getStringArray(key, false);
    // The separators count too: two items of 511 bytes join to 1024 and are refused.
    return !items.empty() && util::stringConcat(items, ", ").size() <= TEXT_MAX_BYTES;
}

// Optional sign and decimal digits over the whole text.
bool parseRuleNumber(std::string_view text, std::int64_t& number) {
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end test refuses trailing text: "12a" parses as 12 but stops before the a. A number too
    // large for 64 bits sets ec.
    return ec == std::errc() && end == text.data() + text.size();
}

ExtendRuleCheck::CheckResult emptyResult() {
    ExtendRuleCheck::CheckResult result;
    // Starting at zero gives a model without rules an entry in the counts as well.
    for (constant::ModelName model : constant::ModelName::all(true)) {
        std::get<2>(result)[model.toString()] = 0;
    }
    return result;
}

// Validates every object member of the definition file.
ExtendRuleCheck::CheckResult checkEntries(const util::json::FastJsonObject& definitions) {
    ExtendRuleCheck::CheckResult result = emptyResult();
    auto& [ids, errors, counts] = result;
    const std::string suffix = ExtendRuleCheck::RULES_ERROR_INFO;
    for (const auto& [ruleId, entry] : definitions) {
        // checkLen appends to this same string through the map; std::map references stay valid
        // while other rules are added.
        std::string& error = errors[ruleId];
        error = ExtendRuleCheck::checkId(ruleId);
        const std::string category = entry.getString("category", false);
        if (isAllowed("category", category)) {
            // One category can count for several models. A rule with other errors still counts;
            // one with an unlisted category counts nowhere.
            for (constant::ModelName model : constant::RuleCategory::fromStr(category).getModels()) {
                ++counts[model.toString()];
            }
        } else {
            error += "模型名称" + suffix;
        }
        if (!isAllowed("alarmLevel", entry.getString("alarmLevel", false))) {
            error += "错误级别" + suffix;
        }
        ExtendRuleCheck::checkLen(errors, ruleId, entry);
        // Only now is the text complete. Erasing the empty ones leaves just faulty rules in the
        // map, which loadRules relies on.
        if (errors[ruleId].empty()) {
            errors.erase(ruleId);
        }
        ids.push_back(ruleId);
    }
    return result;
}

}  // namespace

const std::map<std::string, std::vector<std::string>>& ExtendRuleCheck::ATTRIBUTE_RANGE() {
    static const std::map<std::string, std::vector<std::string>> RANGE{
        {"type", {"csr", "ipmi", "mds", "intf_mapping", "resource", "custom_type"}},
        {"category", {"CSR", "IPMI", "MDS", "接口映射", "资源协作接口", "自定义类型"}},
        {"alarmLevel", {"严重", "一般", "提示"}},
    };
    return RANGE;
}

ExtendRuleCheck::ExtendRuleCheck() {
    // The order must match the tuple of CheckResult: ids, errors, counts.
    std::tie(ruleIds, ruleErrors, modelRuleCounts) = checkExtendRules();
}

std::filesystem::path ExtendRuleCheck::definitionFile() {
    return util::files::KestrelPath::pluginsDataDir() / constant::RULE_DEFINE_FILENAME;
}

ExtendRuleCheck::CheckResult ExtendRuleCheck::checkExtendRules() {
    const std::filesystem::path file = definitionFile();
    // A missing file means no rules were defined: empty lists and zero counts, not a failure.
    if (!std::filesystem::exists(file)) {
        return emptyResult();
    }
    return checkEntries(util::json::FastJsonObject(file, true));
}

std::string ExtendRuleCheck::checkId(const std::string& ruleId) {
    const std::string_view prefix = RULE_ID_PREFIX;
    if (!ruleId.starts_with(prefix)) {
        return RULE_ID_ERROR;
    }
    const std::string rest = ruleId.substr(prefix.size());
    // The last underscore is the divider because types may contain one: "intf_mapping_12" splits
    // into intf_mapping and 12.
    const std::size_t lastSep = rest.rfind('_');
    if (lastSep == std::string::npos || !isAllowed("type", rest.substr(0, lastSep))) {
        return RULE_ID_ERROR;
    }
    std::int64_t number = 0;
    // "007" passes as 7, while "0", "1000" and "-3" fall outside the range.
    if (!parseRuleNumber(std::string_view(rest).substr(lastSep + 1), number) || number < RULE_NUMBER_MIN ||
        number > RULE_NUMBER_MAX) {
        return RULE_ID_ERROR;
    }
    return "";
}

void ExtendRuleCheck::checkLen(std::map<std::string, std::string>& errors, const std::string& ruleId,
                               const util::json::FastJsonObject& entry) {
    // Creates an empty entry for a new id, so the caller has to remove it if nothing is added.
    std::string& error = errors[ruleId];
    const std::string suffix = RULES_ERROR_INFO;
    if (entry.getString("name", false).size() > NAME_MAX_BYTES) {
        error += "规则名称" + suffix;
    }
    if (entry.getString("description", false).size() > TEXT_MAX_BYTES) {
        error += "规则描述" + suffix;
    }
    if (entry.getString("errorInfluence", false).size() > TEXT_MAX_BYTES) {
        error += "错误影响" + suffix;
    }
    const std::string mainError = entry.getString("mainErrorTemplate", false);
    // The list is consulted only when the main template is empty; a good list does not make up for
    // a main template that is too long.
    const bool promptUsable =
        mainError.empty() ? listTemplateUsable(entry, "errorListTemplate") : mainError.size() <= TEXT_MAX_BYTES;
    if (!promptUsable) {
        error += "错误提示" + suffix;
    }
    if (!listTemplateUsable(entry, "repairSugTemplate")) {
        error += "修复建议" + suffix;
    }
}

// The file is read once, so the registry and its error texts come from the same content.
void ExtendRuleCheck::loadRules() {
    const std::filesystem::path file = definitionFile();
    if (!std::filesystem::exists(file)) {
        return;
    }
    const util::json::FastJsonObject definitions(file, true);
    const auto [ids, errors, counts] = checkEntries(definitions);
    for (const auto& [ruleId, entry] : definitions) {
        // Entries with errors are registered as well; their text is put in before the registry
        // gets the entry.
        if (auto found = errors.find(ruleId); found != errors.end()) {
            util::json::FastJsonObject(entry).put("errorInfo", found->second);
        }
        CheckRuleCollection::putExtendRule(ruleId, entry);
    }
}

}  // namespace base::task::grammar
