/*
 * Reports reference cycles among the type definitions that a tree interface can reach. For each
 * interface row, preExecute gathers the directly referenced names into customTypes, and doExecute
 * walks the file's definitions from those names and hands the cycles to formatMsg. preExecute must
 * therefore run first on the same row. The definitions stay in fileDefinitions_ across rows, while
 * customTypes is rebuilt for each one.
 */
#include "base/task/consistency/strategy/tree/tree_defs_cycle_check.h"

#include <memory>

#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/constant/rule_constants.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/shared/defs_check.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::DefsCycle;
using shared::DefsCycleCheck;
using shared::EdgeMap;
using shared::interfaceLink;
using shared::rowFinding;
using shared::singleRepairSug;

// treeType serves as the TableType filter, as part of the cache key and in the interface link, so
// the three agree on one tree.
TreeDefsCycleCheck::TreeDefsCycleCheck(base::common::users::User& user)
    : DefsCycleCheck(user), treeType(base::constant::RESOURCE_TREE_TYPE) {
    dao = std::make_shared<base::dao::parse_table::TreeDefsDataParserDao>(user);
}

StringResult TreeDefsCycleCheck::preExecute(CheckContext& context) {
    // Cleared before any early return, so a refused row can't leave the previous interface's names
    // behind.
    customTypes.clear();
    const std::string intfName = rowValue(context.dataMap, "IntfName");
    const std::string intfData = rowValue(context.dataMap, "IntfData");
    if (intfData.empty()) {
        return {false, intfName + " interface data is null"};
    }
    const FastJsonObject intfDef(intfData);
    OrderedNameSet references;
    // "properties" is optional, and an interface with methods alone still contributes references
    // through parseMethod.
    if (intfDef.hasKey("properties")) {
        parseBaseType(FastJsonObject(intfDef.getJsonVal("properties")), references);
    }
    parseMethod(intfDef, references);
    if (references.empty()) {
        return {false, intfName + " interface does not have custom types."};
    }
    // customTypes is a set, so references that splitRef reduces to the same name give one starting
    // point for the walk.
    for (const std::string& reference : references) {
        customTypes.insert(splitRef(reference));
    }
    return {true, SUCCESS};
}

StringResult TreeDefsCycleCheck::doExecute(CheckContext& context) {
    const std::string filePath = rowValue(context.dataMap, "FilePath");
    const std::string intfName = rowValue(context.dataMap, "IntfName");

    const std::string key = dao->databasePath() + '\n' + filePath + '\n' + treeType;
    // Taken before the read: a write that lands during it makes the next row read again.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(dao->tableName);
    // The kept definitions serve only the same database, file and tree type at an unchanged table
    // version. They are dropped before the query, so leaving early below can't let a later row use
    // stale ones.
    if (!fileDefinitions_ || fileDefinitions_->key != key || fileDefinitions_->version != version) {
        fileDefinitions_.reset();
        base::util::domain::SqlContext sql;
        sql.select = {"DefsData"};  // the column read below, not the whole rows
        sql.appendWhere({{"FilePath", filePath}, {"TableType", treeType}});
        const auto rows = dao->getData(sql);
        if (!rows.errorCode) {
            return {true, SUCCESS};
        }
        // found records whether the query returned rows, not whether they held definitions, so a
        // file without rows is remembered too and isn't queried again for each of its interfaces.
        FileDefinitions read{key, version, !rows.data.empty(), {}};
        for (const base::util::domain::SqlRow& row : rows.data) {
            auto defsData = row.find("DefsData");
            if (defsData == row.end()) {
                continue;
            }
            const FastJsonObject defs(defsData->second);
            for (const auto& [name, body] : defs.getFields()) {
                // Each definition is wrapped as a one-member object {name: body}. When two rows
                // define the same name, the later one replaces the earlier.
                FastJsonObject holder;
                holder.put(name, FastJsonObject(body));  // a body that is not an object throws (for every row)
                read.definitions.insert_or_assign(name, std::move(holder));
            }
        }
        // Stored only after every row has been parsed: an exception above leaves the cache empty
        // instead of holding part of a file.
        fileDefinitions_ = std::move(read);
    }
    if (!fileDefinitions_->found) {
        return {true, SUCCESS};
    }
    formatMsg(checkIntfDefs(fileDefinitions_->definitions, customTypes), context, intfName, filePath);
    return {true, SUCCESS};
}

bool TreeDefsCycleCheck::formatMsg(const std::vector<DefsCycle>& cycles, CheckContext& context,
                                   const std::string& intfName, const std::string& filePath) {
    const RuleContext& rule = context.ruleContext;
    // An empty suggestion template list must be caught here, because formatSubMsg takes its first
    // element with at(0).
    if (cycles.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        // The index becomes part of the finding's unique code and tells apart several cycles of
        // one interface: three cycles get positions 0, 1 and 2.
        formatSubMsg(cycles[i], context, intfName, filePath, static_cast<std::int64_t>(i));
    }
    return true;
}

void TreeDefsCycleCheck::formatSubMsg(const DefsCycle& cycle, CheckContext& context, const std::string& intfName,
                                      const std::string& filePath, std::int64_t position) {
    const std::string& suggestion = context.ruleContext.repairSugTemplate.at(0);
    std::vector<std::string> names;
    EdgeMap recordsByName;
    for (const FastJsonObject& edge : cycle) {
        const std::string name = edge.getString("name", false);
        names.push_back(name);
        // Indexed by name so that formatErrorMsg can look up the record of the definition an edge
        // refers to.
        recordsByName.insert_or_assign(name, edge);
    }
    // Only value 2, the joined names, exists when the JSON suggestion is filled. Value 1, the
    // interface label, is added afterwards and reaches just the plain suggestion text and the
    // error text, so the order of these steps matters.
    MessageArgMap values{{2, joinTexts(names)}};
    FastJsonObject suggestionJson;
    suggestionJson.put("repairSug",
                       singleRepairSug(fillLenient(suggestion, values), interfaceLink(intfName, treeType, filePath)));

    values.put(1, "接口" + intfName);
    const std::string suggestionText = fillLenient(suggestion, values);
    const std::string errorText = formatErrorMsg(cycle, context, values, recordsByName);
    setResult(context, errorText, suggestionText, suggestionJson, position);
}

std::string TreeDefsCycleCheck::formatErrorMsg(const DefsCycle& cycle, const CheckContext& context,
                                               const MessageArgMap& values, const EdgeMap& recordsByName) const {
    MessageBuilder lines;
    lines.add(context.ruleContext.mainErrorTemplate, values, true);
    const std::string& listTemplate = context.ruleContext.errorListTemplate.at(0);
    for (const FastJsonObject& edge : cycle) {
        const std::string ref = edge.getString("ref", false);
        // An edge whose target is not itself a name in this cycle gets no detail line.
        auto target = recordsByName.find(ref);
        if (target == recordsByName.end()) {
            continue;
        }
        // The edge's type describes the referring definition, so the kind of the referenced one
        // has to come from its own record. For a dictionary A pointing to a structure B, value 3
        // is "字典A", value 4 is "值" followed by the edge's number, and value 5 is "结构体B".
        const auto [kindLabel, memberLabel] = formatDfsInfo(edge.getString("type", false));
        const std::string refKindLabel = formatDfsInfo(target->second.getString("type", false)).first;
        lines.add(listTemplate,
                  MessageArgMap{{3, kindLabel + edge.getString("name", false)},
                                {4, memberLabel + edge.getString("number", false)},
                                {5, refKindLabel + ref}},
                  true);
    }
    return lines.toString("\n");
}

std::pair<std::string, std::string> TreeDefsCycleCheck::formatDfsInfo(const std::string& kind) {
    // Every kind other than DICT, an empty one included, gets the structure labels.
    if (kind == constant::DICT) {
        return {"字典", "值"};
    }
    return {"结构体", "成员"};
}

void TreeDefsCycleCheck::setResult(CheckContext& context, const std::string& errorText, const std::string& suggestion,
                                   const FastJsonObject& suggestionJson, std::int64_t position) const {
    CheckResultContext finding = rowFinding(context, errorText, suggestion, suggestionJson);
    // The code is set on the finished finding before it is moved into resultContext, since the
    // local object must not be relied on after that.
    finding.uniqueCode = std::to_string(formatUniqueCode(context, rowValue(context.dataMap, "IntfName"), position));
    context.resultContext.push_back(std::move(finding));
}

// The key combines interface name and position, so a cycle's code depends on its place in the list
// checkIntfDefs returns; changing that order changes the codes.
std::int64_t TreeDefsCycleCheck::formatUniqueCode(const CheckContext& context, const std::string& intfName,
                                                  std::int64_t position) {
    return keyedUniqueCode(context, {intfName, std::to_string(position)});
}

}  // namespace base::task::consistency::strategy::tree
