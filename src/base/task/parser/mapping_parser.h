#pragma once
// Parser of the model "interface_mapping": the whole mapping repository into seven parse tables.
//
// FilePath forms:
//   interface_mapping_parser, interface_mapping_processing_flow_parser, interface_mapping_formula_parser,
//   interface_mapping_non_json_parser, interface_mapping_script_parser, interface_mapping_plugin_parser:
//     the file id, its path relative to the mapping repository root
//     ("interface_config/redfish/mapping_config/Systems.json", "interface_config/redfish/script/a.lua");
//   interface_mapping_global_variable_parser: the absolute path of the type's config.json
//     ("<repository folder>/interface_config/redfish/config.json").
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/dao/parse_table/intf_mapping_parser_dao.h"
#include "base/dao/parse_table/intf_mapping_processing_flow_parser_dao.h"
#include "base/dao/parse_table/mapping_formula_parser_dao.h"
#include "base/dao/parse_table/mapping_global_variable_dao.h"
#include "base/dao/parse_table/mapping_non_json_parser_dao.h"
#include "base/dao/parse_table/mapping_plugin_parser_dao.h"
#include "base/dao/parse_table/mapping_script_parser_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::parser {

class IntfMappingParser : public DefaultParser {
  public:
    // File-id prefixes that are never parsed (plain prefix test).
    static constexpr std::array<std::string_view, 1> BLACK_FILE_LIST = {
        "interface_config/web_backend/mapping_config/Wrenfield"};
    // References in Lua lines, every match of each, in this order.
    static constexpr std::array<std::string_view, 3> SCRIPT_REF_PATTERNS = {
        R"(\bUri\.\w+)", R"(\bReqBody(\.\w+|\[.+\])+?)", R"(\bProcessingFlow\[\d+\]\.Destination\.\w+)"};
    // function M.f(a, b): 1 module table, 2 function name, 3 parameter text.
    static constexpr std::string_view PLUGIN_FUNC_PATTERN = R"(\bfunction (\w+)\.(\w+)\(\s*([^)]*?)\s*\))";
    // local function f(a): 1 name, 2 parameter text.
    static constexpr std::string_view PLUGIN_LOCAL_FUNC_PATTERN = R"(\blocal function (\w+)\(\s*([^)]*?)\s*\))";

    explicit IntfMappingParser(base::common::users::User& user);

    // Deletes the filtered files' rows from all seven tables (every row with an empty filter).
    KestrelResult<std::string> cleanData(ParserContext& context) override;
    // Parses the filtered files of the repository and reports them for the interface and
    // processing-flow tables. A file that cannot be parsed is recorded in context.failedFiles and
    // skipped; a failed insert fails the run.
    KestrelResult<std::string> writeData(ParserContext& context) override;

    // The "GlobalVariable" strings of every type's config.json the filter selects.
    void parseGlobalVar(ParserContext& context);
    // The rows of one mapping file; throws when a resource or interface is not an object (nothing of the
    // file is written then).
    void parseFile(const std::string& filePath, const std::string& fileType,
                   const base::util::json::FastJsonObject& json, ParserContext& context);
    // Formula rows of the interface's "Script" / "Plugin" statement steps and request-body validators.
    static void formatFormulaSqlContext(SqlContext& sqlContext, const SqlRow& baseRow,
                                        const base::util::json::FastJsonObject& interface);
    // One row per object item of the interface's "ProcessingFlow", numbered from 1.
    static void formatProcessingFlowSqlContext(SqlContext& sqlContext, const SqlRow& baseRow,
                                               const base::util::json::FastJsonObject& interface);
    // Content type, references and offered functions of one Lua or echo file.
    void parseNonJsonFile(const base::common::repos::RepoFileItem& item, ParserContext& context);
    static std::vector<std::string> parseScriptRefs(const std::vector<std::string>& lines);
    // Offered function name -> parameter count.
    static std::map<std::string, std::int64_t> parsePluginFunctions(const std::vector<std::string>& lines);
    static bool checkStartWithBlack(const std::string& path);

    std::shared_ptr<base::dao::parse_table::IntfMappingProcessingFlowParserDao> processingFlowDao;
    std::shared_ptr<base::dao::parse_table::MappingFormulaParserDao> formulaDao;
    std::shared_ptr<base::dao::parse_table::MappingGlobalVariableDao> globalVariableDao;
    std::shared_ptr<base::dao::parse_table::MappingNonJsonParserDao> nonJsonDao;
    std::shared_ptr<base::dao::parse_table::MappingScriptParserDao> scriptDao;
    std::shared_ptr<base::dao::parse_table::MappingPluginParserDao> pluginDao;

  private:
    // Files written into the interface and processing-flow tables during the current writeData.
    std::vector<std::string> intfFileList_;
    std::vector<std::string> processingFlowFileList_;
};

}  // namespace base::task::parser
