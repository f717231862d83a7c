/*
 * Carries one file through its check: the constructor copies the file's identity and content and
 * seeds the message parameters, check() prepares data and runs the schema walk or the non-JSON
 * rules, and dumpResult() hands the kept issues to the model context or the result table. Rules
 * report through addIssue, which applies the filter level, so later steps see only issues worth
 * writing. The subclasses change what is prepared, which paths are skipped and how files without a
 * schema are checked. Registry values, held rows, records and counts belong to the shared model
 * context, not to the file.
 */
#include "base/task/grammar/grammar_file_context.h"

#include <filesystem>

#include "base/common/repos/repo_genre_pool.h"
#include "base/constant/mdb_type.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/model_json_schema.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/schema/unique_value_checker.h"
#include "base/task/grammar/unique_code.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/resource_tree_common.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::task::grammar {

using util::json::FastJsonArray;
using util::json::FastJsonObject;

struct GrammarFileContext::Stores {
    base::ContextParams params;
    base::ContextParams schemaParams;
    base::ContextParams validatorParams;
    schema::UniqueValueChecker uniqueInFile;
    // Null until repoPaths() is first called; holding the pointer keeps the map alive for the
    // references handed out.
    std::shared_ptr<const std::map<std::string, std::string>> repoPaths;
};

namespace {

// A path ending in "/" gives an empty string.
std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not expanded again and the loop ends.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Strips at most one newline: "a\n\n" becomes "a\n".
std::string withoutOneTrailingNewline(const std::string& text) {
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

// The reference members are bound to the stores, which works because stores_ is declared, and so
// initialised, before them. Content that isn't a JSON object leaves fileContent as an empty object
// instead of failing, which is the case for files checked without a schema.
GrammarFileContext::GrammarFileContext(const std::string& filePath, const common::repos::RepoFileItem& fileItem,
                                       GrammarModelContext& modelContext, schema::ModelJsonSchema* schema)
    : stores_(std::make_unique<Stores>()),
      appName(fileItem.repoName),
      filePath(filePath),
      absPath(fileItem.filePath.string()),
      repoPath(fileItem.repoPath),
      fileName(lastComponent(filePath)),
      fileType(fileItem.json.getString("type", false)),
      fileContent(fileItem.json.hasKey("json", util::json::JsonKind::Object) ? fileItem.json.getChild("json")
                                                                             : FastJsonObject()),
      subDir(fileItem.subDir),
      schema(schema),
      params(stores_->params),
      schemaParams(stores_->schemaParams),
      validatorParams(stores_->validatorParams),
      southRebuildBranch(modelContext.user.southRebuildBranch()),
      modelContext(modelContext),
      uniqueInFileChecker(stores_->uniqueInFile) {
    params.push("AppName", appName);
    params.push("FilePath", this->filePath);
    params.push("FileType", fileType);
    params.push("FileName", fileName);
}

// Defined here because destroying the unique_ptr needs the complete Stores type, which the header
// only declares.
GrammarFileContext::~GrammarFileContext() = default;

namespace {
// One shared string, so the frequent key lookups don't build a new one each time.
const std::string& objectKeyName() {
    static const std::string NAME = "ObjectKey";
    return NAME;
}
}  // namespace

std::optional<std::string> GrammarFileContext::objectKey() const {
    return params.get(objectKeyName());
}

// Until the stack pointer has been cached by a set or unset, this has to go through params;
// afterwards it reads the same stack directly.
const std::string* GrammarFileContext::objectKeyParamTop() const {
    if (objectKeyStack_ == nullptr) {
        return params.top(objectKeyName());
    }
    return objectKeyStack_->empty() ? nullptr : &objectKeyStack_->back();
}

const std::map<std::string, std::string>& GrammarFileContext::repoPaths() const {
    // Filled on first use without a lock, even though the method is const, so one context must not
    // be asked from two threads at once.
    if (!stores_->repoPaths) {
        stores_->repoPaths = modelContext.user.repoPathsShared();
    }
    return *stores_->repoPaths;
}

// Pushes the key on two stacks: the parameter stack, which messages are filled from, and
// objectKeys_, which objectKeyRef reads. Both must move together, and each call needs a matching
// unsetObjectKey. The cached pointer relies on params keeping that vector at one address.
void GrammarFileContext::setObjectKey(const std::string& key) {
    if (objectKeyStack_ == nullptr) {
        objectKeyStack_ = &params.stackOf(objectKeyName());
    }
    objectKeyStack_->push_back(key);
    objectKeys_.push_back(key);
}

// Pops the innermost key from both stacks: after setting "A" then "B", one call makes "A" current
// again. Each stack is tested for itself, so a call with both empty changes nothing.
void GrammarFileContext::unsetObjectKey() {
    if (objectKeyStack_ == nullptr) {
        objectKeyStack_ = &params.stackOf(objectKeyName());
    }
    if (!objectKeyStack_->empty()) {
        objectKeyStack_->pop_back();
    }
    if (!objectKeys_.empty()) {
        objectKeys_.pop_back();
    }
}

std::string GrammarFileContext::relPathInSubDir() const {
    const std::string dir = util::files::FileOperate::pathJoin({repoPath, subDir.path});
    return util::files::FileOperate::getRelativePath(absPath, dir);
}

namespace {

// Replaces name after name, each over the text the earlier ones left: the reference behaviour.
std::string fillByName(const std::string& message, const base::ContextParams& params) {
    std::string out = message;
    base::ContextParamsIterator it = params.iterator();
    // Because each name works on the text left so far, an inserted value containing "${B}" is
    // itself filled if B comes later in the iteration.
    while (std::optional<std::pair<std::string, std::string>> entry = it.next()) {
        out = replaceAll(std::move(out), "${" + entry->first + "}", entry->second);
    }
    return out;
}

// Looks for any one of the three characters, not for the sequence.
bool hasBraceOrDollar(std::string_view text) {
    return text.find_first_of("${}") != std::string_view::npos;
}

}  // namespace

std::string GrammarFileContext::fillMessageParams(const std::string& message) const {
    if (message.empty()) {
        return "";
    }
    // One pass over the template. While no name or inserted value carries "$", "{" or "}" and no
    // "${" forms across an empty value, replacing name after name gives this same text; otherwise do
    // just that.
    std::string out;
    out.reserve(message.size() + 32);
    std::size_t pos = 0;
    // For "File ${FileName} bad" with FileName "a.json", open is 5 and close is 15; "File " and
    // "a.json" are appended, pos becomes 16, and the tail " bad" is copied after the loop.
    for (std::size_t open = message.find("${"); open != std::string::npos; open = message.find("${", pos)) {
        const std::size_t close = message.find('}', open + 2);
        // Without a closing brace no further placeholder can be complete; the append after the
        // loop copies the rest as written.
        if (close == std::string::npos) {
            break;
        }
        const std::string_view name(message.data() + open + 2, close - open - 2);
        // "${A${B}}" yields the name "A${B". Filling B first could form a new placeholder, which a
        // single pass would miss, so the whole message is redone name by name.
        if (hasBraceOrDollar(name)) {
            return fillByName(message, params);
        }
        const std::string* value = params.top(name);
        out.append(message, pos, open - pos);
        pos = close + 1;
        // An unknown name is copied with its "${" and "}", so the placeholder stays visible in the
        // text.
        if (value == nullptr) {
            out.append(message, open, pos - open);
            continue;
        }
        // The empty-value case: in "$${A}{B}" with A empty, the "$" already in out would meet the
        // following "{B}" and form "${B}", which the name-by-name replacement may fill.
        if (hasBraceOrDollar(*value) || (value->empty() && !out.empty() && out.back() == '$')) {
            return fillByName(message, params);
        }
        out.append(*value);
    }
    out.append(message, pos, std::string::npos);
    return out;
}

// A rule exactly at the filter level is kept. Issues dropped here are never counted or written.
void GrammarFileContext::addIssue(const GrammarIssue& issue) {
    if (issue.rule == nullptr) {
        return;
    }
    if (issue.rule->alarmLevel < modelContext.option.filterLevel) {
        return;
    }
    issues_.push_back(issue);
}

// Same tests as the copying overload; a change to the filter has to be made in both.
void GrammarFileContext::addIssue(GrammarIssue&& issue) {
    if (issue.rule == nullptr) {
        return;
    }
    if (issue.rule->alarmLevel < modelContext.option.filterLevel) {
        return;
    }
    issues_.push_back(std::move(issue));
}

// The order of the tests matters: a second walk adds nothing, not even to the pending list, as its
// values would otherwise be registered twice and could look like duplicates. Held values touch
// only this context; the rest go straight to the model's registry.
void GrammarFileContext::addGlobalUnique(const std::string& jsonStr, const std::string& label,
                                         const std::optional<std::string>& paramValue) {
    if (globalValuesRegistered) {
        return;
    }
    if (holdGlobalValues) {
        pendingGlobalValues.push_back({jsonStr, label, paramValue});
        return;
    }
    modelContext.uniqueGlobalChecker.add(jsonStr, label, paramValue);
}

// The choice depends on uniqueLog alone; the flags that steer addGlobalUnique play no part here.
std::pair<bool, std::string> GrammarFileContext::checkGlobalUnique(const std::string& jsonStr,
                                                                   const std::string& label) {
    return uniqueLog != nullptr ? uniqueLog->check(jsonStr, label)
                                : modelContext.uniqueGlobalChecker.check(jsonStr, label);
}

void GrammarFileContext::check() {
    // Must run before any rule does, since rules read what it puts into dataMap.
    prepareData();
    if (schema == nullptr) {
        checkNonJsonFile();
        return;
    }
    // The duplicate-key annotation is handed over here, so setting it after check() has started
    // has no effect on the walk.
    schema::SchemaCheckPayLoad payload(util::json::JsonValue(fileContent.asObject()), duplicateKeyTracker);
    schema->check(payload, *this);
}

// Builds the records in the order the issues were reported and leaves the issues in place. It
// touches no shared state, so it can run apart from addRecords.
std::vector<FastJsonObject> GrammarFileContext::records() const {
    std::vector<FastJsonObject> out;
    out.reserve(issues_.size());
    for (const GrammarIssue& issue : issues_) {
        const CheckRule* rule = issue.rule;
        if (rule == nullptr) {
            continue;
        }
        FastJsonObject record;
        record.put("rule", rule->name);
        record.put("filepath", filePath);
        record.put("errorMessage", withoutOneTrailingNewline(issue.errorMsg));
        record.put("repairSuggestion", withoutOneTrailingNewline(issue.repairSuggestion));
        record.put("ciEnabled", rule->ciEnabled);
        out.push_back(std::move(record));
    }
    return out;
}

// Moves the records into the model's list, leaving the elements of made emptied. No lock is taken
// here, so files sharing a model context must not do this at the same time.
void GrammarFileContext::addRecords(std::vector<FastJsonObject>&& made) {
    modelContext.issuesCount += static_cast<std::int64_t>(made.size());
    modelContext.jsonResult.insert(modelContext.jsonResult.end(), std::make_move_iterator(made.begin()),
                                   std::make_move_iterator(made.end()));
}

// The issues are not cleared afterwards, so a second call would write and count them again.
void GrammarFileContext::dumpResult() {
    const GrammarCheckOption& option = modelContext.option;
    if (!option.webMode) {
        addRecords(records());
        return;
    }
    // Occurrences of one rule's text on this file, so that repeats get codes of their own.
    std::map<std::pair<std::string, std::string>, std::int64_t> occurrences;
    // The file's issues go in one write: one transaction, not one per issue (or wait with the model's).
    util::domain::SqlContext fileRows;
    // With holdRows set, the rows of many files gather in the model's one statement; otherwise
    // they go into a statement local to this call.
    util::domain::SqlContext& sql = modelContext.holdRows ? modelContext.heldRows : fileRows;
    std::int64_t rows = 0;
    for (const GrammarIssue& issue : issues_) {
        const CheckRule* rule = issue.rule;
        if (rule == nullptr) {
            continue;
        }
        // The post-increment numbers repeats from 0: the same rule and text reported twice on this
        // file gives occurrences 0 and 1, and so different inputs for the code.
        const std::int64_t occurrence = occurrences[{rule->ruleId, issue.errorMsg}]++;
        const std::string code = issueUniqueCode(rule->ruleId, filePath, fileType, issue.errorMsg, occurrence);
        util::domain::OrderedMap<std::string> row;
        row.putNew("RuleId", rule->ruleId);
        row.putNew("Category", rule->category.toString());
        row.putNew("ModelName", modelContext.model.toString());
        row.putNew("ModelId", std::to_string(modelContext.model.toInt()));
        row.putNew("AlarmId", std::to_string(rule->alarmLevel.toInt()));
        row.putNew("ErrorInfluence", rule->errorInfluence);
        row.putNew("UniqueCode", code);
        row.putNew("ErrorMsg", issue.errorMsg);
        row.putNew("RepairJson", "{}");
        row.putNew("RepairSugJson", "{}");
        row.putNew("RepairSugString", issue.repairSuggestion);
        row.putNew("FilePath", filePath);
        row.putNew("FileType", fileType);
        // The mark survives only if this code equals the one of the earlier row, so changing the
        // inputs of issueUniqueCode loses users' ignore marks. The old marks must have been
        // remembered before this point.
        row.putNew("DataIgnore", util::domain::sqlBoolToString(option.wasIgnored(code)));
        row.putNew("CiEnabled", util::domain::sqlBoolToString(rule->ciEnabled));
        sql.appendInsert(std::move(row));
        ++rows;
    }
    if (rows == 0) {
        return;
    }
    // Held rows are counted now, although whoever owns heldRows has yet to write them.
    if (modelContext.holdRows) {
        modelContext.issuesCount += rows;
        return;
    }
    util::KestrelResult<std::string> written = option.resultDao->insert(sql);
    // Success is a true errorCode. A failed write is logged and not counted, and the run goes on
    // without an exception.
    if (written.errorCode) {
        modelContext.issuesCount += rows;
    } else {
        DEBUG_LOG_ERROR("Failed to save the " + std::to_string(rows) + " grammar issues of " + filePath + ": " +
                        written.msg);
    }
}

// As a pattern may match anywhere in the path, one without a wildcard also covers everything below
// it: "/bmc/vireo/Persistence" skips "/bmc/vireo/Persistence/x" too.
const std::vector<std::string>& ResourceTreeFileContext::FILEPATH_WHITELIST() {
    static const std::vector<std::string> PATTERNS = {
        "/bmc/vireo/Example.*",
        "/bmc/vireo/Demo.*",
        "/bmc/vireo/Debug.*",
        ".*FileTransfer.*",
        "/bmc/vireo/UpdateService/TaskService/.*",
        ".*/TaskService/Tasks",
        ".*/TaskService/Tasks/.*",
        "/bmc/vireo/Chip/SMC",
        "/bmc/vireo/Persistence",
        "/bmc/vireo/MdbService",
    };
    return PATTERNS;
}

void ResourceTreeFileContext::prepareData() {
    // Read once per model (ResourceTreeModelContext), not per file.
    if (modelContext.dataMap.hasKey("intfList")) {
        dataMap.put("intfList", modelContext.dataMap.getFastJsonArray("intfList"));
        return;
    }
    // Reached only when the model context carries no list; the file then reads its own.
    task::shared_checks::ResourceTreeCommon common(modelContext.user);
    dataMap.put("intfList", common.getIntfList(constant::MdbType::resource_tree));
}

bool ResourceTreeFileContext::skipCheck() {
    return skipsPath(filePath);
}

bool ResourceTreeFileContext::skipsPath(const std::string& filePath) {
    for (const std::string& pattern : FILEPATH_WHITELIST()) {
        if (util::regexMatch(pattern, filePath, false)) {
            return true;
        }
    }
    return false;
}

// The component id is the file name without its last extension: "/a/b_1.sr" asks for "b_1". The
// key "ddsComponentData" is set even when no row is found, so rules then meet an empty array
// rather than a missing key.
void CsrFileContext::prepareData() {
    const std::string componentId = std::filesystem::path(filePath).stem().string();
    task::shared_checks::CsrCheckCommon common(modelContext.user);
    FastJsonArray rows;
    for (const auto& row : common.getDdsComponentData(componentId)) {
        FastJsonObject record;
        for (const auto& [column, value] : row) {
            record.put(column, value);
        }
        // These two columns arrive as JSON text. They are replaced under the same key by the
        // parsed array or object, so rules can walk them directly.
        if (record.hasKey("Interfaces")) {
            record.put("Interfaces", FastJsonArray::tryParse(record.getString("Interfaces")).second);
        }
        if (record.hasKey("Objects")) {
            record.put("Objects", FastJsonObject::tryParse(record.getString("Objects")).second);
        }
        rows.add(record);
    }
    dataMap.put("ddsComponentData", rows);
}

bool CsrFileContext::skipCheck() {
    return skipsPath(filePath);
}

// Only the last path component counts, and case matters. "board_soft.sr" is skipped by its ending,
// while "platform.sr" must match in full, so "my_platform.sr" is checked.
bool CsrFileContext::skipsPath(const std::string& filePath) {
    const std::string name = lastComponent(filePath);
    return name.ends_with(SOFT_SR_SUFFIX) || name == "platform.sr";
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& MappingFileContext::NON_JSON_RULES() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> RULES = {
        {common::repos::MappingRepo::SCRIPT, {"rule_intf_mapping_058"}},
        {common::repos::MappingRepo::PLUGINS, {"rule_intf_mapping_060", "rule_intf_mapping_061"}},
    };
    return RULES;
}

// Runs the coded rules listed for the sub-directory's content type, in table order; a type absent
// from the table gets no check.
void MappingFileContext::checkNonJsonFile() {
    const std::string contentType = common::repos::MappingRepo::getContentType(subDir.entry);
    for (const auto& [type, ruleIds] : NON_JSON_RULES()) {
        if (type != contentType) {
            continue;
        }
        for (const std::string& ruleId : ruleIds) {
            // These rules are run from here and not by a schema walk, so the run's rule selection
            // has to be applied by hand.
            if (!modelContext.option.matchRuleId(ruleId)) {
                continue;
            }
            ComplexRulePtr rule;
            try {
                // A rule that can't be found is logged and passed over so that the others still
                // run. validate stays outside the try, so an exception from the rule itself
                // reaches the caller instead of being taken for a missing rule.
                rule = CheckRuleCollection::findComplexRule(ruleId);
            } catch (const std::runtime_error& e) {
                DEBUG_LOG_INFO("Skip " + ruleId + " on " + filePath + ": " + e.what());
                continue;
            }
            rule->validate(*this);
        }
    }
}

}  // namespace base::task::grammar
