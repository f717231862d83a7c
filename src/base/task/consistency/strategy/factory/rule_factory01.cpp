/*
 * Reports interfaces that a factory rule declares and uses but that the tree of the given kind
 * does not define. checkTree turns each such interface into a small JSON object holding its name
 * and tree kind, and formatMsg later splits those objects by kind to build the texts. The results
 * of formatMsg are left in errorMsg, repairSugString and repairSugJson, which are meaningful only
 * when it returns true.
 */
#include "base/task/consistency/strategy/factory/rule_factory01.h"

#include "base/constant/kestrel_constant.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::factory {

RuleFactory01::RuleFactory01(base::common::users::User& user) : FactoryCheck(user) {}

CheckList RuleFactory01::checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                   CheckContext& /*context*/) {
    const IntfDataMap defined = searchIntfData(declareMap, dataType);
    // When the lookup finds none of the declared interfaces, the result is empty, so a missing
    // interface is reported only if at least one other was found.
    if (defined.empty() || parseResult.empty()) {
        return {};
    }
    CheckList missing;
    NameSet reported;
    for (const auto& [name, members] : parseResult) {
        const auto declared = declareMap.find(name);
        // Used names without a declaration are skipped here, because there is no interface to look
        // up for them.
        if (declared == declareMap.end() || defined.find(declared->second) != defined.end()) {
            continue;
        }
        // Deduplication is by interface, not by declared name: if two used names both map to
        // interface A, A is reported once.
        if (reported.insert(declared->second)) {
            missing.push_back(linkObject({{"interfaceName", declared->second}, {"dataType", dataType}}));
        }
    }
    return missing;
}

bool RuleFactory01::formatMsg(const CheckList& result, CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    // Only the first repair template is used, so an empty list must be rejected before front() is
    // called.
    if (result.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    const std::string& text = rule.repairSugTemplate.front();
    // Any kind other than the device tree counts as resource tree.
    std::vector<std::string> deviceNames;
    std::vector<std::string> resourceNames;
    for (const FastJsonObject& check : result) {
        if (check.isEmpty()) {
            continue;
        }
        (check.getString("dataType") == base::constant::DEVICE_TREE_TYPE ? deviceNames : resourceNames)
            .push_back(check.getString("interfaceName"));
    }
    // This return comes before the first write to the message members, so a result of only empty
    // objects leaves them untouched.
    if (deviceNames.empty() && resourceNames.empty()) {
        return false;
    }
    std::string missingText;
    std::vector<FastJsonObject> links;
    // Holds the plain-text values for the JSON suggestion. Arguments 4 and 5 are put here only
    // when their kind has no missing interface; otherwise a link keyed "4%" or "5%" is added
    // instead.
    MessageArgMap jsonValues;
    if (!resourceNames.empty()) {
        missingText += RESOURCE_INTF_LABEL + joinTexts(resourceNames);
        links.insert(links.begin(), linkObject({{"key", "4%"},
                                                {"label", RESOURCE_INTF_LABEL},
                                                {"model", base::constant::RESOURCE_TREE_TYPE},
                                                {"type", base::constant::TYPE_INTERFACE}}));
    } else {
        jsonValues.put(4, RESOURCE_INTF_LABEL);
    }
    if (!deviceNames.empty()) {
        // The conjunction appears only when resource names precede it.
        missingText += (missingText.empty() ? "" : "和") + std::string("设备树接口") + joinTexts(deviceNames);
        // Inserting at the front puts the device link before the resource link, so with both kinds
        // missing the final key order is 5%, 4%, 6%.
        links.insert(links.begin(), linkObject({{"key", "5%"},
                                                {"label", DEVICE_LABEL},
                                                {"model", base::constant::DEVICE_TREE_TYPE},
                                                {"type", base::constant::TYPE_INTERFACE}}));
    } else {
        jsonValues.put(5, DEVICE_LABEL);
    }
    errorMsg = fillLenient(rule.mainErrorTemplate, {{1, appName}, {2, className}, {3, missingText}});
    // Device names come first here, the reverse of the order in missingText.
    std::vector<std::string> allNames = deviceNames;
    allNames.insert(allNames.end(), resourceNames.begin(), resourceNames.end());
    const std::string joined = joinTexts(allNames);
    // The plain string has no links, so all six arguments are filled with text.
    repairSugString = fillLenient(
        text,
        {{1, appName}, {2, className}, {3, joined}, {4, RESOURCE_INTF_LABEL}, {5, DEVICE_LABEL}, {6, FACTORY_PAGE}});
    jsonValues.put(1, appName);
    jsonValues.put(2, className);
    jsonValues.put(3, joined);
    FastJsonArray data;
    for (const FastJsonObject& link : links) {
        data.add(link);
    }
    data.add(linkObject({{"key", "6%"},
                         {"label", FACTORY_PAGE},
                         {"model", "factory"},
                         {"id", appName},
                         {"className", className},
                         {"ruleId", facRuleId(context)}}));
    repairSugJson.put("repairSug", FastJsonArray().add(sugEntry(fillLenient(text, jsonValues), data)));
    return true;
}

std::string RuleFactory01::toString() const {
    return "RuleFactory01";
}

}  // namespace base::task::consistency::strategy::factory
