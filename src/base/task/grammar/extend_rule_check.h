#pragma once
// The user's extension rules: their definitions in var/plugins/rule_definition/grammar_check.json of the
// data directory, the validation of each entry and its loading into the extension-rule registry. The
// rule code itself is run by the plug-in script; the programs hold only the definitions.
//
// Only object members of the file are rules; other members are neither validated, loaded nor counted.
// A key of another JSON kind than expected counts as absent. Lengths are UTF-8 bytes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/util/json/fast_json_object.h"

namespace base::task::grammar {

class ExtendRuleCheck {
  public:
    // Id, error map, model wire text -> number of rules whose category covers the model.
    using CheckResult =
        std::tuple<std::vector<std::string>, std::map<std::string, std::string>, std::map<std::string, std::int64_t>>;

    // Ends every validation message but the id's.
    static constexpr char RULES_ERROR_INFO[] = "未定义或取值不符合规范要求。";
    static constexpr char RULE_ID_ERROR[] = "规则编号取值不符合规范要求。";
    static constexpr char RULE_ID_PREFIX[] = "oem_rule_";

    // "type", "category", "alarmLevel" -> their allowed values, in order.
    static const std::map<std::string, std::vector<std::string>>& ATTRIBUTE_RANGE();

    // Validates the definition file as it is now; throws what checkExtendRules throws.
    ExtendRuleCheck();

    // Ids of all object members, in file order, valid or not.
    std::vector<std::string> ruleIds;
    // Id -> its validation messages, concatenated; valid rules have no entry.
    std::map<std::string, std::string> ruleErrors;
    // One entry per model (wire text), 0 when no rule covers it.
    std::map<std::string, std::int64_t> modelRuleCounts;

    // KestrelPath::pluginsDataDir() / "grammar_check.json".
    static std::filesystem::path definitionFile();
    // Empty results (counts at 0) when the file is absent; a file that is not a JSON object throws
    // "Invalid json object in file 'grammar_check.json': ...".
    static CheckResult checkExtendRules();
    // "" for a valid id ("oem_rule_" + type word + "_" + number 1..999), else RULE_ID_ERROR.
    static std::string checkId(const std::string& ruleId);
    // Appends the length and template messages of the entry to errors[ruleId] (created empty first).
    static void checkLen(std::map<std::string, std::string>& errors, const std::string& ruleId,
                         const util::json::FastJsonObject& entry);
    // Stores every object member in the registry; an invalid one carries its messages under "errorInfo".
    static void loadRules();
};

}  // namespace base::task::grammar
