#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"

#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::FastJsonObject;
using util::JsonValue;
using util::stringConcat;

PropertyAttributeCheck::PropertyAttributeCheck(const std::string& ruleId, std::string attr, bool onlyTrue,
                                               bool namesProps, const FastJsonObject& config)
    : MappingInterfaceCheck(ruleId, config),
      attribute(std::move(attr)),
      trueOnly(onlyTrue),
      suggestionNamesProps(namesProps) {}

void PropertyAttributeCheck::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const FastJsonObject properties = intf.reqBody.getChild("Properties", false);
    if (properties.isEmpty()) {
        return;
    }
    const auto [names, values] = getErrorPropsAndValue(properties);
    if (names.empty()) {
        return;
    }
    std::vector<std::string> args{context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType};
    std::vector<std::string> sugArgs = args;
    if (suggestionNamesProps) {
        sugArgs.push_back(stringConcat(names));
    }
    args.push_back(stringConcat(names));
    args.push_back(stringConcat(values));
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0), args);
    issue.suggest(repairSugTemplate.at(0), sugArgs);
    appendIssue(context, issue);
}

std::pair<std::vector<std::string>, std::vector<std::string>> PropertyAttributeCheck::getErrorPropsAndValue(
    const FastJsonObject& properties) const {
    std::pair<std::vector<std::string>, std::vector<std::string>> found;
    for (const auto& [name, value] : properties.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        const JsonValue* attr = value.objectRef().find(attribute);
        if (attr == nullptr) {
            continue;
        }
        if (!attr->isBool() || (trueOnly && !attr->asBool())) {
            found.first.push_back(name);
            found.second.push_back(attr->dump());
        }
    }
    return found;
}

RuleIntfMapping026::RuleIntfMapping026(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "LockdownAllow", false, false, config) {}

RuleIntfMapping028::RuleIntfMapping028(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "Required", false, true, config) {}

RuleIntfMapping029::RuleIntfMapping029(const FastJsonObject& config)
    : PropertyAttributeCheck(RULE_ID, "Sensitive", true, true, config) {}

}  // namespace base::task::grammar::strategy::mapping
