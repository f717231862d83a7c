/*
 * Checks that the interfaces a rule declares are implemented by objects of the tree, and that the
 * path of each implementing object is known to the model interface table. checkTree reads the tree
 * rows and reports the interfaces without an object, then hands its per-object maps to
 * searchPathData, which adds one check per interface with uncovered objects. formatMsg turns all
 * checks into a single finding held in the inherited errorMsg, repairSugString and repairSugJson.
 * Two data sources are involved: the inherited dao for tree paths and modelIntfDao for the model
 * side.
 */
#include "base/task/consistency/strategy/factory/rule_factory03.h"

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::factory {

using base::util::domain::OrderedMap;

RuleFactory03::RuleFactory03(base::common::users::User& user)
    : FactoryCheck(user), modelIntfDao(std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user);
}

// parseResult serves only as a gate: once it is non-empty, every declared interface is checked,
// whether or not the rule uses it. Device tree calls end at once with no checks.
CheckList RuleFactory03::checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                   CheckContext& /*context*/) {
    CheckList result;
    if (parseResult.empty() || dataType == base::constant::DEVICE_TREE_TYPE || declareMap.empty()) {
        return result;
    }
    std::vector<std::string> declared;
    for (const auto& [name, intf] : declareMap) {
        declared.push_back(intf);
    }
    SqlContext query;
    query.select = {"Interface", "RegexPath", "ObjectPath", "ObjectName"};
    query.appendWhere({{"TableType", dataType}}, {{"Interface", declared}});
    // The row order decides the order of the objects within a finding, so sorting by Id keeps the
    // text the same from run to run on the same data.
    query.orderBy = {{"Id", "ASC"}};
    const auto rows = dao->getData(query);
    // A failed read must not look like an empty tree, which would report every declared interface
    // as unimplemented.
    if (!rows.errorCode) {
        return result;
    }
    NameSet implemented;
    OrderedMap<std::vector<std::string>> intfDataMap;
    OrderedMap<std::string> regexPathMap;
    OrderedMap<std::string> intfPathMap;
    for (const auto& row : rows.data) {
        const std::string intf = sqlValue(row, "Interface");
        const std::string regexPath = sqlValue(row, "RegexPath");
        const std::string objectName = sqlValue(row, "ObjectName");
        // A row lacking any of these three values does not count as an implementation, so an
        // interface with nothing but such rows is reported as unimplemented.
        if (intf.empty() || regexPath.empty() || objectName.empty()) {
            continue;
        }
        implemented.insert(intf);
        intfDataMap[intf].push_back(objectName);
        // Both path maps are keyed by object name and filled together, so they hold the same
        // objects; intfDataMap links each interface to those names.
        regexPathMap.put(objectName, regexPath);
        intfPathMap.put(objectName, sqlValue(row, "ObjectPath"));
    }
    std::erase_if(declared, [&implemented](const std::string& intf) { return implemented.contains(intf); });
    if (!declared.empty()) {
        FastJsonObject check = linkObject({{"checkType", "Implement"}});
        check.put("intfList", declared);
        result.push_back(std::move(check));
    }
    searchPathData(regexPathMap, intfPathMap, intfDataMap, result);
    return result;
}

// Compares by the regex path but reports the written path. If o1 has regex path P1, o2 has P2 and
// the model table knows only P1, then o2 is unmanaged, and the check for its interface lists the
// path from o2's JSON text. On a failed read the checks already in checkResult stay and no
// "manager" check is added.
bool RuleFactory03::searchPathData(OrderedMap<std::string>& regexPathMap, const OrderedMap<std::string>& intfPathMap,
                                   const OrderedMap<std::vector<std::string>>& intfDataMap,
                                   CheckList& checkResult) const {
    // No usable tree row means no paths to ask for; this also keeps an empty list out of the query
    // below.
    if (intfPathMap.empty()) {
        return false;
    }
    NameSet paths;
    for (const auto& [name, path] : regexPathMap) {
        paths.insert(path);
    }
    SqlContext query;
    query.select = {"DISTINCT NewIntfPath"};
    query.appendWhere({}, {{"NewIntfPath", paths.items()}});
    const auto rows = modelIntfDao->getData(query);
    if (!rows.errorCode) {
        return false;
    }
    NameSet managed;
    for (const auto& row : rows.data) {
        if (const std::string path = sqlValue(row, "NewIntfPath"); !path.empty()) {
            managed.insert(path);
        }
    }
    const OrderedMap<std::string> written = parseIntfPath(intfPathMap);
    NameSet unmanaged;
    for (const auto& [name, path] : regexPathMap) {
        if (!managed.contains(path)) {
            unmanaged.insert(name);
        }
    }
    // An object that implements two interfaces is listed in the check of both, as the grouping is
    // by interface and not by object.
    for (const auto& [intf, objects] : intfDataMap) {
        std::vector<std::string> dataList;
        for (const std::string& name : objects) {
            if (unmanaged.contains(name)) {
                const auto it = written.find(name);
                // An object whose text gave no path still adds an empty entry; dropping it could
                // leave dataList empty and lose the check for its interface.
                dataList.push_back(it == written.end() ? std::string() : it->second);
            }
        }
        if (!dataList.empty()) {
            FastJsonObject check = linkObject({{"checkType", "manager"}, {"intfName", intf}});
            check.put("dataList", dataList);
            checkResult.push_back(std::move(check));
        }
    }
    return true;
}

// Objects whose "path" is absent or not a string get no entry in the result, so callers have to
// look names up with find.
OrderedMap<std::string> RuleFactory03::parseIntfPath(const OrderedMap<std::string>& intfPathMap) {
    OrderedMap<std::string> paths;
    for (const auto& [name, text] : intfPathMap) {
        const FastJsonObject treeObject(text);
        if (treeObject.getJsonVal("path").isString()) {
            paths.put(name, treeObject.getString("path"));
        }
    }
    return paths;
}

// Unlike RuleFactory02, nothing is appended to resultContext here: the texts of all checks are
// joined by line breaks, in check order, and assigned to the members, replacing what they held.
// The entries array is shared by both builders and collects one suggestion per formatted check.
bool RuleFactory03::formatMsg(const CheckList& result, CheckContext& context) {
    if (result.empty()) {
        return false;
    }
    FastJsonArray entries;
    std::vector<std::string> errorLines;
    std::vector<std::string> suggestionLines;
    for (const FastJsonObject& check : result) {
        if (check.isEmpty()) {
            continue;
        }
        MessageBuilder error;
        MessageBuilder suggestion;
        if (check.getString("checkType", false) == "manager") {
            formatManager(check, error, suggestion, entries, context);
        } else {
            formatImplement(check, error, suggestion, entries, context);
        }
        errorLines.push_back(error.toString());
        suggestionLines.push_back(suggestion.toString());
    }
    errorMsg = base::util::stringConcat(errorLines, "\n");
    repairSugString = base::util::stringConcat(suggestionLines, "\n");
    if (entries.size() > 0) {
        repairSugJson.put("repairSug", entries);
    }
    return true;
}

bool RuleFactory03::formatImplement(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                    FastJsonArray& entries, const CheckContext& context) const {
    const std::optional<MessageSource> source = messageSource(check, context);
    if (!source) {
        return false;
    }
    const auto& [rule, appName, className] = *source;
    const std::string names = joinTexts(check.getStringArray("intfList"));
    MessageArgMap values{{1, appName}, {2, className}, {3, names}};
    // Has to be filled before 4 and 5 are put into values, because the link objects below carry
    // those numbers as "4%" and "5%". The plain texts come afterwards and receive the labels.
    const std::string msg = fillLenient(rule.repairSugTemplate.at(0), values);
    values.put(4, RESOURCE_PATH_LABEL);
    values.put(5, FACTORY_MODEL);
    error.add(rule.errorListTemplate.at(0), values, true);
    suggestion.add(rule.repairSugTemplate.at(0), values, true);
    FastJsonArray data;
    data.add(linkObject({{"key", "4%"},
                         {"label", RESOURCE_PATH_LABEL},
                         {"model", base::constant::RESOURCE_TREE_TYPE},
                         {"type", base::constant::TYPE_PATH}}));
    data.add(factoryLink("5%", FACTORY_MODEL, context));
    entries.add(sugEntry(msg, data));
    return true;
}

bool RuleFactory03::formatManager(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const std::optional<MessageSource> source = messageSource(check, context);
    if (!source) {
        return false;
    }
    const auto& [rule, appName, className] = *source;
    // Here 3 is the interface and 4 its paths, which moves the two page links to 5 and 6, one
    // higher than in formatImplement. The same fill order applies: the entry text first, then the
    // labels.
    MessageArgMap values{{1, appName},
                         {2, className},
                         {3, check.getString("intfName")},
                         {4, joinTexts(check.getStringArray("dataList"))}};
    const std::string msg = fillLenient(rule.repairSugTemplate.at(1), values);
    values.put(5, MDS_MANAGE);
    values.put(6, FACTORY_MODEL);
    error.add(rule.errorListTemplate.at(1), values, true);
    suggestion.add(rule.repairSugTemplate.at(1), values, true);
    FastJsonArray data;
    data.add(linkObject({{"key", "5%"}, {"label", MDS_MANAGE}, {"model", "mds"}}));
    data.add(factoryLink("6%", FACTORY_MODEL, context));
    entries.add(sugEntry(msg, data));
    return true;
}

std::string RuleFactory03::toString() const {
    return "RuleFactory03";
}

}  // namespace base::task::consistency::strategy::factory
