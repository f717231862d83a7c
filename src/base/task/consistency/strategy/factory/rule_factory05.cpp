/*
 * Reports left-joined objects that a rule goes on to use in the condition of an inner join or in
 * the paths of its creates. preExecute lets through rows with a non-empty leftJoin, which
 * doExecute relies on. doExecute collects the left names, gathers both kinds of use, merges them
 * with formatCheckInfo into one check per object, and has formatMsg append a finding for each.
 * Names are compared without their "${" and "}" marks, so all sources have to be reduced to the
 * bare object name first.
 */
#include "base/task/consistency/strategy/factory/rule_factory05.h"

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::factory {

namespace {

// Removes the marks wherever they occur, not just at the ends: "${Item.Id}" becomes "Item.Id".
// Text without marks comes back unchanged, which findInInner uses to recognise literals.
std::string withoutBraces(std::string text) {
    for (const char* mark : {"${", "}"}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.erase(at, std::string_view(mark).size());
        }
    }
    return text;
}

}  // namespace

RuleFactory05::RuleFactory05(base::common::users::User& user) : FactoryCheck(user) {}

StringResult RuleFactory05::preExecute(CheckContext& context) {
    const std::string select = rowValue(context.dataMap, "SelectMap");
    const std::string skipped = ConsistencyUtil::optionalText(context.dataMap, "BatchId") + " select data is null";
    if (select.empty()) {
        return {false, skipped};
    }
    const FastJsonObject object(select);
    // A missing leftJoin and an empty one are treated alike: with no left-joined object there is
    // nothing to compare, and the row is skipped.
    if (!object.hasKey("leftJoin") || object.getFastJsonArray("leftJoin").size() == 0) {
        return {false, skipped};
    }
    return {true, SUCCESS};
}

StringResult RuleFactory05::doExecute(CheckContext& context) {
    const FastJsonObject select(rowValue(context.dataMap, "SelectMap"));
    // Each left-joined name once, at its first position: one finding per object.
    NameSet leftNames;
    for (const JsonValue& item : select.getFastJsonArray("leftJoin")) {
        const FastJsonObject join(item);
        if (join.hasKey("name")) {
            leftNames.insert(withoutBraces(join.getString("name")));
        }
    }
    // Maps a left-joined name to the names of the inner joins whose condition refers to it.
    UseMap innerUse;
    checkInnerLeft(select, leftNames, innerUse);
    const std::vector<std::string> createUsed = checkCreate(context, leftNames);
    for (const FastJsonObject& check : formatCheckInfo(innerUse, createUsed)) {
        formatMsg(context, check);
    }
    return {true, SUCCESS};
}

// An inner join without "on" refers to nothing and is passed over. One without a name is passed
// over too, as its name is what the finding shows.
void RuleFactory05::checkInnerLeft(const FastJsonObject& select, const NameSet& leftNames, UseMap& innerUse) {
    if (!select.hasKey("innerJoin")) {
        return;
    }
    for (const JsonValue& item : select.getFastJsonArray("innerJoin")) {
        const FastJsonObject join(item);
        NameSet operands;
        if (!join.hasKey("on")) {
            continue;
        }
        formatParameters(FastJsonObject(join.getJsonVal("on")), operands);
        if (join.hasKey("name") && !operands.empty()) {
            findInInner(operands, leftNames, withoutBraces(join.getString("name")), innerUse);
        }
    }
}

// Reduces each operand to the object it belongs to: "${Left.Id}" becomes "Left.Id" and then
// "Left". If Left is among the left names, innerName is recorded under it.
void RuleFactory05::findInInner(const NameSet& operands, const NameSet& leftNames, const std::string& innerName,
                                UseMap& innerUse) {
    NameSet objects;
    for (const std::string& operand : operands) {
        const std::string cleaned = withoutBraces(operand);
        if (cleaned == operand) {
            continue;  // a literal
        }
        // Both separators are tried, not one or the other. "A:b.c" adds "A:b" for the dot and "A"
        // for the colon; the comparison with the left names then decides which of them counts.
        if (cleaned.find('.') != std::string::npos) {
            objects.insert(parseObjName(cleaned, "."));
        }
        if (cleaned.find(':') != std::string::npos) {
            objects.insert(parseObjName(cleaned, ":"));
        }
    }
    for (const std::string& name : leftNames) {
        if (objects.contains(name)) {
            innerUse[name].insert(innerName);
        }
    }
}

// Cuts at the first separator, so "A.b.c" gives "A". The result is empty when the separator is
// absent, which is why callers test for it first.
std::string RuleFactory05::parseObjName(const std::string& text, const std::string& separator) {
    const std::size_t at = text.find(separator);
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

// Returns the left names that occur as the object part of a path in the creates, in the order of
// leftNames.
std::vector<std::string> RuleFactory05::checkCreate(const CheckContext& context, const NameSet& leftNames) {
    const std::string createJson = rowValue(context.dataMap, "CreateJson");
    const std::string createsJson = rowValue(context.dataMap, "CreatesJson");
    if (createJson.empty() && createsJson.empty()) {
        return {};
    }
    NameSet names;
    // CreatesJson takes precedence: CreateJson is read only when CreatesJson is empty, so the two
    // are not combined.
    if (createsJson.empty()) {
        parsePath(FastJsonObject(createJson), names);
    } else {
        for (const JsonValue& item : FastJsonObject(createsJson).getFastJsonArray("creates")) {
            parsePath(FastJsonObject(item), names);
        }
    }
    NameSet used;
    for (const std::string& name : names) {
        if (name.find('.') != std::string::npos) {
            used.insert(parseObjName(name, "."));
        }
        if (name.find(':') != std::string::npos) {
            used.insert(parseObjName(name, ":"));
        }
    }
    std::vector<std::string> result;
    for (const std::string& name : leftNames) {
        if (used.contains(name)) {
            result.push_back(name);
        }
    }
    return result;
}

// Merges both uses by object. With createUsed [A] and innerUse holding A with X and B with Y, the
// result is one check for A with createUsed and innerJoin [X], followed by one for B with
// innerJoin [Y]. innerUse is consumed on the way.
CheckList RuleFactory05::formatCheckInfo(UseMap& innerUse, const std::vector<std::string>& createUsed) {
    CheckList checks;
    for (const std::string& name : createUsed) {
        FastJsonObject check;
        check.put("name", name);
        check.put("createUsed", true);
        if (const auto it = innerUse.find(name); it != innerUse.end()) {
            check.put("innerJoin", it->second.items());
            // Without this the loop below would produce a second check for the same object. It has
            // to follow the use of it, which the erase invalidates.
            innerUse.erase(name);
        }
        checks.push_back(std::move(check));
    }
    for (const auto& [name, inner] : innerUse) {
        FastJsonObject check;
        check.put("name", name);
        check.put("innerJoin", inner.items());
        checks.push_back(std::move(check));
    }
    return checks;
}

// Handles one merged check and appends one finding, even when the object is used in both ways.
// Entry 0 of errorListTemplate is the inner join line and entry 1 the create line, so their order
// in the rule matters.
bool RuleFactory05::formatMsg(CheckContext& context, const FastJsonObject& check) {
    const std::optional<MessageSource> source = messageSource(check, context);
    if (!source) {
        return false;
    }
    const auto& [rule, appName, className] = *source;
    const std::string& ruleId = context.dataMap.at("FacRuleId");
    const std::string objName = check.getString("name");
    MessageArgMap values{{1, appName}, {2, className}, {3, objName}};

    const std::string& innerTemplate = rule.errorListTemplate.at(0);
    const std::string& createTemplate = rule.errorListTemplate.at(1);
    std::vector<std::string> lines;
    // A check built from createUsed alone has no innerJoin key, and one built from innerUse alone
    // has no createUsed key, so both reads have to accept a missing key.
    const std::vector<std::string> inner = check.getStringArray("innerJoin", false);
    if (!inner.empty()) {
        values.put(4, joinTexts(inner));
        lines.push_back(fillLenient(innerTemplate, values));
    }
    if (check.getBool("createUsed", false)) {
        lines.push_back(fillLenient(createTemplate, values));
    }
    MessageBuilder numbered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are numbered only when there are two, giving "1、" and "2、" as prefixes; a single
        // line stays bare.
        numbered.add(lines.size() > 1 ? std::to_string(i + 1).append("、").append(lines[i]) : lines[i]);
    }

    const std::string& text = rule.repairSugTemplate.front();
    FastJsonObject link = linkObject({{"key", "5%"},
                                      {"label", FACTORY_MODEL},
                                      {"id", appName},
                                      {"model", "factory"},
                                      {"ruleId", ruleId},
                                      {"className", className}});
    FastJsonObject suggestionJson;
    // Value 5 is still absent here, because the link supplies it through its key "5%"; the plain
    // suggestion further down is filled after the label has been added.
    suggestionJson.put("repairSug",
                       FastJsonArray().add(sugEntry(fillLenient(text, values), FastJsonArray().add(link))));
    values.put(5, FACTORY_MODEL);

    FastJsonObject repair;
    repair.put("appName", appName);
    repair.put("className", className);
    repair.put("objName", objName);
    // The rule id goes out as a number here, whereas the link above carries it as text.
    repair.put("ruleId", base::util::StringToInt64(ruleId));
    // The member is overwritten for each check and ends up with the last one; the finding keeps
    // its own repair object.
    repairJson = repair;

    CheckResultContext finding;
    finding.errorMsg = numbered.toString("\n");
    finding.repairSugString = fillLenient(text, values);
    finding.repairSugJson = suggestionJson;
    finding.repairJson = repair;
    finding.filePath = rowValue(context.dataMap, "FilePath");
    finding.ruleId = rule.ruleId;
    finding.modelName = rule.modelName;
    std::vector<std::string> identity = ruleIdentity(context);
    // The object name alone tells the findings of a rule apart. The inner join names are left out,
    // so the code does not depend on which joins use the object.
    identity.push_back(objName);
    finding.uniqueCode = std::to_string(keyedUniqueCode(context, identity));
    context.resultContext.push_back(std::move(finding));
    return true;
}

}  // namespace base::task::consistency::strategy::factory
