// The instance side of MappingCheckCommon: lookups built from the mapping parse tables, and the
// syntax of the formulas that name Lua files (script formulas and plug-in calls).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/domain/row_value.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"
#include "base/util/utf8.h"

namespace base::task::shared_checks {

namespace {

using base::util::Regex;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

// Compiled on the first call and reused afterwards; a function-local static is initialised once
// even when several threads arrive together.
const Regex& luaFileRegex() {
    static const Regex REGEX(MappingCheckCommon::LUA_FILE_REGEX);
    return REGEX;
}

const Regex& pluginFormulaRegex() {
    static const Regex REGEX(MappingCheckCommon::PLUGIN_FORMULA_REGEX);
    return REGEX;
}

std::string column(const SqlRow& row, std::string_view name) {
    return base::util::domain::columnOrEmpty(row, name);
}

// The rows of a table, all of them or those whose column has the value; a failed query gives none.
std::vector<SqlRow> readRows(const base::dao::BaseDao& dao, const std::string& key = "",
                             const std::string& value = "") {
    // An empty key reads the whole table, whatever value holds. The test below takes a false
    // errorCode as failure, so the flag is true on success.
    auto result = key.empty() ? dao.getData(SqlContext()) : dao.select({{key, value}});
    if (!result.errorCode) {
        return {};
    }
    return std::move(result.data);
}

// The object under key, created empty when absent (or when the key holds another kind).
FastJsonObject childObject(FastJsonObject& parent, const std::string& key) {
    // An object already present is reused, so rows with the same key gather in one place. Callers
    // write through the returned object and do not put it back, so they rely on it sharing storage
    // with the parent.
    if (!parent.hasKey(key, JsonKind::Object)) {
        parent.put(key, FastJsonObject());
    }
    return parent.getChild(key);
}

FastJsonArray childArray(FastJsonObject& parent, const std::string& key) {
    if (!parent.hasKey(key, JsonKind::Array)) {
        parent.put(key, FastJsonArray());
    }
    return parent.getFastJsonArray(key);
}

}  // namespace

// The user is kept by address, so it must outlive this object.
MappingCheckCommon::MappingCheckCommon(base::common::users::User& user)
    : user_(&user),
      scriptDao_(user),
      pluginDao_(user),
      formulaDao_(user),
      nonJsonDao_(user),
      globalVariableDao_(user) {}

// Groups the rows by file type, then by script path: (cli, a.lua, x) and (cli, a.lua, y) give
// {"cli": {"a.lua": ["x", "y"]}}.
FastJsonObject MappingCheckCommon::getScriptRefs() const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(scriptDao_)) {
        FastJsonObject byType = childObject(result, column(row, "FileType"));
        childArray(byType, column(row, "RelPath")).add(column(row, "Reference"));
    }
    return result;
}

// Used as a set per file type: the formula is the key and the value is just true, so a formula
// found in several rows appears once.
FastJsonObject MappingCheckCommon::getScriptFormulas() const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(formulaDao_, "Type", "Script")) {
        const std::string formula = column(row, "Formula");
        // Skipping comes before childObject, so a file type with no file formula gets no key, and
        // readers must expect it to be absent.
        if (!formulaIsFile(formula)) {
            continue;
        }
        childObject(result, column(row, "FileType")).put(formula, true);
    }
    return result;
}

// Maps file type to Lua path to the functions called there, one entry added per matching row. The
// parameter count is not part of this result.
FastJsonObject MappingCheckCommon::getPluginFormulas() const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(formulaDao_, "Type", "Plugin")) {
        const auto call = parsePluginFormula(column(row, "Formula"));
        if (!call) {
            continue;
        }
        const auto& [filePath, functionName, paramCount] = *call;
        FastJsonObject byType = childObject(result, column(row, "FileType"));
        childArray(byType, filePath).add(functionName);
    }
    return result;
}

// The same nesting as getPluginFormulas, but the innermost level is an object from function name
// to its parameter count as an integer, so a single function can be looked up directly.
FastJsonObject MappingCheckCommon::getPluginFunctions() const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(pluginDao_)) {
        FastJsonObject byType = childObject(result, column(row, "FileType"));
        childObject(byType, column(row, "RelPath"))
            .put(column(row, "FunctionName"), base::util::StringToInt64(column(row, "ParamCount")));
    }
    return result;
}

FastJsonObject MappingCheckCommon::getGlobalVariables() const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(globalVariableDao_)) {
        childObject(result, column(row, "FileType")).put(column(row, "Key"), column(row, "Value"));
    }
    return result;
}

// Returns the shape of getScriptFormulas, with relative paths as keys, so a script formula can be
// looked up in it by the same file type and text.
FastJsonObject MappingCheckCommon::getLuaFiles(const std::string& contentType) const {
    FastJsonObject result;
    for (const SqlRow& row : readRows(nonJsonDao_, "ContentType", contentType)) {
        childObject(result, column(row, "FileType")).put(column(row, "RelPath"), true);
    }
    return result;
}

// LUA_FILE_REGEX matched whole, by hand for ASCII texts (\w is the ASCII word characters): it is asked for
// every formula of every file. Other texts go to the pattern, which reads invalid UTF-8 its own way.
bool MappingCheckCommon::formulaIsFile(const std::string& formula) {
    if (!base::util::isAscii(formula)) {
        return luaFileRegex().fullMatch(formula);
    }
    constexpr std::string_view EXTENSION = ".lua";
    // At least one character must stand before the extension: "a.lua" goes on, while ".lua" has
    // exactly the extension's size and fails.
    if (formula.size() <= EXTENSION.size() || !formula.ends_with(EXTENSION)) {
        return false;
    }
    // The range stops before the extension because its dot is not an accepted character. So
    // "lib/my_util.lua" passes, while "a.b.lua" and "my-util.lua" fail.
    return std::all_of(formula.begin(), formula.end() - static_cast<std::ptrdiff_t>(EXTENSION.size()), [](char c) {
        return c == '/' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

namespace {

// Declared ahead because parsePluginFormula calls it before its definition; both unnamed namespace
// blocks of a source file are the same namespace.
std::optional<MappingCheckCommon::PluginFormula> parsedPluginFormula(const std::string& formula);

}  // namespace

// The same formulas come back in file after file, and their match is costly: each thread keeps the last few
// thousand results (a formula the pattern fails on is not kept, and fails again).
std::optional<MappingCheckCommon::PluginFormula> MappingCheckCommon::parsePluginFormula(const std::string& formula) {
    // One map per thread, so no lock is needed. A formula that does not match is stored too, as an
    // empty optional, and a repeat of it also skips the pattern.
    thread_local std::unordered_map<std::string, std::optional<PluginFormula>> known;
    if (const auto found = known.find(formula); found != known.end()) {
        return found->second;
    }
    std::optional<PluginFormula> parsed = parsedPluginFormula(formula);
    // The whole map is dropped when full instead of evicting single entries: with 4096 results
    // held, the next new formula leaves just itself. Results are returned by value, so clearing
    // cannot invalidate one already handed out.
    if (known.size() >= 4096) {
        known.clear();
    }
    known.emplace(formula, parsed);
    return parsed;
}

namespace {

// Turns the three groups of the match into a file path, a function name and a parameter count.
// With group 1 "lib.fan.", group 2 "read" and group 3 "a, 'x,y'", the result is "lib/fan.lua",
// "read" and 2.
std::optional<MappingCheckCommon::PluginFormula> parsedPluginFormula(const std::string& formula) {
    const auto match = pluginFormulaRegex().matchFull(formula);
    if (!match) {
        return std::nullopt;
    }
    std::string modulePath = match->group(1);
    // The final dot has to go before dots become slashes, or "lib.fan." would end up as
    // "lib/fan/.lua".
    if (modulePath.ends_with('.')) {
        modulePath.pop_back();
    }
    for (char& c : modulePath) {
        if (c == '.') {
            c = '/';
        }
    }
    // Trimming first makes a blank list count as 0 parameters; untrimmed blanks would not be empty
    // and would count as one.
    const std::string params(base::util::trimView(match->group(3)));
    return MappingCheckCommon::PluginFormula{
        modulePath + ".lua", match->group(2),
        static_cast<std::int64_t>(MappingCheckCommon::getPluginFormulaParams(params).size())};
}

}  // namespace

// Splits at commas outside quotes and trims each part. Non-empty text gives one part more than it
// has such commas, so "a," gives "a" and an empty second part.
std::vector<std::string> MappingCheckCommon::getPluginFormulaParams(const std::string& paramStr) {
    std::vector<std::string> params;
    if (paramStr.empty()) {
        return params;
    }
    const std::string_view text = paramStr;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        // The search is for the same quote character, so the other kind inside is plain text:
        // "it's", x gives two parts.
        if (c == '\'' || c == '"') {
            const std::size_t close = text.find(c, pos + 1);
            if (close == std::string_view::npos) {
                break;  // an unclosed quote runs to the end: no more splits
            }
            // The loop's increment then steps past the closing quote, which would otherwise be
            // taken as an opening one.
            pos = close;
        } else if (c == ',') {
            params.emplace_back(base::util::trimView(text.substr(start, pos - start)));
            start = pos + 1;
        }
    }
    params.emplace_back(base::util::trimView(text.substr(start)));
    return params;
}

// Appends to output without clearing it or removing duplicates, so one list can collect from
// several bodies. Validators of a level are added before those nested below it.
void MappingCheckCommon::findValidatorScripts(const FastJsonObject& reqBody, std::vector<std::string>& output) {
    for (const FastJsonObject& validator : reqBody.getObjectArray("Validator", false)) {
        const std::string formula = validator.getString("Formula", false);
        if (validator.getString("Type", false) == "Script" && !formula.empty() && formulaIsFile(formula)) {
            output.push_back(formula);
        }
    }
    const std::string type = reqBody.getString("Type", false);
    // The declared type decides the descent: Items is followed only for "array" and Properties
    // only for "object". Items may be one schema or a list of them, and list entries that are not
    // objects are passed over.
    if (type == "array") {
        const auto items = reqBody.get("Items");
        if (items && items->isObject()) {
            findValidatorScripts(FastJsonObject(*items), output);
        } else if (items && items->isArray()) {
            for (const JsonValue& item : items->arrayRef()) {
                if (item.isObject()) {
                    findValidatorScripts(FastJsonObject(item), output);
                }
            }
        }
    } else if (type == "object" && reqBody.hasKey("Properties", JsonKind::Object)) {
        const FastJsonObject properties = reqBody.getChild("Properties");
        for (const auto& [name, property] : properties) {
            findValidatorScripts(property, output);
        }
    }
}

}  // namespace base::task::shared_checks
