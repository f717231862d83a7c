/*
 * Checks the names, keys and annotations of CSR objects against the file itself and against the
 * class data of the model. The naming rule receives the whole "Objects" value, while the others
 * receive one object and take its name from the context. translateObjectName leads from an object
 * name to the class name used as key into modelContext.dataMap. Checks that need only the file's
 * text run in any case, and several others wait for isManifest. Findings go into a HeadedIssue
 * that validate appends last, or into a plain GrammarIssue that is handed to appendIssue at once.
 */
#include "base/task/grammar/strategy/csr_prop/csr_object_rules.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/json/json_writer.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_prop {

using common::repo_manager::CsrRepoManager;
using task::shared_checks::CsrCheckCommon;
using task::shared_checks::MdsCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// The CSR names of a class entry: the string "alias" of each definition, else its property name.
std::shared_ptr<const std::unordered_set<std::string>> csrNamesOf(const GrammarFileContext& context,
                                                                  const FastJsonObject& classProps) {
    // Flattens the groups into one set, so a name that occurs in two groups is kept once. A
    // property "Bar" whose definition has the alias "Foo" contributes "Foo" and not "Bar", which
    // means that an object using "Bar" does not match. The lambda captures classProps by reference
    // and must not outlive this call.
    auto make = [&classProps] {
        auto names = std::make_shared<std::unordered_set<std::string>>();
        for (const auto& [group, props] : classProps) {
            for (const auto& [name, definition] : props) {
                names->insert(definition.hasKey("alias", util::json::JsonKind::String) ? definition.getString("alias")
                                                                                       : name);
            }
        }
        return std::shared_ptr<const std::unordered_set<std::string>>(std::move(names));
    };
    // The derived store belongs to CsrModelContext. With any other kind of model context the set
    // is built afresh on each call, with the same content.
    const auto* csrModel = dynamic_cast<const CsrModelContext*>(&context.modelContext);
    if (csrModel == nullptr) {
        return make();
    }
    // derived works with shared_ptr<const void>, and static_pointer_cast does not check the type
    // on the way back. The key "csrNames" must therefore stay reserved for this set type; another
    // type stored under it for the same class entry would be read as a string set, which is
    // undefined behaviour.
    return std::static_pointer_cast<const std::unordered_set<std::string>>(
        csrModel->derived(classProps.asObject(), "csrNames", [&make] { return std::shared_ptr<const void>(make()); }));
}

}  // namespace

// ---- rule_csr_010 ----

GrammarRuleCsrNamingCheck::GrammarRuleCsrNamingCheck(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// The form of the names is checked in any case, their classes only with isManifest. The two checks
// are independent, so one name can appear in both errors.
void GrammarRuleCsrNamingCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject objects(value);
    HeadedIssue issue(context, "Objects对象名称");
    const std::vector<std::string> names = checkObjectName(objects);
    if (!names.empty()) {
        const std::string list = util::stringConcat(names, "、", true);
        issue.err(templateLine(errorListTemplate, 0, ruleId), {list})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {list});
    }
    if (context.modelContext.isManifest) {
        const auto [undefinedNames, undefinedClasses] = checkClassDefine(objects, context);
        if (!undefinedNames.empty()) {
            issue.err(templateLine(errorListTemplate, 1, ruleId), {undefinedNames, undefinedClasses})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {undefinedNames});
        }
    }
    issue.appendTo(*this, context);
}

// "Chip_1" passes; "Chip1" is listed for the missing underscore and "Chip_1.2" for the dot. The
// pattern is static, so it is compiled once and shared by all calls.
std::vector<std::string> GrammarRuleCsrNamingCheck::checkObjectName(const FastJsonObject& objects) {
    static const util::Regex NON_WORD(R"(\W)");
    std::vector<std::string> names;
    for (const std::string& name : objects.getKeys()) {
        if (name.find('_') == std::string::npos) {
            names.push_back(name);
        }
        if (NON_WORD.search(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Names are listed one by one, classes without repetition and in the order they are first met. If
// "Foo_1" and "Foo_2" both translate to a class "Foo" that appsByClass lacks, the result is
// {"Foo_1, Foo_2", "Foo"}. When every class is known both strings are empty, and validate tests
// the first one to decide whether to report.
std::pair<std::string, std::string> GrammarRuleCsrNamingCheck::checkClassDefine(const FastJsonObject& objects,
                                                                                const GrammarFileContext& context) {
    const FastJsonObject apps = context.modelContext.dataMap.getChild("appsByClass");
    std::vector<std::string> names;
    std::vector<std::string> classes;
    for (const std::string& name : objects.getKeys()) {
        const std::string cls = CsrRepoManager::translateObjectName(name);
        if (apps.hasKey(cls)) {
            continue;
        }
        names.push_back(name);
        // A linear search in a vector keeps the first-seen order for the message, which an
        // unordered set would lose.
        if (std::find(classes.begin(), classes.end(), cls) == classes.end()) {
            classes.push_back(cls);
        }
    }
    if (names.empty()) {
        return {"", ""};
    }
    return {util::stringConcat(names, ", "), util::stringConcat(classes, ", ")};
}

// ---- rule_csr_011 ----

GrammarRuleCsrPropValidation::GrammarRuleCsrPropValidation(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// Collects the keys that are neither annotations, nor CSR names of the class, nor whitelisted, and
// reports them in a single issue. An object whose class has no entry in propsByClass gives no
// finding, as there is nothing to compare its keys with.
void GrammarRuleCsrPropValidation::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objectKey = requireObjectKey(context, ruleId);
    const FastJsonObject object(value);
    const std::string cls = CsrRepoManager::translateObjectName(objectKey);
    const FastJsonObject classes = context.modelContext.dataMap.getChild("propsByClass");
    // Looked up and read in place: every object of every file passes here.
    const JsonValue* classEntry = classes.getFields().find(cls);
    if (classEntry == nullptr) {
        return;
    }
    // shared keeps the set alive for the names reference taken from it below. The temporary
    // FastJsonObject lives until the end of this statement, long enough for csrNamesOf to read it
    // by reference.
    const std::shared_ptr<const std::unordered_set<std::string>> shared =
        csrNamesOf(context, FastJsonObject(classEntry->asObject()));
    const std::unordered_set<std::string>& names = *shared;
    const JsonValue* allowedList = whitelist.getFields().find(cls);
    // A class without a whitelist entry, or with one that is not an array, allows nothing extra.
    // Items of the array that are not strings are passed over, since asString is reached only
    // after isString.
    const auto allowed = [allowedList](const std::string& key) {
        if (allowedList == nullptr || !allowedList->isArray()) {
            return false;
        }
        const util::json::JsonArray& items = allowedList->arrayRef();
        return std::any_of(items.begin(), items.end(),
                           [&key](const JsonValue& item) { return item.isString() && item.asString() == key; });
    };
    std::vector<std::string> undefined;
    for (const auto& [key, member] : object.getFields()) {
        // Keys starting with "@" are annotations such as "@Default" and "@Parent", which have
        // rules of their own. The whitelist is a linear scan and is tried last, only for keys the
        // set lookup did not settle.
        if (key.starts_with("@") || names.contains(key) || allowed(key)) {
            continue;
        }
        undefined.push_back(key);
    }
    if (undefined.empty()) {
        return;
    }
    const std::string list = util::stringConcat(undefined, ", ");
    GrammarIssue issue;
    issue.err(mainErrorTemplate, {context.fileName, objectKey, list})
        .suggest(templateLine(repairSugTemplate, 0, ruleId), {context.fileName, objectKey, list});
    appendIssue(context, std::move(issue));
}

// ---- rule_csr_014 ----

GrammarRuleCsrDefault::GrammarRuleCsrDefault(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// The sync and plain-value checks always run once "@Default" is present. With isManifest one more
// check follows, chosen by the branch: on a south-rebuild branch the names are compared with the
// device interfaces, otherwise the values are compared with the property types of the class.
void GrammarRuleCsrDefault::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context, ruleId);
    const FastJsonObject object(value);
    if (!object.hasKey("@Default")) {
        return;
    }
    HeadedIssue issue(context, "（" + objName + "）对象的@Default配置");
    // A "@Default" that is not an object is read as an empty one, so the loops over the defaults
    // run zero times.
    const FastJsonObject defaults =
        object.hasKey("@Default", util::json::JsonKind::Object) ? object.getChild("@Default") : FastJsonObject();
    checkDefaultRefOrSync(defaults, object, issue);
    if (context.modelContext.isManifest) {
        if (context.southRebuildBranch) {
            // Appends an issue of its own to the context instead of adding to the one built here,
            // so it does not appear under this heading.
            southRebuildValidate(context, defaults, objName);
        } else {
            const std::string className = CsrRepoManager::translateObjectName(objName);
            const FastJsonObject classProps = context.modelContext.dataMap.getChild("renamedFullPropsByClass");
            if (classProps.hasKey(className)) {
                // defs owns the map that propDefs refers to and has to stay in scope until
                // checkDefaultType returns.
                const std::shared_ptr<const PropDefinitionMap> defs =
                    classPropDefinitions(context, classProps.getChild(className));
                const PropDefinitionMap& propDefs = *defs;
                const std::string appName = context.modelContext.dataMap.getChild("appsByClass").getString(className);
                checkDefaultType(defaults, appName, propDefs, issue);
            }
        }
    }
    issue.appendTo(*this, context);
}

// Two independent tests for each entry, so a name can land in both lists. The first looks at the
// object's own member: "Temp" with the value "<=/Sensor_1.Value" counts as synced, while text
// without "<=/" does not. The second looks at the default value itself, which must not be dynamic.
void GrammarRuleCsrDefault::checkDefaultRefOrSync(const FastJsonObject& defaults, const FastJsonObject& object,
                                                  HeadedIssue& issue) const {
    std::vector<std::string> notSynced;
    std::vector<std::string> dynamic;
    for (const auto& [name, defaultValue] : defaults.getFields()) {
        if (object.getString(name, false).find("<=/") == std::string::npos) {
            notSynced.push_back(name);
        }
        if (CsrCheckCommon::isDynamicValue(defaultValue)) {
            dynamic.push_back(name);
        }
    }
    if (!notSynced.empty()) {
        const std::string list = util::stringConcat(notSynced, ", ");
        issue.err(templateLine(errorListTemplate, 0, ruleId), {list})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {list});
    }
    if (!dynamic.empty()) {
        const std::string list = util::stringConcat(dynamic, ", ");
        issue.err(templateLine(errorListTemplate, 3, ruleId), {list})
            .suggest(templateLine(repairSugTemplate, 3, ruleId), {list});
    }
}

// Compares each default with the definition of its property and reports the value together with
// the expected type and range. Several misfits give several errors under the same heading.
void GrammarRuleCsrDefault::checkDefaultType(const FastJsonObject& defaults, const std::string& appName,
                                             const PropDefinitionMap& propDefs, HeadedIssue& issue) const {
    for (const auto& [name, defaultValue] : defaults.getFields()) {
        auto defs = propDefs.find(name);
        // A name the class does not define has nothing to be checked against; line 0 names it.
        if (defs == propDefs.end() || defs->second.empty()) {
            continue;
        }
        // Taking the first element is valid because empty lists were skipped above. When a
        // property has more than one definition, the first one decides.
        const auto& [group, definition] = *defs->second.begin();
        const auto [typeText, fits] = MdsCheckCommon::checkPropType(defaultValue, definition, true);
        if (fits) {
            continue;
        }
        const std::string rangeText = MdsCheckCommon::getPropRange(definition);
        const std::string valueText = util::json::toCompactJson(defaultValue);
        // The group says where the definition comes from: with an empty group the message names
        // the app, otherwise it names the group itself, hence the two template lines. The
        // suggestion takes the same values in both cases.
        if (group.empty()) {
            issue.err(templateLine(errorListTemplate, 1, ruleId), {name, valueText, appName, typeText, rangeText})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {name, typeText, rangeText});
        } else {
            issue.err(templateLine(errorListTemplate, 2, ruleId), {name, valueText, group, typeText, rangeText})
                .suggest(templateLine(repairSugTemplate, 2, ruleId), {name, typeText, rangeText});
        }
    }
}

// Lists the defaults whose names occur in none of the object's device interfaces. Without
// interfaces it returns early; otherwise the lookup map would have nothing to offer and every
// default would count as foreign.
void GrammarRuleCsrDefault::southRebuildValidate(GrammarFileContext& context, const FastJsonObject& defaults,
                                                 const std::string& objName) const {
    if (defaults.isEmpty()) {
        return;
    }
    const std::vector<std::string> interfaces = getObjectDevInterfaces(context, objName);
    if (interfaces.empty()) {
        return;
    }
    const PropDefinitionMap devProps = getDevPropDefinitions(context, interfaces);
    std::vector<std::string> foreignNames;
    for (const std::string& name : defaults.getKeys()) {
        if (!devProps.contains(name)) {
            foreignNames.push_back(name);
        }
    }
    const std::string text = util::stringConcat(foreignNames, ", ");
    if (text.empty()) {
        return;
    }
    GrammarIssue issue;
    issue.err(templateLine(errorListTemplate, 4, ruleId), {objName, text})
        .suggest(templateLine(repairSugTemplate, 4, ruleId), {objName, text});
    appendIssue(context, std::move(issue));
}

// ---- rule_csr_015 ----

GrammarRuleCsrParent::GrammarRuleCsrParent(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// Objects without a string "@Parent" are skipped. The two checks are independent: a parent missing
// from the file's "Objects" can also be of the wrong class, and then both errors appear under one
// heading.
void GrammarRuleCsrParent::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context, ruleId);
    const FastJsonObject object(value);
    if (!object.hasKey("@Parent", util::json::JsonKind::String)) {
        return;
    }
    HeadedIssue issue(context, "（" + objName + "）对象的@Parent配置");
    const std::string parentName = object.getString("@Parent");
    const std::string parentClass = CsrRepoManager::translateObjectName(parentName);
    if (!context.fileContent.getChild("Objects").hasKey(parentName)) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {parentName})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {parentName});
    }
    if (context.modelContext.isManifest) {
        const std::string cls = CsrRepoManager::translateObjectName(objName);
        const FastJsonObject mdsClass = mdsClassOf(context, cls);
        // The kind is tested before the value is read, and a class that declares no parent counts
        // as wrong as well. If the class of the object declares "Board" and the name in "@Parent"
        // translates to "Slot", the names differ and the error is reported.
        const bool wrong =
            !mdsClass.hasKey("parent", util::json::JsonKind::String) || mdsClass.getString("parent") != parentClass;
        if (wrong) {
            // A default is passed because the class may be missing from appsByClass, and the error
            // should still be reported then.
            const std::string app = context.modelContext.dataMap.getChild("appsByClass").getString(cls, "");
            issue.err(templateLine(errorListTemplate, 1, ruleId), {objName, parentName})
                .suggest(templateLine(repairSugTemplate, 1, ruleId),
                         {app, util::stringConcat({cls, parentClass}, "、", true),
                          util::stringConcat({objName, parentName}, "、", true)});
        }
    }
    issue.appendTo(*this, context);
}

}  // namespace base::task::grammar::strategy::csr_prop
