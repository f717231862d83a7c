/*
 * Compares the interfaces, members, properties and paths a factory rule uses with the tree, model
 * and DDS tables, and looks for left-joined objects that inner joins or creates rely on. The first
 * three classes fill the hooks of the frame: checkTree and checkProperties return check objects,
 * and formatMsg reads their members back by name. The last two bring their own preExecute and
 * doExecute. Results leave in one of two ways: as a single finding in the inherited errorMsg,
 * repairSugString and repairSugJson, or as items pushed to context.resultContext, each with its
 * own unique code.
 */
#include "base/task/consistency/strategy/factory/factory_rules.h"

#include "base/constant/kestrel_constant.h"
#include "base/dao/dds_intf_parser_dao.h"
#include "base/dao/mds_model_intf_parser_dao.h"
#include "base/dao/mds_model_prop_parser_dao.h"
#include "base/dao/tree_path_parse_detail_dao.h"
#include "base/task/consistency/util/consistency_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::factory {

using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::JsonValue;
using base::util::MessageArgMap;
using base::util::MessageBuilder;
using base::util::OrderedMap;
using base::util::SqlContext;
using tree::fillLenient;
using tree::joinTexts;
using tree::rowValue;
using tree::sqlValue;
using util::ConsistencyUtil;

namespace {

const char kSuccess[] = "success";
// These labels serve twice, as the label of a suggestion link and as a value filled into the plain
// suggestion text, so both show the same words.
const char kResourceIntfLabel[] = "资源协作接口";
const char kDeviceLabel[] = "设备树";
const char kFactoryPage[] = "Factory页面";
const char kFactoryModel[] = "Factory模型";
const char kMdsPage[] = "MDS页面";
const char kMdsManage[] = "MDS管理";
const char kResourcePathLabel[] = "资源协作路径";
const char kDdsPage[] = "DDS管理页面";

// Takes string members only; name lists and flags are added by the caller with put afterwards.
FastJsonObject object(const std::vector<std::pair<std::string, std::string>>& members) {
    FastJsonObject result;
    for (const auto& [key, value] : members) {
        result.put(key, value);
    }
    return result;
}

// The links in data carry a key such as "4%", whose number is the one the same label has among the
// values of the plain text. A new link therefore needs matching numbers in both places.
FastJsonObject entry(const std::string& msg, const FastJsonArray& data) {
    FastJsonObject result;
    result.put("msg", msg);
    result.put("data", data);
    return result;
}

// The identity of the row's factory rule in a unique code.
std::vector<std::string> ruleIdentity(const CheckContext& context) {
    const RowMap& row = context.dataMap;
    // The order is part of the identity. Callers append their own parts behind these three to tell
    // several findings of one factory rule apart.
    return {ConsistencyUtil::optionalText(row, "AppName"), ConsistencyUtil::optionalText(row, "ClassName"),
            ConsistencyUtil::optionalText(row, "FacRuleId")};
}

}  // namespace

// ---- rule_factory_01 --------------------------------------------------------------------------------

RuleFactory01::RuleFactory01(base::common::User& user) : FactoryCheck(user) {}

// Reports the interfaces that the rule's expressions use and this tree does not define. A used
// object name is first resolved to its interface through declareMap, then looked up among the
// definitions found.
CheckList RuleFactory01::checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                   CheckContext& /*context*/) {
    const IntfDataMap defined = searchIntfData(declareMap, dataType);
    // An empty lookup ends the check without a finding, so an interface is reported only when at
    // least one other declared interface was found in this tree.
    if (defined.empty() || parseResult.empty()) {
        return {};
    }
    CheckList missing;
    NameSet reported;
    for (const auto& [name, members] : parseResult) {
        const auto declared = declareMap.find(name);
        // A name that declareMap lacks is no matter for this tree, as the declarations were split
        // by tree before the call.
        if (declared == declareMap.end() || defined.find(declared->second) != defined.end()) {
            continue;
        }
        // Two object names may be declared with the same interface. With a and b both declared as
        // X and X undefined, the first insert succeeds and the second does not, so X is listed
        // once.
        if (reported.insert(declared->second)) {
            missing.push_back(object({{"interfaceName", declared->second}, {"dataType", dataType}}));
        }
    }
    return missing;
}

// Folds the missing interfaces of both trees into one finding for the row, kept in the inherited
// message members. The plain text and the JSON suggestion come from the same template but get
// different values.
bool RuleFactory01::formatMsg(const CheckList& result, CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (result.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    const std::string& text = rule.repairSugTemplate.front();
    std::vector<std::string> deviceNames;
    std::vector<std::string> resourceNames;
    // The hook defaults return one empty object, so a non-empty result can still hold nothing to
    // report. Such objects are passed over here, and the test after the loop ends the call when no
    // name is left.
    for (const FastJsonObject& check : result) {
        if (check.isEmpty()) {
            continue;
        }
        (check.getString("dataType") == base::constant::DEVICE_TREE_TYPE ? deviceNames : resourceNames)
            .push_back(check.getString("interfaceName"));
    }
    if (deviceNames.empty() && resourceNames.empty()) {
        return false;
    }
    std::string missingText;
    std::vector<FastJsonObject> links;
    MessageArgMap jsonValues;
    if (!resourceNames.empty()) {
        missingText += kResourceIntfLabel + joinTexts(resourceNames);
        // Links are inserted at the front, so the device link, handled second, ends up before the
        // resource link. With both kinds missing the order of keys is "5%", "4%" and then "6%",
        // which is appended last.
        links.insert(links.begin(), object({{"key", "4%"},
                                            {"label", kResourceIntfLabel},
                                            {"model", base::constant::RESOURCE_TREE_TYPE},
                                            {"type", base::constant::TYPE_INTERFACE}}));
    } else {
        // Without a missing resource interface there is no link with key "4%", so the label goes
        // into the JSON text as a plain value. The device branch does the same with number 5.
        jsonValues.put(4, kResourceIntfLabel);
    }
    if (!deviceNames.empty()) {
        // The joining word is needed only when resource interfaces were named before; with device
        // interfaces alone the text starts directly with them.
        missingText += (missingText.empty() ? "" : "和") + std::string("设备树接口") + joinTexts(deviceNames);
        links.insert(links.begin(), object({{"key", "5%"},
                                            {"label", kDeviceLabel},
                                            {"model", base::constant::DEVICE_TREE_TYPE},
                                            {"type", base::constant::TYPE_INTERFACE}}));
    } else {
        jsonValues.put(5, kDeviceLabel);
    }
    errorMsg = fillLenient(rule.mainErrorTemplate, {{1, appName}, {2, className}, {3, missingText}});
    // Here device names come first, while missingText starts with the resource names.
    std::vector<std::string> allNames = deviceNames;
    allNames.insert(allNames.end(), resourceNames.begin(), resourceNames.end());
    const std::string joined = joinTexts(allNames);
    repairSugString = fillLenient(
        text,
        {{1, appName}, {2, className}, {3, joined}, {4, kResourceIntfLabel}, {5, kDeviceLabel}, {6, kFactoryPage}});
    // Number 6 is never put into jsonValues, because the factory page is always given as a link;
    // the plain text above gets its label instead.
    jsonValues.put(1, appName);
    jsonValues.put(2, className);
    jsonValues.put(3, joined);
    FastJsonArray data;
    for (const FastJsonObject& link : links) {
        data.add(link);
    }
    data.add(object({{"key", "6%"},
                     {"label", kFactoryPage},
                     {"model", "factory"},
                     {"id", appName},
                     {"className", className},
                     {"ruleId", facRuleId(context)}}));
    repairSugJson.put("repairSug", FastJsonArray().add(entry(fillLenient(text, jsonValues), data)));
    return true;
}

std::string RuleFactory01::toString() const {
    return "RuleFactory01";
}

// ---- rule_factory_02 --------------------------------------------------------------------------------

RuleFactory02::RuleFactory02(base::common::User& user)
    : FactoryCheck(user), modelPropDao(std::make_shared<base::dao::MdsModelPropParserDao>(user)) {}

// Compares the members used of each declared object with the members its interface defines in this
// tree. There is one check object per object name, not per interface, so two names of one
// interface can each report their own missing members.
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
        // An interface without a definition has no member list to compare with; RuleFactory01 is
        // the rule that reports it.
        if (definition == defined.end()) {
            continue;
        }
        NameSet known;
        for (const std::string& member : definition->second.members) {
            known.insert(member);
        }
        // Keeps the order in which the members were used. With members id and size used and only
        // id defined, lacking becomes [size].
        std::vector<std::string> lacking;
        for (const std::string& member : members) {
            if (!known.contains(member)) {
                lacking.push_back(member);
            }
        }
        if (lacking.empty()) {
            continue;
        }
        // "name" holds the interface and "path" its defining file, which later becomes the link's
        // id. The value of checkType selects the formatter and also serves as the link's type.
        FastJsonObject check = object({{"name", declared->second},
                                       {"path", definition->second.filePath},
                                       {"model", dataType},
                                       {"checkType", "Interface"}});
        check.put("propertiesList", lacking);
        // Kept for formatUniqueCode, which could not tell two objects of the same interface apart
        // by the interface name.
        check.put("declaredName", name);
        checks.push_back(std::move(check));
    }
    return checks;
}

// Looks up the created property names among the model properties of the same application and
// class, and returns at most one check object that lists all names not found.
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
    const auto rows = modelPropDao->getData(query);
    // A failed read and an answer without rows both end the check, so names are reported only when
    // at least one of them is known for the class.
    if (!rows.errorCode || rows.data.empty()) {
        return {};
    }
    NameSet known;
    for (const auto& row : rows.data) {
        known.insert(sqlValue(row, "DataKey"));
    }
    // What stays is the missing part: with names a, b and c and rows for a and c, propertiesList
    // is [b].
    std::erase_if(names, [&known](const std::string& name) { return known.contains(name); });
    if (names.empty()) {
        return {};
    }
    FastJsonObject check = object({{"checkType", "properties"}});
    check.put("propertiesList", names);
    return {check};
}

// Pushes one finding per check object into the context instead of filling the inherited message
// members, so every interface and the property list get their own text, links and unique code.
bool RuleFactory02::formatMsg(const CheckList& result, CheckContext& context) {
    if (result.empty()) {
        return false;
    }
    for (const FastJsonObject& check : result) {
        MessageBuilder error;
        MessageBuilder suggestion;
        FastJsonArray entries;
        // Any other check type is taken as the property list, since checkTree and checkProperties
        // produce just these two kinds.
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

// Appends the texts and links for one object with missing members. Index 0 of both template lists
// belongs to interfaces, index 1 to properties. The row must have AppName and ClassName, as at()
// offers no fallback.
bool RuleFactory02::formatIntfMsg(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const RuleContext& rule = context.ruleContext;
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    const std::string name = check.getString("name");
    const std::vector<std::string> lacking = check.getStringArray("propertiesList");
    const MessageArgMap values{
        {1, appName}, {2, className}, {3, name}, {4, base::util::stringConcat(lacking, ",")}, {5, kFactoryPage}};
    error.add(rule.errorListTemplate.at(0), values, true);
    suggestion.add(rule.repairSugTemplate.at(0), values, true);
    // Numbers 3 and 5 are left out on purpose of this text: the interface name and the factory
    // page are given as the links "3%" and "5%" below.
    const std::string msg = MessageBuilder::formatMessage(
        rule.repairSugTemplate.at(0), MessageArgMap{{1, appName}, {2, className}, {4, joinTexts(lacking)}});
    FastJsonArray data;
    data.add(object({{"key", "3%"},
                     {"label", name},
                     {"id", check.getString("path")},
                     {"model", check.getString("model")},
                     {"type", check.getString("checkType")}}));
    data.add(factoryLink("5%", kFactoryPage, context));
    entries.add(entry(msg, data));
    return true;
}

bool RuleFactory02::formatPropMsg(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const RuleContext& rule = context.ruleContext;
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    MessageArgMap values{{1, appName}, {2, className}, {3, joinTexts(check.getStringArray("propertiesList"))}};
    error.add(rule.errorListTemplate.at(1), values, true);
    // Must run before number 5 is put into values, because the JSON text has the MDS page as a
    // link while the plain suggestion gets its label.
    entries.add(
        entry(fillLenient(rule.repairSugTemplate.at(1), values),
              FastJsonArray().add(object({{"key", "5%"}, {"label", kMdsPage}, {"model", "mds"}, {"id", appName}}))));
    values.put(5, kMdsPage);
    suggestion.add(rule.repairSugTemplate.at(1), values, true);
    return true;
}

// Derives the code from the factory rule and what the finding is about, not from the list of
// missing names, so a finding keeps its identity while that list grows or shrinks.
std::int64_t RuleFactory02::formatUniqueCode(const CheckContext& context, const FastJsonObject& check) {
    std::vector<std::string> identity = ruleIdentity(context);
    if (check.getString("checkType", false) == "Interface") {
        // The tree is included because the same interface name may be declared in the device tree
        // and in the resource tree.
        identity.push_back(check.getString("model"));
        identity.push_back(check.getString("name"));
        identity.push_back(check.getString("declaredName"));
    } else {
        // A fixed word is enough, as checkProperties yields no more than one object per row.
        identity.emplace_back("properties");
    }
    return keyedUniqueCode(context, identity);
}

std::string RuleFactory02::toString() const {
    return "RuleFactory02";
}

// ---- rule_factory_03 --------------------------------------------------------------------------------

Rulefactory03::Rulefactory03(base::common::User& user)
    : FactoryCheck(user), modelIntfDao(std::make_shared<base::dao::MdsModelIntfParserDao>(user)) {
    dao = std::make_shared<base::dao::TreePathParseDetailDao>(user);
}

// Checks for the resource tree that each declared interface has an object path, and passes the
// paths found on to searchPathData. Results are "Implement" objects, with the interfaces lacking a
// path, and "manager" objects, with the paths missing in the model.
CheckList Rulefactory03::checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                   CheckContext& /*context*/) {
    CheckList result;
    // The device tree is left out altogether, and without declarations there would be no interface
    // to query for.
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
    query.orderBy = {{"Id", "ASC"}};
    const auto rows = dao->getData(query);
    // A failed read must not continue: with no rows, every declared interface would look as if it
    // had no path.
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
        // A row counts only with all three values. An interface whose rows are all incomplete is
        // therefore reported like one without rows.
        if (intf.empty() || regexPath.empty() || objectName.empty()) {
            continue;
        }
        implemented.insert(intf);
        intfDataMap[intf].push_back(objectName);
        // Both path maps are keyed by the object name alone, so an object name has one path even
        // if it occurs under several interfaces, while intfDataMap keeps the list per interface.
        regexPathMap.put(objectName, regexPath);
        intfPathMap.put(objectName, sqlValue(row, "ObjectPath"));
    }
    // With I1 and I2 declared and a complete row for I1 only, the "Implement" object lists I2.
    std::erase_if(declared, [&implemented](const std::string& intf) { return implemented.contains(intf); });
    if (!declared.empty()) {
        FastJsonObject check = object({{"checkType", "Implement"}});
        check.put("intfList", declared);
        result.push_back(std::move(check));
    }
    searchPathData(regexPathMap, intfPathMap, intfDataMap, result);
    return result;
}

// Finds the objects whose path the model does not have and adds one "manager" object per interface
// concerned. Paths are compared in their RegexPath form but reported as written in the tree.
// Returns false, with nothing added, when there are no objects or the read fails.
bool Rulefactory03::searchPathData(OrderedMap<std::string>& regexPathMap, const OrderedMap<std::string>& intfPathMap,
                                   const OrderedMap<std::vector<std::string>>& intfDataMap,
                                   CheckList& checkResult) const {
    if (intfPathMap.empty()) {
        return false;
    }
    NameSet paths;
    for (const auto& [name, path] : regexPathMap) {
        paths.insert(path);
    }
    SqlContext query;
    query.select = {"DISTINCT NewIntfPath"};
    // The filter holds no application or class, so a path counts as managed whichever
    // application's model contains it.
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
    // With o1 at p1, o2 at p2 and only p1 managed, unmanaged becomes {o2}; an interface with both
    // objects then reports just the written path of o2.
    for (const auto& [name, path] : regexPathMap) {
        if (!managed.contains(path)) {
            unmanaged.insert(name);
        }
    }
    for (const auto& [intf, objects] : intfDataMap) {
        std::vector<std::string> dataList;
        for (const std::string& name : objects) {
            if (unmanaged.contains(name)) {
                const auto it = written.find(name);
                // An object whose ObjectPath gave no usable path still takes a place in the list,
                // as an empty text, so that its interface is reported.
                dataList.push_back(it == written.end() ? std::string() : it->second);
            }
        }
        if (!dataList.empty()) {
            FastJsonObject check = object({{"checkType", "manager"}, {"intfName", intf}});
            check.put("dataList", dataList);
            checkResult.push_back(std::move(check));
        }
    }
    return true;
}

// Reads the "path" member out of each ObjectPath JSON. Objects where it is missing or not a string
// get no entry, which searchPathData has to allow for.
OrderedMap<std::string> Rulefactory03::parseIntfPath(const OrderedMap<std::string>& intfPathMap) {
    OrderedMap<std::string> paths;
    for (const auto& [name, text] : intfPathMap) {
        const FastJsonObject treeObject(text);
        if (treeObject.getJsonVal("path").isString()) {
            paths.put(name, treeObject.getString("path"));
        }
    }
    return paths;
}

// Merges all check objects into one finding: each adds a line to the error and suggestion texts
// and an entry to the JSON array. Builders are created anew per check, so texts of different
// checks do not mix.
bool Rulefactory03::formatMsg(const CheckList& result, CheckContext& context) {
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

// Words the interfaces without an object path, using index 0 of both template lists.
bool Rulefactory03::formatImplement(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                    FastJsonArray& entries, const CheckContext& context) const {
    const RuleContext& rule = context.ruleContext;
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    const std::string names = joinTexts(check.getStringArray("intfList"));
    MessageArgMap values{{1, appName}, {2, className}, {3, names}};
    // The JSON text is filled before numbers 4 and 5 are added, since these two appear there as
    // links and only the plain texts show their labels.
    const std::string msg = fillLenient(rule.repairSugTemplate.at(0), values);
    values.put(4, kResourcePathLabel);
    values.put(5, kFactoryModel);
    error.add(rule.errorListTemplate.at(0), values, true);
    suggestion.add(rule.repairSugTemplate.at(0), values, true);
    FastJsonArray data;
    data.add(object({{"key", "4%"},
                     {"label", kResourcePathLabel},
                     {"model", base::constant::RESOURCE_TREE_TYPE},
                     {"type", base::constant::TYPE_PATH}}));
    data.add(factoryLink("5%", kFactoryModel, context));
    entries.add(entry(msg, data));
    return true;
}

// Words the paths of one interface that the model lacks, using index 1 of both template lists.
// Here the number 4 is the path list, so the links move on to "5%" and "6%".
bool Rulefactory03::formatManager(const FastJsonObject& check, MessageBuilder& error, MessageBuilder& suggestion,
                                  FastJsonArray& entries, const CheckContext& context) const {
    const RuleContext& rule = context.ruleContext;
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    MessageArgMap values{{1, appName},
                         {2, className},
                         {3, check.getString("intfName")},
                         {4, joinTexts(check.getStringArray("dataList"))}};
    const std::string msg = fillLenient(rule.repairSugTemplate.at(1), values);
    values.put(5, kMdsManage);
    values.put(6, kFactoryModel);
    error.add(rule.errorListTemplate.at(1), values, true);
    suggestion.add(rule.repairSugTemplate.at(1), values, true);
    FastJsonArray data;
    data.add(object({{"key", "5%"}, {"label", kMdsManage}, {"model", "mds"}}));
    data.add(factoryLink("6%", kFactoryModel, context));
    entries.add(entry(msg, data));
    return true;
}

std::string Rulefactory03::toString() const {
    return "RuleFactory03";
}

// ---- rule_factory_04 --------------------------------------------------------------------------------

Rulefactory04::Rulefactory04(base::common::User& user) : FactoryCheck(user) {
    dao = std::make_shared<base::dao::DdsIntfParserDao>(user);
}

// Lets a row through only when its ImportList names "DeviceTree" in the "import" array. A missing
// list, or an "import" that is no array, skips the row with the same message as a list without the
// device tree.
StringResult Rulefactory04::preExecute(CheckContext& context) {
    const std::string skipped =
        ConsistencyUtil::optionalText(context.dataMap, "BatchId") + " does not import device tree";
    const std::string importText = rowValue(context.dataMap, "ImportList");
    if (importText.empty()) {
        return {false, skipped};
    }
    const FastJsonObject imports(importText);
    if (!imports.hasKey("import", base::util::JsonKind::Array)) {
        return {false, skipped};
    }
    bool device = false;
    for (const JsonValue& item : imports.getFastJsonArray("import")) {
        // The old value is kept in the expression, so a later import of another kind does not
        // reset a match found earlier.
        device = item.asString() == "DeviceTree" || device;
    }
    return device ? StringResult{true, kSuccess} : StringResult{false, skipped};
}

// Reports the device tree interfaces that the rule declares but the DDS table does not contain. It
// needs only the declarations, so the select and create sections are not read. The result is
// success whether or not a finding was made.
StringResult Rulefactory04::doExecute(CheckContext& context) {
    DeclareMap deviceDeclareMap;
    DeclareMap resourceDeclareMap;
    if (!splitDeclareMap(context.dataMap, deviceDeclareMap, resourceDeclareMap) || deviceDeclareMap.empty()) {
        return {false, "fail"};
    }
    // Works on interfaces, not object names, so one declared for several names is asked for and
    // reported once.
    NameSet declared;
    for (const auto& [name, intf] : deviceDeclareMap) {
        declared.insert(intf);
    }
    SqlContext query;
    query.select = {"DISTINCT Interface"};
    query.appendWhere({}, {{"Interface", declared.items()}});
    const auto rows = dao->getData(query);
    if (!rows.errorCode) {
        // The database message is passed on instead of a finding, because without rows every
        // declared interface would seem unknown.
        return {false, rows.msg};
    }
    for (const auto& row : rows.data) {
        // Removing what the table knows leaves the unknown ones: from A and B with a row for A,
        // only B is reported.
        declared.erase(sqlValue(row, "Interface"));
    }
    if (!declared.empty()) {
        formatMsg(declared, context);
    }
    return {true, kSuccess};
}

bool Rulefactory04::formatMsg(const NameSet& unReferList, CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (unReferList.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    MessageArgMap values{{1, appName}, {2, className}, {3, joinTexts(unReferList.items())}};
    const std::string& text = rule.repairSugTemplate.front();
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    FastJsonArray data;
    data.add(object({{"key", "4%"}, {"label", kDdsPage}, {"model", "dds"}}));
    data.add(factoryLink("5%", kFactoryModel, context));
    // Built before the labels are put under 4 and 5, so that the links stand for them in this text
    // and the labels show only in repairSugString.
    repairSugJson.put("repairSug", FastJsonArray().add(entry(fillLenient(text, values), data)));
    values.put(4, kDdsPage);
    values.put(5, kFactoryModel);
    repairSugString = fillLenient(text, values);
    return true;
}

// ---- rule_factory_05 --------------------------------------------------------------------------------

namespace {

// Removes every "${" and "}" wherever they stand, so "${dev.id}" becomes "dev.id". A text without
// these marks comes back unchanged, which findInInner uses to recognise literals.
std::string withoutBraces(std::string text) {
    for (const char* mark : {"${", "}"}) {
        // The search resumes at the place of the removal, because the following characters have
        // moved up to it.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.erase(at, std::string_view(mark).size());
        }
    }
    return text;
}

}  // namespace

Rulefactory05::Rulefactory05(base::common::User& user) : FactoryCheck(user) {}

// A row matters here only if its select section has at least one left join; a missing section, a
// missing "leftJoin" and an empty one are all skipped alike.
StringResult Rulefactory05::preExecute(CheckContext& context) {
    const std::string select = rowValue(context.dataMap, "SelectMap");
    const std::string skipped = ConsistencyUtil::optionalText(context.dataMap, "BatchId") + " select data is null";
    if (select.empty()) {
        return {false, skipped};
    }
    const FastJsonObject object(select);
    if (!object.hasKey("leftJoin") || object.getFastJsonArray("leftJoin").size() == 0) {
        return {false, skipped};
    }
    return {true, kSuccess};
}

// Collects the left-joined names, then the inner joins and the create section that use them, and
// pushes one finding per object used. The names are stored without braces, since both searches
// compare them in that form.
StringResult Rulefactory05::doExecute(CheckContext& context) {
    const FastJsonObject select(rowValue(context.dataMap, "SelectMap"));
    // Each left-joined name once, at its first position: one finding per object.
    NameSet leftNames;
    for (const JsonValue& item : select.getFastJsonArray("leftJoin")) {
        const FastJsonObject join(item);
        if (join.hasKey("name")) {
            leftNames.insert(withoutBraces(join.getString("name")));
        }
    }
    UseMap innerUse;
    checkInnerLeft(select, leftNames, innerUse);
    const std::vector<std::string> createUsed = checkCreate(context, leftNames);
    for (const FastJsonObject& check : formatCheckInfo(innerUse, createUsed)) {
        formatMsg(context, check);
    }
    return {true, kSuccess};
}

// Fills innerUse with left-joined name to the inner joins whose condition refers to it. With a
// left join "${a}" and an inner join "${b}" on "${a.id}", the entry is a with {b}. Joins without a
// condition or a name add nothing.
void Rulefactory05::checkInnerLeft(const FastJsonObject& select, const NameSet& leftNames, UseMap& innerUse) {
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

// Reduces each operand to the object in front of its separator and records innerName under every
// left-joined name among them.
void Rulefactory05::findInInner(const NameSet& operands, const NameSet& leftNames, const std::string& innerName,
                                UseMap& innerUse) {
    NameSet objects;
    for (const std::string& operand : operands) {
        const std::string cleaned = withoutBraces(operand);
        if (cleaned == operand) {
            continue;  // a literal
        }
        if (cleaned.find('.') != std::string::npos) {
            objects.insert(parseObjName(cleaned, "."));
        }
        // Both separators are tried on the same text: "a.b:c" yields "a" for the dot and "a.b" for
        // the colon, so an object name that itself contains a dot can match too.
        if (cleaned.find(':') != std::string::npos) {
            objects.insert(parseObjName(cleaned, ":"));
        }
    }
    // Going through leftNames rather than the operands keeps the select's order, and an entry is
    // created only on a match, so innerUse never holds an unused name.
    for (const std::string& name : leftNames) {
        if (objects.contains(name)) {
            innerUse[name].insert(innerName);
        }
    }
}

// Cuts at the first separator. Callers test for the separator beforehand, as its absence would
// give an empty name.
std::string Rulefactory05::parseObjName(const std::string& text, const std::string& separator) {
    const std::size_t at = text.find(separator);
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

// Returns the left-joined names that the path or object name of a create refers to, in the order
// of the left joins.
std::vector<std::string> Rulefactory05::checkCreate(const CheckContext& context, const NameSet& leftNames) {
    const std::string createJson = rowValue(context.dataMap, "CreateJson");
    const std::string createsJson = rowValue(context.dataMap, "CreatesJson");
    if (createJson.empty() && createsJson.empty()) {
        return {};
    }
    NameSet names;
    // When the row has a list of creates, that list is read and a single create is ignored.
    if (createsJson.empty()) {
        parsePath(FastJsonObject(createJson), names);
    } else {
        for (const JsonValue& item : FastJsonObject(createsJson).getFastJsonArray("creates")) {
            parsePath(FastJsonObject(item), names);
        }
    }
    NameSet used;
    for (const std::string& name : names) {
        // Only dotted or colon names reach an object's member; a plain name is not counted as a
        // use, even if it equals a left-joined name.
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

// Merges both kinds of use into one check object per left-joined name. With innerUse a:[x], b:[y]
// and createUsed [a, c], the result is a with both uses, c with the create use and b with its
// inner join. innerUse is consumed on the way.
CheckList Rulefactory05::formatCheckInfo(UseMap& innerUse, const std::vector<std::string>& createUsed) {
    CheckList checks;
    for (const std::string& name : createUsed) {
        FastJsonObject check;
        check.put("name", name);
        check.put("createUsed", true);
        if (const auto it = innerUse.find(name); it != innerUse.end()) {
            check.put("innerJoin", it->second.items());
            // Taken out only after its items are stored in the check; otherwise the loop below
            // would report the same object a second time.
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

// Pushes the finding of one left-joined object, with one error line per kind of use and a repair
// object that names the application, class, object and factory rule.
bool Rulefactory05::formatMsg(CheckContext& context, const FastJsonObject& check) {
    const RuleContext& rule = context.ruleContext;
    if (check.isEmpty() || rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    const std::string& ruleId = context.dataMap.at("FacRuleId");
    const std::string objName = check.getString("name");
    MessageArgMap values{{1, appName}, {2, className}, {3, objName}};

    // Index 0 words the use in inner joins, index 1 the use in creates.
    const std::string& innerTemplate = rule.errorListTemplate.at(0);
    const std::string& createTemplate = rule.errorListTemplate.at(1);
    std::vector<std::string> lines;
    // Objects used only by a create have no such member; they get neither number 4 nor the first
    // line.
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
        // Lines are numbered only when there are two of them, as "1、..." and "2、..."; a single
        // line stands without a number.
        numbered.add(lines.size() > 1 ? std::to_string(i + 1).append("、").append(lines[i]) : lines[i]);
    }

    const std::string& text = rule.repairSugTemplate.front();
    FastJsonObject link = object({{"key", "5%"},
                                  {"label", kFactoryModel},
                                  {"id", appName},
                                  {"model", "factory"},
                                  {"ruleId", ruleId},
                                  {"className", className}});
    FastJsonObject suggestionJson;
    // Filled before number 5 is set, because the factory model is a link in the JSON text and a
    // label only in the plain one.
    suggestionJson.put("repairSug", FastJsonArray().add(entry(fillLenient(text, values), FastJsonArray().add(link))));
    values.put(5, kFactoryModel);

    FastJsonObject repair;
    repair.put("appName", appName);
    repair.put("className", className);
    repair.put("objName", objName);
    // Goes into the repair data as a number, while the link above keeps the column's text.
    repair.put("ruleId", base::util::StringToInt64(ruleId));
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
    // Several left-joined objects of one factory rule each make a finding, and the object name
    // keeps their codes apart.
    identity.push_back(objName);
    finding.uniqueCode = std::to_string(keyedUniqueCode(context, identity));
    context.resultContext.push_back(std::move(finding));
    return true;
}

}  // namespace base::task::consistency::strategy::factory
