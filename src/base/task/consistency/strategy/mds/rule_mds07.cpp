/*
 * Finds interfaces that an app's model offers but nothing uses, and reports them in one finding
 * per app. The first row of an app triggers the work; getUnusedInterfaceNames then reads all the
 * app's classes and adds the interfaces the trees list at each class's path. Each name is tested
 * against the exemptions, the interfaces required by services, those named in mapping flows, and
 * the CSR objects that sync from its class. The usage data and the tree lists are read as whole
 * tables and kept in the rule object, so later apps reuse them.
 */
#include "base/task/consistency/strategy/mds/rule_mds07.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/dao/parse_table/intf_mapping_processing_flow_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::mds {

using base::util::domain::SqlRow;

namespace {

const char MDS_LABEL[] = "MDS管理";

const char MAPPING_LABEL[] = "接口映射配置";

const char DEBUG_PREFIX[] = "bmc.vireo.Debug";

}  // namespace

// Names in this list are matched whole, unlike the debug prefix, which exempts every name that
// begins with it.
const std::array<std::string, 2> RuleMds07::INTF_WHITELIST{"bmc.vireo.MCAdmin", "bmc.vireo.Dft"};

// The inherited dao reads the model's classes; the other four supply the trees' interfaces and the
// three kinds of use.
RuleMds07::RuleMds07(base::common::users::User& user)
    : DefaultCheck(user),
      serviceRequiredDao(std::make_shared<base::dao::parse_table::MdsServiceRequiredParserDao>(user)),
      treePathDao(std::make_shared<base::dao::parse_table::TreePathParseDao>(user)),
      processingFlowDao(std::make_shared<base::dao::parse_table::IntfMappingProcessingFlowParserDao>(user)),
      csrDao(std::make_shared<base::dao::parse_table::CsrParserDao>(user)) {
    dao = std::make_shared<base::dao::parse_table::MdsModelIntfPathParserDao>(user);
}

StringResult RuleMds07::preExecute(CheckContext& context) {
    // Of these columns doExecute takes only AppName from the row; paths and interface lists are
    // read again from the table for the whole app.
    return ConsistencyUtil::validateDataMap(context.dataMap, {"NewIntfPath", "FilePath", "AppName", "IntfList"});
}

StringResult RuleMds07::doExecute(CheckContext& context) {
    const std::string& app = context.dataMap.at("AppName");
    // The app is marked before it is examined, so its later rows pass without work and the finding
    // belongs to its first row.
    if (!checkedApps.insert(app)) {
        return {true, SUCCESS};
    }
    const std::vector<std::string> unused = getUnusedInterfaceNames(app);
    if (unused.empty()) {
        return {true, SUCCESS};
    }
    const std::string names = base::util::stringConcat(unused);
    const RuleContext& rule = context.ruleContext;
    errorMsg = MessageBuilder::formatMessage(rule.mainErrorTemplate, {app, names});
    // Filled in two passes. This one sets arguments 4 and 5 and gives the text for the JSON form,
    // where the links keyed "1%" to "3%" carry the labels; the plain form below writes those three
    // labels into the result.
    const std::string msg =
        MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), MessageArgMap{{4, names}, {5, app}});
    FastJsonArray links;
    links.add(linkObject({{"key", "1%"}, {"label", MDS_LABEL}, {"model", "mds"}}));
    links.add(linkObject({{"key", "2%"}, {"label", MAPPING_LABEL}, {"model", "interface_mapping"}}));
    links.add(linkObject({{"key", "3%"}, {"label", MDS_LABEL}, {"model", "mds"}, {"id", app}, {"type", "model"}}));
    repairSugJson = suggestionJson(msg, links);
    repairSugString = MessageBuilder::formatMessage(msg, {MDS_LABEL, MAPPING_LABEL, MDS_LABEL});
    return {true, SUCCESS};
}

std::string RuleMds07::toString() const {
    return "RuleMds07";
}

std::int64_t RuleMds07::formatUniqueCode(CheckContext& context) {
    // No row field enters the key, because the finding concerns the app and not the row that
    // happened to trigger it.
    return keyedUniqueCode(context, {});
}

// Works in three steps: gather the names and path of each class, add what the trees list at that
// path, then test each name. The tree step needs the final path of a class, so it cannot run while
// rows are still coming in.
std::vector<std::string> RuleMds07::getUnusedInterfaceNames(const std::string& app) const {
    // Per class of the app, in model file order: the interfaces it lists and the path it has last.
    struct ClassInterfaces {
        std::string className;
        OrderedNameSet names;
        std::string path;
    };
    std::vector<ClassInterfaces> classes;
    // Holds positions, not pointers, because the vector moves its elements as it grows.
    std::unordered_map<std::string, std::size_t> classAt;
    SqlContext classQuery;
    classQuery.select = {"ClassName", "IntfList", "NewIntfPath"};  // the columns read below
    classQuery.appendWhere({{"AppName", app}});
    classQuery.orderBy = {{"Id", "ASC"}};  // model file order, whatever index serves the read
    // Row by row: an app of many classes is not held whole beside what is gathered from it.
    const auto read = dao->forEachRow(classQuery, [&classes, &classAt](SqlRow&& row) {
        std::string className = sqlValue(row, "ClassName");
        // The current size is the position a new class will get. The map takes its own copy of the
        // name, so the name can be moved into the vector afterwards.
        const auto [at, added] = classAt.try_emplace(className, classes.size());
        if (added) {
            classes.push_back({std::move(className), {}, {}});
        }
        ClassInterfaces& entry = classes[at->second];
        const auto& list = interfaceListNames(sqlValue(row, "IntfList"));
        if (list.error) {
            try {
                // Only the two JSON errors are swallowed; an error of another kind leaves the
                // function.
                std::rethrow_exception(list.error);
            } catch (const base::util::json::JsonParseError&) {
                // a text that is no object lists no interface
            } catch (const base::util::json::JsonKindError&) {
            }
        }
        for (const std::string& name : list.value) {
            entry.names.insert(name);
        }
        // The last row wins while names add up: rows for one class with A at /p1 and then B at /p2
        // leave the names A and B with the path /p2.
        entry.path = sqlValue(row, "NewIntfPath");
    });
    if (!read.errorCode) {
        classes.clear();  // a failed read lists no class, as one that answers no rows
    }
    for (ClassInterfaces& entry : classes) {
        if (entry.path.empty()) {
            continue;
        }
        const std::vector<std::string>* treeInterfaces = treeInterfacesOf(entry.path);
        // A null result means the tree read failed. The class is then judged by its own list
        // alone.
        if (treeInterfaces == nullptr) {
            continue;
        }
        // The names are copied at once, since the result may point to a buffer that the next call
        // overwrites.
        for (const std::string& name : *treeInterfaces) {
            entry.names.insert(name);
        }
    }
    std::vector<std::string> unused;
    for (const ClassInterfaces& entry : classes) {
        std::optional<bool> csrUsed;  // the CSR test depends on the class alone
        for (const std::string& name : entry.names) {
            if (checkInterfaceUnused(name, entry.className, csrUsed)) {
                // Names are unique within a class only; two classes with the same unused interface
                // put it into the result twice.
                unused.push_back(name);
            }
        }
    }
    return unused;
}

// Answers from the kept table when it is current and otherwise queries for this path. Null stands
// for a failed query, an empty list for a path without interfaces.
const std::vector<std::string>* RuleMds07::treeInterfacesOf(const std::string& path) const {
    if (!treeRead_.current(*treePathDao)) {
        // The interfaces of every tree path (in Id order, as the path index answers one path), read and
        // parsed once instead of one query per class.
        treeInterfaces_.clear();
        SqlContext all;
        all.select = {"RegexPath", "Interface"};
        all.orderBy.push_back({"Id", "ASC"});
        all.countRows = false;
        const bool kept = treeRead_.read(*treePathDao, all, [this](const SqlRow& row) {
            std::vector<std::string>& names = treeInterfaces_[sqlValue(row, "RegexPath")];
            // Tree objects list the same interfaces again and again: each distinct list is read once.
            const auto& list = treeInterfaceLists_.get(sqlValue(row, "Interface"), [](const std::string& text) {
                return FastJsonArray::tryParse(text).second.toStringArray();
            });
            if (list.error) {
                // An error in one list is thrown out of the row callback, not treated as an empty
                // list.
                std::rethrow_exception(list.error);
            }
            names.insert(names.end(), list.value.begin(), list.value.end());
        });
        if (!kept) {
            treeInterfaces_.clear();
        }
    }
    // Asked again because the read above may have failed; only a table known to be whole may
    // answer that a path has no interfaces.
    if (treeRead_.current(*treePathDao)) {
        // Static, so that the returned pointer stays valid and an unknown path can be told from a
        // failed read.
        static const std::vector<std::string> none;
        const auto found = treeInterfaces_.find(path);
        return found != treeInterfaces_.end() ? &found->second : &none;
    }
    SqlContext treeQuery;
    treeQuery.select = {"Interface"};  // the one column read
    treeQuery.appendWhere({{"RegexPath", path}});
    const auto treeRows = treePathDao->getData(treeQuery);
    if (!treeRows.errorCode) {
        return nullptr;
    }
    // One buffer serves all single-path queries, so a returned pointer holds its list only until
    // the next such call.
    treeFallback_.clear();
    for (const auto& row : treeRows.data) {
        for (std::string& name : FastJsonArray::tryParse(sqlValue(row, "Interface")).second.toStringArray()) {
            treeFallback_.push_back(std::move(name));
        }
    }
    return &treeFallback_;
}

bool RuleMds07::checkInterfaceUnused(const std::string& name, const std::string& className,
                                     std::optional<bool>& csrUsed) const {
    for (const std::string& exempt : INTF_WHITELIST) {
        if (name == exempt) {
            return false;
        }
    }
    // The exemptions come first because they need no table; the two lookups after them load the
    // usage index on first use.
    if (name.starts_with(DEBUG_PREFIX) || checkInterfaceUsedInService(name) || checkInterfaceUsedInMapping(name)) {
        return false;
    }
    // Filled by the first name of the class that gets this far and reused for the rest. A class
    // whose names are all settled earlier never runs the CSR test.
    if (!csrUsed) {
        csrUsed = checkIntfPropUsedInCsr(className);
    }
    return !*csrUsed;
}

namespace {

// The distinct texts of one column of a whole table; a failed read throws.
std::unordered_set<std::string> columnValues(const base::dao::BaseDao& dao, const std::string& column) {
    SqlContext query;
    query.select = {"DISTINCT " + column};
    const auto rows = dao.getData(query);
    if (!rows.errorCode) {
        // An empty set in place of a failed read would make interfaces that are in use look
        // unused.
        throw std::runtime_error(rows.msg);
    }
    std::unordered_set<std::string> values;
    for (const auto& row : rows.data) {
        values.insert(sqlValue(row, column));
    }
    return values;
}

}  // namespace

const RuleMds07::UsageIndex& RuleMds07::usage() const {
    if (!usageIndex_) {
        // Built in a local object and stored only when complete: if a read throws, usageIndex_
        // stays unset and the next call starts afresh.
        UsageIndex index;
        index.requiredInterfaces = columnValues(*serviceRequiredDao, "IntfName");
        index.flowInterfaces = columnValues(*processingFlowDao, "Interface");
        // What follows each "<=/" of the CSR objects, up to the end of its JSON string: a class is synced
        // from when one of these starts with its name (ASCII case folded, as the database's LIKE does).
        SqlContext query;
        query.select = {"Objects"};
        const auto rows = csrDao->getData(query);
        if (!rows.errorCode) {
            throw std::runtime_error(rows.msg);
        }
        // Sources repeat across the objects; each is kept once, which answers every prefix test alike.
        std::unordered_set<std::string> sources;
        for (const auto& row : rows.data) {
            const auto column = row.find("Objects");
            if (column == row.end()) {
                continue;
            }
            const std::string_view objects = column->second;
            // The search resumes right behind each marker, not behind the quote, so several
            // sources in one string are all found. From "<=/Fan_1.Speed" the part kept is
            // fan_1.speed; without a closing quote the rest of the text is taken.
            for (std::size_t at = objects.find("<=/"); at != std::string_view::npos; at = objects.find("<=/", at + 3)) {
                const std::size_t from = at + 3;
                const std::size_t quote = objects.find('"', from);
                sources.insert(util::toLower(
                    objects.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote - from)));
            }
        }
        index.syncSources.assign(sources.begin(), sources.end());
        // The prefix test in checkIntfPropUsedInCsr is a binary search and needs this order.
        std::sort(index.syncSources.begin(), index.syncSources.end());
        usageIndex_ = std::move(index);
    }
    return *usageIndex_;
}

bool RuleMds07::checkInterfaceUsedInService(const std::string& name) const {
    return usage().requiredInterfaces.contains(name);
}

bool RuleMds07::checkInterfaceUsedInMapping(const std::string& name) const {
    return usage().flowInterfaces.contains(name);
}

bool RuleMds07::checkIntfPropUsedInCsr(const std::string& className) const {
    const std::string wanted = util::toLower(className);
    const std::vector<std::string>& sources = usage().syncSources;
    // Texts that begin with the wanted name sort directly from that name onward, so looking at the
    // first one not below it is enough. For the class Fan and the sources cpu_1.temp and
    // fan_1.speed the search stops at fan_1.speed, which matches. A longer class name with the
    // same beginning, such as FanGroup, matches Fan too.
    const auto first = std::lower_bound(sources.begin(), sources.end(), wanted);
    return first != sources.end() && first->starts_with(wanted);
}

}  // namespace base::task::consistency::strategy::mds
