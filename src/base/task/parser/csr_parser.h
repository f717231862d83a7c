#pragma once
// Parser of the model "csr": one row of csr_parser per CSR file (".sr") of the workspace's CSR
// repositories, unmerged, so software parts, customisation files and "platform.sr" have rows of their own.
//
// FilePath form (and FileId, the table's unique key): the file id of the multi-repository CSR manager,
// the repository name, "/" and the path relative to the repository root ("vpd/board.sr",
// "csr_a/boards/x.sr"). The repository name keeps two repositories' files of one name apart. The same
// form is reported under "CsrParserDao" and selected by the file filter (DefaultParser::matchFilter), so
// "board.sr" selects board.sr of every repository and "vpd/board.sr" only that file.
//
// A full run (empty filter) replaces the whole table: cleanData empties it first, so files deleted since
// the last run leave no rows. A file that is not a JSON object is recorded in context.failedFiles and gets
// no row; a failed insert or delete makes the run answer failure.
#include <memory>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::parser {

class CsrParser : public DefaultParser {
  public:
    explicit CsrParser(base::common::users::User& user);
    ~CsrParser() override = default;

    // Deletes the rows of the filtered files; with an empty filter every row. (true, "success"), or the
    // delete's failure.
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // Parses the filtered CSR files and writes their rows with one insert call. No CSR repository: the
    // manager's BadRequestException (MODEL_REPO_MISSING) is passed on. (true, "success"), or
    // (false, the insert failure).
    KestrelResult<std::string> writeData(ParserContext& context) override;

    // The text of the version member key: "" when absent, a string as it is, a float with exactly two
    // decimals (1.5 -> "1.50"), any other value its compact JSON text (3 -> "3").
    static std::string getSrVersion(const base::util::json::FastJsonObject& srJson, const std::string& key);

  private:
    // getSrVersion, marked with "(数字类型)" when the version was written as a float.
    static std::string parseSrVersion(const base::util::json::FastJsonObject& srJson, const std::string& key);
    // Writes the rows of the items the filter selects and reports them under "CsrParserDao".
    void saveCsrItems(const std::vector<base::common::repos::RepoFileItem>& items, ParserContext& context);

    std::shared_ptr<base::dao::parse_table::CsrParserDao> csrDao_;
};

}  // namespace base::task::parser
