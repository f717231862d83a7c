/*
 * Finds the interfaces that a resource-tree object lists but the tree does not define, and takes
 * them out of the object's file on repair. preparePage fills two maps for a page of rows, the
 * parsed lists and a name-to-defined map. doExecute answers from these maps, and parses or queries
 * for its own row where they do not cover it. Undefined names go into repairJson, from which
 * formatMessage builds the texts; repairExecute reads the same "className" and "intfList" members
 * back from a stored finding. In the results used here a true errorCode means success.
 */
#include "base/task/consistency/strategy/tree/rule_resource_tree04.h"

#include <exception>
#include <memory>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::requireColumn;
using shared::singleRepairSug;

namespace {
const char INTF_LABEL[] = "资源协作接口";
}  // namespace

RuleResourceTree04::RuleResourceTree04(base::common::users::User& user)
    : TreeRule(user, std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user), "RuleResourceTree04") {}

StringResult RuleResourceTree04::preExecute(CheckContext& context) {
    return requireColumn(context.dataMap, "Interface", "interface data is null", "interface path data is null");
}

void RuleResourceTree04::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    // Both maps describe one page only. They are emptied before anything can fail, so an entry of
    // an earlier page can never answer for this one.
    pageDefined_.clear();
    pageLists_.clear();
    try {
        readPageDefinitions(rows);
    } catch (const std::exception&) {
        // pageLists_ stays filled: it holds text that was already parsed and does not depend on
        // the look-up that failed.
        pageDefined_.clear();  // each row asks for itself
    }
}

void RuleResourceTree04::readPageDefinitions(const std::vector<base::util::domain::SqlRow>& rows) {
    OrderedNameSet all;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto interfaces = row.find("Interface");
        if (interfaces == row.end() || interfaces->second.empty()) {
            continue;
        }
        // The raw list text is the key, so objects with the same text share one entry and it is
        // parsed once. The entry starts as nullopt and stays so if parsing throws below.
        auto [list, added] = pageLists_.try_emplace(interfaces->second);
        if (!added) {
            continue;
        }
        try {
            std::vector<std::string> names;
            for (const JsonValue& item : FastJsonArray(JsonValue::parse(interfaces->second))) {
                names.push_back(base::util::json::getJsonStringValue(item));
                all.insert(names.back());
            }
            // Stored only after the whole array was read, so a list that breaks off halfway is
            // never taken for a complete one. Names read before the break stay in the set and
            // merely widen the query.
            list->second = std::move(names);
        } catch (const std::exception&) {
            // The row fails on its own when it is checked.
        }
    }
    if (all.empty()) {
        return;
    }
    const std::vector<std::string> names = all.names();
    // The tree's interface names, read once while the table stays unchanged instead of per page.
    if (const auto* kept = definedNames_.get(*dao, "IntfName", {{"TableType", base::constant::RESOURCE_TREE_TYPE}})) {
        for (const std::string& name : names) {
            // False is stored as well as true: an entry means the name was looked up, and a
            // missing entry means nothing is known about it.
            pageDefined_.emplace(name, kept->count(name) != 0);
        }
        return;
    }
    const auto defined = definedInterfaceNames(*dao, base::constant::RESOURCE_TREE_TYPE, names);
    // A failed query leaves the map empty, which sends the rows with a non-empty list to their own
    // query in doExecute.
    if (!defined) {
        return;
    }
    for (const std::string& name : names) {
        pageDefined_.emplace(name, defined->count(name) != 0);
    }
}

StringResult RuleResourceTree04::doExecute(CheckContext& context) {
    auto interfaces = context.dataMap.find("Interface");
    if (interfaces == context.dataMap.end()) {
        return {false, "interface data is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
    }
    const std::string objectName = rowValue(context.dataMap, "ObjectName");
    const std::string objectPath = rowValue(context.dataMap, "ObjectPath");

    std::vector<std::string> listed;  // in the object's order, repeats kept
    // An entry without a value marks text that could not be read; parsing it again here lets the
    // exception surface in the row it belongs to.
    if (const auto read = pageLists_.find(interfaces->second); read != pageLists_.end() && read->second) {
        listed = *read->second;
    } else {
        for (const JsonValue& item : FastJsonArray(JsonValue::parse(interfaces->second))) {
            listed.push_back(base::util::json::getJsonStringValue(item));
        }
    }
    if (listed.empty()) {
        return {true, SUCCESS};
    }
    // The page map is used only if it covers every listed name. One unknown name sends the whole
    // list to the query, so that answers from two reads are not mixed.
    bool known = true;
    for (const std::string& name : listed) {
        known = known && pageDefined_.count(name) != 0;
    }
    // Keeps the order and the repeats of the list: for ["A","B","A"] with only B defined it
    // becomes ["A","A"].
    std::vector<std::string> undefined;
    if (known) {
        for (const std::string& name : listed) {
            if (!pageDefined_.at(name)) {
                undefined.push_back(name);
            }
        }
    } else {
        base::util::domain::SqlContext sql;
        sql.appendWhere({{"TableType", base::constant::RESOURCE_TREE_TYPE}}, {{"IntfName", listed}});
        const auto rows = dao->getData(sql);
        // A failed query is an error of the row; reading it as "no rows" would report every listed
        // name as undefined.
        if (!rows.errorCode) {
            return {false, "can not find infterface data by  " + objectName};
        }
        OrderedNameSet defined;
        for (const base::util::domain::SqlRow& row : rows.data) {
            defined.insert(sqlValue(row, "IntfName"));
        }
        for (const std::string& name : listed) {
            if (!defined.contains(name)) {
                undefined.push_back(name);
            }
        }
    }
    if (undefined.empty()) {
        return {true, SUCCESS};
    }
    // "path" receives the whole ObjectPath JSON text, not the path inside it; formatMessage
    // unpacks it. The member names are also the contract with repairExecute.
    repairJson = FastJsonObject{{"className", JsonValue(objectName)}, {"path", JsonValue(objectPath)}};
    repairJson.put("intfList", undefined);
    formatMessage(repairJson, context);
    // The result is true with or without undefined names, because it tells only that the row could
    // be checked.
    return {true, SUCCESS};
}

bool RuleResourceTree04::formatMessage(const FastJsonObject& repair, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (repair.isEmpty() || !hasTemplates(context)) {
        return false;
    }
    const std::string pathText = repair.getString("path", false);
    const std::string path = pathText.empty() ? std::string() : FastJsonObject(pathText).getString("path", false);
    // The whitelist test comes before the first write to a member, so an exempt path leaves the
    // message fields as they were.
    if (base::task::shared_checks::MdbCheckCommon::isPathWhiteListed(path)) {
        return false;
    }
    const std::string& suggestion = rule.repairSugTemplate.front();
    MessageArgMap values{{1, path}, {2, joinTexts(repair.getStringArray("intfList", false))}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);

    // The key refers to placeholder 3, for which the values hold no argument yet. The link stands
    // for that place in the suggestion.
    FastJsonObject link{{"key", JsonValue("3%")},
                        {"label", JsonValue(INTF_LABEL)},
                        {"model", JsonValue(base::constant::RESOURCE_TREE_TYPE)},
                        {"type", JsonValue(base::constant::TYPE_INTERFACE)}};
    repairSugJson.put("repairSug", singleRepairSug(fillLenient(suggestion, values), link));

    // Added only after the linked form was built. The plain string has no link to show, so it gets
    // the label itself as argument 3.
    values.put(3, INTF_LABEL);
    repairSugString = fillLenient(suggestion, values);
    return true;
}

StringResult RuleResourceTree04::repairExecute(CheckContext& context) {
    // Set by findingText; it may be dereferenced only after the errorCode test below has passed.
    const CheckResultContext* finding = nullptr;
    std::string className;
    StringResult named =
        RepairFile::findingText(context, "className", "the repair data names no object", finding, className);
    if (!named.errorCode) {
        return named;
    }
    std::vector<std::string> names;
    StringResult listed = RepairFile::stringList(finding->repairJson, "intfList", names);
    if (!listed.errorCode) {
        return listed;
    }
    std::string path;
    base::util::json::FastJsonObject doc;
    StringResult opened = RepairFile::openWithObject(user, "mdb_interface", finding->filePath, className,
                                                     "has no object " + className, path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    // The edit below is made through this child while writeObject receives doc, so the change
    // reaches the file only because both share the same data.
    const base::util::json::FastJsonObject object = doc.getChild(className);
    if (!object.hasKey("interfaces", base::util::json::JsonKind::Array) || object.getArray("interfaces")->empty()) {
        return {false, finding->filePath + ": object " + className + " lists no interfaces"};
    }
    // One removed name is enough to write the file, and names that are already gone are ignored.
    // With none removed the repair fails and the file is not written.
    if (RepairFile::removeStrings(*object.getArray("interfaces"), names) == 0) {
        return {false,
                finding->filePath + ": object " + className + " lists none of the undefined interfaces any more"};
    }
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::tree
