/*
 * Finds the definitions of a tree interface file that nothing uses, and removes them on repair.
 * doExecute sends the row's names through up to three filters, each working on what the one before
 * left: MDS properties, the file's own interface rows, then references between definitions. The
 * rest goes into the finding's messages and into "defsList", which repairExecute later reads to
 * edit the file. Lookups are memoized: MDS references until the table version or database changes,
 * file reads for one page once preparePage has run, and parsed member texts by their content.
 */
#include "base/task/consistency/strategy/tree/tree_un_refer_defs_check.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/mds_model_prop_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/consistency/strategy/shared/defs_ref_map.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

using shared::DefsRefMap;
using shared::interfaceLink;
using shared::singleRepairSug;
using shared::UnReferDefsCheck;

namespace {

// The names whose searched reference is not among the collected ones.
OrderedNameSet namesNotIn(const OrderedNameSet& names, const std::string& prefix, const OrderedNameSet& collected) {
    OrderedNameSet out;
    for (const std::string& name : names) {
        // With prefix "#/defs/" the name "Speed" is kept unless "#/defs/Speed" was collected.
        if (!collected.contains(prefix + name)) {
            out.insert(name);
        }
    }
    return out;
}

}  // namespace

TreeUnReferDefsCheck::TreeUnReferDefsCheck(base::common::users::User& user)
    : UnReferDefsCheck(user),
      treeType(base::constant::RESOURCE_TREE_TYPE),
      propDao(std::make_shared<base::dao::parse_table::MdsModelPropParserDao>(user)),
      intfNameDao(std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user)) {
    // dao comes from the base class, so it is assigned here and not in the initializer list.
    dao = std::make_shared<base::dao::parse_table::TreeIntfParserDao>(user);
}

StringResult TreeUnReferDefsCheck::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "DefsData").empty()) {
        return {false, "defs data is null"};
    }
    return {true, SUCCESS};
}

StringResult TreeUnReferDefsCheck::doExecute(CheckContext& context) {
    // Looked up with find so that a row without the column throws instead of being checked under
    // an empty path.
    auto filePath = context.dataMap.find("FilePath");
    if (filePath == context.dataMap.end()) {
        throw std::runtime_error("missing FilePath in row");
    }
    DefsRefMap referencesByDef;
    OrderedNameSet names;
    parseDefsData(context.dataMap, referencesByDef, names);

    // Each filter can only shrink the set, so an empty result ends the check early and saves the
    // later reads.
    OrderedNameSet candidates = checkAppRefer(names, context);
    if (candidates.empty()) {
        return {true, SUCCESS};
    }
    candidates = checkIntfRefer(candidates, filePath->second);
    if (candidates.empty()) {
        return {true, SUCCESS};
    }
    // Runs last because it needs the names that nothing outside the definitions uses: a name still
    // in the set may yet be referenced by a definition that is in use.
    const OrderedNameSet& unreferenced = checkSelfRefer(referencesByDef, candidates);
    if (unreferenced.empty()) {
        return {true, SUCCESS};
    }
    formatMsg(unreferenced, context);
    // Stored even when formatMsg returned early without texts. The key must stay the one
    // repairExecute asks for.
    repairJson.put("defsList", unreferenced.items());
    return {true, SUCCESS};
}

std::optional<std::string> TreeUnReferDefsCheck::appReferencePrefix(const std::string& filePath) {
    // "json/intf/mdb/<location>": MDS models point into the file as mdb://<location>.
    std::size_t cut = 0;
    for (int slashes = 0; slashes < 3; ++slashes) {
        cut = filePath.find('/', cut);
        if (cut == std::string::npos) {
            return std::nullopt;
        }
        ++cut;
    }
    return "mdb://" + filePath.substr(cut) + "#/defs/";
}

OrderedNameSet TreeUnReferDefsCheck::checkAppRefer(const OrderedNameSet& names, const CheckContext& context) const {
    if (treeType != base::constant::RESOURCE_TREE_TYPE || names.empty()) {
        return names;
    }
    const std::optional<std::string> prefix = appReferencePrefix(rowValue(context.dataMap, "FilePath"));
    // Without a prefix no reference can be built, so every name stays a candidate for the next
    // filter.
    if (!prefix) {
        return names;
    }
    std::vector<std::string> searched;
    for (const std::string& name : names) {
        searched.push_back(*prefix + name);
    }
    // Stands in for the LIKE conditions of the row's own query, so that the memo can be narrowed
    // to the properties that query would return.
    const auto matchesRow = [&searched](const std::string& dataValue) {
        for (const std::string& reference : searched) {
            if (likeContains(dataValue, reference)) {
                return true;
            }
        }
        return false;
    };
    // Tries the shared memo first; when the table could not be read or changed during the read,
    // the row falls through to its own query.
    if (readAppReferences()) {
        // The same answer as the row's own query below: a name is referenced when a property that query
        // would read (its text holds one of the row's references) has the name's reference as "$ref".
        for (const BadProperty& bad : badProperties_) {
            if (matchesRow(bad.dataValue)) {
                std::rethrow_exception(bad.error);
            }
        }
        OrderedNameSet unreferenced;
        for (const std::string& name : names) {
            bool referenced = false;
            const auto holders = appReferences_.find(*prefix + name);
            if (holders != appReferences_.end()) {
                // An equal "$ref" is not enough, since the lookup uses the parsed value and the
                // query the raw text. JSON escapes can make the two differ, so at least one
                // holder's text must match as well.
                for (const std::string& dataValue : holders->second) {
                    if (matchesRow(dataValue)) {
                        referenced = true;
                        break;
                    }
                }
            }
            if (!referenced) {
                unreferenced.insert(name);
            }
        }
        return unreferenced;
    }
    OrderedNameSet collected;
    SqlContext sql;
    // One query joined with OR covers all names of the row.
    base::util::domain::SqlUtil::formatWhereLike(sql, searched, "DataValue", base::util::domain::WhereLikeEnum::any,
                                                 "OR");
    const auto rows = propDao->getData(sql);
    // errorCode is true on success. A failed read and an empty result both leave every name
    // unreferenced by MDS properties.
    if (!rows.errorCode || rows.data.empty()) {
        return names;
    }
    for (const base::util::domain::SqlRow& row : rows.data) {
        const std::string dataValue = sqlValue(row, "DataValue");
        if (dataValue.empty()) {
            continue;
        }
        const FastJsonObject property(dataValue);
        // LIKE also hits references nested deeper in the text, but only a top-level "$ref" counts.
        if (property.hasKey("$ref")) {
            collected.insert(property.getString("$ref"));
        }
    }
    return namesNotIn(names, *prefix, collected);
}

OrderedNameSet TreeUnReferDefsCheck::checkIntfRefer(const OrderedNameSet& names, const std::string& filePath) const {
    // Shared by the memoized and the direct path below, so both read and fail in the same way.
    const auto collect = [this, &filePath](FileReferences& out) {
        SqlContext sql;
        sql.select = {"IntfType", "DataValue"};  // the columns read below, not the whole rows
        sql.appendWhere({{"FilePath", filePath}});
        const auto rows = dao->getData(sql);
        if (!rows.errorCode || rows.data.empty()) {
            // Makes the caller return its names unchanged, for a failed read as well as for a file
            // without rows.
            out.none = true;
            return;
        }
        for (const base::util::domain::SqlRow& row : rows.data) {
            const std::string dataValue = sqlValue(row, "DataValue");
            if (dataValue.empty()) {
                continue;
            }
            // Only "methods" rows are parsed as methods; every other IntfType is read as a
            // property.
            const RowReferences& found = rowReferences(sqlValue(row, "IntfType") == "methods", dataValue);
            if (found.error) {
                std::rethrow_exception(found.error);
            }
            for (const std::string& reference : found.value) {
                out.collected.insert(reference);
            }
        }
    };
    // Without preparePage there is no page to bound the memo's life, so the file is read afresh on
    // each call.
    if (!pageActive_) {
        FileReferences references;
        collect(references);
        return references.none ? names : namesNotIn(names, "#/defs/", references.collected);
    }
    // The rows of a page share their file: its interfaces are read and parsed once.
    auto known = pageFileReferences_.find(filePath);
    if (known == pageFileReferences_.end()) {
        FileReferences references;
        try {
            collect(references);
        } catch (...) {
            // The failure is kept like a result, so each later row of this file on the page gets
            // the same exception without another read.
            references.error = std::current_exception();
        }
        known = pageFileReferences_.emplace(filePath, std::move(references)).first;
    }
    if (known->second.error) {
        std::rethrow_exception(known->second.error);
    }
    return known->second.none ? names : namesNotIn(names, "#/defs/", known->second.collected);
}

const TreeUnReferDefsCheck::RowReferences& TreeUnReferDefsCheck::rowReferences(bool methods,
                                                                               const std::string& dataValue) const {
    std::string key;
    key.reserve(dataValue.size() + 1);
    // The leading letter keeps the two kinds apart, because the same text is parsed differently as
    // a method and as a property: "{}" is stored as "m{}" or "p{}".
    key.append(1, methods ? 'm' : 'p').append(dataValue);
    return rowReferences_.get(key, [this, methods, &dataValue](const std::string& /*kindAndText*/) {
        OrderedNameSet references;
        const FastJsonObject value(dataValue);
        if (methods) {
            parseIntfMethod(value, references);
        } else {
            parseIntfBaseType(value, references);
        }
        return references.names();
    });
}

void TreeUnReferDefsCheck::preparePage(CheckContext& /*context*/,
                                       const std::vector<base::util::domain::SqlRow>& /*rows*/) {
    pageActive_ = true;
    // What an earlier page read must not answer for this one. The MDS memo is left alone because
    // it checks its own table version, and rowReferences_ because it depends on nothing but the
    // text.
    pageFileReferences_.clear();
    pageInterfaceNames_.clear();
}

bool TreeUnReferDefsCheck::readAppReferences() const {
    const std::string db = propDao->databasePath();
    // Taken before the query, so that a write during the read shows up in the comparison further
    // down.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(propDao->tableName);
    if (appRead_ && db == appDb_ && version == appVersion_) {
        return true;
    }
    // Dropped before the maps are cleared: if the read then fails or throws, the next call reads
    // again instead of trusting a half-filled memo.
    appRead_ = false;
    appReferences_.clear();
    badProperties_.clear();
    // Every searched reference is "mdb://" + location + "#/defs/" + name: this reads all their holders.
    SqlContext sql;
    sql.select = {"DataValue"};
    // The custom pattern brings its own wildcards and is wider than any single row's search, so
    // one read serves all files.
    base::util::domain::SqlUtil::formatWhereLike(sql, {"%mdb://%#/defs/%"}, "DataValue",
                                                 base::util::domain::WhereLikeEnum::custom);
    const auto rows = propDao->getData(sql);
    if (!rows.errorCode) {
        return false;
    }
    for (const base::util::domain::SqlRow& row : rows.data) {
        std::string dataValue = sqlValue(row, "DataValue");
        if (dataValue.empty()) {
            continue;
        }
        try {
            const FastJsonObject property(dataValue);
            if (property.hasKey("$ref")) {
                appReferences_[property.getString("$ref")].push_back(std::move(dataValue));
            }
        } catch (...) {
            // Kept instead of thrown, because only rows whose references match this text should
            // fail on it.
            badProperties_.push_back(BadProperty{std::move(dataValue), std::current_exception()});
        }
    }
    if (base::dao::BaseDao::tableVersion(propDao->tableName) != version) {
        appReferences_.clear();  // written meanwhile: the pages may not fit together
        badProperties_.clear();
        return false;
    }
    // Set only after the version check, together with the database and version the maps belong to.
    appRead_ = true;
    appDb_ = db;
    appVersion_ = version;
    return true;
}

void TreeUnReferDefsCheck::parseIntfMethod(const FastJsonObject& method, OrderedNameSet& references) const {
    // The key is ignored: whatever lists the method object holds are all searched.
    for (const auto& [listName, list] : method) {
        parseBaseType(list, references);
    }
}

void TreeUnReferDefsCheck::formatMsg(const OrderedNameSet& unreferenced, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (unreferenced.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return;
    }
    const std::string filePath = rowValue(context.dataMap, "FilePath");
    if (filePath.empty()) {
        return;
    }
    // One interface of the file stands for the whole file.
    std::optional<std::string> firstName;
    // The end iterator stands for "not known", so without an active page the query below runs each
    // time.
    const auto known = pageActive_ ? pageInterfaceNames_.find(filePath) : pageInterfaceNames_.end();
    if (known != pageInterfaceNames_.end()) {
        firstName = known->second;
    } else {
        SqlContext sql;
        sql.appendWhere({{"FilePath", filePath}, {"TableType", treeType}});
        // Sorting by name and then by Id makes the chosen interface the same on every run.
        sql.orderBy.push_back({"IntfName", "ASC"});
        sql.orderBy.push_back({"Id", "ASC"});
        const auto rows = intfNameDao->getData(sql);
        if (rows.errorCode && !rows.data.empty()) {
            firstName = sqlValue(rows.data.front(), "IntfName");
        }
        // A successful read without rows is remembered as "no interface"; a failed read is not, so
        // the next row tries again.
        if (pageActive_ && rows.errorCode) {
            pageInterfaceNames_.emplace(filePath, firstName);
        }
    }
    if (!firstName) {
        return;
    }
    const std::string& intfName = *firstName;

    const std::string& suggestion = rule.repairSugTemplate.front();
    // Only argument 2, the joined names, is set while the linked suggestion is built. Argument 1
    // is added afterwards, for the error text and the plain suggestion.
    MessageArgMap values{{2, joinTexts(unreferenced.items())}};
    repairSugJson.put("repairSug",
                      singleRepairSug(fillLenient(suggestion, values), interfaceLink(intfName, treeType, filePath)));

    values.put(1, "接口" + intfName);
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    repairSugString = fillLenient(suggestion, values);
}

StringResult TreeUnReferDefsCheck::repairExecute(CheckContext& context) {
    const CheckResultContext* finding = nullptr;
    std::vector<std::string> names;
    // On success this fills both finding and names; finding is dereferenced below, so the early
    // return must stay ahead of that.
    StringResult listed = RepairFile::findingList(context, "defsList", finding, names);
    if (!listed.errorCode) {
        return listed;
    }
    std::string path;
    base::util::json::FastJsonObject doc;
    StringResult opened =
        RepairFile::openWithObject(user, "mdb_interface", finding->filePath, "defs", "has no defs", path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    // The names are removed through defs but doc is what gets written, so this relies on getChild
    // giving access to the document itself and not a copy.
    base::util::json::FastJsonObject defs = doc.getChild("defs");
    bool removed = false;
    for (const std::string& name : names) {
        // remove must stay on the left of ||, otherwise the first hit would short-circuit the
        // removal of all later names.
        removed = defs.remove(name).has_value() || removed;
    }
    // One hit is enough to write the file: with three names listed and one still defined, that one
    // is removed and the repair goes on.
    if (!removed) {
        return {false, finding->filePath + " defines none of the unreferenced definitions any more"};
    }
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::tree
