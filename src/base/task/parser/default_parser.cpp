/*
 * Gives parsers their shared way to filter, delete, insert and page through table rows. A writing
 * subclass calls resetWriteState, queues rows, flushes them and returns writeResult; writeFailure_
 * carries the first failure through these steps. Reads keep state in the context between calls,
 * pageEnd for reading on after a page and heldRows for pages cut from memory, and both count only
 * while the query and the table version are unchanged. In the KestrelResult values here, errorCode
 * true means success.
 */
#include "base/task/parser/default_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/constant/model_name.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/task/parser/file_path_resolver.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::task::parser {

namespace {

// The message of a DAO without a table name. refreshData and insertRows take a failure with this
// message as nothing to do rather than as an error.
const std::string DATA_NIL = "data nil";

// A name that is no known model gets ".json", so a filter ending in ".json" then counts as a file
// and any other as file or folder.
std::string modelSuffix(const std::string& modelName) {
    const auto model = base::constant::ModelName::tryParse(modelName);
    return model ? model->fileSuffix() : ".json";
}

// The terms are joined by OR, so a row is selected as soon as one form of the path fits.
void addTerm(SqlContext& ctx, const std::string& column, const std::string& type, const std::string& value,
             base::util::domain::WhereLikeEnum likeType = base::util::domain::WhereLikeEnum::any) {
    base::util::domain::WhereCondition term;
    term.key = column;
    term.joinCondition = "OR";
    term.conditionType = type;
    term.whereString = value;
    term.likeType = likeType;
    ctx.whereCondition.push_back(std::move(term));
}

// Adds to the DAO's entry instead of replacing it, so the batches of one run build up a single
// list. Returning on an empty list keeps DAOs without files out of the map.
template <typename Container>
void reportFiles(const std::string& daoName, Container& fileList, ParserContext& context) {
    if (fileList.empty()) {
        return;
    }
    // Shrinks the caller's own container: paths the filter does not select are gone from it after
    // the call.
    std::erase_if(fileList, [&](const std::string& path) { return !DefaultParser::matchFilter(path, context); });
    if (fileList.empty()) {
        return;
    }
    FileInsertDao& entry = context.fileInsertDao[daoName];
    entry.daoName = daoName;
    entry.fileList.insert(fileList.begin(), fileList.end());
}

}  // namespace

// A subclass with its own table replaces mainDao in its constructor; cleanData and readData then
// work on that table without being overridden.
DefaultParser::DefaultParser(base::common::users::User& user)
    : user(user), mainDao(std::make_shared<base::dao::BaseDao>(user)) {}

KestrelResult<std::string> DefaultParser::cleanData(ParserContext& context) {
    return deleteFiltered(*mainDao, context);
}

KestrelResult<std::string> DefaultParser::writeData(ParserContext& context) {
    return {false, context.modelName + " writeData method is not implemented!"};
}

KestrelResult<std::string> DefaultParser::refreshData(ParserContext& context) {
    // Re-reading files must replace their rows, never add a second copy of them.
    KestrelResult<std::string> cleaned = cleanData(context);
    // Stops when the cleaning failed, since writing on top of rows left behind would duplicate
    // them.
    if (!cleaned.errorCode && cleaned.msg != DATA_NIL) {
        return cleaned;
    }
    return writeData(context);
}

KestrelResult<SqlRow> DefaultParser::readData(ParserContext& context) {
    const base::dao::BaseDao* named = context.searchTable();
    const base::dao::BaseDao& table = named != nullptr ? *named : *mainDao;
    SqlContext sql;
    // The filter is known to select no file, so the answer is an empty success without a query.
    if (!appendReadFilter(sql, context, table)) {
        return {true, PARSE_SUCCESS};
    }
    // Id is unique, so pages follow one total order and no row is skipped or read twice.
    sql.orderBy.push_back({"Id", "ASC"});
    return readPage(context, table, std::move(sql));
}

namespace {

// The database, table, filter and order of a paged read without a total (the rows it selects, whatever the
// page); "" for any other read, or one whose filter the read itself refuses.
std::string readKey(const ParserContext& context, const base::dao::BaseDao& table, const SqlContext& sql) {
    // An empty key switches off both kinds of reuse for this read, and the query then runs as
    // given.
    if (context.pageSize <= 0 || context.offSet < 0 || context.countRows) {
        return {};
    }
    try {
        auto [where, values] = table.formatWhere(sql);
        std::string read = table.databasePath() + '\n' + table.tableName + '\n' + where;
        // Each value follows a zero byte, so the values "ab", "c" and "a", "bc" give different
        // keys although their joined letters are the same.
        for (const std::string& value : values) {
            read.append(1, '\0').append(value);
        }
        read.append(1, '\n');
        // The order belongs to the key: the same rows sorted otherwise have other page ends.
        for (const base::util::domain::OrderBy& order : sql.orderBy) {
            read.append(order.byValue).append(1, ' ').append(order.byType).append(1, ',');
        }
        return read;
    } catch (const std::invalid_argument&) {
        // The error is not reported here; the read that follows formats the same filter and
        // answers it.
        return {};
    }
}

// The sort key of a row for a page read on after it: its value of each key of the order, which must be
// ascending and end with the unique "Id" so that the keys order the rows totally. None when the order does not
// allow it or the row lacks a value (an empty text may be a NULL, which sorts before every text).
std::optional<std::vector<std::string>> sortKeyOf(const SqlRow& row, const SqlContext& sql) {
    std::vector<std::string> key;
    const base::util::domain::OrderBy* lastKey = nullptr;
    for (const base::util::domain::OrderBy& order : sql.orderBy) {
        if (order.byValue.empty()) {
            continue;
        }
        const auto value = row.find(order.byValue);
        if (order.byType != "ASC" || value == row.end() || value->second.empty()) {
            return std::nullopt;
        }
        key.push_back(value->second);
        lastKey = &order;
    }
    // Without the unique Id as last key, rows with equal keys could be skipped or repeated at a
    // page border.
    if (lastKey == nullptr || lastKey->byValue != "Id") {
        return std::nullopt;
    }
    return key;
}

// The whole text as a decimal integer.
bool parsesWhole(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && at == end;
}

}  // namespace

// Pages ordered by CreateTime and then Id. The first call reads the filtered rows in Id order,
// sorts them in memory and holds them in the context, so later pages are cut from there without a
// query. With more than HELD_ROWS rows, or rows that cannot be ordered here, SQL does the sorting
// for each page.
KestrelResult<SqlRow> DefaultParser::readPageInCreationOrder(ParserContext& context, const base::dao::BaseDao& table,
                                                             SqlContext sql) {
    const std::string read = readKey(context, table, sql);
    // Taken before the rows are read: a write in between leaves an older version on the held rows,
    // and the next call reads them again.
    const std::uint64_t version = read.empty() ? 0 : base::dao::BaseDao::tableVersion(table.tableName);
    // Moves sql away, so it can run only once; both callers return its result directly.
    const auto sqlOrdered = [&context, &table, &sql]() {
        sql.orderBy.push_back({"CreateTime", "ASC"});
        sql.orderBy.push_back({"Id", "ASC"});
        return readPage(context, table, std::move(sql));
    };
    if (read.empty()) {
        return sqlOrdered();
    }
    std::shared_ptr<const ParserContext::HeldRows> held = context.heldRows;
    if (!held || held->read != read || held->version != version) {
        SqlContext whole = sql;
        whole.orderBy.push_back({"Id", "ASC"});
        // One row more than may be held: getting it shows that the selection is too large, without
        // a separate count.
        whole.pageSize = static_cast<std::int64_t>(HELD_ROWS) + 1;
        whole.offSet = 0;
        whole.countRows = false;
        KestrelResult<SqlRow> rows = table.getData(whole);
        if (!rows.errorCode) {
            // Drops rows held for another query or version, so a failed read leaves nothing behind
            // to answer from.
            context.heldRows.reset();
            return rows;
        }
        auto made = std::make_shared<ParserContext::HeldRows>();
        made->read = read;
        made->version = version;
        made->whole = rows.data.size() <= HELD_ROWS;
        if (made->whole) {
            // SQL's order: CreateTime's text compared bytewise (the column keeps text), then the integer Id.
            std::vector<std::int64_t> ids(rows.data.size());
            for (std::size_t i = 0; i < rows.data.size() && made->whole; ++i) {
                const auto id = rows.data[i].find("Id");
                const bool ordered =
                    id != rows.data[i].end() && rows.data[i].contains("CreateTime") && parsesWhole(id->second, ids[i]);
                made->whole = ordered;  // else not a table these rows can be ordered for in memory
            }
            if (made->whole) {
                // Sorts positions instead of rows, so rows are moved only once and each Id is
                // parsed only once. Ids compare as numbers, which puts 9 before 10; as texts they
                // would come the other way round.
                std::vector<std::size_t> order(rows.data.size());
                std::iota(order.begin(), order.end(), std::size_t{0});
                std::sort(order.begin(), order.end(), [&rows, &ids](std::size_t a, std::size_t b) {
                    const std::string& ca = rows.data[a].find("CreateTime")->second;
                    const std::string& cb = rows.data[b].find("CreateTime")->second;
                    return ca != cb ? ca < cb : ids[a] < ids[b];
                });
                made->rows.reserve(order.size());
                for (std::size_t i : order) {
                    made->rows.push_back(std::move(rows.data[i]));
                }
            }
        }
        // Held also when whole is false: the next page then sees at once that SQL must sort and
        // does not repeat the large read.
        held = made;
        context.heldRows = std::move(made);
    }
    if (!held->whole) {
        return sqlOrdered();
    }
    KestrelResult<SqlRow> page(true, PARSE_SUCCESS);
    // Both ends are clamped to the held rows. With 25 rows and a page size of 10, offset 20 gives
    // rows 20 to 24, and offset 30 gives an empty page.
    const std::size_t begin = std::min(held->rows.size(), static_cast<std::size_t>(context.offSet));
    const std::size_t end = std::min(held->rows.size(), begin + static_cast<std::size_t>(context.pageSize));
    page.data.assign(held->rows.begin() + static_cast<std::ptrdiff_t>(begin),
                     held->rows.begin() + static_cast<std::ptrdiff_t>(end));
    page.count = static_cast<std::int64_t>(page.data.size());  // as a read without a total counts
    return page;
}

// Reads one page and remembers in the context where it ended. Needs an order ending in the unique
// Id to continue by sort key; with another order the page is still read, by offset alone.
KestrelResult<SqlRow> DefaultParser::readPage(ParserContext& context, const base::dao::BaseDao& table, SqlContext sql) {
    sql.pageSize = context.pageSize;
    sql.offSet = context.offSet;
    sql.countRows = context.countRows;
    // Only a paged read that answers no total can be answered from where an earlier page ended.
    const std::string read = readKey(context, table, sql);
    const bool paged = !read.empty();
    // Read before getData, so a write during the read makes the remembered end outdated instead of
    // wrongly current.
    const std::uint64_t version = paged ? base::dao::BaseDao::tableVersion(table.tableName) : 0;
    if (paged && context.pageEnd && context.pageEnd->read == read && context.pageEnd->version == version) {
        const ParserContext::PageEnd& ended = *context.pageEnd;
        // The page before was the last, so anything from its end on is empty and needs no query.
        if (ended.last && context.offSet >= ended.end) {
            return {true, PARSE_SUCCESS};
        }
        // Nothing wrote the table since the page before: the rows from its end are those after its last row,
        // found through the sort key instead of walking every row before them again.
        if (!ended.last && context.offSet == ended.end) {
            sql.after = ended.lastKey;
        }
    }
    // Must come after lastKey has been copied into sql, as ended refers to this object. Clearing
    // before the read means a failed or unpaged read leaves no old end.
    context.pageEnd.reset();
    KestrelResult<SqlRow> rows = table.getData(sql);
    if (paged && rows.errorCode) {
        const std::int64_t end = context.offSet + static_cast<std::int64_t>(rows.data.size());
        // A page shorter than asked is the last: offset 100 and size 50 with 30 rows ends at 130.
        // An empty page also lands here because pageSize is above 0, so back() below is called
        // only on a page with rows.
        if (std::cmp_less(rows.data.size(), context.pageSize)) {
            context.pageEnd = ParserContext::PageEnd{read, version, end, true, {}};
        } else if (std::optional<std::vector<std::string>> key = sortKeyOf(rows.data.back(), sql)) {
            context.pageEnd = ParserContext::PageEnd{read, version, end, false, std::move(*key)};
        }
    }
    return rows;
}

// The name must equal a listed strategy's text exactly; any other name, the empty one included,
// gives default_.
ParserStrategy DefaultParser::findStrategy(const std::string& modelName) {
    static constexpr std::array<ParserStrategy::Value, 7> MODELS = {
        ParserStrategy::factory, ParserStrategy::mds, ParserStrategy::device_tree,      ParserStrategy::resource_tree,
        ParserStrategy::dds,     ParserStrategy::csr, ParserStrategy::interface_mapping};
    for (ParserStrategy::Value v : MODELS) {
        if (ParserStrategy(v).toString() == modelName) {
            return v;
        }
    }
    return ParserStrategy::default_;
}

void DefaultParser::formatFileInsertDao(const std::string& daoName, std::vector<std::string>& fileList,
                                        ParserContext& context) {
    reportFiles(daoName, fileList, context);
}

void DefaultParser::formatFileInsertDao(const std::string& daoName, std::set<std::string>& fileList,
                                        ParserContext& context) {
    reportFiles(daoName, fileList, context);
}

bool DefaultParser::matchFilter(const std::string& filePath, const std::string& modelName, const std::string& filter) {
    if (filter.empty()) {
        return true;
    }
    // The "/" in front makes the match start at a path part: "board.sr" selects "vpd/board.sr" but
    // not "vpd/myboard.sr".
    const bool file = filePath == filter || filePath.ends_with(base::util::stringPadLeft(filter, "/"));
    if (isFileTarget(modelName, filter)) {
        return file;
    }
    // A file of another kind than the model's own (a mapping script or plug-in, an echo file) is still
    // that file, so the target is either the file or a folder.
    return file ||
           base::util::stringPadLeft(filePath, "/").find(base::util::stringPadEnds(filter, "/")) != std::string::npos;
}

bool DefaultParser::matchFilter(const std::string& filePath, const ParserContext& context) {
    return matchFilter(filePath, context.modelName, context.filePath);
}

bool DefaultParser::isFileTarget(const std::string& modelName, const std::string& filter) {
    return filter.ends_with(modelSuffix(modelName));
}

// The SQL counterpart of matchFilter: cleanData deletes by these terms what writeData selects
// again by matchFilter, so a change to one needs the same change to the other. An empty filter
// adds no term and so selects every row. The folder "a/b" gives four terms: equal to "a/b", ending
// in "/a/b", starting with "a/b/", or containing "/a/b/".
void DefaultParser::appendFilter(SqlContext& sqlContext, const std::string& modelName, const std::string& filter,
                                 const std::string& column) {
    using base::util::domain::WhereLikeEnum;
    if (filter.empty()) {
        return;
    }
    addTerm(sqlContext, column, "=", filter);
    addTerm(sqlContext, column, "LIKE", base::util::stringPadLeft(filter, "/"), WhereLikeEnum::head);
    if (isFileTarget(modelName, filter)) {
        return;
    }
    // As a folder: "/" + path contains "/dir/": the path starts with "dir/" or contains "/dir/".
    const std::string dir = base::util::stringPadEnds(filter, "/");
    // Stored paths have no leading "/", so it is cut off for the test of the path's start.
    addTerm(sqlContext, column, "LIKE", dir.substr(1), WhereLikeEnum::tail);
    addTerm(sqlContext, column, "LIKE", dir, WhereLikeEnum::any);
}

void DefaultParser::appendFilter(SqlContext& sqlContext, const ParserContext& context, const std::string& column) {
    appendFilter(sqlContext, context.modelName, context.filePath, column);
}

// Prefers the exact paths of the context's resolver, and uses the pattern terms when there is no
// resolver or it gives no answer. On false no term was added, so the caller must not run the
// query: it would select every row.
bool DefaultParser::appendReadFilter(SqlContext& sqlContext, const ParserContext& context,
                                     const base::dao::BaseDao& table, const std::string& column) {
    std::optional<std::vector<std::string>> paths;
    if (context.filePathResolver) {
        paths = context.filePathResolver->resolve(table, context.modelName, context.filePath, column);
    }
    if (!paths) {
        appendFilter(sqlContext, context, column);
        return true;
    }
    if (paths->empty()) {
        return false;
    }
    base::util::domain::WhereCondition term;
    term.key = column;
    term.conditionType = "IN";
    term.whereList = std::move(*paths);
    sqlContext.whereCondition.push_back(std::move(term));
    return true;
}

// Parses the stored text a second time just to obtain the parser's message. The fixed text covers
// content that parses here although the item was marked invalid.
std::string DefaultParser::invalidJsonReason(const common::repos::RepoFileItem& item) {
    try {
        util::json::FastJsonObject parsed(item.json.getString("content", false));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "Invalid json object";
}

void DefaultParser::recordFileFailure(ParserContext& context, const std::string& filePath, const std::string& reason) {
    DEBUG_LOG_ERROR(context.modelName + " parse of " + filePath + " failed: " + reason);
    // A second failure of the same file replaces the first reason, so a file has one entry.
    context.failedFiles[filePath] = reason;
    util::domain::UnreadInputs::addUnparsable(filePath, reason);
}

KestrelResult<std::string> DefaultParser::deleteFiltered(const base::dao::BaseDao& dao, const ParserContext& context,
                                                         const std::string& column) {
    SqlContext sql;
    appendFilter(sql, context, column);
    return deleteRows(dao, sql);
}

KestrelResult<std::string> DefaultParser::deleteRows(const base::dao::BaseDao& dao, const SqlContext& sql) {
    if (dao.tableName.empty()) {
        return dao.deleteData(sql);  // "data nil", without opening the database
    }
    KestrelResult<std::string> result(true, PARSE_SUCCESS);
    try {
        // The count and the delete see the same table: no other writer gets between them.
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) {
            // Only a delete of the whole table is preceded by a count; when the table is already
            // empty, the delete is skipped and the answer is success.
            if (sql.whereCondition.empty()) {
                try {
                    if (dao.getCountNum(SqlContext()) == 0) {
                        return;
                    }
                } catch (const std::exception&) {
                    // The delete answers the failure.
                }
            }
            result = dao.deleteData(sql);
        });
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return result;
}

// Answers true when there is nothing to insert, so a caller may take false as a real failure. The
// failure is also kept for writeResult, which lets callers ignore the return value.
bool DefaultParser::insertRows(const base::dao::BaseDao& dao, const SqlContext& rows) {
    if (rows.insert.empty() && rows.insertBatch.empty()) {
        return true;
    }
    KestrelResult<std::string> result = dao.insert(rows);
    if (result.errorCode || result.msg == DATA_NIL) {
        return true;
    }
    DEBUG_LOG_ERROR("insert into " + dao.tableName + " failed: " + result.msg);
    // Only the first failure is kept for the answer; later ones are found in the log.
    if (writeFailure_.empty()) {
        writeFailure_ = dao.tableName + ": " + result.msg;
    }
    return false;
}

std::size_t DefaultParser::fileBatchSize() const {
    return base::sqlite::DbConnections::isScratch(user.currentWorkspaceDbPath()) ? SCRATCH_FILE_BATCH_SIZE
                                                                                 : FILE_BATCH_SIZE;
}

KestrelResult<std::string> DefaultParser::writeResult() const {
    if (!writeFailure_.empty()) {
        return {false, writeFailure_};
    }
    return {true, PARSE_SUCCESS};
}

// Has to open each writeData: a failure or queued rows left from an earlier run of the same parser
// would otherwise count for this one.
void DefaultParser::resetWriteState() {
    writeFailure_.clear();
    pendingInserts_.clear();
}

void DefaultParser::queueInsert(const base::dao::BaseDao& dao, SqlContext rows) {
    if (rows.insert.empty() && rows.insertBatch.empty()) {
        return;
    }
    // Keeps the DAO's address, so the DAO must live until flushInserts. Rows still queued at the
    // next resetWriteState are dropped.
    pendingInserts_.emplace_back(&dao, std::move(rows));
}

void DefaultParser::flushInserts() {
    if (pendingInserts_.empty()) {
        return;
    }
    // The queued rows of one table become one insert call, and all calls share one commit: per-statement
    // overhead and disk syncs are paid once per batch, not once per file. Rows keep their queue order.
    std::vector<std::pair<const base::dao::BaseDao*, SqlContext>> merged;
    for (auto& [dao, rows] : pendingInserts_) {
        // Grouped by DAO object, not by table name. Tables are written in the order in which they
        // were first queued.
        auto it =
            std::find_if(merged.begin(), merged.end(), [dao = dao](const auto& entry) { return entry.first == dao; });
        if (it == merged.end()) {
            it = merged.insert(merged.end(), {dao, SqlContext()});
        }
        std::vector<base::util::domain::InsertBatch>& batch = it->second.insertBatch;
        if (!rows.insert.empty()) {
            batch.push_back({std::move(rows.insert)});
        }
        for (base::util::domain::InsertBatch& row : rows.insertBatch) {
            batch.push_back(std::move(row));
        }
    }
    // Emptied before the write, so a batch that fails is not sent again with the next one.
    pendingInserts_.clear();
    writeInOneTransaction([&] {
        for (const auto& [dao, rows] : merged) {
            // A failed insert is recorded, not thrown, so the remaining tables are still written
            // and the transaction goes on to commit.
            insertRows(*dao, rows);
        }
    });
}

// False only when body or the transaction throws. An insert failure recorded inside body still
// gives true, so the outcome of the run has to be taken from writeResult.
bool DefaultParser::writeInOneTransaction(const std::function<void()>& body) {
    try {
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) { body(); });
        return true;
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("parse batch write failed: ") + e.what());
        if (writeFailure_.empty()) {
            writeFailure_ = e.what();
        }
        return false;
    }
}

}  // namespace base::task::parser
