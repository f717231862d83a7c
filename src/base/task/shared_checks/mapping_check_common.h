#pragma once
// The reference syntax of the interface mapping files: ${Root/path} values pointing at a Uri parameter,
// a request-body field, a processing-flow destination, a statement result or the request context, and
// the pure tests that take one reference text apart.
//
// Instances made for a User turn the mapping parse tables into nested JSON lookups (scripts, plug-ins,
// formulas, global variables); the finders walk a JSON value of a mapping file and collect the
// references its string values hold.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/users/user.h"
#include "base/dao/parse_table/mapping_formula_parser_dao.h"
#include "base/dao/parse_table/mapping_global_variable_dao.h"
#include "base/dao/parse_table/mapping_non_json_parser_dao.h"
#include "base/dao/parse_table/mapping_plugin_parser_dao.h"
#include "base/dao/parse_table/mapping_script_parser_dao.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/regex.h"

namespace base::task::shared_checks {

// What the reference finders know of a pattern (defined with them).
struct MappingFinderPattern;

class MappingCheckCommon {
  public:
    // Any reference; group 1 the body. The body cannot cross a "$": ${a}/${b} is two references.
    static constexpr std::string_view REF_REGEX = R"(\$\{([^$]*)\})";
    // One dynamic Uri parameter; group 1 its name.
    static constexpr std::string_view URI_REGEX = R"(\$\{Uri/(\w+)\})";
    // One top-level request-body field; group 1 its name.
    static constexpr std::string_view REQBODY_REGEX = R"(\$\{ReqBody/(\w+)\})";
    // A statement result up to the first "}"; group 1 the statement name.
    static constexpr std::string_view STATEMENTS_REGEX = R"(\$\{Statements/(\w+)\(\).*?\})";
    // The flow part of a processing-flow reference (slash or dot form); group 1 the flow number.
    static constexpr std::string_view PROCESSING_FLOW_REGEX =
        R"(ProcessingFlow\[(\d+)\][/\.]Destination(?:[/\.]\w+)?\b)";
    // A whole processing-flow reference; group 1 the flow number.
    static constexpr std::string_view PROCESSING_FLOW_REF_REGEX =
        R"(\$\{ProcessingFlow\[(\d+)\][/\.]Destination(?:[/\.]\w+)?\b\})";
    // A request-context reference; group 1 the key. Lazy, so that ${Context/a}-${Context/b} is two
    // references rather than one whose key runs to the last brace.
    static constexpr std::string_view CONTEXT_REGEX_PATTERN = R"(\$\{Context/([^\s]+?)\})";

    // The forms a whole value may take where only a reference is allowed, tried in this order.
    static const std::vector<std::string>& VALID_KEY_REFERENCES();
    // Object path -> path pattern: every reference to "*", then "/" + digits to "/*". (Not the constant
    // table of the same name used for MDB paths.)
    static const std::vector<std::pair<std::string, std::string>>& PATH_PATTERN_MAP();

    // REF_REGEX is found in value.
    static bool isRef(const std::string& value);
    // False for a literal object path (starting with "/bmc"), else isRef.
    static bool pathIsRef(const std::string& path);
    // STATEMENTS_REGEX is found in value.
    static bool isStamentsRef(const std::string& value);
    // key as a whole is one of VALID_KEY_REFERENCES.
    static bool isValidateRef(const std::string& key);
    // The bodies of all references in value, in order.
    static std::vector<std::string> getRefTargets(const std::string& value);
    // Statements/GetInfo()/Members -> GetInfo; abc -> abc.
    static std::string getStatementName(const std::string& target);
    // ProcessingFlow[3]/Destination/Id -> 3; 0 when no integer stands before the first "]".
    static std::int64_t getFlowIndex(const std::string& target);
    // methodType, upper-cased, is the text of one of expectedMethods.
    static bool matchMethod(const std::string& methodType,
                            const std::vector<base::common::http::RequestMethod>& expectedMethods);
    // rawPath with PATH_PATTERN_MAP applied: /bmc/a/${x}/b/1 -> /bmc/a/*/b/*.
    static std::string getRegexPath(const std::string& rawPath);

    // ---- Script and plug-in lookups over the parse tables of the user's current workspace ----

    // A script formula as a whole: word characters and slashes, then ".lua".
    static constexpr std::string_view LUA_FILE_REGEX = R"([/\w]+\.lua)";
    // A plug-in call as a whole: 1 module path ("a.b." or empty), 2 function name, 3 parameter text
    // without the blanks next to the parentheses.
    static constexpr std::string_view PLUGIN_FORMULA_REGEX = R"(((?:\w+\.)*)(\w+)\(\s*([^)]*?)\s*\))";

    // (plug-in file path, function name, parameter count): a.b.f(x, y) -> (a/b.lua, f, 2).
    using PluginFormula = std::tuple<std::string, std::string, std::int64_t>;

    explicit MappingCheckCommon(base::common::users::User& user);

    // Every lookup is a new object with the file type ("redfish", "cli", ...) as the outer key; a table
    // that cannot be read gives an empty lookup.
    // FileType -> RelPath -> [Reference, ...] in row order.
    base::util::json::FastJsonObject getScriptRefs() const;
    // FileType -> Formula -> true, for "Script" formulas that name a Lua file.
    base::util::json::FastJsonObject getScriptFormulas() const;
    // FileType -> plug-in file path -> [function name, ...], one entry per "Plugin" formula that parses.
    base::util::json::FastJsonObject getPluginFormulas() const;
    // FileType -> RelPath -> FunctionName -> ParamCount (an integer; 0 when the text is not one).
    base::util::json::FastJsonObject getPluginFunctions() const;
    // FileType -> Key -> Value.
    base::util::json::FastJsonObject getGlobalVariables() const;
    // FileType -> RelPath -> true, for the files of one content type ("script", "plugins", "echoes").
    base::util::json::FastJsonObject getLuaFiles(const std::string& contentType) const;

    // formula as a whole matches LUA_FILE_REGEX.
    static bool formulaIsFile(const std::string& formula);
    // The call a plug-in formula makes, or nothing when it is not a plug-in call as a whole.
    static std::optional<PluginFormula> parsePluginFormula(const std::string& formula);
    // The parameters of a parameter text, split at commas outside quotes, each trimmed; an empty text has
    // none, and "a,,b" has three.
    static std::vector<std::string> getPluginFormulaParams(const std::string& paramStr);
    // Appends the Lua-file formulas of the "Script" validators of a request-body schema, at any depth.
    static void findValidatorScripts(const base::util::json::FastJsonObject& reqBody, std::vector<std::string>& output);

    // ---- Reference finders over a JSON value of a mapping file ----

    // (group text, whole match text): per match one pair for each group from 0 to the pattern's last.
    using MatchPairs = std::vector<std::pair<std::string, std::string>>;

    // Appends every non-empty match of regex in every string value of the tree (not member names;
    // numbers, booleans and nulls are skipped).
    static void findValWithRegex(const base::util::json::FastJsonObject& obj, const base::util::Regex& regex,
                                 std::vector<std::string>& output);
    static void findValWithRegex(const base::util::json::FastJsonArray& arr, const base::util::Regex& regex,
                                 std::vector<std::string>& output);

    // The texts of an object that a reference can stand in, found in one walk for the several finders run
    // over the same object: its string values holding "${", in walk order, and its member names holding
    // "${". The views point into source, which holds the tree.
    struct RefTexts {
        base::util::json::FastJsonObject source;
        std::vector<std::string_view> values;
        std::vector<std::string_view> names;
    };
    static RefTexts findRefTexts(const base::util::json::FastJsonObject& obj);
    // findValWithRegex of texts.source; a pattern whose matches need not hold "${" walks the object itself.
    static void findValWithRegex(const RefTexts& texts, const base::util::Regex& regex,
                                 std::vector<std::string>& output);
    // Every context reference of obj's string values, as whole reference texts.
    static std::vector<std::string> getContextRefByObj(const base::util::json::FastJsonObject& obj);
    // The context references whose key allowedParams lacks: (references, their keys), in parallel.
    static std::pair<std::vector<std::string>, std::vector<std::string>> getErrorContextRefValue(
        const base::util::json::FastJsonObject& obj, const std::vector<std::string>& allowedParams);
    static std::pair<std::vector<std::string>, std::vector<std::string>> getErrorContextRefValue(
        const RefTexts& texts, const std::vector<std::string>& allowedParams);
    // Adds obj's processing-flow references (ProcessingFlow[2]/Destination/Id) under their flow number;
    // number 0 is ignored. Callers pass one map for a whole interface.
    static void findFlowRefs(const base::util::json::FastJsonObject& obj,
                             std::map<std::int64_t, std::set<std::string>>& refs);
    // The statement names referred to in obj's string values and member names (every match).
    static std::set<std::string> findStmtRefs(const base::util::json::FastJsonObject& obj);
    static std::set<std::string> findStmtRefs(const RefTexts& texts);
    // Flow number -> (response-body member path, flow reference text), used directly or through a statement.
    static std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> parseRspBodyRefs(
        const base::util::json::FastJsonObject& rspBody, const base::util::json::FastJsonObject& statements);
    // Searches rspBody for statement references as parseRspBodyRefs does and keeps nothing: for a caller
    // that needs no reference but fails where that read fails (a text beyond the pattern's match budget).
    // The read's other searches use the flow pattern over texts that findFlowRefs has searched before.
    static void searchStatementRefs(const base::util::json::FastJsonObject& rspBody);

  private:
    static MatchPairs matchValueWithRegex(const base::util::Regex& regex, const MappingFinderPattern& pattern,
                                          const std::string& value);
    // Member path ("a/b", arrays add nothing) -> match pairs of the strings below it.
    static void findValueWithRegex(const std::string& parentPath, const base::util::json::FastJsonObject& obj,
                                   const base::util::Regex& regex, const MappingFinderPattern& pattern,
                                   std::map<std::string, MatchPairs>& result);
    static void findValueWithRegex(const std::string& parentPath, const base::util::json::FastJsonArray& arr,
                                   const base::util::Regex& regex, const MappingFinderPattern& pattern,
                                   std::map<std::string, MatchPairs>& result);
    // Statement name -> (flow number, flow reference text) of its processing-flow references.
    static std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> parseStatementsRefs(
        const base::util::json::FastJsonObject& statements);

    base::common::users::User* user_ = nullptr;
    base::dao::parse_table::MappingScriptParserDao scriptDao_;
    base::dao::parse_table::MappingPluginParserDao pluginDao_;
    base::dao::parse_table::MappingFormulaParserDao formulaDao_;
    base::dao::parse_table::MappingNonJsonParserDao nonJsonDao_;
    base::dao::parse_table::MappingGlobalVariableDao globalVariableDao_;
};

}  // namespace base::task::shared_checks
