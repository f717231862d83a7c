/*
 * Checks one "Component" object per call and gathers the findings in a single issue. The entry
 * method leaves early for objects of other classes, puts the heading into the issue, then passes
 * that issue to each check in turn, so the order of the calls is the order of the findings. The
 * checks pick their texts by fixed position in the configured templates, so those lines must keep
 * their order.
 */
#include "base/task/grammar/strategy/csr_key/grammar_rule_csr_component_check.h"

#include <string_view>
#include <tuple>
#include <utility>

#include "base/task/grammar/strategy/csr_key/csr_key_rule_common.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/json/json_writer.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_key {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

constexpr std::string_view COMPONENT = "Component";

// The big-unsigned test comes before asInt, so a value held in that form never matches; no match
// is lost, as the expected values here are only 1 and 255.
bool isIntegerEqualTo(const JsonValue& value, std::int64_t expected) {
    return value.isInt() && !value.isBigUnsigned() && value.asInt() == expected;
}

}  // namespace

GrammarRuleCsrComponentCheck::GrammarRuleCsrComponentCheck(const FastJsonObject& config)
    : CsrBaseCheck(RULE_ID, config) {}

void GrammarRuleCsrComponentCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objectName = requireObjectKey(context);
    if (!isObjectOfClass(objectName, COMPONENT)) {
        return;
    }
    std::string subject = "对象（";
    subject.append(objectName).append("）配置");
    GrammarIssue issue;
    issue.err(BASE_ERROR_TEMPLATE, {context.fileName, subject})
        .suggest(BASE_SUGGESTION_TEMPLATE, {context.fileName, subject});
    const FastJsonObject obj(value);
    checkFruId(obj, issue);
    checkGroupId(obj, issue);
    checkKeyListExists(obj, {"FruId", "Type", "Presence", "Instance", "Name", "PowerState"}, issue);
    checkStaticOrSyncExpr(objectName, obj, context, issue, 3, "Presence", false);
    checkName(objectName, obj, context, issue);
    checkStaticOrSyncExpr(objectName, obj, context, issue, 5, "PowerState", false);
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

// Works on the value's JSON text, so that every kind of value can be searched for references and
// quoted in the message. The number 255 passes, but the string "255" fails: it names no target,
// and the last test looks at the value itself, not at the text. A missing key is left to
// checkKeyListExists.
void GrammarRuleCsrComponentCheck::checkFruId(const FastJsonObject& obj, GrammarIssue& issue) const {
    if (!obj.hasKey("FruId")) {
        return;
    }
    const JsonValue& value = obj["FruId"];
    const std::string json = util::json::toCompactJson(value);
    std::string_view text = json;
    if (text.starts_with('"')) {
        text.remove_prefix(1);
    }
    if (text.ends_with('"')) {
        text.remove_suffix(1);
    }
    const std::string fruIdText(util::trimView(text));
    const auto refs = CsrCheckCommon::getRefTarget(fruIdText);
    const auto syncs = CsrCheckCommon::getSyncTarget(fruIdText);
    if (!refs && !syncs) {
        if (!isIntegerEqualTo(value, 255)) {
            issue.err(errorListTemplate.at(1), {json}).suggest(repairSugTemplate.at(1));
        }
        return;
    }
    // Both lists are judged separately, so a valid sync does not make up for a wrong reference.
    compare(refs, fruIdText, issue);
    compare(syncs, fruIdText, issue);
}

void GrammarRuleCsrComponentCheck::compare(const std::optional<std::vector<task::shared_checks::CsrRefTarget>>& targets,
                                           const std::string& fruIdText, GrammarIssue& issue) const {
    if (!targets) {
        return;
    }
    for (const auto& [scoped, objectName, property] : *targets) {
        // Both classes have to be asked for: "FruData_1" starts with "Fru", but the next character
        // is "D" and not "_", so the first test alone would turn it down.
        if ((isObjectOfClass(objectName, "Fru") || isObjectOfClass(objectName, "FruData")) && property == "FruId") {
            return;
        }
        issue.err(errorListTemplate.at(1), {fruIdText}).suggest(repairSugTemplate.at(1));
    }
}

// An absent "GroupId" passes without a finding, as the list of required keys does not name it
// either.
void GrammarRuleCsrComponentCheck::checkGroupId(const FastJsonObject& obj, GrammarIssue& issue) const {
    if (!obj.hasKey("GroupId", util::json::JsonKind::Integer)) {
        return;
    }
    const JsonValue& value = obj["GroupId"];
    if (isIntegerEqualTo(value, 1) || isIntegerEqualTo(value, 255)) {
        return;
    }
    const std::string decimal =
        value.isBigUnsigned() ? std::to_string(value.asUnsigned()) : std::to_string(value.asInt());
    issue.err(errorListTemplate.at(2), {decimal}).suggest(repairSugTemplate.at(2));
}

void GrammarRuleCsrComponentCheck::checkKeyListExists(const FastJsonObject& obj, const std::vector<std::string>& keys,
                                                      GrammarIssue& issue) const {
    // Keeps the order of the given keys: an object without "Type" and "Name" gets one line with
    // "Type, Name".
    std::vector<std::string> missing;
    for (const std::string& key : keys) {
        if (!obj.hasKey(key)) {
            missing.push_back(key);
        }
    }
    if (missing.empty()) {
        return;
    }
    const std::string text = util::stringConcat(missing);
    issue.err(errorListTemplate.at(0), {text}).suggest(repairSugTemplate.at(0), {text});
}

// Compares names exactly, case included. If Component_1 and Component_2 are both named "CPU", the
// check of Component_1 puts Component_2 and "CPU" in the error and Component_1 in the suggestion.
void GrammarRuleCsrComponentCheck::checkName(const std::string& objName, const FastJsonObject& obj,
                                             const GrammarFileContext& context, GrammarIssue& issue) const {
    if (!obj.hasKey("Name", util::json::JsonKind::String)) {
        return;
    }
    const std::string& name = obj["Name"].asString();
    std::vector<std::string> others;
    // Held here: without "Objects" the child is a fresh object that the loop would otherwise outlive.
    const FastJsonObject objects = context.fileContent.getChild("Objects", false);
    for (const auto& [key, member] : objects.getFields()) {
        // A member that is not an object is the kind check's finding, not a name of this file.
        if (key == objName || !isObjectOfClass(key, COMPONENT) || !member.isObject()) {
            continue;
        }
        const JsonValue* otherName = member.objectRef().find("Name");
        if (otherName != nullptr && otherName->isString() && otherName->asString() == name) {
            others.push_back(key);
        }
    }
    if (others.empty()) {
        return;
    }
    issue.err(errorListTemplate.at(4), {util::stringConcat(others), name}).suggest(repairSugTemplate.at(4), {objName});
}

}  // namespace base::task::grammar::strategy::csr_key
