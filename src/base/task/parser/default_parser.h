#pragma once
// The base implementation of ParserBase, and the helpers every parser shares: the file filter, the
// report of the files written, the insert of one table's rows and the record of files that failed.
//
// Filtered runs: cleanData deletes exactly the rows of the files the filter selects and writeData parses
// only those files, both by matchFilter / appendFilter, so re-parsing a file never doubles its rows nor
// touches other files' rows. The filter is matched against each table's own FilePath form.
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/parser/parser_base.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/domain/sql_context.h"

namespace base::task::parser {

using base::util::domain::SqlContext;

// The message of a parse step that succeeded.
inline const std::string PARSE_SUCCESS = "success";

class DefaultParser : public ParserBase {
  public:
    explicit DefaultParser(base::common::users::User& user);
    ~DefaultParser() override = default;

    // Deletes the main table's rows of the filtered files (every row with an empty filter).
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // (false, modelName + " writeData method is not implemented!").
    KestrelResult<std::string> writeData(ParserContext& context) override;
    // cleanData then writeData of this parser under the same context: the filtered files' rows are
    // replaced, not written a second time.
    KestrelResult<std::string> refreshData(ParserContext& context) override;
    // The filtered rows of context.searchDao (the main table while it is a plain BaseDao), ordered by Id,
    // paged by context.pageSize / offSet.
    KestrelResult<SqlRow> readData(ParserContext& context) override;

    // The strategy whose text equals modelName exactly; any other text gives default_.
    static ParserStrategy findStrategy(const std::string& modelName);

    // Keeps in fileList only the paths the context's filter selects, then adds them to the entry daoName
    // of context.fileInsertDao (created when missing). Nothing left: the map stays as it was.
    static void formatFileInsertDao(const std::string& daoName, std::vector<std::string>& fileList,
                                    ParserContext& context);
    static void formatFileInsertDao(const std::string& daoName, std::set<std::string>& fileList,
                                    ParserContext& context);

    // Whether filePath is selected by filter for the model (empty filter: every path). A filter ending
    // with the model's file suffix (".sr" csr, ".dds" dds, ".json" others and unknown models) names a file:
    // the path equals it or ends with "/" + it. Otherwise it names such a file (a mapping script, an echo
    // file) or a folder: "/" + path contains "/" + filter + "/" (slashes only added where missing).
    static bool matchFilter(const std::string& filePath, const std::string& modelName, const std::string& filter);
    static bool matchFilter(const std::string& filePath, const ParserContext& context);
    // Whether filter names one file of the model's own kind (it ends with the model's file suffix), never a
    // folder.
    static bool isFileTarget(const std::string& modelName, const std::string& filter);
    // Adds to sqlContext the terms that select the same rows as matchFilter on column (LIKE wildcards in
    // the filter escaped, values bound). The terms are joined by OR, so the context must hold no other
    // terms. An empty filter adds nothing.
    static void appendFilter(SqlContext& sqlContext, const std::string& modelName, const std::string& filter,
                             const std::string& column = "FilePath");
    static void appendFilter(SqlContext& sqlContext, const ParserContext& context,
                             const std::string& column = "FilePath");
    // The filter of context for readData from `table`: with context.filePathResolver, one IN term over the
    // paths it resolves (false, nothing added, when they select no row); else appendFilter's terms.
    static bool appendReadFilter(SqlContext& sqlContext, const ParserContext& context, const base::dao::BaseDao& table,
                                 const std::string& column = "FilePath");

    // One page of readData: the rows sql selects from table, paged by context.pageSize / offSet. While nothing
    // has written the table since the previous page of the same read (context.pageEnd, BaseDao::tableVersion):
    // a read at or past the end of a short page answers no rows without a statement, and the page that starts
    // where a full one ended is read on from that page's last row (SqlContext::after; the order must end with
    // the unique "Id"): the rows the offset would give, without walking the rows before them again.
    static KestrelResult<SqlRow> readPage(ParserContext& context, const base::dao::BaseDao& table, SqlContext sql);
    // readPage of the rows in the order of "CreateTime" then "Id". A paged read without a total reads the
    // rows of a filter holding at most HELD_ROWS in Id order (the path index's order, no sort in SQL), orders
    // them the same way in memory and answers its pages from them while the table's version stays.
    static constexpr std::size_t HELD_ROWS = 1000;
    static KestrelResult<SqlRow> readPageInCreationOrder(ParserContext& context, const base::dao::BaseDao& table,
                                                         SqlContext sql);

    // Records that the run could not parse filePath (logged on the debug log); the caller skips the file.
    static void recordFileFailure(ParserContext& context, const std::string& filePath, const std::string& reason);
    // The reader's own message for a listed file whose content is no JSON object.
    static std::string invalidJsonReason(const common::repos::RepoFileItem& item);

    base::common::users::User& user;
    // The main table; concrete parsers replace it by their main table's data-access object.
    std::shared_ptr<base::dao::BaseDao> mainDao;

  protected:
    // Deletes the filtered rows of dao (all rows with an empty filter), by deleteRows.
    KestrelResult<std::string> deleteFiltered(const base::dao::BaseDao& dao, const ParserContext& context,
                                              const std::string& column = "FilePath");
    // dao.deleteData(sql), in a transaction of the workspace database of its own or joining the open one.
    // A delete without terms is skipped when the table holds no row: emptying even an empty table writes
    // its pages and costs a commit to disk.
    KestrelResult<std::string> deleteRows(const base::dao::BaseDao& dao, const SqlContext& sql);
    // dao.insert of the rows. Nothing to write is no failure; a failed insert is logged and remembered
    // for writeResult. Returns whether the rows (if any) were written.
    bool insertRows(const base::dao::BaseDao& dao, const SqlContext& rows);
    // (true, "success"), or (false, the first insert failure) since the last resetWriteState.
    KestrelResult<std::string> writeResult() const;
    // Clears the remembered failure and drops queued inserts.
    void resetWriteState();

    // Runs body inside one transaction of the workspace database, so its statements share one commit; each
    // insert or delete inside still succeeds or fails alone. False, with the failure remembered as with
    // insertRows, when the transaction could not be opened or committed (nothing of body then stays).
    bool writeInOneTransaction(const std::function<void()>& body);

    // Files whose queued inserts go to the database together: fewer on a scratch database, whose commits
    // cost no sync, so that the queued rows of the refreshes running at once take less room.
    static constexpr std::size_t FILE_BATCH_SIZE = 50;
    static constexpr std::size_t SCRATCH_FILE_BATCH_SIZE = 16;
    std::size_t fileBatchSize() const;
    // Queues rows for dao (which must outlive the flush); empty contexts are dropped.
    void queueInsert(const base::dao::BaseDao& dao, SqlContext rows);
    // Writes the queue inside one transaction of the workspace database: the queued rows of each table, in
    // queue order, as one all-or-nothing insert call. Failures are remembered as with insertRows. Nothing
    // queued: nothing runs.
    void flushInserts();

  private:
    std::string writeFailure_;
    std::vector<std::pair<const base::dao::BaseDao*, SqlContext>> pendingInserts_;
};

}  // namespace base::task::parser
