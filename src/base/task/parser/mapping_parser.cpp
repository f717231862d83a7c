/*
 * Fills seven parse tables from a user's mapping repository and deletes the rows of the files a
 * filter selects. writeData queues the global variables of the config files first, then walks the
 * repository's file items and sends JSON files to parseFile and the others to parseNonJsonFile.
 * Both collect rows locally and hand them to queueInsert; flushInserts runs at batch boundaries
 * and once after the loop. parseFile also notes the file in two member lists, which are reported
 * after that last flush. A JSON file that is invalid or makes parseFile throw is recorded as
 * failed, and the walk goes on with the next file.
 */
#include "base/task/parser/mapping_parser.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_data_type.h"
#include "base/util/regex.h"

namespace base::task::parser {

namespace {

using base::common::repos::RepoFileItem;
using base::util::Regex;
using base::util::RegexMatch;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

const std::string FILE_PATH = "FilePath";

// The comparison is exact and case-sensitive, so an empty type, or one such as "script", gives no
// formula row.
bool isFormulaType(const std::string& type) {
    return type == "Plugin" || type == "Script";
}

// Counts commas plus one: "a, b" gives 2. The patterns strip the blanks around the parameter text,
// so "f(  )" arrives here as empty text and gives 0 instead of 1.
std::int64_t paramCount(const std::string& params) {
    if (params.empty()) {
        return 0;
    }
    std::int64_t count = 1;
    for (char c : params) {
        count += c == ',' ? 1 : 0;
    }
    return count;
}

// Empty lines are dropped, so an index into the result is no line number: "a\n\nb" gives "a" and
// "b". A last line without a line break is kept, and a "\r" before a break stays part of its line.
std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        if (end > start) {
            lines.emplace_back(content, start, end - start);
        }
        // Steps past the line break; when no break was left, start becomes size + 1 and ends the
        // loop.
        start = end + 1;
    }
    return lines;
}

// Compiled once, on the first call, and then shared; the initialization of a function-local static
// is thread-safe. The order of the patterns is kept, because it decides the order of the
// references found in a line.
const std::vector<Regex>& scriptRefRegexes() {
    static const std::vector<Regex> REGEXES = [] {
        std::vector<Regex> out;
        for (std::string_view pattern : IntfMappingParser::SCRIPT_REF_PATTERNS) {
            out.emplace_back(pattern);
        }
        return out;
    }();
    return REGEXES;
}

const Regex& pluginFuncRegex() {
    static const Regex REGEX(IntfMappingParser::PLUGIN_FUNC_PATTERN);
    return REGEX;
}

const Regex& pluginLocalFuncRegex() {
    static const Regex REGEX(IntfMappingParser::PLUGIN_LOCAL_FUNC_PATTERN);
    return REGEX;
}

}  // namespace

IntfMappingParser::IntfMappingParser(base::common::users::User& user)
    : DefaultParser(user),
      processingFlowDao(std::make_shared<base::dao::parse_table::IntfMappingProcessingFlowParserDao>(user)),
      formulaDao(std::make_shared<base::dao::parse_table::MappingFormulaParserDao>(user)),
      globalVariableDao(std::make_shared<base::dao::parse_table::MappingGlobalVariableDao>(user)),
      nonJsonDao(std::make_shared<base::dao::parse_table::MappingNonJsonParserDao>(user)),
      scriptDao(std::make_shared<base::dao::parse_table::MappingScriptParserDao>(user)),
      pluginDao(std::make_shared<base::dao::parse_table::MappingPluginParserDao>(user)) {
    // Set in the body because mainDao is an inherited member, which the initializer list of this
    // class cannot name.
    mainDao = std::make_shared<base::dao::parse_table::IntfMappingParserDao>(user);
}

// Tries all seven deletes even after one has failed. The first failure is what the caller gets;
// without one it is the main table's result. An exception out of the transaction becomes a failed
// result carrying its message.
KestrelResult<std::string> IntfMappingParser::cleanData(ParserContext& context) {
    // Each table stores its own FilePath form; the filter rule holds for both forms.
    const std::vector<const base::dao::BaseDao*> daos = {processingFlowDao.get(), mainDao.get(),    formulaDao.get(),
                                                         globalVariableDao.get(), nonJsonDao.get(), scriptDao.get(),
                                                         pluginDao.get()};
    KestrelResult<std::string> mainResult{true, "success"};
    std::optional<KestrelResult<std::string>> firstFailure;
    auto deleteAll = [&] {
        for (const base::dao::BaseDao* dao : daos) {
            KestrelResult<std::string> result = deleteFiltered(*dao, context);
            // A false errorCode stands for failure here, as the {true, "success"} above shows. The
            // main table is recognized by its pointer, so its place in the list does not matter.
            if (dao == mainDao.get()) {
                mainResult = result;
            }
            // Rows left behind would be written a second time by the next run.
            if (!result.errorCode && !firstFailure) {
                firstFailure = result;
            }
        }
    };
    try {
        // One commit for the seven tables.
        base::dao::runInTransaction(user.currentWorkspaceDbPath(), [&](sqlite3*) { deleteAll(); });
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return firstFailure ? *firstFailure : mainResult;
}

KestrelResult<std::string> IntfMappingParser::writeData(ParserContext& context) {
    resetWriteState();
    // Cleared here as well as at the end, since a run left by an exception never reaches the
    // second clearing and would pass its files on to this one.
    intfFileList_.clear();
    processingFlowFileList_.clear();
    const auto& manager = base::common::repo_manager::RepoManagerPool::MAPPING();
    // Without a repository instance there is nothing to parse, and the run ends with the result of
    // the state just reset.
    if (manager.getRepoInstances(user, false).empty()) {
        return writeResult();
    }
    parseGlobalVar(context);

    // Unfiltered listing: a file that does not parse is recorded, not silently dropped.
    std::size_t batched = 0;
    const std::size_t batch = fileBatchSize();
    for (const RepoFileItem& item : manager.getRepoFileItems(user, false)) {
        const std::string id = item.json.getString("id", false);
        // Tested before the file is counted, so excluded files do not use up places in a batch.
        if (checkStartWithBlack(id) || !matchFilter(id, context)) {
            continue;
        }
        // The flush comes before the current file is parsed. With a batch of 100, the 100th
        // selected file flushes the rows of the 99 before it, together with the global variables
        // queued earlier; its own rows go with the next flush. The batch size must not be 0, as it
        // is a divisor.
        if (++batched % batch == 0) {
            flushInserts();
        }
        // The sub-directory decides the kind, not the file's own extension. This test has to
        // precede the validJson one, or a Lua file could be recorded as invalid JSON.
        if (!item.subDir.isJson) {
            parseNonJsonFile(item, context);
            continue;
        }
        if (!item.validJson) {
            recordFileFailure(context, id, invalidJsonReason(item));
            continue;
        }
        try {
            parseFile(id, item.json.getString("type", false), item.json.getChild("json", false), context);
        } catch (const std::exception& e) {
            recordFileFailure(context, id, e.what());
        }
    }

    // Writes what the last, incomplete batch left queued before the files are reported.
    flushInserts();
    formatFileInsertDao(mainDao->toString(), intfFileList_, context);
    formatFileInsertDao(processingFlowDao->toString(), processingFlowFileList_, context);
    intfFileList_.clear();
    processingFlowFileList_.clear();
    return writeResult();
}

// The filter is matched against the path of the config file here, not against a file id as in
// writeData. A document whose "GlobalVariable" is absent or no object adds nothing; the rows of
// all documents go out in one insert.
void IntfMappingParser::parseGlobalVar(ParserContext& context) {
    SqlContext rows;
    for (const auto& [type, path, document] :
         base::common::repo_manager::RepoManagerPool::MAPPING().getConfigFiles(user)) {
        const std::string filePath = path.string();
        if (!matchFilter(filePath, context) || !document.hasKey("GlobalVariable", base::util::json::JsonKind::Object)) {
            continue;
        }
        for (const auto& [key, value] : document.getChild("GlobalVariable").toStringMap()) {
            rows.appendInsert(SqlRow{{"BatchId", context.currentBatchId},
                                     {FILE_PATH, filePath},
                                     {"FileType", type},
                                     {"Key", key},
                                     {"Value", value}});
        }
    }
    queueInsert(*globalVariableDao, std::move(rows));
}

void IntfMappingParser::parseFile(const std::string& filePath, const std::string& fileType, const FastJsonObject& json,
                                  ParserContext& context) {
    // A file without a "Resources" array, or with an empty one, returns before the end and so is
    // not added to the reported files, unlike a file whose resources are all skipped one by one.
    if (!json.hasKey("Resources", base::util::json::JsonKind::Array)) {
        return;
    }
    const FastJsonArray resources = json.getFastJsonArray("Resources");
    if (resources.isEmpty()) {
        return;
    }
    SqlContext intfRows;
    SqlContext flowRows;
    SqlContext formulaRows;
    for (const JsonValue& resourceValue : resources) {
        const FastJsonObject resource(resourceValue);  // not an object: the file fails as a whole
        const std::string uri = resource.getString("Uri", false);
        // Skips just this resource; the other resources of the file still give rows.
        if (uri.empty() || !resource.hasKey("Interfaces", base::util::json::JsonKind::Array)) {
            continue;
        }
        const FastJsonArray interfaces = resource.getFastJsonArray("Interfaces");
        if (interfaces.isEmpty()) {
            continue;
        }
        const std::string ignoreEtags = resource.getFastJsonArray("IgnoreEtags", false).toString();
        for (const JsonValue& interfaceValue : interfaces) {
            const FastJsonObject interface(interfaceValue);
            const std::string method = interface.getString("Type", false);
            // The base row grows step by step, and each helper copies it as it stands at its call.
            // Formula rows therefore carry BatchId, FilePath and FileType, while flow rows also
            // carry Uri, MethodType and IgnoreEtags. Moving a call up or down changes the columns
            // of its table.
            SqlRow baseRow{{"BatchId", context.currentBatchId}, {FILE_PATH, filePath}, {"FileType", fileType}};
            formatFormulaSqlContext(formulaRows, baseRow, interface);
            baseRow.putNew("Uri", uri);
            baseRow.putNew("MethodType", method);
            baseRow.putNew("IgnoreEtags", ignoreEtags);
            formatProcessingFlowSqlContext(flowRows, baseRow, interface);
            // Added after both helpers have run, so the text of the whole interface is not copied
            // into their rows.
            baseRow.putNew("IntfData", interface.toString());
            intfRows.appendInsert(std::move(baseRow));
        }
    }
    // Nothing is queued until every resource has been read. An exception further up discards the
    // three local contexts, so a failed file leaves no rows.
    queueInsert(*mainDao, std::move(intfRows));
    queueInsert(*processingFlowDao, std::move(flowRows));
    queueInsert(*formulaDao, std::move(formulaRows));
    // Reported even when every resource was skipped: the file was read and holds nothing to check.
    intfFileList_.push_back(filePath);
    processingFlowFileList_.push_back(filePath);
}

// Gathers formulas from two places, told apart by the Source column: the steps of each statement,
// and the "Validator" arrays of the objects visited in the request body. Steps of type "Script",
// "Plugin" and a third type give two rows.
void IntfMappingParser::formatFormulaSqlContext(SqlContext& sqlContext, const SqlRow& baseRow,
                                                const FastJsonObject& interface) {
    auto addRow = [&](const FastJsonObject& item, const char* source) {
        SqlRow row = baseRow;
        row.putNew("Type", item.getString("Type", false));
        row.putNew("Formula", item.getString("Formula", false));
        row.putNew("Source", source);
        sqlContext.appendInsert(std::move(row));
    };
    const FastJsonObject statements = interface.getChild("Statements", false);
    for (const auto& [name, value] : statements.getFields()) {
        // Building a FastJsonObject from another kind of value throws, which would fail the whole
        // file; such a statement is passed over instead.
        if (!value.isObject()) {
            continue;
        }
        for (const FastJsonObject& step : FastJsonObject(value).getObjectArray("Steps", false)) {
            if (isFormulaType(step.getString("Type", false))) {
                addRow(step, "Statements");
            }
        }
    }
    const FastJsonObject reqBody = interface.getChild("ReqBody", false);
    if (reqBody.isEmpty()) {
        return;
    }
    reqBody.traverse(base::util::json::JsonDataType::object, [&](const JsonValue& visited) {
        const FastJsonObject node(visited);
        if (!node.hasKey("Validator", base::util::json::JsonKind::Array)) {
            // Ends the visit of this node, not the traversal.
            return;
        }
        for (const FastJsonObject& validator : node.getObjectArray("Validator")) {
            if (isFormulaType(validator.getString("Type", false))) {
                addRow(validator, "Validator");
            }
        }
    });
}

void IntfMappingParser::formatProcessingFlowSqlContext(SqlContext& sqlContext, const SqlRow& baseRow,
                                                       const FastJsonObject& interface) {
    // Local, so the numbering starts again at 1 for each interface: three object items are stored
    // as "1", "2" and "3".
    std::int64_t index = 1;
    for (const FastJsonObject& flow : interface.getObjectArray("ProcessingFlow", false)) {
        const std::string path = flow.getString("Path", false);
        SqlRow row = baseRow;
        row.putNew("ItemIndex", std::to_string(index));
        row.putNew("Type", flow.getString("Type", false));
        row.putNew("Path", path);
        row.putNew("RegexPath", base::task::shared_checks::MappingCheckCommon::getRegexPath(path));
        row.putNew("Interface", flow.getString("Interface", false));
        // The destination may be of any JSON kind, so its JSON text is stored; an absent one
        // becomes empty text and the row keeps the same columns.
        const std::optional<JsonValue> destination = flow.get("Destination");
        row.putNew("Destination", destination ? destination->dump() : std::string());
        sqlContext.appendInsert(std::move(row));
        ++index;
    }
}

void IntfMappingParser::parseNonJsonFile(const RepoFileItem& item, ParserContext& context) {
    // RelPath is worked out from the text of the paths, without touching the disk, and uses "/" as
    // separator: with the repository "/r" and the sub-directory "s", "/r/s/x/a.lua" becomes
    // "x/a.lua".
    const std::filesystem::path subDirPath = std::filesystem::path(item.repoPath) / item.subDir.path;
    const std::string relPath = item.filePath.lexically_relative(subDirPath).generic_string();
    const SqlRow baseRow{{"BatchId", context.currentBatchId},
                         {FILE_PATH, item.json.getString("id", false)},
                         {"FileType", item.json.getString("type", false)},
                         {"RelPath", relPath}};

    SqlContext typeRows;
    SqlRow typeRow = baseRow;
    // Comes from the entry of the sub-directory, not from the file's content.
    typeRow.putNew("ContentType", base::common::repos::MappingRepo::getContentType(item.subDir.entry));
    typeRows.appendInsert(std::move(typeRow));
    queueInsert(*nonJsonDao, std::move(typeRows));

    const std::vector<std::string> lines = splitLines(item.json.getString("content", false));
    SqlContext refRows;
    // Repeated references are kept: one that occurs twice in the file gives two rows.
    for (std::string& reference : parseScriptRefs(lines)) {
        SqlRow row = baseRow;
        row.putNew("Reference", std::move(reference));
        refRows.appendInsert(std::move(row));
    }
    queueInsert(*scriptDao, std::move(refRows));

    SqlContext funcRows;
    for (const auto& [name, count] : parsePluginFunctions(lines)) {
        SqlRow row = baseRow;
        row.putNew("FunctionName", name);
        row.putNew("ParamCount", std::to_string(count));
        funcRows.appendInsert(std::move(row));
    }
    queueInsert(*pluginDao, std::move(funcRows));
}

// The result is ordered by line, and within a line by pattern, not by position: "ReqBody.A =
// Uri.id" gives "Uri.id" before "ReqBody.A". The request-body pattern repeats its group lazily and
// stops after one step, so "ReqBody.A.B" is recorded as "ReqBody.A".
std::vector<std::string> IntfMappingParser::parseScriptRefs(const std::vector<std::string>& lines) {
    std::vector<std::string> refs;
    for (const std::string& line : lines) {
        for (const Regex& regex : scriptRefRegexes()) {
            regex.forEachMatch(line, [&](const RegexMatch& match) { refs.push_back(match.str()); });
        }
    }
    return refs;
}

// Works in two passes. The first collects the functions defined on the module table and the local
// ones; the second looks for lines that assign a local function to a member of that table. With
// "function M.f(a)", "local function sum(a, b)" and "M.add = sum" the result is add with 2
// parameters and f with 1.
std::map<std::string, std::int64_t> IntfMappingParser::parsePluginFunctions(const std::vector<std::string>& lines) {
    std::map<std::string, std::int64_t> moduleFunctions;
    std::map<std::string, std::int64_t> localFunctions;
    std::string moduleName;
    for (const std::string& line : lines) {
        if (auto match = pluginFuncRegex().find(line)) {
            // The last module name met is the one the second pass searches for.
            moduleName = match->group(1);
            moduleFunctions[match->group(2)] = paramCount(match->group(3));
        }
        if (auto match = pluginLocalFuncRegex().find(line)) {
            localFunctions[match->group(1)] = paramCount(match->group(2));
        }
    }
    // Without a "function M.f(...)" line the module table's name is unknown, so no assignment can
    // be searched for and the map returned is empty.
    if (moduleName.empty()) {
        return moduleFunctions;
    }
    for (const auto& [localName, count] : localFunctions) {
        // Both names are \w+ captures, so they are safe to put into the pattern as they are.
        const Regex exportRegex(R"(\b)" + moduleName + R"(\.(\w+)\s*=\s*)" + localName + R"(\b)");
        for (const std::string& line : lines) {
            if (auto match = exportRegex.find(line)) {
                // try_emplace keeps an entry that exists already, so a function defined directly
                // on the module table wins over a local one assigned to the same name. The break
                // then ends the search at the first assigning line, and a local function gets one
                // exported name at most.
                moduleFunctions.try_emplace(match->group(1), count);
                break;
            }
        }
    }
    return moduleFunctions;
}

// The path may go on in any way after the prefix: a prefix "x/A" excludes "x/A.json" as well as
// "x/A/b.json". Case matters.
bool IntfMappingParser::checkStartWithBlack(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    for (std::string_view prefix : BLACK_FILE_LIST) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace base::task::parser
