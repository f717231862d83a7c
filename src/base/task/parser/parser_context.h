#pragma once
// The state of one parse run: which model, which files, which batch, which page, and what the run
// wrote and could not parse.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/parser/file_insert_dao.h"
#include "base/util/domain/sql_context.h"

namespace base::task::parser {

class FilePathResolver;

class ParserContext {
  public:
    explicit ParserContext(base::common::users::User& user);

    // Wire text of the model being parsed ("csr", "interface_mapping", ...); also picks the file suffix
    // that tells a file filter from a folder filter.
    std::string modelName;
    // File filter; empty means every file of the model. A file target (it ends with the model's file
    // suffix) selects the path itself or any path ending with "/" + target; any other target selects those
    // paths too and, as a folder, the paths that hold it as a "/"-bounded run of segments
    // (DefaultParser::matchFilter).
    std::string filePath;
    // Batch id of this run ("yyyyMMddHHmmss"); every row written carries it in BatchId.
    std::string currentBatchId;
    // Batch id of the caller's previous run; carried for the caller, no parser reads it.
    std::string lastBatchId;
    // Page of readData: paged only when pageSize > 0 and offSet >= 0.
    std::int64_t pageSize = 0;
    std::int64_t offSet = -1;
    // Whether a paged readData also answers the total count; page loops that read until an empty page do not need it.
    bool countRows = true;
    // Whose current workspace database and repositories are used.
    base::common::users::User& user;
    // The table readData reads when it is not a plain BaseDao; a plain one means the parser's main table.
    std::shared_ptr<base::dao::BaseDao> searchDao;
    // When set, readData finds the filter's rows by the table paths it resolves (one read of the table's
    // paths for many files) instead of matching the filter against every path; copies share it.
    std::shared_ptr<FilePathResolver> filePathResolver;
    // Where the rows of the last paged readData ended (DefaultParser::readPage), while the table's version stays:
    // after a short page, a later page of the same read at or past that end has no rows, so a page loop's
    // closing read needs no statement; after a full page, the next page is read on from its last row's sort key.
    struct PageEnd {
        std::string read;  // database, table, filter and order of the read
        std::uint64_t version = 0;
        std::int64_t end = 0;  // the offset just past the page
        bool last = false;     // the page came back short: no rows from end on
        // The sort key of the page's last row, one value per key (a full page whose order allows it).
        std::vector<std::string> lastKey;
    };
    std::optional<PageEnd> pageEnd;
    // The rows of the last read DefaultParser::readPageInCreationOrder held whole, in page order (never
    // changed once made; copies of the context share them).
    struct HeldRows {
        std::string read;
        std::uint64_t version = 0;
        bool whole = false;  // false: more rows than are held; the read pages through SQL
        std::vector<base::util::domain::SqlRow> rows;
    };
    std::shared_ptr<const HeldRows> heldRows;
    // Drops what readData kept of earlier reads (pageEnd, heldRows). A page loop starts with it: what is
    // kept then lasts one loop, and only writes through the data-access classes move a table's version.
    void forgetReads() {
        pageEnd.reset();
        heldRows.reset();
    }
    // Per reported table (keyed by the data-access class name), the files this run parsed into it.
    std::map<std::string, FileInsertDao> fileInsertDao;
    // Files this run could not parse (FilePath -> reason). They were skipped; the others were written.
    std::map<std::string, std::string> failedFiles;

    const std::string& getModelName() const { return modelName; }
    void setModelName(std::string value) { modelName = std::move(value); }
    const std::string& getFilePath() const { return filePath; }
    void setFilePath(std::string value) { filePath = std::move(value); }
    const std::string& getCurrentBatchId() const { return currentBatchId; }
    void setCurrentBatchId(std::string value) { currentBatchId = std::move(value); }
    const std::string& getLastBatchId() const { return lastBatchId; }
    void setLastBatchId(std::string value) { lastBatchId = std::move(value); }
    std::int64_t getPageSize() const { return pageSize; }
    void setPageSize(std::int64_t value) { pageSize = value; }
    std::int64_t getOffSet() const { return offSet; }
    void setOffSet(std::int64_t value) { offSet = value; }
    base::common::users::User& getUser() const { return user; }
    // The table readData reads for searchDao when it names one (not a plain BaseDao); null for the main table.
    const base::dao::BaseDao* searchTable() const;
    const std::shared_ptr<base::dao::BaseDao>& getSearchDao() const { return searchDao; }
    void setSearchDao(std::shared_ptr<base::dao::BaseDao> value) { searchDao = std::move(value); }
    std::map<std::string, FileInsertDao>& getFileInsertDao() { return fileInsertDao; }
    const std::map<std::string, FileInsertDao>& getFileInsertDao() const { return fileInsertDao; }
    void setFileInsertDao(std::map<std::string, FileInsertDao> value) { fileInsertDao = std::move(value); }
    const std::map<std::string, std::string>& getFailedFiles() const { return failedFiles; }
};

}  // namespace base::task::parser
