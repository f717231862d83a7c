/*
 * Turns the models, rule ids and target passed to one run into the selections the rest of the run
 * queries, and works out which stored result rows that run replaces. The constructor settles
 * targetModels and targetRules; the match methods then only read them. resultScope builds the row
 * filter that both rememberIgnored and clearResultData use, so the ignore marks read and the rows
 * deleted follow one rule. The remembered codes sit behind a mutex because they are filled and
 * queried through const methods.
 */
#include "base/task/grammar/grammar_check_option.h"

#include <set>

#include "base/common/users/session_controller.h"
#include "base/constant/rule_category.h"
#include "base/task/grammar/check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/parser/default_parser.h"
#include "base/util/domain/sql_context.h"

namespace base::task::grammar {

using constant::ModelName;
using constant::RuleCategory;

GrammarCheckOption::GrammarCheckOption(bool southRebuildBranch, bool webMode,
                                       std::optional<std::vector<ModelName>> modelsOpt,
                                       std::optional<std::vector<std::string>> rules,
                                       std::optional<std::string> filePath, std::optional<std::string> fileType)
    : resultDao(
          std::make_shared<dao::check_result::ConsistencyResultDao>(common::users::SessionController::defaultUser())),
      targetFilePath(std::move(filePath)),
      targetFileType(std::move(fileType)),
      webMode(webMode) {
    // An explicit model list is taken as it stands; the branch flag supplies the default only when
    // none was given.
    std::vector<ModelName> candidates = modelsOpt ? *modelsOpt : ModelName::all(southRebuildBranch);
    // Returning here leaves targetRules unset, which matchRuleId reads as "every rule".
    if (!rules) {
        targetModels = std::move(candidates);
        return;
    }
    const auto grammarRules = CheckRuleCollection::getGrammarRules(southRebuildBranch);
    const auto extendRules = CheckRuleCollection::getExtendRules(southRebuildBranch);
    std::unordered_set<std::string> ids;
    std::set<ModelName::Value> models;
    auto addModels = [&models](RuleCategory category) {
        for (ModelName m : category.getModels()) {
            models.insert(m.value());
        }
    };
    // The grammar registry is asked first, so an id found in both takes its category from there.
    for (const std::string& id : *rules) {
        if (auto g = grammarRules.find(id); g != grammarRules.end()) {
            addModels(g->second->category);
            ids.insert(id);
        } else if (auto e = extendRules.find(id); e != extendRules.end()) {
            addModels(RuleCategory::fromStr(e->second.getString("category")));
            ids.insert(id);
        }
    }
    // Set even when no id was recognised: an empty set matches no rule, unlike an unset one, and
    // targetModels then stays empty too.
    targetRules = std::move(ids);
    // Walking the candidates rather than the set keeps the caller's model order: candidates A, B,
    // C with rules covering C and A give A, C.
    for (ModelName m : candidates) {
        if (models.contains(m.value())) {
            targetModels.push_back(m);
        }
    }
}

bool GrammarCheckOption::matchRuleId(const std::string& ruleId) const {
    return !targetRules || targetRules->contains(ruleId);
}

bool GrammarCheckOption::matchFile(const std::string& filePath, const std::string& fileType,
                                   const std::string& model) const {
    // The type test comes first, so a file of another type is turned away before its model name is
    // validated.
    if (targetFileType && *targetFileType != fileType) {
        return false;
    }
    if (targetFilePath) {
        return matchTargetFilePath(filePath, model, *targetFilePath);
    }
    return true;
}

bool GrammarCheckOption::matchTargetFilePath(const std::string& filePath, const std::string& model,
                                             const std::string& targetPath) {
    // Validates the model name; the parsers' matcher treats unknown models like JSON models.
    (void)ModelName::fromStr(model);
    return parser::DefaultParser::matchFilter(filePath, model, targetPath);
}

// Two results must be kept apart: a filter without terms means every row, while nullopt means no
// row is to be touched. Callers return success early on nullopt; treating it as an empty filter
// would wipe the table.
std::optional<util::domain::SqlContext> GrammarCheckOption::resultScope() const {
    util::domain::SqlContext filter;
    if (!targetFilePath) {
        return filter;
    }
    if (targetModels.empty()) {
        return std::nullopt;
    }
    // The rows of exactly the files this run re-checks, of the models it checks: the findings other models
    // keep on the same files are not this run's. The terms are joined as written, so each alternative of a
    // model's file filter carries the model's term ("M AND f1 OR M AND f2 ..."); the model's suffix decides
    // whether the target names a file or a folder.
    for (ModelName m : targetModels) {
        util::domain::WhereCondition model;
        model.key = "ModelName";
        model.joinCondition = "OR";
        model.whereString = m.toString();
        util::domain::SqlContext files;
        parser::DefaultParser::appendFilter(files, m.toString(), *targetFilePath, "FilePath");
        // The target puts no limit on the files here, so the model term alone selects all rows of
        // that model.
        if (files.whereCondition.empty()) {
            filter.whereCondition.push_back(model);
            continue;
        }
        // SQL binds AND tighter than OR, so the model is repeated for each alternative. Two models
        // with two alternatives each give four pairs, eight terms in all.
        for (util::domain::WhereCondition& term : files.whereCondition) {
            // A LIKE with nothing to match is left out of a statement: its model term would stand alone.
            if (term.conditionType == "LIKE" && term.whereString.empty()) {
                continue;
            }
            filter.whereCondition.push_back(model);
            term.joinCondition = "AND";
            filter.whereCondition.push_back(std::move(term));
        }
    }
    return filter;
}

util::KestrelResult<std::string> GrammarCheckOption::rememberIgnored(
    const dao::check_result::ConsistencyResultDao& stored) const {
    std::optional<util::domain::SqlContext> scope = resultScope();
    if (!scope) {
        return {true, "success"};
    }
    util::domain::SqlContext select = std::move(*scope);
    select.select = {"UniqueCode", "DataIgnore"};
    // The read happens before the lock is taken, so wasIgnored callers on other threads don't wait
    // for the database. A true errorCode means success throughout.
    util::KestrelResult<util::domain::SqlRow> marked = stored.getData(select);
    if (!marked.errorCode) {
        return {false, marked.msg};
    }
    std::lock_guard<std::mutex> lock(ignoredMtx_);
    for (const util::domain::SqlRow& row : marked.data) {
        auto ignore = row.find("DataIgnore");
        auto code = row.find("UniqueCode");
        if (ignore != row.end() && code != row.end() && util::domain::sqlStringToBool(ignore->second)) {
            ignoredCodes_.insert(code->second);
        }
    }
    return {true, "success"};
}

util::KestrelResult<std::string> GrammarCheckOption::clearResultData() const {
    const std::optional<util::domain::SqlContext> scope = resultScope();
    if (!scope) {
        return {true, "success"};
    }
    // The marks must be read before the delete, which removes their only stored copy. If the read
    // fails, nothing is deleted.
    if (util::KestrelResult<std::string> remembered = rememberIgnored(*resultDao); !remembered.errorCode) {
        return remembered;
    }
    return resultDao->deleteData(*scope);
}

// Returns a copy, in no particular order, that stays valid while other threads add codes.
std::vector<std::string> GrammarCheckOption::ignoredCodes() const {
    std::lock_guard<std::mutex> lock(ignoredMtx_);
    return {ignoredCodes_.begin(), ignoredCodes_.end()};
}

bool GrammarCheckOption::wasIgnored(const std::string& uniqueCode) const {
    std::lock_guard<std::mutex> lock(ignoredMtx_);
    return ignoredCodes_.contains(uniqueCode);
}

}  // namespace base::task::grammar
