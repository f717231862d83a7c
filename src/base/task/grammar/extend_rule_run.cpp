/*
 * Hands one model's files and data to the rule script through temp files and turns what the script
 * wrote back into stored issues. checkModelFiles sets the order: enabled ids, the two input files,
 * runExtendRules, then saveIssue for each reported issue. Failures are graded: a script that fails
 * yields a warning, an issue that cannot be converted or stored is logged and passed over, and a
 * failure to write an input file reaches the caller. The class itself holds only a reference to
 * the run's definitions; counters and records go into the model context.
 */
#include "base/task/grammar/extend_rule_run.h"

#include <exception>
#include <map>
#include <tuple>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/python_script.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::task::grammar {

using util::json::FastJsonArray;
using util::json::FastJsonObject;

namespace {

constexpr char STEP_NAME[] = "Extension rule check";

}  // namespace

// Members are converted in declaration order and the first failure throws, so a half-converted
// issue never exists. checkModelFiles catches the throw per issue and goes on with the next one.
ExtendRuleCheckResult::ExtendRuleCheckResult(const FastJsonObject& issue)
    : ruleId(issue.getString("ruleId")),
      rule(issue.getString("rule")),
      model(constant::ModelName::fromStr(issue.getString("model"))),
      category(constant::RuleCategory::fromStr(issue.getString("category"))),
      filepath(issue.getString("filepath")),
      filetype(issue.getString("filetype")),
      alarmLevel(constant::AlarmLevel::fromStr(issue.getString("alarmLevel"))),
      errorMessage(issue.getString("errorMessage", false)),
      repairSuggestion(issue.getString("repairSuggestion", false)),
      ciEnabled(issue.getBool("ciEnabled", false)) {}

// Only the reference is kept, so the definitions must outlive this object.
ExtendRuleRun::ExtendRuleRun(const ExtendRuleCheck& definitions) : definitions_(definitions) {}

// Walks ruleIds rather than the error map, which keeps the order of the definition file. As the
// model plays no part here, a non-empty list does not mean that a rule covers the model under
// check; getTimeout has its own value for that case.
FastJsonArray ExtendRuleRun::getEnabledRuleList(const GrammarCheckOption& option) const {
    std::vector<std::string> enabled;
    for (const std::string& id : definitions_.ruleIds) {
        // An invalid rule never reaches the script, even when the run selects it.
        if (option.matchRuleId(id) && !definitions_.ruleErrors.contains(id)) {
            enabled.push_back(id);
        }
    }
    return FastJsonArray(enabled);
}

// The count comes from the definitions, not from the run's option: with 5 rules counted for the
// model the limit is 6 s * 5 = 30 s, even if the option selects one of them. A model that is
// missing from the map is treated like a count of 0 and gets 60 s.
std::chrono::milliseconds ExtendRuleRun::getTimeout(constant::ModelName model) const {
    auto it = definitions_.modelRuleCounts.find(model.toString());
    std::int64_t count = it == definitions_.modelRuleCounts.end() ? 0 : it->second;
    if (count <= 0) {
        return TIMEOUT_WITHOUT_COUNT;
    }
    return TIMEOUT_PER_RULE * count;
}

std::optional<std::string> ExtendRuleRun::checkModelFiles(const std::vector<common::repos::RepoFileItem>& fileItems,
                                                          GrammarModelContext& modelContext) const {
    FastJsonArray enabled = getEnabledRuleList(modelContext.option);
    // Tested before the temp files are made, so a run without enabled rules costs neither files
    // nor a script start.
    if (enabled.isEmpty()) {
        return std::nullopt;
    }
    // Holds pointers into fileItems, which must stay unchanged until the script call below is
    // done.
    std::vector<const common::repos::RepoFileItem*> kept;
    for (const common::repos::RepoFileItem& item : fileItems) {
        if (item.subDir.isJson) {
            kept.push_back(&item);
        }
    }

    // Both temp file objects live until the function returns, so their paths stay in use for the
    // whole script call. The script is started even if no item passes the filters; it then gets an
    // empty items object.
    ScopedTempFile itemsFile("ext_items_");
    exportModelFileItems(kept, modelContext, itemsFile.path());
    ScopedTempFile dataFile("ext_data_");
    exportModelRequireDatas(modelContext.dataMap, dataFile.path());

    std::optional<std::string> warning;
    std::vector<FastJsonObject> issues =
        runExtendRules(modelContext.model.toString(), getTmpPath(kept), itemsFile.path(), dataFile.path(),
                       enabled.toString(), getTimeout(modelContext.model), warning);

    // Earlier issues of the same rule, file, type and text: keeps each unique code stable when other
    // issues come and go.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, std::int64_t> seen;
    for (const FastJsonObject& issue : issues) {
        try {
            ExtendRuleCheckResult r(issue);
            // A new key starts at 0, so three equal issues are saved with occurrence 0, 1 and 2
            // and get their unique codes from that number.
            std::int64_t& occurrence = seen[{r.ruleId, r.filepath, r.filetype, r.errorMessage}];
            if (saveIssue(r, occurrence, modelContext)) {
                modelContext.issuesCount += 1;
            }
            // Counts on even when saveIssue returned false, so a failed insert does not shift the
            // occurrence, and with it the code, of the next equal issue.
            ++occurrence;
        } catch (const std::exception& e) {
            DEBUG_LOG_ERROR(std::string("Failed to save extend rule issue: ") + e.what());
        }
    }
    return warning;
}

void ExtendRuleRun::exportModelFileItems(const std::vector<const common::repos::RepoFileItem*>& items,
                                         const GrammarModelContext& modelContext, const std::filesystem::path& target) {
    const std::string model = modelContext.model.toString();
    FastJsonObject exported;
    std::int64_t n = 0;
    for (const common::repos::RepoFileItem* item : items) {
        std::string itemPath = GrammarCheck::getItemFilePath(*item, modelContext);
        if (itemPath.empty()) {
            continue;
        }
        std::string fileType = item->json.getString("type", false);
        if (!modelContext.option.matchFile(itemPath, fileType, model)) {
            continue;
        }
        FastJsonObject entry;
        entry.put("filepath", itemPath);
        entry.put("filetype", fileType);
        // The number rises only for exported items: if the second of three items is filtered out,
        // the first becomes "0" and the third "1".
        exported.put(std::to_string(n++), entry);
    }
    util::files::FileOperate::writeFile(target, exported.toString());
}

void ExtendRuleRun::exportModelRequireDatas(const FastJsonObject& dataMap, const std::filesystem::path& target) {
    FastJsonObject data;
    dataMap.copyTo(data);
    util::files::FileOperate::writeFile(target, data.toJsonString());
}

// Only the first item is looked at, so the result holds for the others only if their repositories
// lie in the same folder. "/work/repo" gives "/work"; "/work/repo/" has no file name, is first cut
// to "/work/repo" and then gives "/work" too.
std::string ExtendRuleRun::getTmpPath(const std::vector<const common::repos::RepoFileItem*>& items) {
    if (items.empty()) {
        return "";
    }
    std::filesystem::path repo(items.front()->repoPath);
    if (!repo.has_filename()) {
        repo = repo.parent_path();  // a trailing "/"
    }
    return repo.parent_path().string();
}

// A failing script does not throw here: it sets warning, and the output file is read all the same.
// Output that cannot be parsed leaves the list empty, which reads as no issues.
std::vector<FastJsonObject> ExtendRuleRun::runExtendRules(const std::string& model, const std::string& rootPath,
                                                          const std::filesystem::path& itemsFile,
                                                          const std::filesystem::path& dataFile,
                                                          const std::string& enabledRules,
                                                          std::chrono::milliseconds timeout,
                                                          std::optional<std::string>& warning) {
    ScopedTempFile outputFile("ext_out_");
    PythonScript::Outcome outcome = PythonScript::run(
        STEP_NAME, constant::MODEL_CHECK_EXTEND_SCRIPT(),
        {"-m", model, "-i", itemsFile.string(), "-r", rootPath, "-d", dataFile.string(), "-o",
         outputFile.path().string(), "-p", util::files::KestrelPath::pluginsDir().string(), "-e", enabledRules},
        timeout);
    if (!outcome.out.empty()) {
        EXTEND_RULES_LOG_INFO(outcome.out);
    }
    if (!outcome.success) {
        // The dereference relies on a failed outcome having a warning whenever its err text is
        // empty.
        DEBUG_LOG_ERROR("extend rules check script: " + (outcome.err.empty() ? *outcome.warning : outcome.err));
        warning = outcome.warning;
    }

    std::vector<FastJsonObject> issues;
    try {
        // What the script wrote before it failed still counts, as long as it is a whole JSON array.
        auto [ok, array] = FastJsonArray::tryParse(outputFile.path(), false);
        if (ok) {
            issues = array.toObjectArrayList();
        }
        DEBUG_LOG_INFO("extend rules check script call success");
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("extend rules check script call failed, err: ") + e.what());
    }
    DEBUG_LOG_INFO(model + "模型扩展规则检查完毕, 共发现" + std::to_string(issues.size()) + "个问题");
    return issues;
}

// Returns true only for a stored issue, since the caller adds it to issuesCount on that answer.
// Outside web mode the record goes to jsonResult and occurrence is not used, because records carry
// no unique code.
bool ExtendRuleRun::saveIssue(const ExtendRuleCheckResult& r, std::int64_t occurrence,
                              GrammarModelContext& modelContext) {
    const GrammarCheckOption& option = modelContext.option;
    if (!option.webMode) {
        FastJsonObject record;
        record.put("rule", r.rule);
        record.put("filepath", r.filepath);
        record.put("errorMessage", r.errorMessage);
        record.put("repairSuggestion", r.repairSuggestion);
        record.put("ciEnabled", r.ciEnabled);
        modelContext.jsonResult.push_back(record);
        return true;
    }
    if (!option.resultDao) {
        DEBUG_LOG_ERROR("Failed to save extend rule issue: no result table");
        return false;
    }
    // Computed before the row is built because it is needed twice: as the row's UniqueCode and to
    // look up the earlier ignore mark.
    const std::string code = issueUniqueCode(r.ruleId, r.filepath, r.filetype, r.errorMessage, occurrence);
    util::domain::OrderedMap<std::string> row;
    row.putNew("RuleId", r.ruleId);
    row.putNew("Category", r.category.toString());
    row.putNew("ModelName", r.model.toString());
    row.putNew("ModelId", std::to_string(r.model.toInt()));
    row.putNew("AlarmId", std::to_string(r.alarmLevel.toInt()));
    row.putNew("ErrorInfluence", "");
    row.putNew("UniqueCode", code);
    row.putNew("ErrorMsg", r.errorMessage);
    row.putNew("RepairJson", "{}");
    row.putNew("RepairSugJson", "{}");
    row.putNew("RepairSugString", r.repairSuggestion);
    row.putNew("FilePath", r.filepath);
    row.putNew("FileType", r.filetype);
    // A full run carries the user's ignore mark over to the new row of the same issue.
    row.putNew("DataIgnore", option.wasIgnored(code) ? "1" : "0");
    row.putNew("CiEnabled", util::domain::sqlBoolToString(r.ciEnabled));
    util::domain::SqlContext sql;
    sql.appendInsert(std::move(row));
    // Written at once, one insert per issue, and not gathered in the context's held rows.
    // checkModel runs the extension rules before the grammar check, so these rows are stored ahead
    // of the model's grammar rows.
    util::KestrelResult<std::string> result = option.resultDao->insert(sql);
    if (!result.errorCode) {
        DEBUG_LOG_ERROR("Failed to save extend rule issue: " + result.msg);
        return false;
    }
    return true;
}

}  // namespace base::task::grammar
