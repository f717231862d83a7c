/*
 * Holds checks and lookups shared by rules over CSR files. The member checks examine one object
 * and write into an issue that the caller passes, or, for a missing key, into one of their own.
 * The static checks scan a whole file: they start from the full set of names and erase each one
 * they find, so what is left is the finding. The free functions regroup property definitions from
 * the model data by property name.
 */
#include "base/task/grammar/strategy/csr_base_check.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "base/common/csr_object_category.h"
#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/json/json_writer.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy {

using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Makes a rule configured with too few templates fail with its id instead of reading past the
// list. It is called only when there is something to report, so the gap shows up at the first
// finding.
const std::string& templateAt(const std::vector<std::string>& templates, std::int64_t index,
                              const std::string& ruleId) {
    if (index < 0 || static_cast<std::size_t>(index) >= templates.size()) {
        throw std::runtime_error("Rule " + ruleId + " has no template " + std::to_string(index));
    }
    return templates[static_cast<std::size_t>(index)];
}

}  // namespace

const std::string& objectKeyParam() {
    static const std::string NAME = "ObjectKey";
    return NAME;
}

const std::set<std::string>& BUS_TYPE() {
    static const std::set<std::string> TYPES = {"Jtag",  "JtagOverGpio", "JtagOverLocalBus", "Gpio", "Drabus",
                                                "I2c",   "Can",          "LocalBus",         "Adc",  "JtagMux",
                                                "I2cMux"};
    return TYPES;
}

const std::set<std::string>& CHIP_TYPE4BUS() {
    static const std::set<std::string> TYPES = {"Pca9544", "Pca9545", "Pca9548", "Smc", "Chip", "JtagSwitch"};
    return TYPES;
}

// A vector rather than a set, so that iteration keeps this order.
const std::vector<std::string>& CHIP_REF() {
    static const std::vector<std::string> TYPES = {"Pca9544", "Pca9545", "Pca9548", "JtagSwitch"};
    return TYPES;
}

CsrBaseCheck::CsrBaseCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

bool CsrBaseCheck::checkKeyExists(const std::string& objName, const FastJsonObject& obj, const std::string& key,
                                  GrammarFileContext& context, bool required, GrammarIssue* issue) const {
    const bool exists = obj.hasKey(key);
    // An absent optional key also returns false, so false alone does not mean that something was
    // reported.
    if (exists || !required) {
        return exists;
    }
    const std::string& errTpl = templateAt(errorListTemplate, 0, ruleId);
    const std::string& sugTpl = templateAt(repairSugTemplate, 0, ruleId);
    if (issue != nullptr) {
        // The line is added to the caller's issue, and the caller stays responsible for handing
        // that issue over.
        issue->err(errTpl, {key}).suggest(sugTpl, {key});
        return false;
    }
    GrammarIssue own;
    own.err(errTpl, {objName, key}).suggest(sugTpl, {objName, key});
    appendIssue(context, std::move(own));
    return false;
}

// Tries the accepted forms in turn: static reference, reference or sync prefix, then the integers
// 0 and 1. A missing required key is reported with template 0, not with template index, and ends
// the check.
void CsrBaseCheck::checkStaticOrSyncExpr(const std::string& objName, const FastJsonObject& obj,
                                         GrammarFileContext& context, GrammarIssue& issue, std::int64_t index,
                                         const std::string& key, bool required) const {
    if (!checkKeyExists(objName, obj, key, context, required, &issue)) {
        return;
    }
    const std::string value = obj.getString(key, false);
    // A static reference is settled inside this block, so the looser prefix test below cannot
    // accept it without the expression test.
    if (task::shared_checks::CsrCheckCommon::getStaticRefTarget(value)) {
        static const util::Regex EXPR_PATTERN("expr(.*)");
        std::string expression;
        // Group 1 is the text after "expr", and blanks are dropped so that spacing does not
        // matter: "expr($1 ? 0 : 1)" gives "($1?0:1)", which holds "?0:1". Without "expr" the
        // expression stays empty and the value is reported.
        if (std::optional<util::RegexMatch> m = EXPR_PATTERN.find(value)) {
            expression = m->group(1);
            std::erase(expression, ' ');
        }
        if (expression.find("?0:1") == std::string::npos && expression.find("?1:0") == std::string::npos) {
            issue.err(templateAt(errorListTemplate, index, ruleId), {value})
                .suggest(templateAt(repairSugTemplate, index, ruleId), {});
        }
        return;
    }
    if (value.starts_with("#/") || value.starts_with("<=/")) {
        return;
    }
    const JsonValue& raw = obj[key];
    // Big unsigned values are ruled out before asInt reads the number.
    if (raw.isInt() && !raw.isBigUnsigned() && (raw.asInt() == 0 || raw.asInt() == 1)) {
        return;
    }
    // The value is shown as JSON, so the string "1" appears with its quotes and can be told from
    // the number 1.
    issue.err(templateAt(errorListTemplate, index, ruleId), {util::json::toCompactJson(raw)})
        .suggest(templateAt(repairSugTemplate, index, ruleId), {});
}

void CsrBaseCheck::checkPresence(const std::string& objName, const FastJsonObject& obj, GrammarFileContext& context,
                                 GrammarIssue& issue) const {
    // Index 2 is the third template; a rule using this check needs it for a bad value and template
    // 0 for a missing key.
    checkStaticOrSyncExpr(objName, obj, context, issue, 2, "Presence", true);
}

// Erases each name that another object refers to. With {Chip_1, Chip_2}, where Smc_1 refers to
// Chip_1 and Chip_2 only to itself, the result is {Chip_2}.
std::set<std::string> CsrBaseCheck::checkUsage(const std::set<std::string>& objsToCheck,
                                               const GrammarFileContext& context, const std::string& usage,
                                               const std::string& userClass) {
    std::set<std::string> remaining = objsToCheck;
    // Any usage other than "sync" is handled as "ref".
    const bool sync = usage == "sync";
    for (const auto& [name, object] : context.fileContent.getChild("Objects", false)) {
        if (!userClass.empty()) {
            const std::vector<std::string>* classes = common::CSR_TYPE_MODEL_MAP().find(userClass);
            if (classes == nullptr) {
                throw std::runtime_error("Missing key '" + userClass + "' in CSR_TYPE_MODEL_MAP");
            }
            const std::string cls = common::repo_manager::CsrRepoManager::translateObjectName(name);
            // An object outside the category is skipped as a referrer, but it can still be one of
            // the names looked for.
            if (std::find(classes->begin(), classes->end(), cls) == classes->end()) {
                continue;
            }
        }
        // Reads the object's direct string members; text inside nested objects or arrays is not
        // searched.
        for (const auto& [prop, value] : object.getFields()) {
            if (!value.isString()) {
                continue;
            }
            auto targets = sync ? task::shared_checks::CsrCheckCommon::getSyncTarget(value.asString())
                                : task::shared_checks::CsrCheckCommon::getRefTarget(value.asString());
            if (!targets) {
                continue;
            }
            for (const auto& target : *targets) {
                // The second tuple element is the target's object name. A reference from an object
                // to itself does not count as use.
                if (std::get<1>(target) != name) {
                    remaining.erase(std::get<1>(target));
                }
            }
        }
        // Nothing left to find: the rest of the file cannot change the answer.
        if (remaining.empty()) {
            break;
        }
    }
    return remaining;
}

// The node's own name and class are not looked at, so a listing under any topology node is enough
// to remove a name.
std::set<std::string> CsrBaseCheck::checkSourceExists(const std::set<std::string>& objsToCheck, const std::string& key,
                                                      const GrammarFileContext& context) {
    std::set<std::string> remaining = objsToCheck;
    for (const auto& [nodeName, node] : context.fileContent.getChild("ManagementTopology", false)) {
        for (const std::string& listed : node.getStringArray(key, false)) {
            remaining.erase(listed);
        }
    }
    return remaining;
}

// Only the first target decides, even when the value holds several. A non-empty name with false
// means that the reference points to an object the file does not have, whereas an empty name means
// that there was no reference.
std::pair<bool, std::string> CsrBaseCheck::checkRefValidate(const FastJsonObject& obj, const std::string& propName,
                                                            const GrammarFileContext& context) {
    auto targets = task::shared_checks::CsrCheckCommon::getRefTarget(obj.getString(propName, false));
    if (!targets || targets->empty()) {
        return {false, ""};
    }
    const std::string& name = std::get<1>(targets->front());
    return {context.fileContent.getChild("Objects", false).hasKey(name), name};
}

// Turns interface to property into property to interface. If interface I1 defines P with alias "Q"
// and I2 defines Q, the result has one key Q holding the definitions of both I1 and I2.
PropDefinitionMap getPropDefinitions(const FastJsonObject& props, bool ignorePrivate) {
    PropDefinitionMap result;
    for (const auto& [intfName, properties] : props) {
        if (ignorePrivate && intfName.empty()) {
            continue;
        }
        for (const auto& [propName, definition] : properties) {
            // An alias that is not a string is ignored and the property name is used.
            std::string key =
                definition.hasKey("alias", util::json::JsonKind::String) ? definition.getString("alias") : propName;
            result[key].put(intfName, definition);
        }
    }
    return result;
}

PropDefinitionMap getDevPropDefinitions(const GrammarFileContext& context, const std::vector<std::string>& interfaces) {
    FastJsonObject all = context.modelContext.dataMap.getChild("propsByDevIntf");
    FastJsonObject selection;
    for (const std::string& name : interfaces) {
        // A name without an entry in the model data adds nothing and raises no error. The
        // selection is filled in the order of interfaces, not in that of the model data.
        if (std::optional<JsonValue> props = all.get(name)) {
            selection.put(name, *props);
        }
    }
    return getPropDefinitions(selection, false);
}

std::vector<std::string> getObjectDevInterfaces(const GrammarFileContext& context, const std::string& objName) {
    const std::string cls = common::repo_manager::CsrRepoManager::translateObjectName(objName);
    FastJsonObject chipInterfaces = context.modelContext.dataMap.getChild("ddsChipInterfaces");
    // The presence of the class decides, not its content: an empty list in the model data is
    // returned as it is and the component record is not consulted.
    if (chipInterfaces.hasKey(cls)) {
        return chipInterfaces.getStringArray(cls, false);
    }
    std::vector<FastJsonObject> records = context.dataMap.getFastJsonArray("ddsComponentData").toObjectArrayList();
    // Without any component record there are no interfaces to name, and front() below needs at
    // least one.
    if (records.empty()) {
        return {};
    }
    return records.front().getChild("Objects").getChild(cls, false).getStringArray("Interfaces", false);
}

}  // namespace base::task::grammar::strategy
