/*
 * Finds two kinds of gap in a factory rule: members it reads from a declared interface that the
 * interface does not define, and properties its creates set that the class does not have.
 * checkTree and checkProperties build check objects tagged "Interface" or "properties" under
 * checkType, and formatMsg reads that tag to pick the message builder. Findings go onto the
 * context's resultContext, one per check, with a code derived from what the check is about. The
 * keys of a check object tie the two halves together, so a renamed key has to change in both.
 */
#include "base/task/consistency/strategy/factory/rule_factory02.h"

#include "base/dao/parse_table/mds_model_prop_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::factory {

RuleFactory02::RuleFactory02(base::common::users::User& user)
    : FactoryCheck(user), modelPropDao_(std::make_shared<base::dao::parse_table::MdsModelPropParserDao>(user)) {}

// Joins three maps: parseResult leads from declared name to the members read, declareMap from
// declared name to interface, and defined from interface to its members and file path. If m is
// declared as interface I, which defines A and B, and the rule reads A and C through m, the
// outcome is one check with name I, declaredName m and propertiesList [C].
CheckList RuleFactory02::checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                   CheckContext& /*context*/) {
    const IntfDataMap defined = searchIntfData(declareMap, dataType);
    if (defined.empty() || parseResult.empty()) {
        return {};
    }
    CheckList checks;
    for (const auto& [name, members] : parseResult) {
        const auto declared = declareMap.find(name);
        if (declared == declareMap.end()) {
            continue;
        }
        const auto definition = defined.find(declared->second);
        // Without a definition in this tree there is no member list to compare with, so the name
        // is passed over instead of having all its members reported as lacking.
        if (definition == defined.end()) {
            continue;
        }
        NameSet known;
        for (const std::string& member : definition->second.members) {
            known.insert(member);
        }
        std::vector<std::string> lacking;
        for (const std::string& member : members) {
            if (!known.contains(member)) {
                lacking.push_back(member);
            }
        }
        if (lacking.empty()) {
            continue;
        }
        FastJsonObject check = linkObject({{"name", declared->second},
                                           {"path", definition->second.filePath},
                                           {"model", dataType},
                                           {"checkType", "Interface"}});
        check.put("propertiesList", lacking);
        // Two declared names may stand for the same interface; this key keeps their checks apart
        // in formatUniqueCode.
        check.put("declaredName", name);
        checks.push_back(std::move(check));
    }
    return checks;
}

// The keys of parseResult are the property names; the refs play no part. Names found for the class
// are taken off the list and the rest is reported together: with a, b and c set and rows for a and
// c, propertiesList is [b].
CheckList RuleFactory02::checkProperties(const UseMap& parseResult, CheckContext& context) {
    if (parseResult.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& [name, refs] : parseResult) {
        names.push_back(name);
    }
    SqlContext query;
    query.select = {"DISTINCT DataKey"};
    query.appendWhere(
        {{"AppName", rowValue(context.dataMap, "AppName")}, {"ClassName", rowValue(context.dataMap, "ClassName")}},
        {{"DataKey", names}});
    const auto rows = modelPropDao_->getData(query);
    // A failed read and a read without rows both end without a check, so a check arises only if at
    // least one of the names was found for the class.
    if (!rows.errorCode || rows.data.empty()) {
        return {};
    }
    NameSet known;
    for (const auto& row : rows.data) {
        known.insert(sqlValue(row, "DataKey"));
    }
    std::erase_if(names, [&known](const std::string& name) { return known.contains(name); });
    if (names.empty()) {
        return {};
    }
    FastJsonObject check = linkObject({{"checkType", "properties"}});
    check.put("propertiesList", names);
    return {check};
}

bool RuleFactory02::formatMsg(const CheckList& result, CheckContext& context) {
    if (result.empty()) {
        return false;
    }
    for (const FastJsonObject& check : result) {
        MessageBuilder error;
        MessageBuilder suggestion;
        FastJsonArray entries;
        if (check.getString("checkType", false) == "Interface") {
            formatIntfMsg(check, error, suggestion, entries, context);
        } else {
            formatPropMsg(check, error, suggestion, entries, context);
        }
        CheckResultContext finding;
        finding.errorMsg = error.toString();
        finding.repairSugString = suggestion.toString();
        finding.repairSugJson.put("repairSug", entries);
        finding.filePath = rowValue(context.dataMap, "FilePath");
        finding.ruleId = context.ruleContext.ruleId;
        finding.modelName = context.ruleContext.modelName;
        finding.uniqueCode = std::to_string(formatUniqueCode(context, check));
        context.resultContext.push_back(std::move(finding));
    }
    return true;
}

bool RuleFactory02::formatIntfMsg(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const std::optional<MessageSource> source = messageSource(check, context);
    if (!source) {
        return false;
    }
    const auto& [rule, appName, className] = *source;
    const std::string name = check.getString("name");
    const std::vector<std::string> lacking = check.getStringArray("propertiesList");
    const MessageArgMap values{
        {1, appName}, {2, className}, {3, name}, {4, base::util::stringConcat(lacking, ",")}, {5, FACTORY_PAGE}};
    error.add(rule.errorListTemplate.at(0), values, true);
    suggestion.add(rule.repairSugTemplate.at(0), values, true);
    // Numbers 3 and 5 are left out of this map, as the link objects below carry them in their keys
    // "3%" and "5%". The plain suggestion has no links and gets all five values.
    const std::string msg = MessageBuilder::formatMessage(
        rule.repairSugTemplate.at(0), MessageArgMap{{1, appName}, {2, className}, {4, joinTexts(lacking)}});
    FastJsonArray data;
    data.add(linkObject({{"key", "3%"},
                         {"label", name},
                         {"id", check.getString("path")},
                         {"model", check.getString("model")},
                         {"type", check.getString("checkType")}}));
    data.add(factoryLink("5%", FACTORY_PAGE, context));
    entries.add(sugEntry(msg, data));
    return true;
}

bool RuleFactory02::formatPropMsg(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const std::optional<MessageSource> source = messageSource(check, context);
    if (!source) {
        return false;
    }
    const auto& [rule, appName, className] = *source;
    MessageArgMap values{{1, appName}, {2, className}, {3, joinTexts(check.getStringArray("propertiesList"))}};
    // Entry 1 of both template lists serves properties and entry 0 serves interfaces, so the order
    // of the rule's templates matters.
    error.add(rule.errorListTemplate.at(1), values, true);
    entries.add(sugEntry(
        fillLenient(rule.repairSugTemplate.at(1), values),
        FastJsonArray().add(linkObject({{"key", "5%"}, {"label", MDS_PAGE}, {"model", "mds"}, {"id", appName}}))));
    // Added after the entry text is filled: there the link with key "5%" supplies the page, while
    // the plain suggestion needs the label itself.
    values.put(5, MDS_PAGE);
    suggestion.add(rule.repairSugTemplate.at(1), values, true);
    return true;
}

// The lacking members are not part of the identity, so the code does not depend on which members
// or properties a check lists. The constant "properties" is enough for the other kind because
// checkProperties returns at most one check.
std::int64_t RuleFactory02::formatUniqueCode(const CheckContext& context, const FastJsonObject& check) {
    std::vector<std::string> identity = ruleIdentity(context);
    if (check.getString("checkType", false) == "Interface") {
        identity.push_back(check.getString("model"));
        identity.push_back(check.getString("name"));
        identity.push_back(check.getString("declaredName"));
    } else {
        identity.emplace_back("properties");
    }
    return keyedUniqueCode(context, identity);
}

std::string RuleFactory02::toString() const {
    return "RuleFactory02";
}

}  // namespace base::task::consistency::strategy::factory
