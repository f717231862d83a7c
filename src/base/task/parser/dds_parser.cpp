/*
 * Turns DDS files into table rows, deleting old rows by the same file filter that later selects
 * the files to write. Data runs from the repository listing through filter and batches into a
 * FileRows per file, then into one SqlContext per table, which the base class queues and flushes
 * together. The base class also keeps the first write failure of the run, and that decides both
 * the answer and whether files are reported. cleanData has to run before writeData, since writing
 * only adds rows.
 */
#include "base/task/parser/dds_parser.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <ranges>

#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/constant/model_name.h"
#include "base/dao/base_dao.h"
#include "base/util/string_util.h"

namespace base::task::parser {

using base::common::repos::RepoFileItem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

namespace {

const std::string& ddsModel() {
    return base::constant::ModelName(base::constant::ModelName::dds).toString();
}

// A member that must be a text when present; "" when absent.
std::string optionalText(const FastJsonObject& object, const char* key) {
    return object.hasKey(key) ? object.getString(key) : std::string();
}

// "" when absent, a text as it is, any other value its JSON text.
std::string schemaId(const FastJsonObject& content) {
    const std::optional<JsonValue> schema = content.get("Schema");
    if (!schema) {
        return "";
    }
    return schema->isString() ? schema->asString() : schema->dump();
}

// ["a", "b"]: the items' JSON texts joined by ", ".
std::string interfaceListText(const FastJsonArray& interfaces) {
    return base::util::joinList(interfaces | std::views::transform([](const JsonValue& item) { return item.dump(); }));
}

// Moves each row out, so the caller's vector keeps its size but its rows must not be read
// afterwards.
void appendRows(SqlContext& sql, std::vector<SqlRow>& rows) {
    for (SqlRow& row : rows) {
        sql.appendInsert(std::move(row));
    }
}

}  // namespace

DdsParser::DdsParser(base::common::users::User& user)
    : DefaultParser(user),
      ddsDao(std::make_shared<base::dao::parse_table::DdsParserDao>(user)),
      ddsIntfDao(std::make_shared<base::dao::parse_table::DdsIntfParserDao>(user)),
      ddsFileDao_(std::make_shared<base::dao::parse_table::DdsFileParserDao>(user)) {
    // The inherited readData falls back to mainDao, so a read that names no table gets the file
    // rows.
    mainDao = ddsFileDao_;
}

KestrelResult<std::string> DdsParser::cleanData(ParserContext& context) {
    // All three tables store the same FilePath form, so one filter serves them; the filter is read as a
    // DDS file name whatever model name the caller set.
    SqlContext sql;
    appendFilter(sql, ddsModel(), context.filePath);
    std::optional<KestrelResult<std::string>> firstFailure;
    const std::vector<const base::dao::BaseDao*> daos = {ddsFileDao_.get(), ddsIntfDao.get(), ddsDao.get()};
    // Goes on after a failed delete, so one failing table does not keep the old rows of the other
    // two; only the first failure is kept for the answer.
    auto deleteAll = [&] {
        for (const base::dao::BaseDao* dao : daos) {
            KestrelResult<std::string> result = deleteRows(*dao, sql);
            // Rows left behind would be written a second time by the next run.
            if (!result.errorCode && !firstFailure) {
                firstFailure = KestrelResult<std::string>{false, dao->tableName + ": " + result.msg};
            }
        }
    };
    try {
        // One commit for the three tables; a failing delete still undoes only itself.
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) { deleteAll(); });
    } catch (const std::exception& e) {
        // An exception from the transaction itself takes precedence over a delete failure
        // collected before it.
        return {false, e.what()};
    }
    return firstFailure ? *firstFailure : KestrelResult<std::string>{true, "success"};
}

KestrelResult<std::string> DdsParser::writeData(ParserContext& context) {
    resetWriteState();
    // Unfiltered listing: a file that is not a JSON object is recorded, not silently dropped.
    const std::vector<RepoFileItem> listing =
        base::common::repo_manager::RepoManagerPool::DDS().getDdsFileItems(context.user, false);
    // Pointers into listing, which therefore has to stay alive and unchanged until insertData
    // returns.
    std::vector<const RepoFileItem*> items;
    for (const RepoFileItem& item : listing) {
        // Matching uses the record's id, the same text that is stored as FilePath, so cleanData
        // and writeData apply the filter to one path form.
        if (!item.filePath.empty() && matchFilter(item.json.getString("id", false), ddsModel(), context.filePath)) {
            items.push_back(&item);
        }
    }
    insertData(items, context);
    return writeResult();
}

void DdsParser::insertData(const std::vector<const RepoFileItem*>& items, ParserContext& context) {
    const std::size_t batch = fileBatchSize();
    for (std::size_t start = 0; start < items.size(); start += batch) {
        // The last batch may be short: 120 items in batches of 50 give the ranges 0-50, 50-100 and
        // 100-120.
        const std::size_t stop = std::min(start + batch, items.size());
        insertDataBatch(std::vector<const RepoFileItem*>(items.begin() + static_cast<std::ptrdiff_t>(start),
                                                         items.begin() + static_cast<std::ptrdiff_t>(stop)),
                        context);
    }
}

// Collects the rows of all readable files first and touches the database once at the end, so a
// file that fails to parse costs the others nothing.
void DdsParser::insertDataBatch(const std::vector<const RepoFileItem*>& items, ParserContext& context) {
    SqlContext fileSql;
    SqlContext objectSql;
    SqlContext intfSql;
    std::vector<std::string> fileList;
    std::vector<std::string> objectList;
    std::vector<std::string> intfList;
    for (const RepoFileItem* item : items) {
        const std::string id = item->json.getString("id", false);
        if (!item->validJson) {
            recordFileFailure(context, id, invalidJsonReason(*item));
            continue;
        }
        // Fresh for each file: if the second formatter throws after the first has filled its rows,
        // they are dropped with this object and no table gets half a file.
        FileRows rows;
        try {
            formatInsertSql(item->json, context, rows);
            formatDdsFileInsertSql(*item, context, rows);
        } catch (const std::exception& e) {
            // Nothing of the file is written; the batch goes on.
            recordFileFailure(context, id, e.what());
            continue;
        }
        fileList.push_back(id);
        // A file with an empty "Objects" has no object row, and one without interfaces no
        // interface row; such a file is not reported for that table.
        if (!rows.objectRows.empty()) {
            objectList.push_back(id);
        }
        if (!rows.intfRows.empty()) {
            intfList.push_back(id);
        }
        appendRows(fileSql, rows.fileRows);
        appendRows(objectSql, rows.objectRows);
        appendRows(intfSql, rows.intfRows);
    }
    // Queued rather than inserted at once, so that the rows of the three tables go into one
    // transaction in flushInserts.
    queueInsert(*ddsFileDao_, std::move(fileSql));
    queueInsert(*ddsDao, std::move(objectSql));
    queueInsert(*ddsIntfDao, std::move(intfSql));
    flushInserts();
    // Files are reported only while their rows are in the tables.
    if (!writeResult().errorCode) {
        // The failure stays set until the next resetWriteState, so once a batch has failed, later
        // batches of the run are still written but not reported.
        return;
    }
    formatFileInsertDao(ddsFileDao_->toString(), fileList, context);
    formatFileInsertDao(ddsDao->toString(), objectList, context);
    formatFileInsertDao(ddsIntfDao->toString(), intfList, context);
}

// Chooses between the two shapes of a file: without "Objects" the content itself is the one
// object, with an empty name; with it, each member gives an object named by its key. An "Objects"
// of two members thus gives two object rows.
void DdsParser::formatInsertSql(const FastJsonObject& record, ParserContext& context, FileRows& rows) const {
    if (!record.hasKey("json")) {
        return;
    }
    const FastJsonObject content = record.getChild("json");
    // Every file needs its "Type", also one whose "Objects" is empty and gives no object row.
    content.getString("Type");
    if (!content.hasKey("Objects")) {
        formatDdsData(content, context, record, rows);
        return;
    }
    // The top-level "Path" and "Interfaces" then belong to the file row only.
    const FastJsonObject objects = content.getChild("Objects");
    for (const auto& [name, value] : objects.getFields()) {
        formatDdsData(FastJsonObject(value), context, record, rows, name);
    }
}

// Adds one object row and, per interface, one interface row. Interfaces ["a", "b"] give an object
// row whose Interface holds both names as JSON texts, and two interface rows with one name each.
void DdsParser::formatDdsData(const FastJsonObject& object, ParserContext& context, const FastJsonObject& record,
                              FileRows& rows, const std::string& objectName) const {
    SqlRow row = initInsertMap(context, record);
    row["ObjectName"] = objectName;
    row["DdsPath"] = optionalText(object, "Path");
    const FastJsonArray interfaces =
        object.hasKey("Interfaces") ? object.getFastJsonArray("Interfaces") : FastJsonArray();
    // An absent list and an empty one are treated alike: the object keeps its row, with Interface
    // "", and gets no interface rows.
    if (interfaces.isEmpty()) {
        rows.objectRows.push_back(std::move(row));
        return;
    }
    row["Interface"] = interfaceListText(interfaces);
    // Copied, not moved, because the loop below reuses the row and changes only its Interface.
    rows.objectRows.push_back(row);
    for (const JsonValue& name : interfaces) {
        row["Interface"] = base::util::json::getJsonStringValue(name);
        rows.intfRows.push_back(row);
    }
}

// Strict where the file row is lenient: "Type" is read as required and the optional members must
// be texts when present. An error thrown here rejects the whole file, as insertDataBatch catches
// it before any of its rows are queued.
SqlRow DdsParser::initInsertMap(const ParserContext& context, const FastJsonObject& record) {
    const FastJsonObject content = record.getChild("json");
    return SqlRow{{"BatchId", context.currentBatchId},
                  {"FilePath", record.getString("id")},
                  {"SchemaId", schemaId(content)},
                  {"DdsType", content.getString("Type")},
                  {"DeviceCategory", optionalText(content, "DeviceCategory")},
                  {"DeviceId", optionalText(content, "ID")},
                  {"ObjectName", ""},
                  {"DdsPath", ""},
                  {"Interface", ""}};
}

// Takes the top-level members as they stand, without descending into "Objects". "Interfaces" and
// "Objects" are stored as JSON text, and "[]" or "{}" is stored when the member is absent or of
// another kind, so both columns hold parsable JSON.
void DdsParser::formatDdsFileInsertSql(const RepoFileItem& item, const ParserContext& context, FileRows& rows) {
    const FastJsonObject content = item.json.getChild("json");
    rows.fileRows.push_back(SqlRow{
        {"BatchId", context.currentBatchId},
        {"FilePath", item.json.getString("id")},
        {"BaseName", item.filePath.stem().string()},
        {"Schema", content.getString("Schema", false)},
        {"FileType", content.getString("Type", false)},
        {"DeviceCategory", content.getString("DeviceCategory", false)},
        {"ComponentId", content.getString("ID", false)},
        {"ChipPath", content.getString("Path", false)},
        {"Interfaces",
         content.hasKey("Interfaces", JsonKind::Array) ? content.getFastJsonArray("Interfaces").toString() : "[]"},
        {"Objects", content.hasKey("Objects", JsonKind::Object) ? content.getChild("Objects").toString() : "{}"}});
}

}  // namespace base::task::parser
