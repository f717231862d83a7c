/*
 * Judges the properties of an object against the definitions of its class, for a type rule and a
 * range rule that share one walk. The walk finds the class entry, takes its cached
 * single-definition properties, and sends a literal value straight to the rule's own check. A
 * dynamic value is first resolved to a literal elsewhere in the same file, and dropped without an
 * issue when that fails. Both rules run the same type test, so on the shared walk a literal of the
 * wrong type is reported by each of them. The type rule leaves this walk on a south-rebuild branch
 * and uses device-interface definitions instead.
 */
#include "base/task/grammar/strategy/csr_prop/csr_prop_type_rules.h"

#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repos/repo_path_util.h"
#include "base/constant/mds_constant.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_prop/grammar_base_mds.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_writer.h"

namespace base::task::grammar::strategy::csr_prop {

using common::repo_manager::CsrRepoManager;
using task::shared_checks::CsrCheckCommon;
using task::shared_checks::MdsCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Takes one step only: a property that exists counts as found even when its own value is dynamic.
// In that case the result carries the given value, not the upstream's, so callers that want a
// literal must look at the kind first.
CsrUpstream getUpstream(const JsonValue& given, const FastJsonObject& objs, const std::string& objectName,
                        const std::string& propertyName) {
    CsrUpstream result;
    if (!objs.hasKey(objectName, util::json::JsonKind::Object)) {
        return result;
    }
    std::optional<JsonValue> upstream = objs.getChild(objectName).get(propertyName);
    if (!upstream) {
        return result;
    }
    result.found = true;
    result.objectName = objectName;
    result.propertyName = propertyName;
    if (CsrCheckCommon::isDynamicValue(*upstream)) {
        result.value = given;
        result.kind = "dynamic";
    } else {
        result.value = *upstream;
        result.kind = "direct";
    }
    return result;
}

// The upstream of a dynamic value in the file's "Objects" when it holds a literal; not found otherwise (a
// dynamic upstream is judged where its own chain ends).
CsrUpstream directUpstream(const JsonValue& value, const FastJsonObject& objs) {
    // getRef stops at the first target that exists, so a dynamic one hides later literals. With a
    // reference to a dynamic property and a sync to a property holding 5, the result is "not
    // found" and the 5 is never looked at.
    CsrUpstream upstream = getRef(value, objs);
    return upstream.found && upstream.kind == "direct" ? upstream : CsrUpstream{};
}

// Needs a non-null enum list; both callers test the pointer first in the same condition.
bool isEnumMember(const UniqueClassProp& prop, const JsonValue& value) {
    return util::json::FastJsonArray(*prop.enumValues).findInValues(value);
}

// The properties a class entry defines exactly once, by key.
struct UniqueClassProps {
    // The entries of props view and point into this map, so the two must live together and the map
    // must not change once props is filled.
    PropDefinitionMap definitions;
    std::unordered_map<std::string_view, UniqueClassProp> props;
};

// Made once per class entry and model: the two rules look at every property of every object of the class.
std::shared_ptr<const UniqueClassProps> uniqueClassProps(const GrammarFileContext& context,
                                                         const FastJsonObject& classEntry) {
    // The cache hands back an untyped pointer, and the cast is not checked at run time. The type
    // made in the lambda and the type named here must therefore change together, and the tag must
    // not be shared with another kind of derived data.
    return std::static_pointer_cast<const UniqueClassProps>(
        context.modelContext.derived(classEntry.asObject(), "uniqueClassProps", [&classEntry] {
            auto made = std::make_shared<UniqueClassProps>();
            made->definitions = getPropDefinitions(classEntry);
            for (const auto& [key, groups] : made->definitions) {
                // A property defined both by the class itself and by an interface has two groups
                // and no single definition to judge by, so it is left out and neither rule's
                // shared walk reports on it.
                if (groups.size() != 1) {
                    continue;
                }
                const auto& [group, definition] = *groups.begin();
                const JsonValue* enumValues = definition.getFields().find("enum");
                // An "enum" that is missing or not an array becomes null, which the range rule
                // reads as "no list to test against".
                made->props.emplace(
                    key, UniqueClassProp{&group, &definition, definition.getString("baseType", false),
                                         enumValues != nullptr && enumValues->isArray() ? enumValues : nullptr});
            }
            return std::shared_ptr<const void>(std::move(made));
        }));
}

}  // namespace

// The value must be a string; the walk passes only values already recognised as dynamic. Targets
// that do not exist in objs are passed over, so a later one can still be the answer.
CsrUpstream getRef(const JsonValue& value, const FastJsonObject& objs) {
    const std::string& text = value.asString();
    if (text.find("|>") != std::string::npos) {
        return {};
    }
    // The references, then the data syncs (the static references play no part).
    const auto refTargets = CsrCheckCommon::getRefTarget(text);
    const auto syncTargets = CsrCheckCommon::getSyncTarget(text);
    // The order of this list decides which target wins: a sync is tried only when no reference led
    // to an existing property.
    for (const auto* list : {&refTargets, &syncTargets}) {
        if (!*list) {
            continue;
        }
        for (const auto& [scoped, objectName, propertyName] : **list) {
            CsrUpstream upstream = getUpstream(value, objs, objectName, propertyName);
            if (upstream.found) {
                return upstream;
            }
        }
    }
    return {};
}

// The text is the type name for messages and the flag is the verdict. A definition without a base
// type is not waved through like a named type; it still goes to the cast test.
std::pair<std::string, bool> checkUpstreamCast(const JsonValue& upValue, const FastJsonObject& propDef) {
    const std::string baseType = propDef.getString("baseType", false);
    if (!baseType.empty() && ::base::constant::MDS_BASIC_TYPES().find(baseType) == nullptr) {
        return {baseType, true};
    }
    return MdsCheckCommon::checkTypeCast(upValue, propDef);
}

// ---- both rules ----

void CsrClassPropCheck::checkClassProps(const FastJsonObject& object, const std::string& objectKey,
                                        GrammarFileContext& context) const {
    const std::string cls = CsrRepoManager::translateObjectName(objectKey);
    const FastJsonObject classProps = context.modelContext.dataMap.getChild("renamedFullPropsByClass");
    // Looked up in place: every object of every file passes here, for both rules.
    const JsonValue* classEntry = classProps.getFields().find(cls);
    // A class without an entry has no definitions to hold the object against, so the object passes
    // without an issue.
    if (classEntry == nullptr) {
        return;
    }
    const std::shared_ptr<const UniqueClassProps> unique =
        uniqueClassProps(context, FastJsonObject(classEntry->asObject()));
    std::string appName;
    const JsonValue* apps = context.modelContext.dataMap.getFields().find("appsByClass");
    const JsonValue* app = apps != nullptr && apps->isObject() ? apps->objectRef().find(cls) : nullptr;
    if (app != nullptr && app->isString()) {
        appName = app->asString();
    } else {
        // Fails as the lookup always did.
        appName = context.modelContext.dataMap.getChild("appsByClass").getString(cls);
    }
    // The file's "Objects", read for the first dynamic value.
    std::optional<FastJsonObject> objs;
    for (const auto& [key, propValue] : object.getFields()) {
        // A name the class does not define, or defines more than once, is skipped silently here.
        const auto prop = unique->props.find(key);
        if (prop == unique->props.end() || key.starts_with("@")) {
            continue;
        }
        if (CsrCheckCommon::isDynamicValue(propValue)) {
            if (!objs) {
                objs = context.fileContent.getChild("Objects", false);
            }
            const CsrUpstream upstream = directUpstream(propValue, *objs);
            if (upstream.found) {
                checkRefPropType(objectKey, key, upstream, prop->second, classProps, context);
            }
        } else {
            checkPropType(objectKey, key, propValue, appName, prop->second, context);
        }
    }
}

void CsrClassPropCheck::appendLine(GrammarFileContext& context, std::size_t line,
                                   const std::vector<std::string>& errorArgs,
                                   const std::vector<std::string>& suggestionArgs) const {
    GrammarIssue issue;
    issue.err(templateLine(errorListTemplate, line, ruleId), errorArgs)
        .suggest(templateLine(repairSugTemplate, line, ruleId), suggestionArgs);
    appendIssue(context, std::move(issue));
}

// ---- rule_csr_012 ----

GrammarRuleCsrPropType::GrammarRuleCsrPropType(const FastJsonObject& config) : CsrClassPropCheck(RULE_ID, config) {}

void GrammarRuleCsrPropType::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject object(value);
    const std::string& objectKey = requireObjectKey(context, ruleId);
    // Only the type rule makes this switch; the range rule runs the shared walk on every branch.
    if (context.southRebuildBranch) {
        southRebuildValidate(context, object, objectKey);
        return;
    }
    checkClassProps(object, objectKey, context);
}

void GrammarRuleCsrPropType::checkPropType(const std::string& objectKey, const std::string& propName,
                                           const JsonValue& value, const std::string& appName,
                                           const UniqueClassProp& prop, GrammarFileContext& context) const {
    const std::string& group = *prop.group;
    const auto [typeText, ok] = MdsCheckCommon::checkPropType(value, *prop.definition, prop.baseType, true);
    if (ok) {
        return;
    }
    const std::string valueText = util::json::toCompactJson(value);
    // A property of the class itself names its app; an interface property its interface.
    const std::string& owner = group.empty() ? appName : group;
    appendLine(context, group.empty() ? 1 : 2, {context.fileName, objectKey, propName, valueText, owner, typeText},
               {context.fileName, objectKey, propName, owner, propName});
}

void GrammarRuleCsrPropType::checkRefPropType(const std::string& objectKey, const std::string& propName,
                                              const CsrUpstream& upstream, const UniqueClassProp& prop,
                                              const FastJsonObject& classProps, GrammarFileContext& context) const {
    const FastJsonObject& definition = *prop.definition;
    const auto [castText, ok] = checkUpstreamCast(upstream.value, definition);
    if (ok) {
        return;
    }
    // Looked up only after the cast has failed, because the upstream's declared type serves the
    // message alone. The verdict rests on the upstream's literal value.
    const FastJsonObject upDefs = GrammarBaseMds::getPropsDefine(
        classProps.getChild(CsrRepoManager::translateObjectName(upstream.objectName), false));
    const std::string upBaseType = upDefs.getChild(upstream.propertyName, false).getString("baseType", false);
    appendLine(
        context, 3,
        {context.fileName, objectKey, propName, upstream.objectName, upstream.propertyName, castText, upBaseType},
        {context.fileName, objectKey, propName, upstream.objectName, upstream.propertyName});
}

// Works in two passes whose order matters: members inside interface groups first, then direct
// properties against what is left. If interfaces A and B both define P, a direct P alone is
// ambiguous and skipped; if the object also has P inside A, that pair is used up and the direct P
// is checked against B.
void GrammarRuleCsrPropType::southRebuildValidate(GrammarFileContext& context, const FastJsonObject& object,
                                                  const std::string& objectKey) const {
    const std::shared_ptr<const PropDefinitionMap> shared =
        classPropDefinitions(context, context.modelContext.dataMap.getChild("propsByDevIntf"));
    // The shared pointer must stay in scope, since this reference and the pointers returned by the
    // lambda below lead into the map it owns.
    const PropDefinitionMap& devDefs = *shared;
    // (property, interface) pairs checked inside their interface group, left out of the direct check.
    std::set<std::pair<std::string, std::string>> checked;
    auto report = [&](const std::string& location, const std::string& prop, const std::string& intf,
                      const std::string& typeText) {
        appendLine(context, 0, {objectKey, location, prop, intf, typeText}, {objectKey, location, prop, typeText});
    };
    for (const auto& [key, member] : object.getFields()) {
        if (!common::repos::isDevInterface(key) || !member.isObject()) {
            continue;
        }
        for (const auto& [prop, propValue] : FastJsonObject(member).getFields()) {
            auto defs = devDefs.find(prop);
            if (defs == devDefs.end() || !defs->second.contains(key) || checked.contains({prop, key})) {
                continue;
            }
            const auto [typeText, ok] = MdsCheckCommon::checkPropType(propValue, defs->second.at(key), true);
            if (!ok) {
                report("", prop, key, typeText);
            }
            // Recorded whether the check passed or failed, so a pair already reported is not
            // judged again through a direct property.
            checked.emplace(prop, key);
        }
    }
    // The one interface left for a property, or null.
    auto remaining = [&](const std::string& prop) -> const std::pair<std::string, FastJsonObject>* {
        auto defs = devDefs.find(prop);
        if (defs == devDefs.end()) {
            return nullptr;
        }
        const std::pair<std::string, FastJsonObject>* single = nullptr;
        for (const auto& entry : defs->second) {
            if (checked.contains({prop, entry.first})) {
                continue;
            }
            // A second open interface makes the choice ambiguous, so the answer is null, just as
            // when none is left.
            if (single != nullptr) {
                return nullptr;
            }
            single = &entry;
        }
        return single;
    };
    std::vector<std::tuple<std::string, JsonValue, std::string>> entries;
    for (const auto& [key, propValue] : object.getFields()) {
        // Interface keys are left out here even when their member is not an object and the first
        // pass skipped it.
        if (common::repos::isDevInterface(key) || remaining(key) == nullptr || key.starts_with("@")) {
            continue;
        }
        entries.emplace_back(key, propValue, "");
    }
    for (const auto& [prop, propValue, location] : entries) {
        // The pointer cannot be null: entries holds only properties for which this call succeeded,
        // and the checked set no longer changes after the first pass.
        const auto& [intf, definition] = *remaining(prop);
        const auto [typeText, ok] = MdsCheckCommon::checkPropType(propValue, definition, true);
        if (!ok) {
            report(location, prop, intf, typeText);
        }
    }
}

// ---- rule_csr_013 ----

GrammarRuleCsrPropRange::GrammarRuleCsrPropRange(const FastJsonObject& config) : CsrClassPropCheck(RULE_ID, config) {}

void GrammarRuleCsrPropRange::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject object(value);
    checkClassProps(object, requireObjectKey(context, ruleId), context);
}

void GrammarRuleCsrPropRange::checkPropType(const std::string& objectKey, const std::string& propName,
                                            const JsonValue& value, const std::string& appName,
                                            const UniqueClassProp& prop, GrammarFileContext& context) const {
    const std::string& group = *prop.group;
    const FastJsonObject& definition = *prop.definition;
    const bool ok = MdsCheckCommon::checkPropType(value, definition, prop.baseType, true).second;
    // Passing takes both the type and, where there is a list, membership. For an integer property
    // with the list 1, 2, 3, the value 2 returns here, while 5 has the right type but is reported.
    if (ok && (prop.enumValues == nullptr || isEnumMember(prop, value))) {
        return;
    }
    const std::string range = MdsCheckCommon::getPropRange(definition);
    const std::string valueText = util::json::toCompactJson(value);
    const std::string& owner = group.empty() ? appName : group;
    appendLine(context, group.empty() ? 0 : 1, {context.fileName, objectKey, propName, valueText, owner, range},
               {context.fileName, objectKey, propName, range, owner, propName});
}

void GrammarRuleCsrPropRange::checkRefPropType(const std::string& objectKey, const std::string& propName,
                                               const CsrUpstream& upstream, const UniqueClassProp& prop,
                                               const FastJsonObject& classProps, GrammarFileContext& context) const {
    const FastJsonObject& definition = *prop.definition;
    const bool ok = checkUpstreamCast(upstream.value, definition).second;
    // The literal is compared with the list as it stands, not converted first. For a base type
    // outside the basic ones the cast always succeeds, so the list is the only real test.
    if (ok && (prop.enumValues == nullptr || isEnumMember(prop, upstream.value))) {
        return;
    }
    const std::string range = MdsCheckCommon::getPropRange(definition);
    const PropDefinitionMap upDefs =
        getPropDefinitions(classProps.getChild(CsrRepoManager::translateObjectName(upstream.objectName), false));
    auto up = upDefs.find(upstream.propertyName);
    // Serves the message only. An upstream property without a definition gives an empty range, and
    // one with several groups shows the range of the first, since this map is not limited to
    // single definitions.
    const std::string upRange =
        up == upDefs.end() || up->second.empty() ? "" : MdsCheckCommon::getPropRange(up->second.begin()->second);
    appendLine(
        context, 2, {context.fileName, objectKey, propName, upstream.objectName, upstream.propertyName, range, upRange},
        {context.fileName, objectKey, propName, objectKey, propName, upstream.objectName, upstream.propertyName});
}

}  // namespace base::task::grammar::strategy::csr_prop
