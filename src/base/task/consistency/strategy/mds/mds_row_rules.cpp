/*
 * Runs five rules through one flow: preExecute turns away rows that lack needed fields, doExecute
 * compares the row with what a DAO returns, and a mismatch is written to errorMsg, repairSugJson,
 * repairSugString and, in most rules, repairJson. A finding still returns true with "success";
 * false means that the row could not be judged, so a finding shows only in those members. In the
 * DAO results errorCode is true when the read worked. preExecute has to come first, since several
 * doExecute methods read with at() the fields it has tested.
 */
#include "base/task/consistency/strategy/mds/mds_row_rules.h"

#include "base/constant/kestrel_constant.h"
#include "base/dao/factory_parser_dao.h"
#include "base/dao/mds_model_intf_path_parser_dao.h"
#include "base/dao/tree_intf_name_parser_dao.h"
#include "base/dao/tree_intf_parser_dao.h"
#include "base/dao/tree_path_parse_dao.h"
#include "base/dao/tree_path_parse_detail_dao.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/tree/tree_rule_util.h"
#include "base/task/consistency/util/consistency_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/message_builder.h"
#include "base/util/sql_context.h"

namespace base::task::consistency::strategy::mds {

using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::MessageArgMap;
using base::util::MessageBuilder;
using base::util::SqlContext;
using tree::fillLenient;
using tree::joinTexts;
using tree::OrderedNameSet;
using tree::rowValue;
using tree::sqlValue;
using util::ConsistencyUtil;

namespace {

// Returned with and without a finding, so the text says only that the rule ran to its end.
const char kSuccess[] = "success";
// Serves both as the link label and as the plain-text argument, which keeps the two forms of a
// suggestion alike.
const char kResourceIntfLabel[] = "资源协作接口管理";

// Keeps the order and any repeats of names: a, b, c with only b found gives a, c. When nothing was
// found, the whole list comes back, so a read without rows makes all the names reportable.
std::vector<std::string> withoutNames(const std::vector<std::string>& names, const OrderedNameSet& found) {
    std::vector<std::string> rest;
    for (const std::string& name : names) {
        if (!found.contains(name)) {
            rest.push_back(name);
        }
    }
    return rest;
}

// The text cut at every "/", empty segments kept.
std::vector<std::string> pathSegments(const std::string& path) {
    // "a/b/" gives "a", "b", "" and "/a" gives "", "a", so a leading or trailing slash changes the
    // segment count that checkCreate compares.
    std::vector<std::string> segments;
    std::size_t begin = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', begin)) {
        segments.push_back(path.substr(begin, slash - begin));
        begin = slash + 1;
    }
    // The text after the last slash is added even when it is empty, so an empty path gives one
    // empty segment, not an empty list.
    segments.push_back(path.substr(begin));
    return segments;
}

}  // namespace

// ---- rule_mds_02 ----------------------------------------------------------------------------------

RuleMds02::RuleMds02(base::common::User& user)
    : DefaultCheck(user), modelIntfPathDao(std::make_shared<base::dao::MdsModelIntfPathParserDao>(user)) {}

StringResult RuleMds02::preExecute(CheckContext& context) {
    // doExecute reads four of these with at() and relies on this test; FilePath is required here
    // but not read there.
    return ConsistencyUtil::validateDataMap(context.dataMap,
                                            {"InterfacePath", "FilePath", "NewIntfPath", "AppName", "IntfName"});
}

StringResult RuleMds02::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& newIntfPath = row.at("NewIntfPath");
    // Only a path that is exactly "*" is passed over; a path with "*" as one of several segments
    // still goes to the lookup.
    if (newIntfPath == "*") {
        return {true, kSuccess};
    }
    const std::string& appName = row.at("AppName");
    // The lookup uses the requiring row's own AppName, so a match means that this app's model
    // already has a class at the path it requires from elsewhere.
    const auto own = modelIntfPathDao->select({{"AppName", appName}, {"NewIntfPath", newIntfPath}});
    // A failed read ends like an empty one, with no finding, whereas RuleMds04 hands the read
    // error back.
    if (!own.errorCode || own.data.empty()) {
        return {true, kSuccess};
    }
    const RuleContext& rule = context.ruleContext;
    // Only the first match supplies the path shown in the message, however many rows came back.
    errorMsg =
        MessageBuilder::formatMessage(rule.mainErrorTemplate, {appName, sqlValue(own.data.front(), "InterfacePath")});
    // Only argument 2 is given here. Argument 1 belongs to the link object keyed "1%" in the JSON
    // form and is supplied as text for the plain form further down.
    const std::string msg =
        MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), MessageArgMap{{2, row.at("InterfacePath")}});
    repairSugJson = suggestionJson(
        msg,
        FastJsonArray().add(linkObject(
            {{"key", "1%"}, {"label", appName + " APP"}, {"model", "mds"}, {"id", appName}, {"type", "service"}})));
    // Works on msg, where argument 2 is already in place, so the app label is all that is left to
    // supply.
    repairSugString = MessageBuilder::formatMessage(msg, {appName + " APP"});
    repairJson.put("requiredPath", row.at("InterfacePath"));
    repairJson.put("requiredInterface", row.at("IntfName"));
    return {true, kSuccess};
}

std::string RuleMds02::toString() const {
    return "RuleMds02";
}

// ---- rule_mds_04 ----------------------------------------------------------------------------------

RuleMds04::RuleMds04(base::common::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::TreePathParseDao>(user);
}

StringResult RuleMds04::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "InterfacePath").empty() || rowValue(context.dataMap, "NewIntfPath").empty()) {
        return {false, "intf path in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, kSuccess};
}

StringResult RuleMds04::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& interfacePath = row.at("InterfacePath");
    const std::string& className = row.at("ClassName");
    const std::string& appName = row.at("AppName");
    SqlContext query;
    // The condition fixes the same column that is selected, so only presence matters: one row or
    // none.
    query.select = {"DISTINCT RegexPath"};
    // The lookup goes by NewIntfPath, while the message and repairJson show InterfacePath.
    query.appendWhere({{"RegexPath", row.at("NewIntfPath")}});
    const auto placed = dao->getData(query);
    // Without a successful read there is no verdict, so the read's own message goes back as a
    // failure and no finding is written.
    if (!placed.errorCode) {
        return {false, placed.msg};
    }
    if (!placed.data.empty()) {
        return {true, kSuccess};
    }
    // Filled before formatMsg, so the repair data is there even when formatMsg stops at an empty
    // template and writes no text.
    repairJson.put("appName", appName);
    repairJson.put("className", className);
    repairJson.put("intfPath", interfacePath);
    formatMsg(interfacePath, appName, context);
    return {true, kSuccess};
}

bool RuleMds04::formatMsg(const std::string& intfPath, const std::string& appName, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (intfPath.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    // Argument 3 is held back until the JSON suggestion is built: there the link object keyed "3%"
    // stands for it, while the plain text needs the label itself.
    MessageArgMap values{{1, appName}, {2, intfPath}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    repairSugJson = suggestionJson(fillLenient(rule.repairSugTemplate.front(), values),
                                   FastJsonArray().add(linkObject({{"key", "3%"},
                                                                   {"label", kResourceIntfLabel},
                                                                   {"model", base::constant::RESOURCE_TREE_TYPE},
                                                                   {"type", base::constant::TYPE_PATH}})));
    values.put(3, kResourceIntfLabel);
    repairSugString = fillLenient(rule.repairSugTemplate.front(), values);
    return true;
}

std::int64_t RuleMds04::formatUniqueCode(CheckContext& context) {
    const RowMap& row = context.dataMap;
    // IntfName is left out of the key on purpose of sharing: adding it would give the rows of one
    // class different codes.
    return keyedUniqueCode(
        context, {ConsistencyUtil::optionalText(row, "AppName"), ConsistencyUtil::optionalText(row, "ClassName"),
                  ConsistencyUtil::optionalText(row, "InterfacePath")});
}

// ---- rule_mds_05 ----------------------------------------------------------------------------------

RuleMds05::RuleMds05(base::common::User& user)
    : DefaultCheck(user), treeIntfNameDao(std::make_shared<base::dao::TreeIntfNameParserDao>(user)) {
    // Two sources are used: dao answers what is declared at a path, treeIntfNameDao what is
    // defined by name.
    dao = std::make_shared<base::dao::TreePathParseDetailDao>(user);
}

StringResult RuleMds05::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "IntfList").empty()) {
        return {false, "intf path in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, kSuccess};
}

StringResult RuleMds05::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string interfacePath = rowValue(row, "InterfacePath");
    const std::string newIntfPath = rowValue(row, "NewIntfPath");
    const std::string& className = row.at("ClassName");
    const std::string& appName = row.at("AppName");
    const FastJsonObject interfaces(rowValue(row, "IntfList"));
    // The interface names are the keys of the IntfList object; its values are not read.
    const std::vector<std::string> names = interfaces.getKeys();

    // The two tests are independent. With names A, B, C, where A and B are defined and only A is
    // declared at the path, undefined is C and undeclared is B, C.
    const std::vector<std::string> undefined = checkUnDefineList(names);
    const std::vector<std::string> undeclared = checkUnAccompList(newIntfPath, names);
    if (undefined.empty() && undeclared.empty()) {
        return {true, kSuccess};
    }
    // A name can fail both tests, so the lists are merged through a set: C from the example above
    // is in both but is reported once, next to B.
    OrderedNameSet reported;
    for (const auto* list : {&undefined, &undeclared}) {
        for (const std::string& name : *list) {
            reported.insert(name);
        }
    }
    formatMsg(undefined, undeclared, reported.items(), appName, interfacePath, context);
    repairJson.put("className", className);
    repairJson.put("intfList", reported.items());
    return {true, kSuccess};
}

std::vector<std::string> RuleMds05::checkUnDefineList(const std::vector<std::string>& names) const {
    // An empty list would leave the IntfName condition with no values to match, so the query is
    // skipped.
    if (names.empty()) {
        return {};
    }
    SqlContext query;
    query.select = {"DISTINCT IntfName"};
    query.appendWhere({}, {{"IntfName", names}});
    const auto rows = treeIntfNameDao->getData(query);
    if (!rows.errorCode) {
        return names;
    }
    OrderedNameSet defined;
    for (const auto& found : rows.data) {
        if (found.contains("IntfName")) {
            defined.insert(sqlValue(found, "IntfName"));
        }
    }
    // Starts from the names asked for, not from the rows, so the result holds only interfaces of
    // this class.
    return withoutNames(names, defined);
}

std::vector<std::string> RuleMds05::checkUnAccompList(const std::string& newIntfPath,
                                                      const std::vector<std::string>& names) const {
    SqlContext query;
    query.select = {"DISTINCT Interface"};
    // Reads everything declared at the path, with no condition on the names; withoutNames then
    // does the comparison in memory.
    query.appendWhere({{"RegexPath", newIntfPath}});
    const auto rows = dao->getData(query);
    if (!rows.errorCode) {
        return names;
    }
    OrderedNameSet declared;
    for (const auto& found : rows.data) {
        if (found.contains("Interface")) {
            declared.insert(sqlValue(found, "Interface"));
        }
    }
    return withoutNames(names, declared);
}

void RuleMds05::formatMsg(const std::vector<std::string>& undefined, const std::vector<std::string>& undeclared,
                          const std::vector<std::string>& reported, const std::string& appName,
                          const std::string& interfacePath, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return;
    }
    std::vector<std::string> lines;
    // Adds a line only for a list with entries, so numberedLines gets one or two lines and no
    // blank one.
    const auto formatError = [&](const std::string& text, const std::vector<std::string>& list) {
        if (!list.empty()) {
            lines.push_back(fillLenient(text, {{1, appName}, {2, joinTexts(list)}, {3, interfacePath}}));
        }
    };
    formatError(rule.errorListTemplate.at(0), undefined);
    formatError(rule.errorListTemplate.at(1), undeclared);
    errorMsg = numberedLines(lines);

    // The suggestion names the merged list, unlike the error lines, which keep the two lists
    // apart. Argument 4 joins the map only after the JSON form is built, where the "4%" link
    // covers it.
    MessageArgMap values{{2, joinTexts(reported)}};
    const std::string& text = rule.repairSugTemplate.front();
    repairSugJson = suggestionJson(fillLenient(text, values),
                                   FastJsonArray().add(linkObject({{"key", "4%"},
                                                                   {"label", kResourceIntfLabel},
                                                                   {"model", base::constant::RESOURCE_TREE_TYPE},
                                                                   {"type", base::constant::TYPE_INTERFACE}})));
    values.put(4, kResourceIntfLabel);
    repairSugString = fillLenient(text, values);
}

// ---- rule_mds_06 ----------------------------------------------------------------------------------

RuleMds06::RuleMds06(base::common::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::TreeIntfParserDao>(user);
}

StringResult RuleMds06::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "IntfJson").empty()) {
        return {false, "intfJson is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, kSuccess};
}

StringResult RuleMds06::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    // preExecute tests only IntfJson, so the name has to be checked before at() reads it.
    if (!row.contains("IntfName")) {
        return {false, "interface name is null in " + ConsistencyUtil::optionalText(row, "BatchId")};
    }
    const std::string& intfName = row.at("IntfName");
    // Only the top-level keys of IntfJson are compared, not the values given to them.
    const std::vector<std::string> properties = FastJsonObject(rowValue(row, "IntfJson")).getKeys();
    SqlContext query;
    query.select = {"DataKey", "FilePath"};
    // The IntfType condition limits the rows to property entries, so DataKey below is a property
    // name.
    query.appendWhere(
        {{"TableType", base::constant::RESOURCE_TREE_TYPE}, {"IntfName", intfName}, {"IntfType", "properties"}});
    const auto rows = dao->getData(query);
    // No rows means no verdict: the call returns false and does not list every property as
    // missing.
    if (!rows.errorCode || rows.data.empty()) {
        return {false, "can not find interface " + intfName + " data"};
    }
    OrderedNameSet defined;
    std::string definitionFile;
    bool fileTaken = false;
    for (const auto& found : rows.data) {
        if (found.contains("DataKey")) {
            defined.insert(sqlValue(found, "DataKey"));
            // The first row with a DataKey decides the file shown in the link. A flag is used
            // because that row's FilePath may itself be empty, and a test for empty text would
            // then let a later row replace it.
            if (!fileTaken) {
                definitionFile = sqlValue(found, "FilePath");
                fileTaken = true;
            }
        }
    }
    // If the model gives a, b and the definition has a, c, only b is missing; extra properties in
    // the definition, such as c, are not reported.
    const std::vector<std::string> missing = withoutNames(properties, defined);
    if (missing.empty()) {
        return {true, kSuccess};
    }
    // Starts from a new object, so the repair data holds just the fields put below.
    repairJson = FastJsonObject();
    repairJson.put("intfName", intfName);
    repairJson.put("dataList", missing);
    repairJson.put("appName", rowValue(row, "AppName"));
    repairJson.put("className", rowValue(row, "ClassName"));
    repairJson.put("intfPath", definitionFile);
    // Must come after the puts, because formatMessage reads intfName, dataList and intfPath back
    // out of this object.
    formatMessage(repairJson, context);
    return {true, kSuccess};
}

std::string RuleMds06::toString() const {
    return "RuleMds06";
}

bool RuleMds06::formatMessage(const FastJsonObject& repair, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (repair.isEmpty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string intfName = repair.getString("intfName");
    const std::string intfLabel = std::string("接口") + intfName;
    // Arguments 4 and 5 wait until the JSON form is built, since the links keyed "4%" and "5%"
    // stand for them there.
    MessageArgMap values{{1, appName}, {3, joinTexts(repair.getStringArray("dataList"))}};
    const std::string& text = rule.repairSugTemplate.front();
    FastJsonArray links;
    links.add(linkObject({{"key", "4%"},
                          {"label", intfLabel},
                          {"model", base::constant::RESOURCE_TREE_TYPE},
                          {"id", repair.getString("intfPath")},
                          {"type", base::constant::TYPE_INTERFACE}}));
    links.add(linkObject({{"key", "5%"}, {"label", "MDS管理"}, {"model", "mds"}, {"id", appName}, {"type", ""}}));
    repairSugJson = suggestionJson(fillLenient(text, values), links);
    values.put(2, intfName);
    values.put(4, intfLabel);
    values.put(5, "MDS管理");
    repairSugString = fillLenient(text, values);
    // Formatted last, when the map also holds the interface name as argument 2.
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    return true;
}

// ---- rule_mds_08 ----------------------------------------------------------------------------------

RuleMds08::RuleMds08(base::common::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::FactoryParserDao>(user);
}

StringResult RuleMds08::preExecute(CheckContext& context) {
    // One empty field is enough to turn the row away; doExecute and formatMsg later read all three
    // with at().
    for (const char* key : {"InterfacePath", "AppName", "ClassName"}) {
        if (rowValue(context.dataMap, key).empty()) {
            return {false, "data is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
        }
    }
    return {true, kSuccess};
}

StringResult RuleMds08::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& interfacePath = row.at("InterfacePath");
    const std::string modelPath = rowValue(row, "NewIntfPath");
    SqlContext query;
    query.select = {"CreateJson", "CreatesJson"};
    query.appendWhere({{"AppName", row.at("AppName")}, {"ClassName", row.at("ClassName")}});
    const auto rules = dao->getData(query);
    if (!rules.errorCode) {
        return {false, rules.msg};
    }
    // Stays false when the query returns no rows, so a class without a factory rule gets a
    // finding.
    bool found = false;
    for (const auto& rule : rules.data) {
        const std::string create = sqlValue(rule, "CreateJson");
        const std::string creates = sqlValue(rule, "CreatesJson");
        // CreateJson takes precedence: when it has text, the CreatesJson of the same row is not
        // looked at, even if the single create does not match.
        if (!create.empty()) {
            found = checkCreate(FastJsonObject(create), modelPath);
        } else if (!creates.empty()) {
            found = checkCreates(FastJsonObject(creates), modelPath);
        }
        // Stopping at the first match is needed, because the next row would overwrite found and
        // could turn it back to false.
        if (found) {
            break;
        }
    }
    if (!found) {
        formatMsg(context, interfacePath);
    }
    return {true, kSuccess};
}

bool RuleMds08::checkCreate(const FastJsonObject& create, const std::string& modelPath) {
    if (!create.hasKey("Path")) {
        return false;
    }
    const std::vector<std::string> created = pathSegments(create.getString("Path"));
    const std::vector<std::string> wanted = pathSegments(modelPath);
    if (created.size() != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] != "*" && wanted[i] != created[i]) {
            return false;
        }
    }
    return true;
}

bool RuleMds08::checkCreates(const FastJsonObject& creates, const std::string& modelPath) {
    if (!creates.hasKey("creates")) {
        return false;
    }
    // One matching entry settles the question; an empty list falls through to false.
    for (const FastJsonObject& create : creates.getObjectArray("creates")) {
        if (checkCreate(create, modelPath)) {
            return true;
        }
    }
    return false;
}

bool RuleMds08::formatMsg(const CheckContext& context, const std::string& interfacePath) {
    const RuleContext& rule = context.ruleContext;
    if (rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    // Argument 3 is added after the JSON form, where the "3%" link with the class name takes its
    // place.
    MessageArgMap values{{1, interfacePath}, {2, appName}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    const std::string& text = rule.repairSugTemplate.front();
    repairSugJson =
        suggestionJson(fillLenient(text, values), FastJsonArray().add(linkObject({{"key", "3%"},
                                                                                  {"label", "Factory模型"},
                                                                                  {"id", appName},
                                                                                  {"model", "factory"},
                                                                                  {"className", className}})));
    values.put(3, "Factory模型");
    repairSugString = fillLenient(text, values);
    return true;
}

std::int64_t RuleMds08::formatUniqueCode(CheckContext& context) {
    const RowMap& row = context.dataMap;
    // Uses the same three fields in the same order as RuleMds04, and likewise leaves out IntfName
    // so that a class keeps one code.
    return keyedUniqueCode(
        context, {ConsistencyUtil::optionalText(row, "AppName"), ConsistencyUtil::optionalText(row, "ClassName"),
                  ConsistencyUtil::optionalText(row, "InterfacePath")});
}

}  // namespace base::task::consistency::strategy::mds
