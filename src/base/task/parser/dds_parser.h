#pragma once
// Parser of the model "dds": the DDS files below "vendor" of the "vpd" repository into three tables:
// dds_file_parser (one row per file), dds_parser (one row per described object: the file itself when it
// has no "Objects", else each member of "Objects") and dds_intf_parser (one row per object and interface).
//
// FilePath form, the same in all three tables: the file id of the single-repository DDS manager, the path
// relative to the repository root ("vendor/Norvane/General/Chip/Lm75.dds"). The same form is reported
// (under "DdsFileParserDao", "DdsParserDao", "DdsIntfParserDao") and selected by the file filter
// (DefaultParser::matchFilter).
//
// Files are written in batches of 50, one insert call per table and batch. A file that cannot be read (not
// a JSON object, no "Type", a member of the wrong kind) is recorded in context.failedFiles and written to
// no table; the other files are still parsed. A failed insert or delete makes the run answer failure.
#include <memory>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/dao/parse_table/dds_file_parser_dao.h"
#include "base/dao/parse_table/dds_intf_parser_dao.h"
#include "base/dao/parse_table/dds_parser_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::parser {

class DdsParser : public DefaultParser {
  public:
    explicit DdsParser(base::common::users::User& user);
    ~DdsParser() override = default;

    // Deletes the filtered files' rows from dds_file_parser, dds_intf_parser and dds_parser (every row
    // with an empty filter). (true, "success"), or the first delete failure.
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // Parses the filtered DDS files. No DDS repository: the manager's BadRequestException
    // (MODEL_REPO_MISSING) is passed on. (true, "success"), or (false, the first insert failure).
    KestrelResult<std::string> writeData(ParserContext& context) override;

    std::shared_ptr<base::dao::parse_table::DdsParserDao> ddsDao;
    std::shared_ptr<base::dao::parse_table::DdsIntfParserDao> ddsIntfDao;

  private:
    // The rows of one file, kept apart until the whole file has been read.
    struct FileRows {
        std::vector<SqlRow> fileRows;
        std::vector<SqlRow> objectRows;
        std::vector<SqlRow> intfRows;
    };

    // The items in batches of fileBatchSize(), in list order.
    void insertData(const std::vector<const base::common::repos::RepoFileItem*>& items, ParserContext& context);
    // Reads every item of the batch, writes the three tables and reports the batch's files.
    void insertDataBatch(const std::vector<const base::common::repos::RepoFileItem*>& items, ParserContext& context);
    // The dds_parser and dds_intf_parser rows of one file record ({"id", "json", ...}); throws the JSON
    // wrapper's error for a file it cannot read.
    void formatInsertSql(const base::util::json::FastJsonObject& record, ParserContext& context, FileRows& rows) const;
    // The rows of one object (the file content itself when objectName is empty).
    void formatDdsData(const base::util::json::FastJsonObject& object, ParserContext& context,
                       const base::util::json::FastJsonObject& record, FileRows& rows,
                       const std::string& objectName = "") const;
    // The columns every dds_parser row of the file shares; ObjectName, DdsPath and Interface empty.
    static SqlRow initInsertMap(const ParserContext& context, const base::util::json::FastJsonObject& record);
    // The dds_file_parser row of one file.
    static void formatDdsFileInsertSql(const base::common::repos::RepoFileItem& item, const ParserContext& context,
                                       FileRows& rows);

    std::shared_ptr<base::dao::parse_table::DdsFileParserDao> ddsFileDao_;
};

}  // namespace base::task::parser
