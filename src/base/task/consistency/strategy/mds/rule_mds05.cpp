/*
 * Checks the interfaces listed by each model class in two ways: whether the trees define the name
 * at all, and whether they declare it at the class's own path. preparePage gathers the distinct
 * names and paths of a page and answers them from whole tables kept in memory, or with page-wide
 * queries when a table could not be kept. doExecute takes both answers through checkUnDefineList
 * and checkUnAccompList, which query for a single row when the page holds no answer. The two lists
 * of failures become one finding with up to two error lines.
 */
#include "base/task/consistency/strategy/mds/rule_mds05.h"

#include <algorithm>
#include <exception>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

namespace {

const char RESOURCE_INTF_LABEL[] = "资源协作接口管理";

}  // namespace

// Names are looked up through treeIntfNameDao, while the inherited dao serves the interfaces
// declared per path.
RuleMds05::RuleMds05(base::common::users::User& user)
    : DefaultCheck(user), treeIntfNameDao(std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user);
}

// Returns true only when declared_ mirrors the whole table. The map is emptied before reading
// because rows are only ever added to it, and again after a failed read so that a partial table
// cannot pass for a complete one.
bool RuleMds05::keepDeclared() {
    if (declaredRead_.current(*dao)) {
        return true;
    }
    declared_.clear();
    base::util::domain::SqlContext all;
    all.select = {"RegexPath", "Interface"};
    all.countRows = false;
    const bool kept = declaredRead_.read(*dao, all, [this](const base::util::domain::SqlRow& found) {
        const auto path = found.find("RegexPath");
        const auto interface = found.find("Interface");
        if (path != found.end() && interface != found.end()) {
            declared_[path->second].insert(interface->second);
        }
    });
    if (!kept) {
        declared_.clear();
    }
    return kept;
}

void RuleMds05::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    pageAskedNames_.clear();
    pageDefinedNames_.clear();
    pageDeclared_.clear();
    std::vector<std::string> names;
    std::vector<std::string> paths;
    std::unordered_set<std::string> askedPaths;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto list = row.find("IntfList");
        // A row without interfaces asks nothing here; preExecute turns it away as well.
        if (list == row.end() || list->second.empty()) {
            continue;
        }
        const auto& keys = interfaceListNames(list->second);
        if (keys.error) {
            continue;  // the row fails on its own when it is checked
        }
        for (const std::string& name : keys.value) {
            // Names go into the asked set at once, before any lookup has run, so a failed lookup
            // has to clear that set again.
            if (pageAskedNames_.insert(name).second) {
                names.push_back(name);
            }
        }
        const auto path = row.find("NewIntfPath");
        // A row without the column is looked up under the empty path, so it too gets an entry in
        // pageDeclared_.
        const std::string newIntfPath = path != row.end() ? path->second : std::string();
        if (askedPaths.insert(newIntfPath).second) {
            paths.push_back(newIntfPath);
        }
    }
    // The tables are read once while they stay unchanged; a page whose table could not be read whole asks
    // for its own names and paths.
    if (const auto* kept = definedNames_.get(*treeIntfNameDao, "IntfName")) {
        for (const std::string& name : names) {
            if (kept->count(name) != 0) {
                pageDefinedNames_.insert(name);
            }
        }
        // Names and paths come from different tables and are kept separately, so the names may be
        // answered from memory while the paths still need the query below.
        if (keepDeclared()) {
            for (const std::string& path : paths) {
                const auto found = declared_.find(path);
                // A path without tree rows gets an empty set, not a missing entry.
                // checkUnAccompList then reports all of the row's names as undeclared without
                // querying; a missing entry would send it to the database.
                pageDeclared_[path] = found != declared_.end() ? found->second : std::unordered_set<std::string>();
            }
            return;
        }
        names.clear();  // answered above
    }
    const bool defined = readRowsWhereIn(*treeIntfNameDao, {"DISTINCT IntfName"}, {}, "IntfName", names,
                                         [this](const base::util::domain::SqlRow& found) {
                                             if (const auto it = found.find("IntfName"); it != found.end()) {
                                                 pageDefinedNames_.insert(it->second);
                                             }
                                         });
    if (!defined) {
        // With no asked names left, checkUnDefineList falls back to its own query. Keeping them
        // would make every name of the page look undefined.
        pageAskedNames_.clear();  // each row asks for itself
        pageDefinedNames_.clear();
    }
    std::unordered_map<std::string, std::unordered_set<std::string>> declared;
    for (const std::string& path : paths) {
        // Creates an empty set for each path before reading, so that a path without any row still
        // counts as answered.
        declared[path];
    }
    const bool read = readRowsWhereIn(*dao, {"RegexPath", "Interface"}, {}, "RegexPath", paths,
                                      [&declared](const base::util::domain::SqlRow& found) {
                                          const auto path = found.find("RegexPath");
                                          const auto interface = found.find("Interface");
                                          if (path != found.end() && interface != found.end()) {
                                              declared[path->second].insert(interface->second);
                                          }
                                      });
    // The result is built in a local map and handed over only when the read succeeds. After a
    // failure pageDeclared_ stays empty and each row queries its own path.
    if (read) {
        pageDeclared_ = std::move(declared);
    }
}

StringResult RuleMds05::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "IntfList").empty()) {
        return {false, "intf path in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    return {true, SUCCESS};
}

StringResult RuleMds05::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string interfacePath = rowValue(row, "InterfacePath");
    const std::string newIntfPath = rowValue(row, "NewIntfPath");
    const std::string& className = row.at("ClassName");
    const std::string& appName = row.at("AppName");
    const auto& keys = interfaceListNames(rowValue(row, "IntfList"));
    if (keys.error) {
        // preparePage passed over this row because its list could not be read; the stored error
        // surfaces here, for this row alone.
        std::rethrow_exception(keys.error);
    }
    const std::vector<std::string> names = keys.value;

    const std::vector<std::string> undefined = checkUnDefineList(names);
    const std::vector<std::string> undeclared = checkUnAccompList(newIntfPath, names);
    if (undefined.empty() && undeclared.empty()) {
        return {true, SUCCESS};
    }
    // A name may fail both tests but is listed once. With undefined A, B and undeclared B, C, the
    // reported names are A, B and C.
    OrderedNameSet reported;
    for (const auto* list : {&undefined, &undeclared}) {
        for (const std::string& name : *list) {
            reported.insert(name);
        }
    }
    formatMsg(undefined, undeclared, reported.items(), appName, interfacePath, context);
    repairJson.put("className", className);
    // The repair data holds the merged names only; which test a name failed is told by the error
    // lines alone.
    repairJson.put("intfList", reported.items());
    return {true, SUCCESS};
}

std::vector<std::string> RuleMds05::checkUnDefineList(const std::vector<std::string>& names) const {
    if (names.empty()) {
        return {};
    }
    // The page answer counts only if it covers every name of the row. A name that was not asked
    // about is absent from pageDefinedNames_ whether or not the trees define it, so a single such
    // name sends the whole list to the query.
    if (std::all_of(names.begin(), names.end(),
                    [this](const std::string& name) { return pageAskedNames_.contains(name); })) {
        return withoutNames(names, pageDefinedNames_);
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
    return withoutNames(names, defined);
}

std::vector<std::string> RuleMds05::checkUnAccompList(const std::string& newIntfPath,
                                                      const std::vector<std::string>& names) const {
    // Finding the entry is what matters, not what it holds: an empty set means that the path was
    // looked up and declares nothing.
    if (const auto page = pageDeclared_.find(newIntfPath); page != pageDeclared_.end()) {
        return withoutNames(names, page->second);
    }
    SqlContext query;
    query.select = {"DISTINCT Interface"};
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
    // Without templates no text is set, though doExecute still fills repairJson afterwards.
    if (rule.errorListTemplate.empty() || rule.repairSugTemplate.empty()) {
        return;
    }
    std::vector<std::string> lines;
    const auto formatError = [&](const std::string& text, const std::vector<std::string>& list) {
        // An empty list adds no line, so the numbering covers only the tests that failed: if all
        // names are defined, the undeclared ones form the first line.
        if (!list.empty()) {
            lines.push_back(fillLenient(text, {{1, appName}, {2, joinTexts(list)}, {3, interfacePath}}));
        }
    };
    formatError(rule.errorListTemplate.at(0), undefined);
    formatError(rule.errorListTemplate.at(1), undeclared);
    errorMsg = numberedLines(lines);

    // The suggestion speaks of the merged list, unlike the error lines. Argument 4 joins only
    // after the JSON form is built, because there the label is carried by the link keyed "4%".
    MessageArgMap values{{2, joinTexts(reported)}};
    const std::string& text = rule.repairSugTemplate.front();
    repairSugJson = suggestionJson(fillLenient(text, values),
                                   FastJsonArray().add(linkObject({{"key", "4%"},
                                                                   {"label", RESOURCE_INTF_LABEL},
                                                                   {"model", base::constant::RESOURCE_TREE_TYPE},
                                                                   {"type", base::constant::TYPE_INTERFACE}})));
    values.put(4, RESOURCE_INTF_LABEL);
    repairSugString = fillLenient(text, values);
}

}  // namespace base::task::consistency::strategy::mds
