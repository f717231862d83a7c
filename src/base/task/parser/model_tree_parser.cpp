/*
 * Flattens the interface and path JSON files of the workspace's MDB repositories into five parse
 * tables that two trees share, told apart by the TableType column. A derived class sets treeType
 * and picks the sub-directories to list; the base class does the listing, splits the files into
 * interfaces and paths, and writes each group in batches. Rows are built per file first, so a file
 * that throws while its rows are being built adds none of them. Deleting and reading narrow their
 * filter by the same treeType, which keeps one tree from touching the other's rows. A write has to
 * be framed by resetWriteState and writeResult, as both writeData methods do.
 */
#include "base/task/parser/model_tree_parser.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <utility>

#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_path_util.h"
#include "base/constant/mds_constant.h"
#include "base/dao/base_dao.h"
#include "base/util/json/json_writer.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::task::parser {

namespace {

using base::common::repos::RepoFileItem;
using base::common::repos::RepoSubDir;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

// Used both for the column written into every row and for the term that selects rows, so cleaning
// and reading keep finding what was written.
const std::string TABLE_TYPE = "TableType";

// Appends to the end of the condition list, so the term binds to whatever condition was pushed
// just before it. Call it directly after the filter term it is meant to restrict.
void addTableTypeTerm(SqlContext& sql, const std::string& treeType) {
    base::util::domain::WhereCondition term;  // "=", joined by AND
    term.key = TABLE_TYPE;
    term.whereString = treeType;
    // The two trees share the tables: a file's rows are found through the file's index, not the type's.
    term.indexed = false;
    sql.whereCondition.push_back(std::move(term));
}

}  // namespace

// ---- TreeParser ------------------------------------------------------------------------------------

TreeParser::TreeParser(base::common::users::User& user)
    : DefaultParser(user),
      treeType(base::constant::RESOURCE_TREE_TYPE),
      treePathParseDao(std::make_shared<base::dao::parse_table::TreePathParseDao>(user)),
      treePathParseDetailDao(std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user)),
      treeIntfNameParserDao(std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user)),
      treeDefsDataParserDao(std::make_shared<base::dao::parse_table::TreeDefsDataParserDao>(user)) {
    // cleanData, readData and insertIntfDataBatch dereference mainDao without a null check, so it
    // has to be set before any of them runs.
    mainDao = std::make_shared<base::dao::parse_table::TreeIntfParserDao>(user);
}

const base::common::repo_manager::MdbRepoManager& TreeParser::repo() {
    return base::common::repo_manager::RepoManagerPool::MDB();
}

// With no filter in the context the result still holds the TableType term, so cleaning everything
// means everything of this tree and leaves the other tree's rows in place.
SqlContext TreeParser::treeFilter(const ParserContext& context) const {
    SqlContext filterTerms;
    appendFilter(filterTerms, context);
    return pairedWithTree(std::move(filterTerms));
}

// For terms f1 and f2 the list becomes f1, tree, f2, tree. With a single tree term at the end, f1
// OR f2 AND tree would also match f1's rows in the other tree.
SqlContext TreeParser::pairedWithTree(SqlContext filterTerms) const {
    // The filter terms are alternatives joined by OR; pairing each with the tree's TableType keeps the
    // statement (f1 AND tree) OR (f2 AND tree), since AND binds tighter than OR.
    SqlContext sql;
    if (filterTerms.whereCondition.empty()) {
        addTableTypeTerm(sql, treeType);
        return sql;
    }
    for (base::util::domain::WhereCondition& term : filterTerms.whereCondition) {
        // Overwrites whatever joiner the term arrived with. The incoming terms must therefore be
        // alternatives; two that have to hold together would be turned into an OR here.
        term.joinCondition = "OR";
        sql.whereCondition.push_back(std::move(term));
        addTableTypeTerm(sql, treeType);
    }
    return sql;
}

// Tries all five deletes even when one fails, and reports the first failure with its table name.
// An exception from the transaction takes precedence and is returned on its own.
KestrelResult<std::string> TreeParser::cleanData(ParserContext& context) {
    const SqlContext sql = treeFilter(context);
    const std::vector<const base::dao::BaseDao*> daos = {mainDao.get(), treePathParseDao.get(),
                                                         treePathParseDetailDao.get(), treeIntfNameParserDao.get(),
                                                         treeDefsDataParserDao.get()};
    std::optional<KestrelResult<std::string>> firstFailure;
    // A failed delete is noted rather than thrown, so the lambda ends normally and the remaining
    // tables still get their delete.
    auto deleteAll = [&] {
        for (const base::dao::BaseDao* dao : daos) {
            KestrelResult<std::string> result = deleteRows(*dao, sql);
            // Rows left behind would sit beside the next run's copy of them.
            if (!result.errorCode) {
                DEBUG_LOG_ERROR("delete from " + dao->tableName + " failed: " + result.msg);
                if (!firstFailure) {
                    firstFailure = KestrelResult<std::string>(false, dao->tableName + ": " + result.msg);
                }
            }
        }
    };
    try {
        // One commit for the five tables; a failing delete still undoes only itself.
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) { deleteAll(); });
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    // A failure here does not mean nothing was deleted: the tables whose delete worked were part
    // of the same transaction, which ended without throwing.
    return firstFailure ? *firstFailure : KestrelResult<std::string>(true, PARSE_SUCCESS);
}

// Reads from the table named in the context, or from the interface member table when none is
// named. The tree restriction is added to the read filter just as it is for cleaning.
KestrelResult<SqlRow> TreeParser::readData(ParserContext& context) {
    const base::dao::BaseDao* named = context.searchTable();
    const base::dao::BaseDao& table = named != nullptr ? *named : *mainDao;
    SqlContext filterTerms;
    // When no read filter can be built, the answer is a success that carries no row, and no query
    // is run.
    if (!appendReadFilter(filterTerms, context, table)) {
        return {true, PARSE_SUCCESS};
    }
    // Rows of one batch often share a CreateTime; Id makes the order total, so pages neither skip nor
    // repeat a row.
    return readPageInCreationOrder(context, table, pairedWithTree(std::move(filterTerms)));
}

// Decides from type and id alone whether a listed record is parsed. With filter false the
// escaped-path check is skipped, but the context's own file filter still applies.
bool TreeParser::pathCallback(const FastJsonObject& record, const ParserContext& context, bool filter) {
    const std::string type = record.getString("type");
    if (type != base::constant::TYPE_INTERFACE && type != base::constant::TYPE_PATH) {
        return false;
    }
    const std::string id = record.getString("id");
    if (filter && base::common::repo_manager::MdbRepoManager::checkNameInEscapeList(
                      id + "/", base::constant::MDB_ESCAPED_PATH())) {
        return false;
    }
    return matchFilter(id, context);
}

// Lists all sub-directories in one call, sorts the files by type and then writes interfaces before
// paths. A broken file is recorded and the others carry on.
void TreeParser::paserTreeData(ParserContext& context, const std::vector<RepoSubDir>& subDirs, bool filter) {
    const auto& manager = repo();
    if (manager.getRepoInstances(user, false).empty()) {
        return;  // no MDB repository in the workspace: nothing to parse
    }
    base::common::repos::SubDirCallbackPairs pairs;
    for (const RepoSubDir& subDir : subDirs) {
        // The lambda holds context by reference, which is sound because pairs is local and gone
        // before the caller's context. The flag filter is copied.
        pairs.emplace_back(
            subDir, [&context, filter](FastJsonObject& record) { return pathCallback(record, context, filter); });
    }
    std::vector<FastJsonObject> intfList;
    std::vector<FastJsonObject> pathList;
    // Unfiltered listing: a file whose content is no JSON object is recorded, not silently dropped.
    for (const RepoFileItem& item : manager.getRepoFileItems(user, pairs, false)) {
        if (item.filePath.empty()) {
            continue;  // a folder item
        }
        if (!item.validJson) {
            recordFileFailure(context, item.json.getString("id", false), invalidJsonReason(item));
            continue;
        }
        // One listing can return both kinds of file, since the callback accepts either type, and
        // each kind goes to different tables.
        const std::string type = item.json.getString("type", false);
        if (type == base::constant::TYPE_INTERFACE) {
            intfList.push_back(item.json);
        } else if (type == base::constant::TYPE_PATH) {
            pathList.push_back(item.json);
        }
    }
    insertData(intfList, context, [this](const std::vector<FastJsonObject>& batch, ParserContext& ctx) {
        insertIntfDataBatch(batch, ctx);
    });
    insertData(pathList, context, [this](const std::vector<FastJsonObject>& batch, ParserContext& ctx) {
        insertPathDataBatch(batch, ctx);
    });
}

// Cuts the list into half-open ranges, the last one possibly shorter: if BATCH_SIZE were 100, 250
// items would give calls with 100, 100 and 50. An empty list makes no call. BATCH_SIZE must not be
// zero, or the loop would never advance.
void TreeParser::insertData(const std::vector<FastJsonObject>& items, ParserContext& context,
                            const BatchOperation& op) {
    for (std::size_t start = 0; start < items.size(); start += BATCH_SIZE) {
        const std::size_t stop = std::min(start + BATCH_SIZE, items.size());
        const std::vector<FastJsonObject> batch(items.begin() + static_cast<std::ptrdiff_t>(start),
                                                items.begin() + static_cast<std::ptrdiff_t>(stop));
        op(batch, context);
    }
}

// Turns each top-level definition of a file into rows. A key starting with "bmc." gives one row
// with its whole JSON in the name table, plus one row per property and method in the main table;
// any other key gives one row in the definitions table.
void TreeParser::insertIntfDataBatch(const std::vector<FastJsonObject>& items, ParserContext& context) {
    if (items.empty()) {
        return;
    }
    SqlContext intfSql;
    SqlContext nameSql;
    SqlContext defsSql;
    std::vector<std::string> intfFiles;
    std::vector<std::string> defsFiles;
    for (const FastJsonObject& record : items) {
        const std::string filePath = record.getString("id");
        // Rows are collected per file and moved into the batch after the whole file went through.
        // An exception halfway then drops this file's rows and leaves those of the other files
        // alone.
        std::vector<SqlRow> intfRows;
        std::vector<SqlRow> nameRows;
        std::vector<SqlRow> defsRows;
        try {
            // Range-for walks the object-valued members only; other members are not definitions.
            for (const auto& [key, value] : record.getChild("json", false)) {
                // The added dot makes the test stop at a whole name segment: "bmc.demo" and
                // "bmc.demo.X" are skipped, while "bmc.demonstration" is kept.
                if ((key + ".").starts_with("bmc.demo.")) {
                    continue;
                }
                if (key.starts_with("bmc.")) {
                    formatIntfNameContext(key, nameRows, context, filePath, SqlRow{{"IntfData", value.toJsonString()}});
                    formatIntfContext(intfRows, context, value, "properties", filePath, key);
                    formatIntfContext(intfRows, context, value, "methods", filePath, key);
                } else {
                    formatIntfNameContext(key, defsRows, context, filePath, SqlRow{{"DefsData", value.toJsonString()}});
                }
            }
        } catch (const std::exception& e) {
            recordFileFailure(context, filePath, e.what());
            continue;
        }
        for (SqlRow& row : intfRows) {
            intfSql.appendInsert(std::move(row));
        }
        for (SqlRow& row : nameRows) {
            nameSql.appendInsert(std::move(row));
        }
        for (SqlRow& row : defsRows) {
            defsSql.appendInsert(std::move(row));
        }
        // The rows were moved out above, but the vector keeps its length, so empty() still tells
        // whether the file defined an interface. nameRows is tested because an interface without
        // members leaves intfRows empty.
        if (!nameRows.empty()) {
            intfFiles.push_back(filePath);
        }
        if (!defsRows.empty()) {
            defsFiles.push_back(filePath);
        }
    }
    bool intfWritten = false;
    bool nameWritten = false;
    bool defsWritten = false;
    // The batch's three inserts share one commit.
    const bool committed = writeInOneTransaction([&] {
        // Each result goes into its own flag, without short-circuiting, so a failed insert does
        // not keep the next table from being tried.
        intfWritten = insertRows(*mainDao, intfSql);
        nameWritten = insertRows(*treeIntfNameParserDao, nameSql);
        defsWritten = insertRows(*treeDefsDataParserDao, defsSql);
    });
    // An insert that worked counts for nothing if the commit failed, so files are reported for a
    // table when both succeeded.
    intfWritten = intfWritten && committed;
    nameWritten = nameWritten && committed;
    defsWritten = defsWritten && committed;
    // Both interface tables report the files that define an interface, with or without members.
    if (intfWritten) {
        // Each of the two interface tables is given its own copy of the list, so nothing done to
        // one copy can show up in the other table's report.
        std::vector<std::string> files = intfFiles;
        formatFileInsertDao(mainDao->toString(), files, context);
    }
    if (nameWritten) {
        std::vector<std::string> files = intfFiles;
        formatFileInsertDao(treeIntfNameParserDao->toString(), files, context);
    }
    if (defsWritten) {
        formatFileInsertDao(treeDefsDataParserDao->toString(), defsFiles, context);
    }
}

// Serves the name table and the definitions table alike. The caller passes a row already holding
// the one column that differs, IntfData or DefsData, and the shared columns are added here.
void TreeParser::formatIntfNameContext(const std::string& intfName, std::vector<SqlRow>& rows,
                                       const ParserContext& context, const std::string& filePath, SqlRow row) const {
    row.put("BatchId", context.currentBatchId);
    row.put("FilePath", filePath);
    row.put(TABLE_TYPE, treeType);
    row.put("IntfName", intfName);
    rows.push_back(std::move(row));
}

// The section name is both the JSON key to read and the IntfType stored. An interface with
// properties A and B and method C, each an object, gives three rows: two with "properties" and one
// with "methods".
void TreeParser::formatIntfContext(std::vector<SqlRow>& rows, const ParserContext& context,
                                   const FastJsonObject& intfObj, const std::string& section,
                                   const std::string& filePath, const std::string& intfName) const {
    // An interface may lack either section; that gives no rows and is not a failure.
    if (!intfObj.hasKey(section)) {
        return;
    }
    for (const auto& [name, value] : intfObj.getChild(section, false)) {
        rows.push_back(SqlRow{{"BatchId", context.currentBatchId},
                              {"FilePath", filePath},
                              {TABLE_TYPE, treeType},
                              {"IntfName", intfName},
                              {"IntfType", section},
                              {"DataKey", name},
                              {"DataValue", value.toJsonString()}});
    }
}

// Writes each path object twice: one row with all its interfaces joined as text, and one detail
// row per interface. Objects o1 with two interfaces and o2 with none give two path rows and three
// detail rows.
void TreeParser::insertPathDataBatch(const std::vector<FastJsonObject>& items, ParserContext& context) {
    if (items.empty()) {
        return;
    }
    SqlContext pathSql;
    SqlContext detailSql;
    std::vector<std::string> pathFiles;
    for (const FastJsonObject& record : items) {
        const std::string filePath = record.getString("id");
        std::vector<SqlRow> pathRows;
        std::vector<SqlRow> detailRows;
        try {
            for (const auto& [name, entry] : record.getChild("json", false)) {
                // Holds nothing but the entry's path, so ObjectPath stores a small object without
                // the interfaces. It stays empty when the entry has no path.
                FastJsonObject pathObj;
                std::string regexPath;
                if (std::optional<JsonValue> path = entry.get("path")) {
                    pathObj.put("path", *path);
                    // A path that is not a string is still kept in ObjectPath, but RawPath and
                    // RegexPath are left empty for it.
                    if (path->isString()) {
                        regexPath = base::common::repos::translatePath(path->asString(), true);
                    }
                }
                const std::optional<JsonValue> interfaces = entry.get("interfaces");
                if (interfaces && !interfaces->isArray()) {
                    // Caught below, so one bad entry rejects the whole file, including the rows
                    // already built from its earlier entries.
                    throw std::runtime_error("Value of 'interfaces' of '" + name + "' is not an array");
                }
                const FastJsonArray list = interfaces ? FastJsonArray(*interfaces) : FastJsonArray();
                // A missing list and an empty one are treated the same: the object still gets one
                // row in each table, so it can be found without an interface.
                if (list.isEmpty()) {
                    detailRows.push_back(initPathMap(context, record, name, pathObj, regexPath));
                    pathRows.push_back(initPathMap(context, record, name, pathObj, regexPath));
                    continue;
                }
                pathRows.push_back(initPathMap(context, record, name, pathObj, regexPath, interfaceListText(list)));
                // There is no duplicate check, so an interface listed twice gives two equal detail
                // rows.
                for (const JsonValue& intf : list) {
                    detailRows.push_back(initPathMap(context, record, name, pathObj, regexPath,
                                                     base::util::json::getJsonStringValue(intf)));
                }
            }
        } catch (const std::exception& e) {
            recordFileFailure(context, filePath, e.what());
            continue;
        }
        // A file without any path object is neither reported as written nor recorded as failed.
        if (pathRows.empty()) {
            continue;
        }
        for (SqlRow& row : detailRows) {
            detailSql.appendInsert(std::move(row));
        }
        for (SqlRow& row : pathRows) {
            pathSql.appendInsert(std::move(row));
        }
        pathFiles.push_back(filePath);
    }
    bool detailWritten = false;
    bool pathWritten = false;
    // The batch's two inserts share one commit.
    const bool committed = writeInOneTransaction([&] {
        detailWritten = insertRows(*treePathParseDetailDao, detailSql);
        pathWritten = insertRows(*treePathParseDao, pathSql);
    });
    detailWritten = detailWritten && committed;
    pathWritten = pathWritten && committed;
    if (pathWritten) {
        // A copy, because pathFiles is needed again for the detail table below.
        std::vector<std::string> files = pathFiles;
        formatFileInsertDao(treePathParseDao->toString(), files, context);
    }
    if (detailWritten) {
        formatFileInsertDao(treePathParseDetailDao->toString(), pathFiles, context);
    }
}

// Builds the row for both path tables, which share one set of columns; the caller decides whether
// inft is a single interface or the joined list.
SqlRow TreeParser::initPathMap(const ParserContext& context, const FastJsonObject& record,
                               const std::string& objectName, const FastJsonObject& pathObj,
                               const std::string& regexPath, const std::string& inft) const {
    const std::optional<JsonValue> path = pathObj.get("path");
    return SqlRow{{"BatchId", context.currentBatchId},
                  {"FilePath", record.getString("id")},
                  {TABLE_TYPE, treeType},
                  {"ObjectName", objectName},
                  {"ObjectPath", pathObj.toJsonString()},
                  {"RawPath", path && path->isString() ? path->asString() : std::string()},
                  {"RegexPath", regexPath},
                  {"Interface", inft}};
}

// Each item goes through jsonStringToString on top of the conversion used for detail rows, so do
// not assume that the joined text repeats the detail values character for character.
std::string TreeParser::interfaceListText(const FastJsonArray& interfaces) {
    return base::util::joinList(interfaces | std::views::transform([](const JsonValue& item) {
                                    return base::util::json::jsonStringToString(
                                        base::util::json::getJsonStringValue(item));
                                }));
}

// ---- The two trees ---------------------------------------------------------------------------------

DeviceTreeParser::DeviceTreeParser(base::common::users::User& user) : TreeParser(user) {
    // The base constructor has already set the resource tree's type. It must be replaced before
    // any row is written or selected, since treeType is read at each of those steps.
    treeType = DEVICE_TREE;
}

// Lists the device interface directory alone and passes false, so the escaped-path list is not
// applied to this tree.
KestrelResult<std::string> DeviceTreeParser::writeData(ParserContext& context) {
    resetWriteState();
    paserTreeData(context, {RepoSubDir::MDB_DEV_INTF}, false);
    return writeResult();
}

// Keeps the treeType set by the base constructor.
ResourceTreeParser::ResourceTreeParser(base::common::users::User& user) : TreeParser(user) {}

// Lists the interface and path directories in one pass with the escaped-path check switched on.
// The state is reset first so that the result covers this run.
KestrelResult<std::string> ResourceTreeParser::writeData(ParserContext& context) {
    resetWriteState();
    paserTreeData(context, {RepoSubDir::MDB_INTF, RepoSubDir::MDB_PATH}, true);
    return writeResult();
}

}  // namespace base::task::parser
