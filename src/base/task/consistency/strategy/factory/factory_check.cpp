/*
 * Reduces a factory row's JSON columns to two maps, interface names with the members used on them
 * and property names with the references in their values, and passes them to overridable checks.
 * doExecute gathers the maps from the select and create sections, splits the declarations by tree,
 * then calls checkTree for each tree, checkProperties, and formatMsg last. The base versions of
 * these three find nothing; a derived class supplies them and can ask searchIntfData which members
 * the tree interfaces define. That lookup works from a cache kept across rows and falls back to a
 * query of its own.
 */
#include "base/task/consistency/strategy/factory/factory_check.h"

#include <algorithm>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/constant/rule_constants.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/factory/factory_labels.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::factory {

namespace {

// Matches a ${...} parameter whose inside is made of letters, digits, dots and colons only, or is
// empty. Other characters inside the braces, such as a space, keep it from matching.
const char PARAMETER_PATTERN[] = R"(\$\{[A-Za-z0-9\.:]*\})";
const char DEVICE_PREFIX[] = "DeviceTree[";
const char RESOURCE_PREFIX[] = "ResourceTree[";

// The non-empty parts of text cut at every occurrence of separator.
std::vector<std::string> nonEmptyParts(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // The separator must not be empty, or begin would never move. When the last part has been
    // taken, begin lands beyond text.size() and the loop ends. "a;;b" cut at ";" gives "a" and
    // "b".
    while (begin <= text.size()) {
        std::size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            at = text.size();
        }
        if (at > begin) {
            parts.push_back(text.substr(begin, at - begin));
        }
        begin = at + separator.size();
    }
    return parts;
}

void putAll(UseMap& target, const UseMap& source) {
    for (const auto& [key, names] : source) {
        target.put(key, names);
    }
}

}  // namespace

FactoryCheck::FactoryCheck(base::common::users::User& user)
    : DefaultCheck(user), treeIntfDao(std::make_shared<base::dao::parse_table::TreeIntfParserDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::FactoryParserDao>(user);
}

std::optional<FactoryCheck::MessageSource> FactoryCheck::messageSource(const FastJsonObject& check,
                                                                       const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    // An empty check or a missing template means there is nothing to format. The two columns are
    // read with at() only after this test, so a row lacking them throws only when there is
    // something to report.
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return std::nullopt;
    }
    return MessageSource{rule, context.dataMap.at("AppName"), context.dataMap.at("ClassName")};
}

// Lets a row through when it holds a create or a select text and its import list names at least
// one entry of TREE_LIST. The list is expected in the form {"import": [...]}; without that array
// the row is refused just like one that imports no tree.
StringResult FactoryCheck::preExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    // The batch id enters the refusal messages in its optional form, "Some(7)" or "None".
    const std::string batch = ConsistencyUtil::optionalText(row, "BatchId");
    std::string create = rowValue(row, "CreatesJson");
    if (create.empty()) {
        create = rowValue(row, "CreateJson");
    }
    if (create.empty() && rowValue(row, "SelectMap").empty()) {
        return {false, "data is null in " + batch};
    }
    const std::string refused = batch + " does not import device tree or resource tree";
    const std::string importText = rowValue(row, "ImportList");
    if (importText.empty()) {
        return {false, refused};
    }
    const FastJsonObject imports(importText);
    if (!imports.hasKey("import", base::util::json::JsonKind::Array)) {
        return {false, refused};
    }
    const auto& trees = constant::TREE_LIST();
    bool known = false;
    for (const JsonValue& item : imports.getFastJsonArray("import")) {
        known = std::find(trees.begin(), trees.end(), item.asString()) != trees.end() || known;
    }
    return known ? StringResult{true, SUCCESS} : StringResult{false, refused};
}

// A failed create section does not stop the row: ok is returned only at the end, after the select
// uses and the properties have been checked and formatted. A row without "DeclareMap" does stop
// here, before checkTree, checkProperties or formatMsg is called.
StringResult FactoryCheck::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string createJson = rowValue(row, "CreateJson");
    const std::string createsJson = rowValue(row, "CreatesJson");
    const UseMap selectMap = checkSelect(rowValue(row, "SelectMap"));
    CheckList checks;
    UseMap intfUseMap;
    UseMap propRefMap;
    // CreatesJson wins over CreateJson when both are filled, the same preference as in preExecute.
    const bool ok = createsJson.empty() ? checkCreate(FastJsonObject(createJson), intfUseMap, propRefMap)
                                        : checkCreates(FastJsonObject(createsJson), intfUseMap, propRefMap);
    DeclareMap deviceDeclareMap;
    DeclareMap resourceDeclareMap;
    if (!splitDeclareMap(row, deviceDeclareMap, resourceDeclareMap)) {
        return {false, "fail"};
    }
    // The uses of the select and create sections are joined before the checks, so an interface
    // used in both is judged once with all its members.
    mergeHashMap(intfUseMap, selectMap);
    if (!intfUseMap.empty()) {
        // The use map is not split by tree: both calls get all of it and differ in the declare map
        // and the tree type, so an override has to go by its declare map to know which names
        // concern it.
        for (auto& check : checkTree(deviceDeclareMap, intfUseMap, base::constant::DEVICE_TREE_TYPE, context)) {
            checks.push_back(std::move(check));
        }
        for (auto& check : checkTree(resourceDeclareMap, intfUseMap, base::constant::RESOURCE_TREE_TYPE, context)) {
            checks.push_back(std::move(check));
        }
    }
    if (!propRefMap.empty()) {
        for (auto& check : checkProperties(propRefMap, context)) {
            checks.push_back(std::move(check));
        }
    }
    // The list holds the device results first, then the resource results, then the properties.
    // formatMsg is called even when the list is empty, and its return value does not affect the
    // row's result.
    formatMsg(checks, context);
    return ok ? StringResult{true, SUCCESS} : StringResult{false, "fail"};
}

CheckList FactoryCheck::checkTree(const DeclareMap& /*declareMap*/, const UseMap& /*parseResult*/,
                                  const std::string& /*dataType*/, CheckContext& /*context*/) {
    // The default is a list with one empty object, not an empty list, so an override of formatMsg
    // still meets an entry. messageSource answers nullopt for such an object.
    return {FastJsonObject()};
}

CheckList FactoryCheck::checkProperties(const UseMap& /*parseResult*/, CheckContext& /*context*/) {
    return {FastJsonObject()};
}

bool FactoryCheck::formatMsg(const CheckList& /*result*/, CheckContext& /*context*/) {
    return false;
}

// ---- expressions --------------------------------------------------------------------------------------

NameSet FactoryCheck::parserString(const std::string& text) {
    NameSet names;
    // A text is cut into statements at ";" and each of these into stages at "|>". "<=/Fan.Speed |>
    // expr($1 + ${Pump.Rate})" gives "Fan.Speed" from its first stage and "Pump.Rate" from its
    // second. A stage starting with "<=/" or "#/" is taken whole as one name, so parameters inside
    // it are not searched for.
    for (const std::string& chain : nonEmptyParts(text, ";")) {
        for (const std::string& rawSegment : nonEmptyParts(chain, "|>")) {
            const std::string segment(base::util::trimView(rawSegment));
            if (segment.starts_with("<=/")) {
                names.insert(segment.substr(3));
            } else if (segment.starts_with("#/")) {
                names.insert(segment.substr(2));
            } else {
                for (const std::string& parameter : base::util::regexFindAll(PARAMETER_PATTERN, segment)) {
                    // Cutting at "${" drops the opening and the substr drops everything from "}"
                    // on. An empty "${}" yields an empty name, which formatInterfaceProperty later
                    // discards because it has no two parts.
                    for (const std::string& part : nonEmptyParts(parameter, "${")) {
                        names.insert(part.substr(0, part.find('}')));
                    }
                }
            }
        }
    }
    return names;
}

// Cuts the interface name out of a declaration: "DeviceTree['Fan_1']" without the prefix and the
// last character is "'Fan_1'", and without the quotes Fan_1. The prefix is removed by length
// alone, so the caller has to have tested for it.
std::string FactoryCheck::getDeclareSubStr(const std::string& value, const std::string& prefix) {
    // Without this test the unsigned subtraction below could wrap round. "DeviceTree[" alone
    // throws here, while "DeviceTree[]" passes and gives an empty name.
    if (value.size() < prefix.size() + 1) {
        throw std::out_of_range("declaration holds no interface: " + value);
    }
    std::string name = value.substr(prefix.size(), value.size() - prefix.size() - 1);
    if (name.starts_with('\'')) {
        name.erase(0, 1);
    }
    if (name.ends_with('\'')) {
        name.pop_back();
    }
    return name;
}

// Sorts the declared variables by the prefix of their value and skips values with neither prefix.
// False means only that the column is absent; a declaration too short to hold a name throws out of
// getDeclareSubStr instead.
bool FactoryCheck::splitDeclareMap(const RowMap& dataMap, DeclareMap& deviceMap, DeclareMap& resourceMap) {
    const auto it = dataMap.find("DeclareMap");
    if (it == dataMap.end()) {
        return false;
    }
    const FastJsonObject declarations(it->second);
    for (const auto& [name, value] : declarations.getFields()) {
        const std::string& text = value.asString();
        if (text.starts_with(DEVICE_PREFIX)) {
            deviceMap.put(std::string(name), getDeclareSubStr(text, DEVICE_PREFIX));
        } else if (text.starts_with(RESOURCE_PREFIX)) {
            resourceMap.put(std::string(name), getDeclareSubStr(text, RESOURCE_PREFIX));
        }
    }
    return true;
}

UseMap FactoryCheck::formatInterfaceProperty(const NameSet& texts) {
    NameSet names;
    for (const std::string& text : texts) {
        for (const std::string& name : parserString(text)) {
            names.insert(name);
        }
    }
    UseMap map;
    for (const std::string& name : names) {
        const std::vector<std::string> parts = nonEmptyParts(name, ".");
        // Only the first two parts count: "Fan.Speed.Max" puts "Speed" under "Fan", and a name
        // without a dot, such as "Fan", leaves no entry.
        if (parts.size() >= 2) {
            map[parts[0]].insert(parts[1]);
        }
    }
    return map;
}

void FactoryCheck::parsePath(const FastJsonObject& create, UseMap& map) {
    for (const char* key : {"Path", "ObjectName"}) {
        if (create.hasKey(key)) {
            putAll(map, formatInterfaceProperty(parserString(create.getString(key))));
        }
    }
}

// Collects the references into one flat set, with interface and member still joined: a "Path" of
// "/Fans/${Fan.Id}" adds "Fan.Id".
void FactoryCheck::parsePath(const FastJsonObject& create, NameSet& names) {
    for (const char* key : {"Path", "ObjectName"}) {
        if (create.hasKey(key)) {
            for (const std::string& name : parserString(create.getString(key))) {
                names.insert(name);
            }
        }
    }
}

// Takes over the string items and passes over numbers, objects and other kinds. The result tells
// whether at least one string was met, not whether the set grew.
bool FactoryCheck::getParamValue(const std::vector<JsonValue>& items, NameSet& names) {
    bool found = false;
    for (const JsonValue& item : items) {
        if (item.isString()) {
            names.insert(item.asString());
            found = true;
        }
    }
    return found;
}

bool FactoryCheck::formatParameters(const FastJsonObject& condition, NameSet& names) {
    if (!condition.hasKey("parameters")) {
        return false;
    }
    const FastJsonArray parameters = condition.getFastJsonArray("parameters");
    const std::string op = condition.hasKey("operator") ? condition.getString("operator") : "";
    if (parameters.size() == 0) {
        return false;
    }
    // Under "and" each item is a condition of its own, and its direct string parameters are taken:
    // {"operator": "and", "parameters": [{"parameters": ["#/Fan.Id", 1]}]} adds "#/Fan.Id".
    // Conditions nested deeper are not followed. With another operator, or none, the strings are
    // read from this level. The texts are added unparsed.
    if (op == "and") {
        for (const JsonValue& item : parameters) {
            const FastJsonObject inner(item);
            if (inner.hasKey("parameters")) {
                const FastJsonArray operands = inner.getFastJsonArray("parameters");
                if (operands.size() > 0) {
                    getParamValue(std::vector<JsonValue>(operands.begin(), operands.end()), names);
                }
            }
        }
        return true;
    }
    return getParamValue(std::vector<JsonValue>(parameters.begin(), parameters.end()), names);
}

// A join's "on" has the same form as a where condition, so formatParameters reads both; a join
// without "on" adds nothing.
void FactoryCheck::formatJoin(const std::vector<FastJsonObject>& joins, NameSet& names) {
    for (const FastJsonObject& join : joins) {
        if (join.hasKey("on")) {
            formatParameters(FastJsonObject(join.getJsonVal("on")), names);
        }
    }
}

// Reads only the direct string values of each item's "Properties". The texts of all items go into
// one set before they are parsed, and the result is merged into the map, so uses found earlier
// stay.
void FactoryCheck::parseInterfaces(const std::vector<JsonValue>& items, UseMap& map) {
    NameSet texts;
    for (const JsonValue& item : items) {
        const FastJsonObject properties(FastJsonObject(item).getJsonVal("Properties"));
        for (const auto& [name, value] : properties.getFields()) {
            if (value.isString()) {
                texts.insert(value.asString());
            }
        }
    }
    if (!texts.empty()) {
        mergeHashMap(map, formatInterfaceProperty(texts));
    }
}

bool FactoryCheck::parseProperties(const FastJsonObject& properties, UseMap& map) {
    if (properties.isEmpty()) {
        return false;
    }
    for (const auto& [name, value] : properties.getFields()) {
        if (value.isString()) {
            // The entry is made before the value is parsed, so a string property without
            // references still gets an empty set, and that alone makes doExecute call
            // checkProperties. {"Speed": "<=/Fan.Rate"} gives "Speed" with "Fan.Rate", not split
            // at the dot.
            NameSet& refs = map[name];
            for (const std::string& ref : parserString(value.asString())) {
                refs.insert(ref);
            }
        }
    }
    return true;
}

// Adds to the target and removes nothing: {Fan: {Speed}} merged with {Fan: {Id}, Pump: {Rate}}
// becomes {Fan: {Speed, Id}, Pump: {Rate}}. A source key with an empty set still creates its
// entry.
void FactoryCheck::mergeHashMap(UseMap& target, const UseMap& source) {
    for (const auto& [key, names] : source) {
        NameSet& into = target[key];
        for (const std::string& name : names) {
            into.insert(name);
        }
    }
}

bool FactoryCheck::keepTreeInterfaces() const {
    if (treeInterfacesRead_.current(*treeIntfDao)) {
        return true;
    }
    // The members of every tree interface, read once while the table stays unchanged instead of once per row.
    treeInterfaces_.clear();
    base::util::domain::SqlContext all;
    all.select = {"TableType", "IntfName", "DataKey", "FilePath"};
    // The order fixes both the sequence of an interface's members and the row whose file path
    // searchIntfData reports, which is the first.
    all.orderBy.push_back({"Id", "ASC"});
    all.countRows = false;
    const bool kept = treeInterfacesRead_.read(*treeIntfDao, all, [this](const base::util::domain::SqlRow& row) {
        treeInterfaces_[std::make_pair(sqlValue(row, "TableType"), sqlValue(row, "IntfName"))].push_back(
            TreeInterfaceRow{sqlValue(row, "DataKey"), sqlValue(row, "FilePath")});
    });
    // A failed read may have stored some of the rows already. They must not pass for the whole
    // table, so they are dropped, and false sends searchIntfData to its own query.
    if (!kept) {
        treeInterfaces_.clear();
    }
    return kept;
}

// Gives, for each declared interface found in the tree type, its file path and members. Variables
// declared on the same interface share one entry. An interface without rows is simply absent, and
// after a failed query all of them are, so a caller cannot tell the two cases apart from the
// result.
IntfDataMap FactoryCheck::searchIntfData(const DeclareMap& declareMap, const std::string& tableType) const {
    IntfDataMap found;
    if (declareMap.empty()) {
        return found;
    }
    std::vector<std::string> interfaces;
    for (const auto& [name, intf] : declareMap) {
        interfaces.push_back(intf);
    }
    if (keepTreeInterfaces()) {
        // As the query below reads them through the (TableType, IntfName) index: the names in ascending
        // order, each once, the rows of one name in Id order.
        std::sort(interfaces.begin(), interfaces.end());
        interfaces.erase(std::unique(interfaces.begin(), interfaces.end()), interfaces.end());
        for (const std::string& intf : interfaces) {
            const auto rows = treeInterfaces_.find(std::make_pair(tableType, intf));
            // An empty name, as "DeviceTree[]" declares it, is skipped here just as the query path
            // below skips it.
            if (intf.empty() || rows == treeInterfaces_.end()) {
                continue;
            }
            // front() is valid because a key enters treeInterfaces_ only together with a row.
            IntfData data{rows->second.front().filePath, {}};
            for (const TreeInterfaceRow& row : rows->second) {
                data.members.push_back(row.dataKey);
            }
            found.putNew(intf, std::move(data));
        }
        return found;
    }
    base::util::domain::SqlContext query;
    query.select = {"IntfName", "DataKey", "FilePath"};
    query.appendWhere({{"TableType", tableType}}, {{"IntfName", interfaces}});
    const auto rows = treeIntfDao->getData(query);
    if (!rows.errorCode) {
        return found;
    }
    for (const auto& row : rows.data) {
        const std::string intf = sqlValue(row, "IntfName");
        if (intf.empty()) {
            continue;
        }
        auto it = found.find(intf);
        // The first row of a name sets its file path; later rows add only their data key, which
        // matches what the cached path returns.
        if (it == found.end()) {
            found.putNew(intf, IntfData{sqlValue(row, "FilePath"), {sqlValue(row, "DataKey")}});
        } else {
            it->second.members.push_back(sqlValue(row, "DataKey"));
        }
    }
    return found;
}

// ---- sections -----------------------------------------------------------------------------------------

UseMap FactoryCheck::checkSelect(const std::string& select) {
    if (select.empty()) {
        return {};
    }
    const FastJsonObject object(select);
    // Where and join conditions feed one set of raw texts, parsed together at the end: a where on
    // "#/Fan.Id" comes out as "Fan" with "Id". A "where" that is not an object is passed over.
    NameSet parameters;
    if (object.hasKey("where", base::util::json::JsonKind::Object)) {
        formatParameters(object.getChild("where"), parameters);
    }
    for (const char* join : {"innerJoin", "leftJoin"}) {
        if (object.hasKey(join)) {
            std::vector<FastJsonObject> joins;
            for (const JsonValue& item : object.getFastJsonArray(join)) {
                joins.emplace_back(item);
            }
            formatJoin(joins, parameters);
        }
    }
    return parameters.empty() ? UseMap() : formatInterfaceProperty(parameters);
}

bool FactoryCheck::checkCreates(const FastJsonObject& creates, UseMap& intfUseMap, UseMap& propRefMap) {
    const FastJsonArray items = creates.getFastJsonArray("creates");
    std::int64_t failed = 0;
    for (const JsonValue& item : items) {
        if (!checkCreate(FastJsonObject(item), intfUseMap, propRefMap)) {
            ++failed;
        }
    }
    // The section fails only when no item succeeded: one empty item of three still gives true,
    // three of three give false. An empty "creates" array also gives false, since 0 equals 0.
    return failed != items.size();
}

// Adds the uses of one create object to maps that are never cleared here, which lets checkCreates
// run it over many items with the same two maps. Only an empty object gives false; one without
// "Interfaces" or "Properties" still counts as checked.
bool FactoryCheck::checkCreate(const FastJsonObject& create, UseMap& intfUseMap, UseMap& propRefMap) {
    if (create.isEmpty()) {
        return false;
    }
    parsePath(create, intfUseMap);
    if (create.hasKey("Interfaces")) {
        const FastJsonArray items = create.getFastJsonArray("Interfaces");
        parseInterfaces(std::vector<JsonValue>(items.begin(), items.end()), intfUseMap);
    }
    if (create.hasKey("Properties")) {
        parseProperties(FastJsonObject(create.getJsonVal("Properties")), propRefMap);
    }
    return true;
}

std::string facRuleId(const CheckContext& context) {
    return rowValue(context.dataMap, "FacRuleId");
}

// The link names its factory class by "id", which is the AppName, and "className" together, not by
// a file path.
FastJsonObject factoryLink(const std::string& key, const std::string& label, const CheckContext& context) {
    FastJsonObject link;
    link.put("key", key);
    link.put("label", label);
    link.put("model", "factory");
    link.put("ruleId", facRuleId(context));
    link.put("id", rowValue(context.dataMap, "AppName"));
    link.put("className", rowValue(context.dataMap, "ClassName"));
    return link;
}

FastJsonObject linkObject(const std::vector<std::pair<std::string, std::string>>& members) {
    FastJsonObject result;
    for (const auto& [key, value] : members) {
        result.put(key, value);
    }
    return result;
}

FastJsonObject sugEntry(const std::string& msg, const base::util::json::FastJsonArray& data) {
    FastJsonObject result;
    result.put("msg", msg);
    result.put("data", data);
    return result;
}

// The three values stand in a fixed order and fit the identity argument of keyedUniqueCode, so
// changing the order or adding a value changes every code hashed from them. A missing column is
// written as "None" and keeps its place, which sets it apart from an empty one.
std::vector<std::string> ruleIdentity(const CheckContext& context) {
    const RowMap& row = context.dataMap;
    return {rule_helpers::ConsistencyUtil::optionalText(row, "AppName"),
            rule_helpers::ConsistencyUtil::optionalText(row, "ClassName"),
            rule_helpers::ConsistencyUtil::optionalText(row, "FacRuleId")};
}

}  // namespace base::task::consistency::strategy::factory
