#include "base/task/grammar/strategy/tree/grammar_intf_def_check.h"

#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/tree/tree_rule_common.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::tree {

using task::shared_checks::MdsCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

GrammarIntfDefCheck::GrammarIntfDefCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarIntfDefCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject def(value);
    const std::string objectKey = requireObjectKey(context);
    if (MdsCheckCommon::defIsEnum(def)) {
        const std::vector<std::string> repeated = MdsCheckCommon::getDuplicateEnumValues(def);
        if (!repeated.empty()) {
            // Empty names ahead of the first named one are left out of the list.
            const auto named = std::ranges::find_if(repeated, [](const std::string& name) { return !name.empty(); });
            const std::string names = util::stringConcat(std::ranges::subrange(named, repeated.end()));
            reportTreeIssue(*this, context, 1, {objectKey, names}, 1, {objectKey, names});
        }
        return;
    }
    if (!MdsCheckCommon::defIsStruct(def)) {
        reportTreeIssue(*this, context, 0, {objectKey}, 0, {objectKey});
    }
}

GrammarRuleDeviceTree03::GrammarRuleDeviceTree03(const FastJsonObject& config) : GrammarIntfDefCheck(RULE_ID, config) {}

GrammarRuleResourceTree03::GrammarRuleResourceTree03(const FastJsonObject& config)
    : GrammarIntfDefCheck(RULE_ID, config) {}

GrammarRuleResourceTree02::GrammarRuleResourceTree02(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleResourceTree02::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& name = value.asString();
    // Required: only the resource-tree file context provides the list. Looked through in place: the list
    // names every interface of the workspace and the rule runs once per interface of every file.
    const JsonValue& known = context.dataMap.getJsonVal("intfList");
    if (known.isArray()) {
        for (const JsonValue& item : known.arrayRef()) {
            if (item.isString() && item.asString() == name) {
                return;
            }
        }
    }
    reportTreeIssue(*this, context, 0, {requireObjectKey(context), name}, 0, {name});
}

}  // namespace base::task::grammar::strategy::tree
