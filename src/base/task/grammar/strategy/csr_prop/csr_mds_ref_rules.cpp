/*
 * Checks the references written in the string members of a CSR object against class data and
 * reports those that do not hold. The validate methods take the object's name from the context,
 * and CsrCheckCommon splits a member's text into targets of the form (scoped, object, property).
 * An empty property stands for the object as a whole, and the rules branch on that.
 * translateObjectName turns the object part into a class name, which is the key for the maps in
 * modelContext.dataMap and for mdsClassOf. The check helpers only fill a HeadedIssue; validate has
 * to append it to the context once they have run.
 */
#include "base/task/grammar/strategy/csr_prop/csr_mds_ref_rules.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_prop {

using common::repo_manager::CsrRepoManager;
using task::shared_checks::CsrCheckCommon;
using task::shared_checks::CsrRefTarget;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Gives an empty object when the key is absent or holds another kind of value, so callers can go
// straight on to hasKey, getKeys or a loop without testing first.
FastJsonObject objectMember(const FastJsonObject& obj, const std::string& key) {
    return obj.hasKey(key, util::json::JsonKind::Object) ? obj.getChild(key) : FastJsonObject();
}

// Calls visit(member name, target) for each target of each string member that holds dynamic references.
template <typename Visit>
void forEachRefTarget(const FastJsonObject& object, Visit visit) {
    for (const auto& [propName, propValue] : object.getFields()) {
        if (!propValue.isString()) {
            continue;
        }
        std::optional<std::vector<CsrRefTarget>> targets = CsrCheckCommon::getRefTarget(propValue.asString());
        if (!targets) {
            continue;
        }
        for (const CsrRefTarget& target : *targets) {
            visit(propName, target);
        }
    }
}

}  // namespace

// ---- rule_csr_018 ----

GrammarRuleCsrDynamicRef::GrammarRuleCsrDynamicRef(const FastJsonObject& config) : GrammarBaseMds(RULE_ID, config) {}

// Every target passes through two checks. checkRef writes its findings into the issue at once,
// while the self references found by checkProp are collected first, so that one error names all
// the properties concerned instead of one error for each.
void GrammarRuleCsrDynamicRef::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context, ruleId);
    const FastJsonObject object(value);
    HeadedIssue issue(context, "对象（" + objName + "）属性配置的动态引用有效性");
    std::vector<std::string> selfRefs;
    forEachRefTarget(object, [&](const std::string& propName, const CsrRefTarget& target) {
        checkRef(objName, propName, target, context, issue);
        if (checkProp(objName, propName, target)) {
            selfRefs.push_back(propName);
        }
    });
    if (!selfRefs.empty()) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {util::stringConcat(selfRefs, "、", true)})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
    }
    issue.appendTo(*this, context);
}

// With objName "Chip_1" and propName "Temp", the targets ("Chip_1", no property) and ("Chip_1",
// "Temp") give true. ("Chip_1", "Name") gives false, because an object may reference another of
// its own properties; whether "Name" exists is for checkRef to decide.
bool GrammarRuleCsrDynamicRef::checkProp(const std::string& objName, const std::string& propName,
                                         const CsrRefTarget& target) {
    const auto& [scoped, object, property] = target;
    return object == objName && (property.empty() || property == propName);
}

// Judges targets that name a property of a class listed in renamedFullPropsByClass. Whole-object
// targets and classes without an entry there end at the first test with no finding.
void GrammarRuleCsrDynamicRef::checkRef(const std::string& objName, const std::string& propName,
                                        const CsrRefTarget& target, const GrammarFileContext& context,
                                        HeadedIssue& issue) const {
    const auto& [scoped, object, property] = target;
    const std::string refClass = CsrRepoManager::translateObjectName(object);
    const FastJsonObject full = context.modelContext.dataMap.getChild("renamedFullPropsByClass");
    if (!full.hasKey(refClass) || property.empty()) {
        return;
    }
    // own and interface are references into what props points to, so props has to stay in scope
    // for as long as they are used.
    const auto props = propsOf(context, full.getChild(refClass));
    const auto& [own, interface] = *props;
    // An interface property may be referenced from any object, the object itself included, so this
    // test comes before the split on the object name and before the lookups that only supply text
    // for the suggestions.
    if (interface.contains(property)) {
        return;
    }
    const std::string app = context.modelContext.dataMap.getChild("appsByClass").getString(refClass);
    const FastJsonObject mdsClass = mdsClassOf(context, refClass);
    const std::string path = mdsClass.getString("path", false);
    const std::string interfaces = util::stringConcat(objectMember(mdsClass, "interfaces").getKeys(), "、", true);
    // From here on the property is not an interface one. Suppose "Count" is an own property of the
    // target's class: a reference to it from another object is an error, while one from the object
    // itself passes, since the second branch reports only names missing from own too.
    if (object != objName) {
        issue.err(templateLine(errorListTemplate, 1, ruleId), {propName, object, property, refClass})
            .suggest(templateLine(repairSugTemplate, 1, ruleId), {app, refClass, path, interfaces, property});
    } else if (!own.contains(property)) {
        issue.err(templateLine(errorListTemplate, 2, ruleId), {propName, property, refClass})
            .suggest(templateLine(repairSugTemplate, 2, ruleId), {app, refClass, path, interfaces, refClass, property});
    }
}

// ---- rule_csr_019 ----

GrammarRuleCsrDynamicRefConsistency::GrammarRuleCsrDynamicRefConsistency(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// Applies to two fixed class names and to objects that isScanner accepts; for others it returns
// before any issue is built. The class also needs an entry in propsByClass, as both checks below
// read its property definitions. The definitions with a "refInterface" go to checkMds, the
// remaining whole-object references to the loop after it.
void GrammarRuleCsrDynamicRefConsistency::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context, ruleId);
    const std::string cls = CsrRepoManager::translateObjectName(objName);
    const FastJsonObject& dataMap = context.modelContext.dataMap;
    bool applies = cls == "Accessor" || cls == "JtagSwitch";
    if (!applies) {
        const JsonValue& scanners = dataMap.getJsonVal("scannerNames");
        applies = CsrCheckCommon::isScanner(scanners, objName);
    }
    if (!applies) {
        return;
    }
    const FastJsonObject propsByClass = dataMap.getChild("propsByClass");
    if (!propsByClass.hasKey(cls)) {
        return;
    }
    const FastJsonObject object(value);
    HeadedIssue issue(context, "对象（" + objName + "）属性配置一致性");
    const FastJsonObject own = objectMember(propsByClass.getChild(cls), "");
    const FastJsonObject apps = dataMap.getChild("appsByClass");
    checkMds(cls, object, own, issue, context);
    forEachRefTarget(object, [&](const std::string& propName, const CsrRefTarget& refTarget) {
        const auto& [scoped, target, property] = refTarget;
        if (!property.empty()) {
            return;
        }
        // A whole-object reference is wrong if the class does not define the property in own, or
        // if the property has no "refInterface" and the two classes belong to different apps. With
        // the object's class in app "a" and the target's class in app "b", a property without
        // "refInterface" is reported, while one that has it is left to the interface test in
        // checkMds.
        bool wrong = !own.hasKey(propName, util::json::JsonKind::Object);
        if (!wrong) {
            // Both lookups use the same default, so two classes that are both missing from
            // appsByClass compare as equal and give no finding.
            const std::string app1 = apps.getString(cls, "");
            const std::string app2 = apps.getString(CsrRepoManager::translateObjectName(target), "");
            wrong = !own.getChild(propName).hasKey("refInterface") && app1 != app2;
        }
        if (wrong) {
            issue.err(templateLine(errorListTemplate, 1, ruleId), {propName, target, cls})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {propName});
        }
    });
    issue.appendTo(*this, context);
}

// Walks the class definitions rather than the object's members: a definition counts if its
// "refInterface" is a string and the object sets that property. Properties the object leaves out
// are not demanded here.
void GrammarRuleCsrDynamicRefConsistency::checkMds(const std::string& className, const FastJsonObject& obj,
                                                   const FastJsonObject& own, HeadedIssue& issue,
                                                   const GrammarFileContext& context) const {
    for (const auto& [propName, definition] : own) {
        if (!definition.hasKey("refInterface", util::json::JsonKind::String) || !obj.hasKey(propName)) {
            continue;
        }
        const std::string refInterface = definition.getString("refInterface");
        // Shared by the two ways a value can be of the wrong kind: it holds no dynamic reference,
        // or a target of it names a single property instead of a whole object.
        auto wrongKind = [&] {
            issue.err(templateLine(errorListTemplate, 0, ruleId), {propName, className, refInterface})
                .suggest(templateLine(repairSugTemplate, 0, ruleId), {propName});
        };
        std::optional<std::vector<CsrRefTarget>> targets = CsrCheckCommon::getRefTarget(obj.getString(propName, false));
        if (!targets) {
            wrongKind();
            continue;
        }
        // Targets are judged one by one, so a value with one good and one bad target still yields
        // an error for the bad one.
        for (const auto& [scoped, target, property] : *targets) {
            if (!property.empty()) {
                wrongKind();
                continue;
            }
            const std::string refClass = CsrRepoManager::translateObjectName(target);
            // objectMember makes a class without an "interfaces" object look like one with no
            // interfaces, so it is reported in the same way as a class that lacks just this
            // interface.
            if (!objectMember(mdsClassOf(context, refClass), "interfaces").hasKey(refInterface)) {
                issue
                    .err(templateLine(errorListTemplate, 2, ruleId),
                         {propName, target, refInterface, refInterface, className})
                    .suggest(templateLine(repairSugTemplate, 2, ruleId), {propName});
            }
        }
    }
}

// ---- rule_csr_021 ----

GrammarRuleCsrSyntax::GrammarRuleCsrSyntax(const FastJsonObject& config) : GrammarBaseMds(RULE_ID, config) {}

// The issue is created inside the loop because its heading names the property; each property with
// sync targets therefore gets a heading of its own, unlike the rules above, which use one for the
// whole object.
void GrammarRuleCsrSyntax::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context, ruleId);
    const FastJsonObject object(value);
    for (const auto& [propName, propValue] : object.getFields()) {
        // Values containing "|>" are pipelines, whose stages follow other rules, so only plain
        // syncs go on to getSyncTarget.
        if (!propValue.isString() || propValue.asString().find("|>") != std::string::npos) {
            continue;
        }
        std::optional<std::vector<CsrRefTarget>> targets = CsrCheckCommon::getSyncTarget(propValue.asString());
        if (!targets) {
            continue;
        }
        HeadedIssue issue(context, "对象（" + objName + "）属性（" + propName + "）配置的动态引用有效性");
        for (const CsrRefTarget& target : *targets) {
            checkSync(objName, target, context, issue);
        }
        issue.appendTo(*this, context);
    }
}

// The first two tests need nothing but the target and the object's name, so they run with or
// without the manifest flag. Each returns after its error, because looking up the class property
// makes no sense for a target without a property or for the object itself. The class lookup comes
// last and needs isManifest.
void GrammarRuleCsrSyntax::checkSync(const std::string& objName, const CsrRefTarget& target,
                                     const GrammarFileContext& context, HeadedIssue& issue) const {
    const auto& [scoped, object, property] = target;
    if (property.empty()) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
        return;
    }
    if (object == objName) {
        issue.err(templateLine(errorListTemplate, 1, ruleId), {})
            .suggest(templateLine(repairSugTemplate, 1, ruleId), {});
        return;
    }
    if (!context.modelContext.isManifest) {
        return;
    }
    const std::string srcClass = CsrRepoManager::translateObjectName(object);
    const FastJsonObject full = context.modelContext.dataMap.getChild("renamedFullPropsByClass");
    if (!full.hasKey(srcClass)) {
        return;
    }
    // A property found only among the interface properties passes both tests below.
    const auto props = propsOf(context, full.getChild(srcClass));
    const auto& [own, interface] = *props;
    if (own.contains(property)) {
        issue.err(templateLine(errorListTemplate, 3, ruleId), {object, srcClass, property})
            .suggest(templateLine(repairSugTemplate, 3, ruleId), {});
    }
    if (!interface.contains(property)) {
        issue.err(templateLine(errorListTemplate, 2, ruleId), {object, property, srcClass})
            .suggest(templateLine(repairSugTemplate, 2, ruleId), {srcClass, property});
    }
}

}  // namespace base::task::grammar::strategy::csr_prop
