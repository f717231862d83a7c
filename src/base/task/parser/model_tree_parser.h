#pragma once
// Parsers of the MDB trees: the device tree ("device_tree", interface files below json/intf/mdb/bmc/dev)
// and the resource tree ("resource_tree", interface files below json/intf/mdb/bmc and Path files below
// json/path/mdb/bmc, without the escaped device and demonstration parts). Both trees share five tables;
// every row carries its tree in TableType, and every delete and read is limited to the parser's tree.
//
// FilePath form, the same in all five tables (tree_intf_parser, tree_intf_name_parser,
// tree_defs_data_parser, tree_path_parse, tree_path_parse_detail): the file id of the single-repository
// MDB manager, i.e. the path relative to the MDB repository root ("json/intf/mdb/bmc/vireo/Fan.json").
//
// A file that cannot be read (not a JSON object, an "interfaces" that is not an array of texts) is
// recorded in context.failedFiles and written not at all; the other files are still parsed. A failed
// insert or delete makes the run answer failure.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/common/repos/repo_sub_dir.h"
#include "base/common/users/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::common::repo_manager {
class MdbRepoManager;
}

namespace base::task::parser {

class TreeParser : public DefaultParser {
  public:
    // Files per insert call of every table.
    static constexpr std::size_t BATCH_SIZE = 50;

    // One batch of file records (RepoFileItem records: "id", "type", "json", ...).
    using BatchOperation = std::function<void(const std::vector<base::util::json::FastJsonObject>&, ParserContext&)>;

    // treeType "resource_tree"; mainDao is tree_intf_parser.
    explicit TreeParser(base::common::users::User& user);
    ~TreeParser() override = default;

    // Deletes the tree's rows of the filtered files (all the tree's rows with an empty filter) from the
    // five tables; the other tree's rows are never touched. (false, first failure) when a delete failed.
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // One page of the tree's filtered rows of context.searchDao (tree_intf_parser while it is a plain
    // BaseDao), ordered by CreateTime then Id.
    KestrelResult<SqlRow> readData(ParserContext& context) override;

    // The MDB repository manager the files come from.
    static const base::common::repo_manager::MdbRepoManager& repo();

    // Lists the sub-directories' files of the MDB repository, keeps those pathCallback accepts, records the
    // ones whose content is no JSON object, and inserts the interface files then the Path files.
    void paserTreeData(ParserContext& context, const std::vector<base::common::repos::RepoSubDir>& subDirs,
                       bool filter = false);
    // Whether a listed file belongs to this run: an "Interface" or "Path" file that the context's filter
    // selects and, with `filter`, whose id + "/" holds no entry of MDB_ESCAPED_PATH.
    static bool pathCallback(const base::util::json::FastJsonObject& record, const ParserContext& context, bool filter);
    // Hands the records to op in batches of BATCH_SIZE, in list order; an empty list makes no call.
    static void insertData(const std::vector<base::util::json::FastJsonObject>& items, ParserContext& context,
                           const BatchOperation& op);
    // Rows of tree_intf_parser, tree_intf_name_parser and tree_defs_data_parser for a batch of interface files.
    void insertIntfDataBatch(const std::vector<base::util::json::FastJsonObject>& items, ParserContext& context);
    // Rows of tree_path_parse and tree_path_parse_detail for a batch of Path files.
    void insertPathDataBatch(const std::vector<base::util::json::FastJsonObject>& items, ParserContext& context);

    // Rows are staged per file (and moved into the batch's SQL context once the whole file was read), so
    // a file that fails half-way contributes nothing.
    //
    // Completes row with BatchId, FilePath, TableType and IntfName and appends it to rows.
    void formatIntfNameContext(const std::string& intfName, std::vector<SqlRow>& rows, const ParserContext& context,
                               const std::string& filePath, SqlRow row) const;
    // One tree_intf_parser row per object member of the interface's section ("properties" / "methods").
    void formatIntfContext(std::vector<SqlRow>& rows, const ParserContext& context,
                           const base::util::json::FastJsonObject& intfObj, const std::string& section,
                           const std::string& filePath, const std::string& intfName) const;
    // The row of one Path-file entry.
    SqlRow initPathMap(const ParserContext& context, const base::util::json::FastJsonObject& record,
                       const std::string& objectName, const base::util::json::FastJsonObject& pathObj,
                       const std::string& regexPath, const std::string& inft = "") const;

    // "[" + the JSON texts of the items joined by ", " + "]"; throws JsonKindError for an item that is no text.
    static std::string interfaceListText(const base::util::json::FastJsonArray& interfaces);

    // The tree's wire text, written into TableType.
    std::string treeType;
    std::shared_ptr<base::dao::parse_table::TreePathParseDao> treePathParseDao;
    std::shared_ptr<base::dao::parse_table::TreePathParseDetailDao> treePathParseDetailDao;
    std::shared_ptr<base::dao::parse_table::TreeIntfNameParserDao> treeIntfNameParserDao;
    std::shared_ptr<base::dao::parse_table::TreeDefsDataParserDao> treeDefsDataParserDao;

  protected:
    // The terms that select the tree's rows of the filtered files (each filter term paired with TableType).
    SqlContext treeFilter(const ParserContext& context) const;
    // Each of the filter terms (alternatives joined by OR) paired with the tree's TableType.
    SqlContext pairedWithTree(SqlContext filterTerms) const;
};

class DeviceTreeParser : public TreeParser {
  public:
    static constexpr const char* DEVICE_TREE = base::constant::DEVICE_TREE_TYPE;

    explicit DeviceTreeParser(base::common::users::User& user);

    // The interface files below json/intf/mdb/bmc/dev, nothing escaped.
    KestrelResult<std::string> writeData(ParserContext& context) override;
};

class ResourceTreeParser : public TreeParser {
  public:
    explicit ResourceTreeParser(base::common::users::User& user);

    // The interface files below json/intf/mdb/bmc and the Path files below json/path/mdb/bmc, escaped
    // paths left out.
    KestrelResult<std::string> writeData(ParserContext& context) override;
};

}  // namespace base::task::parser
