/*
 * Finds dependency cycles between apps by following required interfaces to the apps whose model
 * classes provide them. For a row's app, doExecute walks all apps reachable from it, and buildEdge
 * adds the edges to a graph that lives as long as the rule object. The cycles of that graph are
 * then filtered by target and turned into findings, with names and paths taken from the maps that
 * buildEdge filled. Providers are resolved from two tables held in memory, or by queries when
 * readTables cannot keep them.
 */
#include "base/task/consistency/strategy/mds/rule_mds03.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/grammar/unique_code.h"
#include "base/task/parser/default_parser.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::mds {

using base::util::domain::SqlRow;

namespace {

// The requiring app comes first. buildEdge stores under this key and formatCycleCheckResult reads
// with it, so both must pass the apps in the same direction.
std::string edgeKey(const std::string& from, const std::string& to) {
    return base::util::stringConcat({from, to});
}

std::string joined(const OrderedNameSet& names) {
    return base::util::stringConcat(names.items());
}

}  // namespace

RuleMds03::RuleMds03(base::common::users::User& user)
    : DefaultCheck(user),
      modelIntfPathDao(std::make_shared<base::dao::parse_table::MdsModelIntfPathParserDao>(user)),
      pathDetailDao(std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::MdsServiceRequiredParserDao>(user);
}

StringResult RuleMds03::preExecute(CheckContext& context) {
    return ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "AppName"});
}

// Walks the apps with an explicit stack instead of recursion, so long dependency chains do not
// deepen the call stack. Example: A requires from B and B from A. Popping A pushes B, popping B
// adds the edge back and pushes A again, A is dropped as visited, and the graph now holds the
// cycle of A and B.
StringResult RuleMds03::doExecute(CheckContext& context) {
    const std::string& start = context.dataMap.at("AppName");
    // The app may have been reached from an earlier row; its edges are then already in the graph.
    if (visitedApps.contains(start)) {
        return {true, SUCCESS};
    }
    // Recorded before the walk so that the app has a file path even if its query brings no rows.
    appFilePaths.put(start, context.dataMap.at("FilePath"));
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        const std::string app = stack.back();
        stack.pop_back();
        // An app can be on the stack several times, once per interface that leads to it. Marking
        // it when popped makes the later copies fall through, which also ends the walk on cyclic
        // dependencies.
        if (!visitedApps.insert(app)) {
            continue;
        }
        const auto required = dao->select({{"AppName", app}});
        // The app stays marked as visited, so it is not queried again by this rule object; it just
        // gets no outgoing edges.
        if (!required.errorCode) {
            continue;
        }
        for (const auto& row : required.data) {
            appFilePaths.put(app, sqlValue(row, "FilePath"));
            for (std::string& provider : buildEdge(app, sqlValue(row, "NewIntfPath"), sqlValue(row, "IntfName"))) {
                stack.push_back(std::move(provider));
            }
        }
    }
    // The search covers the whole graph gathered so far, not just the apps of this row, so earlier
    // cycles can come up again. formatCycleCheckResult drops those already reported.
    for (const std::vector<std::string>& cycle : graph.findCycles(false)) {
        if (cycleInTarget(cycle, context)) {
            formatCycleCheckResult(context, cycle);
        }
    }
    return {true, SUCCESS};
}

StringResult RuleMds03::postExecute(CheckContext& context) {
    return {!context.resultContext.empty(), SUCCESS};
}

std::string RuleMds03::toString() const {
    return "RuleMds03";
}

// Makes sure both lookup maps are filled and returns true when buildEdge may use them. It is
// called for every required interface, so the usual case is the quick test at the top; false sends
// the caller to its own queries.
bool RuleMds03::readTables() {
    if (detailRead_.current(*pathDetailDao) && classRead_.current(*modelIntfPathDao)) {
        return true;
    }
    // Both tables once, in Id order as the queries of one interface and of some paths read them, instead
    // of two queries per required interface.
    detailPaths_.clear();
    // Both maps are emptied before reading, since the row callbacks append and would otherwise
    // double the entries on a repeated read.
    classesByPath_.clear();
    SqlContext details;
    details.select = {"Interface", "RegexPath"};
    details.orderBy = {{"Id", "ASC"}};
    details.countRows = false;
    const bool detailsKept = detailRead_.read(*pathDetailDao, details, [this](const SqlRow& row) {
        detailPaths_[sqlValue(row, "Interface")].push_back(sqlValue(row, "RegexPath"));
    });
    SqlContext classes;
    classes.select = {"NewIntfPath", "AppName", "InterfacePath"};
    classes.orderBy = {{"Id", "ASC"}};
    classes.countRows = false;
    // Counts class rows across all paths. The map groups rows by path and loses their overall
    // order, which buildEdge restores from this number.
    std::int64_t order = 0;
    // The second read is skipped when the first was not kept, because one table alone is of no use
    // to buildEdge.
    const bool classesKept = detailsKept && classRead_.read(*modelIntfPathDao, classes, [&](const SqlRow& row) {
        classesByPath_[sqlValue(row, "NewIntfPath")].push_back(
            ClassRow{order++, sqlValue(row, "AppName"), sqlValue(row, "InterfacePath")});
    });
    // Both reads are forgotten together, so the next call cannot take a partly filled pair of maps
    // for current data.
    if (!classesKept) {
        detailRead_.forget();
        classRead_.forget();
        detailPaths_.clear();
        classesByPath_.clear();
        return false;
    }
    return true;
}

// Resolves an interface to tree paths, the paths to model classes, and the classes to their apps,
// then adds one edge per providing app. An empty result means that no provider was found or, on
// the query route, that a query failed.
std::vector<std::string> RuleMds03::buildEdge(const std::string& app, const std::string& path,
                                              const std::string& interface) {
    OrderedNameSet treePaths;
    std::vector<SqlRow> classRowsRead;
    // The pointers refer to rows inside classesByPath_, so the map must not be changed, nor
    // readTables called again, until they have been used.
    std::vector<const ClassRow*> classRowsKept;
    if (readTables()) {
        const auto listed = detailPaths_.find(interface);
        if (listed == detailPaths_.end()) {
            return {};
        }
        for (const std::string& regexPath : listed->second) {
            // A wildcard requirement accepts every path that implements the interface; otherwise
            // the path must match exactly.
            if (path == "*" || regexPath == path) {
                treePaths.insert(regexPath);
            }
        }
        if (treePaths.empty()) {
            return {};
        }
        // treePaths is a set, so a path listed twice for the interface does not bring its classes
        // in twice.
        for (const std::string& treePath : treePaths.items()) {
            if (const auto found = classesByPath_.find(treePath); found != classesByPath_.end()) {
                for (const ClassRow& row : found->second) {
                    classRowsKept.push_back(&row);
                }
            }
        }
        // Rows were collected path by path. If /B holds row 1 and /A holds rows 0 and 2, visiting
        // /B first gives 1, 0, 2; sorting gives 0, 1, 2, the order the single class query below
        // would return.
        std::sort(classRowsKept.begin(), classRowsKept.end(),
                  [](const ClassRow* a, const ClassRow* b) { return a->order < b->order; });
    } else {
        // Query route, used when the tables are not in memory. It applies the same path rule and
        // ordering, so both routes lead to the same providers.
        base::util::domain::WhereData terms{{"Interface", interface}};
        if (path != "*") {
            terms.put("RegexPath", path);
        }
        SqlContext treeQuery;
        treeQuery.select = {"RegexPath"};
        treeQuery.appendWhere(terms);
        treeQuery.orderBy = {{"Id", "ASC"}};
        const auto treeRows = pathDetailDao->getData(treeQuery);
        if (!treeRows.errorCode || treeRows.data.empty()) {
            return {};
        }
        for (const auto& row : treeRows.data) {
            treePaths.insert(sqlValue(row, "RegexPath"));
        }
        SqlContext classQuery;
        classQuery.select = {"AppName", "InterfacePath"};
        classQuery.appendWhere({}, {{"NewIntfPath", treePaths.items()}});
        classQuery.orderBy = {{"Id", "ASC"}};
        auto classRows = modelIntfPathDao->getData(classQuery);
        if (!classRows.errorCode) {
            return {};
        }
        classRowsRead = std::move(classRows.data);
    }
    // Groups the class paths by app. Just one of the two row lists is filled, depending on the
    // route taken, so the two loops never mix their rows.
    base::util::domain::OrderedMap<std::vector<std::string>> providers;
    for (const auto& row : classRowsRead) {
        providers[sqlValue(row, "AppName")].push_back(sqlValue(row, "InterfacePath"));
    }
    for (const ClassRow* row : classRowsKept) {
        providers[row->appName].push_back(row->interfacePath);
    }
    std::vector<std::string> names;
    for (const auto& [provider, classPaths] : providers) {
        graph.addEdge(app, provider);
        const std::string key = edgeKey(app, provider);
        // Another interface between the same two apps adds to the existing entry, so a cycle line
        // can name all interfaces behind one edge.
        edgeIntfNames[key].insert(interface);
        for (const std::string& classPath : classPaths) {
            edgeIntfPaths[key].insert(classPath);
        }
        names.push_back(provider);
    }
    return names;
}

// One matching app is enough to select the whole cycle. An app without a recorded file path cannot
// match and is passed over.
bool RuleMds03::cycleInTarget(const std::vector<std::string>& cycle, const CheckContext& context) const {
    if (context.targetFilePath.empty()) {
        return true;
    }
    for (const std::string& app : cycle) {
        const auto it = appFilePaths.find(app);
        if (it != appFilePaths.end() &&
            base::task::parser::DefaultParser::matchFilter(it->second, "mds", context.targetFilePath)) {
            return true;
        }
    }
    return false;
}

// Writes a headline, one numbered line per edge and one link per app, and appends the result as a
// finding of its own. Findings go straight into resultContext because a single row can complete
// several cycles.
void RuleMds03::formatCycleCheckResult(CheckContext& context, const std::vector<std::string>& cycle) {
    const std::string cycleText = base::util::stringConcat(cycle);
    // Registered only here, after the target filter, so a cycle that was filtered out is not
    // marked as reported.
    if (!reportedCycles.insert(cycleText)) {
        return;
    }
    const RuleContext& rule = context.ruleContext;
    MessageBuilder lines;
    lines.add(MessageBuilder::formatMessage(rule.mainErrorTemplate, {cycleText}));
    std::vector<std::string> filePaths;
    FastJsonArray links;
    std::vector<std::string> linkKeys;
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        const std::string& from = cycle[i];
        // The modulo closes the ring: with three apps, i = 2 gives (2 + 1) % 3 = 0, so the last
        // edge leads back to the first app.
        const std::string& to = cycle[(i + 1) % cycle.size()];
        const std::string key = edgeKey(from, to);
        lines.add(MessageBuilder::formatMessage(
            rule.errorListTemplate.at(0),
            {std::to_string(i + 1), from, joined(edgeIntfNames[key]), joined(edgeIntfPaths[key]), to}));
        const auto path = appFilePaths.find(from);
        // An app without a known path contributes an empty string, so the list keeps one entry per
        // app.
        filePaths.push_back(path == appFilePaths.end() ? std::string() : path->second);
        linkKeys.push_back(std::to_string(i + 1) + "%");
        links.add(linkObject(
            {{"key", linkKeys.back()}, {"label", from}, {"model", "mds"}, {"id", from}, {"type", "service"}}));
    }
    CheckResultContext finding;
    finding.errorMsg = lines.toString("\n");
    FastJsonObject suggestion;
    suggestion.put("data", links);
    // The JSON message carries the link keys, "1%", "2%" and so on, which pair with the links in
    // data; the plain string further down carries the app names of the cycle instead.
    suggestion.put("msg",
                   MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), {base::util::stringConcat(linkKeys)}));
    finding.repairSugJson.put("repairSug", FastJsonArray().add(suggestion));
    finding.repairSugString = MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), {cycleText});
    finding.filePath = base::util::stringConcat(filePaths);
    finding.ruleId = rule.ruleId;
    finding.modelName = rule.modelName;
    // The cycle alone keys the finding, whichever app's row completed it.
    finding.uniqueCode =
        std::to_string(base::task::grammar::hashUniqueCode(rule.modelName + "-" + rule.ruleId + "-" + cycleText));
    // postExecute looks at whether this list is empty to decide its result.
    context.resultContext.push_back(std::move(finding));
}

}  // namespace base::task::consistency::strategy::mds
