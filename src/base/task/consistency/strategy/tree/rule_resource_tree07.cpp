/*
 * Searches for dependency cycles between resource-tree objects by a depth-first walk from each
 * row's object. checkCycle goes from a path to its model class and the interfaces its factory
 * declares; walkIntfPath goes from an interface to the objects listing it and calls checkCycle
 * again. Two stacks, pathNodes and visitKeys, describe the current branch, and a key met twice on
 * it closes a cycle. Closed cycles are copied to cycleNodeList and turned into findings once the
 * walk is over. startRun must come first, because look-up caches and known cycles last for a
 * batch, while the walk state lasts for a row.
 */
#include "base/task/consistency/strategy/tree/rule_resource_tree07.h"

#include <algorithm>

#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using base::util::domain::SqlRow;
using shared::fillStrict;
using shared::getDeclareSubStr;
using shared::rowFinding;

namespace {

const char RESOURCE_TREE_PREFIX[] = "ResourceTree[";
const char* const NEXT_MEMBERS[] = {"intfPath", "nextAppName", "nextClassName"};

// The "path" member of an object's JSON text; "" when absent or not text. Text that is no JSON object throws.
std::string objectPathOf(const std::string& objectText) {
    return FastJsonObject(objectText).getString("path", false);
}

}  // namespace

RuleResourceTree07::RuleResourceTree07(base::common::users::User& user)
    : DefaultCheck(user),
      factoryDao(std::make_shared<base::dao::parse_table::FactoryParserDao>(user)),
      pathDetailDao(std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::MdsModelIntfPathParserDao>(user);
}

StringResult RuleResourceTree07::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "ObjectPath").empty() || rowValue(context.dataMap, "RegexPath").empty()) {
        return {false, "interface path is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, SUCCESS};
}

StringResult RuleResourceTree07::doExecute(CheckContext& context) {
    // Both resets come before the walk: the first drops answers of another batch, the second
    // whatever a previous row left behind, including one that ended in an exception.
    startRun(context.currentBatchId);
    resetRow();
    const std::string path = objectPathOf(rowValue(context.dataMap, "ObjectPath"));
    // Stays empty throughout, which tells checkCycle that the first object has no predecessor to
    // link.
    ModelNode start;
    checkCycle(rowValue(context.dataMap, "RegexPath"), path, start);
    formatMsg(context);
    return {true, SUCCESS};
}

StringResult RuleResourceTree07::postExecute(CheckContext& /*context*/) {
    // Releases the walk state of the row. The batch caches and the known cycles stay, since later
    // rows rely on them.
    visitKeys.clear();
    visitKeySet_.clear();
    pathNodes.clear();
    cycleNodeList.clear();
    return {true, SUCCESS};
}

void RuleResourceTree07::resetRow() {
    visitKeys.clear();
    visitKeySet_.clear();
    pathNodes.clear();
    cycleNodeList.clear();
    // Must not outlive the row: the keys say which parts this row's walk has finished, and a later
    // row has to walk from its own start.
    walkedKeys_.clear();
}

void RuleResourceTree07::startRun(const std::string& batchId) {
    // Rows of the same batch share everything below. Keeping visitedSorted_ between them is what
    // stops a cycle from being reported again for each object on it.
    if (batchId == batchId_) {
        return;
    }
    batchId_ = batchId;
    visitedCycles.clear();
    visitedSorted_.clear();
    appModelCache_.clear();
    factoryCache_.clear();
    objectsCache_.clear();
}

// Returns the app and class of the path's model, or two empty strings if there is none. It tries
// the batch cache, then the table read as a whole, then a query for the one path.
std::pair<std::string, std::string> RuleResourceTree07::getAppModel(const std::string& path) {
    if (auto cached = appModelCache_.find(path); cached != appModelCache_.end()) {
        return cached->second;
    }
    if (!appModelsRead_.current(*dao)) {
        // Every path's first row (in Id order, as the path index answers it), read once instead of one query
        // per path.
        allAppModels_.clear();
        SqlContext all;
        all.select = {"NewIntfPath", "AppName", "ClassName"};
        all.orderBy.push_back({"Id", "ASC"});
        all.countRows = false;
        // try_emplace ignores later rows of a path, so together with the Id order the row with the
        // lowest id wins.
        const bool kept = appModelsRead_.read(*dao, all, [this](const SqlRow& row) {
            allAppModels_.try_emplace(sqlValue(row, "NewIntfPath"), sqlValue(row, "AppName"),
                                      sqlValue(row, "ClassName"));
        });
        if (!kept) {
            // A read that broke off leaves a partial map, in which a missing path would look like
            // a path without a model.
            allAppModels_.clear();
        }
    }
    if (appModelsRead_.current(*dao)) {
        auto found = allAppModels_.find(path);
        std::pair<std::string, std::string> model =
            found != allAppModels_.end() ? found->second : std::pair<std::string, std::string>();
        // A path without a model is cached too, as an empty pair, so it is not looked up again in
        // this batch.
        appModelCache_.emplace(path, model);
        return model;
    }
    SqlContext sql;
    sql.select = {"AppName", "ClassName"};  // not the interface lists, the largest columns of the table
    sql.appendWhere({{"NewIntfPath", path}});
    const auto rows = dao->getData(sql);
    if (!rows.errorCode) {
        // Not cached: the next object that needs this path tries the query again.
        return {"", ""};
    }
    std::pair<std::string, std::string> model;
    if (!rows.data.empty()) {
        model = {sqlValue(rows.data.front(), "AppName"), sqlValue(rows.data.front(), "ClassName")};
    }
    appModelCache_.emplace(path, model);
    return model;
}

// Merges the interfaces of all factory rows of the class, without repeats and in the order found.
// A failed query also gives an empty list but is not cached, unlike a class that really has none.
std::vector<std::string> RuleResourceTree07::getFactory(const std::string& appName, const std::string& className) {
    const auto key = std::make_pair(appName, className);
    if (auto cached = factoryCache_.find(key); cached != factoryCache_.end()) {
        return cached->second;
    }
    SqlContext sql;
    sql.select = {"DeclareMap", "ImportList"};  // what parseFacIntf reads
    sql.appendWhere({{"AppName", appName}, {"ClassName", className}});
    const auto rows = factoryDao->getData(sql);
    if (!rows.errorCode) {
        return {};
    }
    OrderedNameSet names;
    for (const SqlRow& row : rows.data) {
        for (const std::string& name : parseFacIntf(row)) {
            names.insert(name);
        }
    }
    factoryCache_.emplace(key, names.items());
    return names.items();
}

std::vector<std::string> RuleResourceTree07::parseFacIntf(const SqlRow& row) const {
    std::vector<std::string> names;
    auto declare = row.find("DeclareMap");
    // Declarations count only if the same row imports "ResourceTree"; otherwise text with that
    // prefix is not taken as a use of the tree.
    if (!checkImportResource(row) || declare == row.end()) {
        return names;
    }
    const FastJsonObject declarations(declare->second);
    for (const auto& [name, value] : declarations.getFields()) {
        const std::string text = base::util::json::getJsonStringValue(value);
        // Other declarations are passed over. A value such as "ResourceTree[x" followed by its
        // closing part qualifies, and the shared helper extracts the name.
        if (text.starts_with(RESOURCE_TREE_PREFIX)) {
            names.push_back(getDeclareSubStr(text, RESOURCE_TREE_PREFIX));
        }
    }
    return names;
}

bool RuleResourceTree07::checkImportResource(const SqlRow& row) const {
    const std::string importList = sqlValue(row, "ImportList");
    if (importList.empty()) {
        return false;
    }
    const FastJsonObject imports(importList);
    const std::optional<JsonValue> list = imports.get("import");
    if (!list || !list->isArray()) {
        return false;
    }
    // The loop runs on after a match on purpose, so that each item is still read as text.
    bool found = false;
    for (const JsonValue& item : FastJsonArray(*list)) {
        found = base::util::json::getJsonStringValue(item) == "ResourceTree" || found;  // every item must be text
    }
    return found;
}

// Enters one object: finds its interfaces, links it to its predecessor, pushes it, walks each
// interface and undoes all of this on the way out. False means that the branch ended before the
// object was pushed.
bool RuleResourceTree07::checkCycle(const std::string& regexPath, const std::string& modelPath, ModelNode& prev) {
    // Bounds the recursion; a branch that reaches the limit is cut off without an error.
    if (pathNodes.size() >= MAX_WALK_DEPTH) {
        return false;
    }
    const auto [appName, className] = getAppModel(regexPath);
    if (appName.empty() || className.empty()) {
        return false;
    }
    const std::vector<std::string> interfaces = getFactory(appName, className);
    if (interfaces.empty()) {
        return false;
    }
    ModelNode node{
        {"appName", JsonValue(appName)}, {"className", JsonValue(className)}, {"modelPath", JsonValue(modelPath)}};
    // Records on the predecessor which object it leads to. splitAppList finds the closing object
    // through "intfPath", and the error text prints all three members.
    if (!prev.isEmpty()) {
        prev.put("intfPath", modelPath);
        prev.put("nextAppName", appName);
        prev.put("nextClassName", className);
    }
    pathNodes.push_back(node);  // shares node: members set below it show in the path
    for (const std::string& intfName : interfaces) {
        walkIntfPath(intfName, modelPath, node);
    }
    // Push and pop must pair up, as the size of pathNodes serves both as depth and as cycle
    // length. An exception skips this step, and resetRow then clears the stack for the next row.
    pathNodes.pop_back();
    if (!prev.isEmpty()) {
        // The predecessor goes on to its next object, so it must not keep pointing at this one.
        for (const char* member : NEXT_MEMBERS) {
            prev.remove(member);
        }
    }
    return true;
}

bool RuleResourceTree07::walkIntfPath(const std::string& intfName, const std::string& modelPath, ModelNode& node) {
    // Joins interface and object, because one interface can be used by several objects: "i1" under
    // "/a" and under "/b" are two separate steps.
    const std::string key = intfName + "-" + modelPath;
    if (visitKeySet_.count(key) != 0) {
        std::vector<std::string> cycleKeys = getCycleList(visitKeys, key);
        // At least three nodes are needed, since A, B and A again is the shortest chain through
        // another object. The look-up must precede the insert below, or each cycle would find
        // itself already known.
        if (pathNodes.size() > 2 && !veirfyHasVisited(cycleKeys)) {
            // Cut out and copied at once, because the nodes on the stack lose their link members
            // as the recursion unwinds.
            cycleNodeList.push_back(splitAppList(pathNodes));
        }
        std::vector<std::string> sorted = cycleKeys;
        // Sorting makes the keys independent of the entry point: a cycle met as a, b from one
        // object and as b, a from another is the same one.
        std::sort(sorted.begin(), sorted.end());
        visitedSorted_.insert(std::move(sorted));
        visitedCycles.push_back(std::move(cycleKeys));
        return false;
    }
    if (walkedKeys_.count(key) != 0) {
        return false;  // followed to its end earlier in this row
    }
    // The pointer is held across the recursion below, which adds further entries to the cache, so
    // the cache must keep its elements in place on insertion.
    const std::vector<SqlRow>* objects = objectsOf(intfName);
    if (objects == nullptr || objects->empty()) {
        return false;
    }
    node.put("intfName", intfName);
    // The vector keeps the order that getCycleList needs, and the set makes the membership test
    // quick. Both must change together, here and on the way out.
    visitKeys.push_back(key);
    visitKeySet_.insert(key);
    for (const SqlRow& row : *objects) {
        const std::string objectText = sqlValue(row, "ObjectPath");
        if (sqlValue(row, "Interface").empty() || objectText.empty()) {
            continue;
        }
        const std::string nextPath = objectPathOf(objectText);
        if (nextPath == modelPath) {
            continue;  // an object does not depend on itself
        }
        checkCycle(sqlValue(row, "RegexPath"), nextPath, node);
    }
    visitKeys.pop_back();
    visitKeySet_.erase(key);
    node.remove("intfName");
    // Marked only after the key has left the stack. A key still being walked has to be recognised
    // as a cycle above, not skipped as finished.
    walkedKeys_.insert(key);
    return true;
}

// Returns the rows whose "Interface" is this name, nullptr if the query fails, and an empty vector
// if there are none. The pointer stays usable until startRun clears the cache.
const std::vector<SqlRow>* RuleResourceTree07::objectsOf(const std::string& intfName) {
    if (auto cached = objectsCache_.find(intfName); cached != objectsCache_.end()) {
        return &cached->second;
    }
    if (!objectsRead_.current(*pathDetailDao)) {
        // The rows of every interface (in Id order, as the query of one interface scans them), read once
        // instead of one scan per interface.
        allObjects_.clear();
        SqlContext all;
        all.select = {"Interface", "ObjectPath", "RegexPath"};
        all.orderBy.push_back({"Id", "ASC"});
        all.countRows = false;
        const bool kept = objectsRead_.read(
            *pathDetailDao, all, [this](const SqlRow& row) { allObjects_[sqlValue(row, "Interface")].push_back(row); });
        if (!kept) {
            // Partial rows are dropped so that an interface missing from them is not mistaken for
            // one without objects; the single query below takes over.
            allObjects_.clear();
        }
    }
    if (objectsRead_.current(*pathDetailDao)) {
        auto found = allObjects_.find(intfName);
        // The rows are copied into the batch cache instead of being pointed to in allObjects_,
        // because a new read clears that map while outer levels of the walk may still hold a
        // pointer.
        return &objectsCache_.emplace(intfName, found != allObjects_.end() ? found->second : std::vector<SqlRow>())
                    .first->second;
    }
    SqlContext sql;
    sql.select = {"Interface", "ObjectPath", "RegexPath"};
    sql.appendWhere({{"Interface", intfName}});
    auto rows = pathDetailDao->getData(sql);
    if (!rows.errorCode) {
        return nullptr;
    }
    return &objectsCache_.emplace(intfName, std::move(rows.data)).first->second;
}

// Cuts off the keys that lead up to the cycle: "x", "a", "b" with key "a" gives "a", "b". A key
// that is not there gives an empty list.
std::vector<std::string> RuleResourceTree07::getCycleList(const std::vector<std::string>& keys,
                                                          const std::string& key) {
    auto first = std::find(keys.begin(), keys.end(), key);
    return std::vector<std::string>(first, keys.end());
}

bool RuleResourceTree07::veirfyHasVisited(const std::vector<std::string>& keys) const {
    if (keys.empty()) {
        return false;
    }
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    return visitedSorted_.count(sorted) != 0;
}

ModelNodes RuleResourceTree07::splitAppList(const ModelNodes& nodes) {
    if (nodes.size() < 2) {
        return {};
    }
    // The last node is the one whose walk closed the cycle; the chain before it ends at the object
    // where the cycle closes.
    const std::size_t chainSize = nodes.size() - 1;
    // For the chain X, A, B, A the last one before the repeat is B, whose "intfPath" is the path
    // of A. The search below finds A at index 1, and the result is A, B without the lead-in X.
    const std::string closing = nodes[chainSize - 1].getString("intfPath", false);
    std::size_t start = 0;
    for (std::size_t i = 0; i < chainSize; ++i) {
        if (nodes[i].getString("modelPath", false) == closing) {
            // No break, so the last match wins and the cycle cut out is the shortest one that ends
            // here.
            start = i;
        }
    }
    ModelNodes cycle;
    for (std::size_t i = start; i < chainSize; ++i) {
        ModelNode copy;
        // A plain copy would share its members with the node on the stack and lose them when the
        // walk removes them.
        nodes[i].copyTo(copy);
        cycle.push_back(std::move(copy));
    }
    return cycle;
}

// ---- Findings --------------------------------------------------------------------------------------

void RuleResourceTree07::formatMsg(CheckContext& context) {
    // Each cycle becomes a finding of its own, so one row can yield several.
    for (const ModelNodes& cycle : cycleNodeList) {
        formatSubMsg(cycle, context);
    }
}

void RuleResourceTree07::formatSubMsg(const ModelNodes& cycle, CheckContext& context) {
    // Groups the classes by app, so an app that occurs several times on the cycle gets one link.
    base::util::domain::OrderedMap<OrderedNameSet> appMap;
    std::vector<std::string> lines;
    std::vector<std::string> paths;
    for (const ModelNode& node : cycle) {
        appMap[node.getString("appName", false)].insert(node.getString("className", false));
        std::string line = formatErrorMsg(node, context);
        if (!line.empty()) {
            paths.push_back(node.getString("modelPath", false));
            lines.push_back(std::move(line));
        }
    }
    // A single line stays without a number; two lines become "1、" and "2、" followed by their text.
    if (lines.size() > 1) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i] = std::to_string(i + 1) + "、" + lines[i];
        }
    }
    MessageBuilder repairText;
    FastJsonObject suggestionJson;
    formatRepairMsg(appMap, context, repairText, suggestionJson);
    // Without an error template the lines are empty, and without a suggestion template the other
    // two texts are; in both cases setResult adds nothing.
    setResult(context, joinTexts(lines, "\n"), repairText.toString(), suggestionJson, paths);
}

std::string RuleResourceTree07::formatErrorMsg(const ModelNode& errorData, const CheckContext& context) {
    const std::string& text = context.ruleContext.mainErrorTemplate;
    if (errorData.isEmpty() || text.empty()) {
        return "";
    }
    static const char* const MEMBERS[] = {"appName",  "className",   "modelPath",    "intfName",
                                          "intfPath", "nextAppName", "nextClassName"};
    MessageArgMap values;
    // The position in the list fixes the placeholder: "appName" fills 1 and "nextClassName" fills
    // 7. Reordering the list would change what the templates print.
    for (std::int64_t i = 0; i < 7; ++i) {
        values.put(i + 1, errorData.getString(MEMBERS[i], false));
    }
    return fillLenient(text, values);
}

void RuleResourceTree07::formatRepairMsg(const base::util::domain::OrderedMap<OrderedNameSet>& appMap,
                                         const CheckContext& context, MessageBuilder& repairStrMsg,
                                         FastJsonObject& repairSugJson) {
    const RuleContext& rule = context.ruleContext;
    if (appMap.empty() || rule.repairSugTemplate.empty()) {
        return;
    }
    std::vector<std::string> apps;
    std::vector<std::string> keys;
    OrderedNameSet classes;
    FastJsonArray links;
    for (const auto& [app, appClasses] : appMap) {
        apps.push_back(app);
        // The size is taken before the push, so the first app gets "1%" and the second "2%".
        keys.push_back(std::to_string(keys.size() + 1) + "%");
        links.add(FastJsonObject{{"key", JsonValue(keys.back())},
                                 {"label", JsonValue(app)},
                                 {"model", JsonValue("factory")},
                                 {"id", JsonValue(app)}});
        for (const std::string& cls : appClasses) {
            classes.insert(cls);
        }
    }
    const std::string& text = rule.repairSugTemplate.front();
    repairStrMsg.add(text, MessageArgMap{{1, joinTexts(apps)}, {2, joinTexts(classes.items())}}, true);
    // Here the keys stand in place of the app names, for the links to resolve. With two apps the
    // text for argument 1 itself contains "2%", so argument 2 is listed first; keep this order, as
    // a fill from 1 to 2 could put class names over that key.
    FastJsonObject entry{
        {"msg", JsonValue(fillStrict(text, MessageArgMap{{2, joinTexts(classes.items())}, {1, joinTexts(keys)}}))}};
    entry.put("data", links);
    repairSugJson.put("repairSug", FastJsonArray().add(entry));
}

void RuleResourceTree07::setResult(CheckContext& context, const std::string& errorText, const std::string& repairText,
                                   const FastJsonObject& suggestionJson, const std::vector<std::string>& paths) {
    // A finding needs all three parts; if one is missing the cycle is dropped without an error.
    if (errorText.empty() || repairText.empty() || suggestionJson.isEmpty()) {
        return;
    }
    CheckResultContext finding = rowFinding(context, errorText, repairText, suggestionJson);
    // The cycle is told apart by the objects on it.
    finding.uniqueCode = std::to_string(keyedUniqueCode(context, {joinTexts(paths, "-")}));
    context.resultContext.push_back(std::move(finding));
}

}  // namespace base::task::consistency::strategy::tree
