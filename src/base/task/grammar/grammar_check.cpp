/*
 * Checks the files of the requested models against JSON schemas and extension rules and gives the
 * issues back as records, or stores them as rows in web mode. run prepares what the models share
 * (statuses, parse tables, rule definitions); checkModel then lists one model's files, runs the
 * extension rules and calls checkModelFiles. Table refresh, models and files can each run side by
 * side, and their results are joined in model and file order afterwards. Within a model, the
 * pre-check of its files must be complete before the first file is checked, as it fills the
 * uniqueness registry that the checks consult.
 */
#include "base/task/grammar/grammar_check.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/duplicate_key_check.h"
#include "base/task/grammar/extend_rule_check.h"
#include "base/task/grammar/extend_rule_run.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/rule_loader.h"
#include "base/task/grammar/schema/model_json_schema.h"
#include "base/task/grammar/schema/unique_value_checker.h"
#include "base/task/grammar/schema/validator_context.h"
#include "base/task/grammar/schema_file_table.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parse_refresh.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/collection_util.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/document_store.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/late_release.h"
#include "base/util/threads/side_by_side.h"

namespace base::task::grammar {

using common::repos::RepoFileItem;
using common::users::UserTaskStatus;
using constant::ModelName;
using util::contains;

namespace {

// Models refreshed at once: each holds its parse and its pages while it runs.
constexpr std::size_t REFRESH_WORKERS = 3;
// Models checked at once by a run that gives records.
constexpr std::size_t MODEL_WORKERS = 4;

// The per-model status of the latest run with the message that goes with it, read by status requests
// while the run writes it.
struct ModelStatus {
    UserTaskStatus status = UserTaskStatus::idle;
    std::string message;
};

// One mutex for the whole process, not one per GrammarCheck: the status functions that use it are
// static or free and share the map below.
std::mutex& statusMutex() {
    static std::mutex mtx;
    return mtx;
}

// Does not lock by itself; the caller must hold statusMutex for as long as it uses the map or an
// iterator into it.
std::map<ModelName::Value, ModelStatus>& statusMap() {
    static std::map<ModelName::Value, ModelStatus> map;
    return map;
}

// Clearing and filling happen under one lock, so a status request sees either the old run or the
// new one. Models that are not part of the new run lose their old entry and read as idle.
void startStatus(const std::vector<ModelName>& models) {
    std::lock_guard<std::mutex> lock(statusMutex());
    statusMap().clear();
    for (ModelName m : models) {
        statusMap()[m.value()] = ModelStatus{UserTaskStatus::running, ""};
    }
}

// Replaces status and message together, so a message never outlives the status it belongs to; a
// call without a message clears the earlier one.
void setStatus(ModelName model, UserTaskStatus status, std::string message = "") {
    std::lock_guard<std::mutex> lock(statusMutex());
    statusMap()[model.value()] = ModelStatus{status, std::move(message)};
}

// Gives the heap that the run's documents and contexts leave free back to the system, so that the phases
// after the run do not start from the run's high-water mark.
struct TrimHeapOnExit {
    TrimHeapOnExit() = default;
    TrimHeapOnExit(const TrimHeapOnExit&) = delete;
    TrimHeapOnExit& operator=(const TrimHeapOnExit&) = delete;
    ~TrimHeapOnExit() {
        if (util::threads::LateRelease::heapTrimWanted()) {
            ::malloc_trim(0);
        }
    }
};

}  // namespace

// getRequireModels takes these models out of the refresh unless the user's southRebuildBranch()
// holds.
const std::vector<ModelName>& GrammarCheck::SOUTH_REBUILD_MODELS() {
    static const std::vector<ModelName> MODELS = {ModelName::dds, ModelName::device_tree, ModelName::factory};
    return MODELS;
}

// Loads every .json file of the schema folder up front, under its file name, the key by which
// createFileContext looks schemas up. One file that does not parse makes the construction fail,
// whether or not a later run needs it.
GrammarCheck::GrammarCheck(const std::string& mainRepo)
    : user_(common::users::SessionController::defaultUser()),
      isManifest_(mainRepo == constant::MANIFEST_REPO),
      mainRepo_(mainRepo) {
    std::vector<std::filesystem::directory_entry> files =
        util::files::FileOperate::listFiles(constant::MODEL_SCHEMA_DIR());
    // Directory order is not defined; with sorted names the same broken file is reported each time
    // when there are several.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : files) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".json")) {
            continue;
        }
        util::json::FastJsonObject config;
        try {
            config = util::json::FastJsonObject(entry.path(), true);
        } catch (const std::exception& e) {
            throw std::runtime_error("Failed to parse schema file " + name + ": " + e.what());
        }
        schemas_[name] =
            schema::ModelJsonSchema::fromConfig(config, std::make_shared<schema::ValidatorContext>(config));
    }
}

GrammarCheck::~GrammarCheck() = default;

// Failures come in two grades. One in the shared preparation marks every requested model as failed
// and is thrown on; one in a single model's check is caught in checkModel and shows in that
// model's status, while the other models go on.
std::vector<util::json::FastJsonObject> GrammarCheck::run(const GrammarCheckOption& option) {
    std::vector<util::json::FastJsonObject> result;
    const std::vector<ModelName>& models = option.targetModels;
    // Returns before startStatus, so an empty request leaves the statuses of the latest run as
    // they are.
    if (models.empty()) {
        return result;
    }
    // Declared before the store scope because destructors run in reverse order: the trim comes
    // after the scope and the store held by it are released, when there is memory to give back.
    const TrimHeapOnExit trimHeap;
    // One store per run: each file is read and parsed once, and no document outlives the run. A process run
    // (the command line) shares its store with its other part.
    const std::shared_ptr<util::json::DocumentStore> runStore = util::json::DocumentStore::runStore();
    const util::json::DocumentStore::Scope documents(runStore ? runStore
                                                              : std::make_shared<util::json::DocumentStore>());
    // Set before the preparation, so the models already read as running while the tables are
    // refreshed.
    startStatus(models);
    std::map<std::string, std::string> refreshFailures;
    // Optional because its constructor reads and validates the definition file and may throw: it
    // is built inside the try block below, where such a failure counts as one of the preparation.
    std::optional<ExtendRuleCheck> extendCheck;
    // The duplicate-key script of each model runs while the parse tables are refreshed.
    DuplicateKeyCalls duplicateCalls = startDuplicateKeyCalls(option, *documents.store());
    // The order matters: tables first, then the gate, then the deletion of earlier results, so a
    // refresh that throws or a gate that answers false leaves those results in place.
    try {
        std::vector<ModelName> required = getRequireModels(models);
        if (!required.empty()) {
            std::vector<std::string> names;
            for (ModelName m : required) {
                names.push_back(m.toStringCh());
            }
            DEBUG_LOG_INFO("准备语法正确性检查依赖的模型数据: " + util::joinList(names));
            // A table that could not be refreshed does not throw here; it is noted by model and
            // later fails only the models that need it, see refreshFailureOf.
            refreshFailures = updateDbData(required);
        }
        if (option.tablesGate && !option.tablesGate()) {
            throw std::runtime_error("the parse tables of the run did not become ready");
        }
        if (option.clearEarlierResults) {
            // A failed deletion is logged only, and the run goes on.
            if (util::KestrelResult<std::string> cleared = option.clearResultData(); !cleared.errorCode) {
                DEBUG_LOG_ERROR("Failed to delete the earlier results: " + cleared.msg);
            }
        }
        extendCheck.emplace();
    } catch (const std::exception& e) {
        // No model has been checked at this point, so all of them get the same failure text.
        for (ModelName m : models) {
            setStatus(m, UserTaskStatus::error, e.what());
        }
        throw;
    }
    if (models.size() > 1) {
        // Models side by side: their records (web mode: their rows) are gathered per model and joined in the
        // models' order, as one model after another gives them.
        std::vector<PendingDuplicateKeys> pending;
        // Taken out of duplicateCalls on this thread before the workers start; each worker then
        // moves only its own element of pending, and the shared collection is not touched from
        // several threads.
        for (ModelName m : models) {
            pending.push_back(takeDuplicateKeyCall(duplicateCalls, m));
        }
        // Both vectors get their full size here and worker i writes only to slot i, so no lock is
        // needed and nothing is reallocated while the workers run.
        std::vector<std::vector<util::json::FastJsonObject>> found(models.size());
        std::vector<util::domain::SqlContext> rows(models.size());
        util::threads::sideBySide(models.size(), MODEL_WORKERS, [&](std::size_t i) {
            // No trim between them: it would stall the other models' allocations and give back little while
            // they hold their documents; the run's end trims once.
            found[i] = checkModel(models[i], std::move(pending[i]), option, *extendCheck, refreshFailures,
                                  *documents.store(), false, option.webMode ? &rows[i] : nullptr);
        });
        // One insert per model, made after all checks are back. Without web mode each entry is
        // empty and is passed over, so resultDao is not touched then. A failed insert is logged
        // and the next model's rows are still written.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].insert.empty() && rows[i].insertBatch.empty()) {
                continue;
            }
            if (util::KestrelResult<std::string> written = option.resultDao->insert(rows[i]); !written.errorCode) {
                DEBUG_LOG_ERROR("Failed to save the grammar issues of " + models[i].toString() + ": " + written.msg);
            }
        }
        for (std::vector<util::json::FastJsonObject>& records : found) {
            result.insert(result.end(), std::make_move_iterator(records.begin()),
                          std::make_move_iterator(records.end()));
        }
        return result;
    }
    // One model: its check is alone, so the heap is trimmed after it.
    const ModelName m = models.front();
    // No heldRows are passed, so in web mode the rows of a single model are stored as its files
    // are dumped.
    return checkModel(m, takeDuplicateKeyCall(duplicateCalls, m), option, *extendCheck, refreshFailures,
                      *documents.store(), true);
}

// Turns each standard exception of the check into the model's error status and still returns the
// records gathered so far. Script warnings do not fail the model: they become the message of a
// success, or follow the failure text of an error.
std::vector<util::json::FastJsonObject> GrammarCheck::checkModel(
    ModelName m, PendingDuplicateKeys pending, const GrammarCheckOption& option, ExtendRuleCheck& extendCheck,
    const std::map<std::string, std::string>& refreshFailures, util::json::DocumentStore& store, bool alone,
    util::domain::SqlContext* heldRows) {
    std::vector<util::json::FastJsonObject> result;
    const std::string display = m.toStringCh();
    DEBUG_LOG_INFO(display + "模型检查开始");
    // The model's documents are not kept past its own check (they stay with its items meanwhile).
    const DropOnExit dropDocuments{store, std::move(pending.listed), alone};
    // A model whose own or required tables were not refreshed is not checked at all, since issues
    // found against stale data would mislead.
    if (std::string failure = refreshFailureOf(m, refreshFailures); !failure.empty()) {
        DEBUG_LOG_INFO(display + "模型检查失败: " + failure);
        setStatus(m, UserTaskStatus::error, failure);
        return result;
    }
    std::unique_ptr<GrammarModelContext> ctx;
    std::vector<RepoFileItem> items;
    std::vector<std::string> warnings;
    // Why the model's check failed: a thrown failure, or the rules that failed on its files.
    std::optional<std::string> failure;
    try {
        items = getModelFileItems(m);
        // A model without files is a success with an empty message, not a failure.
        if (items.empty()) {
            setStatus(m, UserTaskStatus::success);
            return result;
        }
        ctx = getModelContext(m, option);
        ctx->isManifest = isManifest_;
        ctx->holdRows = heldRows != nullptr;
        ctx->prepareData();
        // Comes before the grammar check, so extension issues stand first in the model's records.
        // Should it throw, the grammar check of this model does not take place.
        runExtendRules(extendCheck, items, *ctx, warnings);
        checkModelFiles(items, *ctx, warnings, std::move(pending.call));
        result.insert(result.end(), ctx->jsonResult.begin(), ctx->jsonResult.end());
        // Emptied once taken over: if something below still throws, the handler appends jsonResult
        // again and would otherwise give each record twice.
        ctx->jsonResult.clear();
        // Rules that failed on a file do not throw; they are collected while the check goes on.
        // The model ends as an error then, yet keeps the records found by the other rules.
        if (!ctx->errorRulesSet.empty()) {
            std::vector<std::string> ids(ctx->errorRulesSet.begin(), ctx->errorRulesSet.end());
            failure = "失败规则列表：" + util::joinList(ids);
        }
    } catch (const std::exception& e) {
        // Still null when the listing of the files or the creation of the context was what failed.
        if (ctx) {
            // Records of files checked before the failure stay, as their rows do in web mode.
            result.insert(result.end(), ctx->jsonResult.begin(), ctx->jsonResult.end());
        }
        failure = e.what();
    }
    if (ctx && heldRows != nullptr) {
        // Rows of files checked before a failure are stored too, as they are when stored file by file.
        *heldRows = std::move(ctx->heldRows);
    }
    if (failure) {
        DEBUG_LOG_INFO(display + "模型检查失败: " + *failure);
        // Put in front so that the cause is read first: failure "A" with the warning "B" gives "A;
        // B".
        warnings.insert(warnings.begin(), *failure);
        // The script warnings are never empty; an empty failure text is left out.
        setStatus(m, UserTaskStatus::error, util::stringConcat(warnings, "; ", true));
    } else {
        setStatus(m, UserTaskStatus::success, util::stringConcat(warnings, "; "));
    }
    // The context and the items (which hold the model's documents) are freed off the check's time where
    // the process ends soon.
    util::threads::LateRelease::release(std::shared_ptr<const GrammarModelContext>(std::move(ctx)));
    // Both objects are moved away here, so nothing may use ctx or items from this point; records
    // and held rows were taken out before.
    util::threads::LateRelease::release(std::make_shared<const std::vector<RepoFileItem>>(std::move(items)));
    return result;
}

// A model outside the latest run, or a request before any run, reads as idle. The text must name a
// known model, as fromStr throws otherwise.
UserTaskStatus GrammarCheck::getModelStatus(const std::string& modelStr) {
    ModelName model = ModelName::fromStr(modelStr);
    std::lock_guard<std::mutex> lock(statusMutex());
    auto it = statusMap().find(model.value());
    return it == statusMap().end() ? UserTaskStatus(UserTaskStatus::idle) : it->second.status;
}

// An empty text can mean no entry or no message. Status and message are fetched under separate
// locks, so a pair of calls may straddle a change made by the run.
std::string GrammarCheck::getModelStatusMessage(const std::string& modelStr) {
    ModelName model = ModelName::fromStr(modelStr);
    std::lock_guard<std::mutex> lock(statusMutex());
    auto it = statusMap().find(model.value());
    return it == statusMap().end() ? std::string() : it->second.message;
}

void GrammarCheck::loadRules() {
    // The qualifier is needed: a plain loadRules() would find this member first and call itself
    // without end.
    grammar::loadRules();
}

std::unique_ptr<ComplexCheckRule> GrammarCheck::findComplexRule(const std::string& ruleId,
                                                                const util::json::FastJsonObject& config) {
    return strategy::findComplexRule(ruleId, config);
}

std::string GrammarCheck::getItemFilePath(const RepoFileItem& item, const GrammarModelContext& modelContext) {
    return itemFilePath(item, modelContext.isManifest);
}

std::string GrammarCheck::fileTypeOf(const RepoFileItem& item) {
    return item.json.getString("type", false);
}

// An item without "id" gives "", which callers take as a sign to leave it out. In a manifest run
// the repository name is put in front, so that equal ids of two repositories stay apart:
// repository "a" with id "b/c.json" gives "a/b/c.json". Items marked multiRepo keep the bare id.
std::string GrammarCheck::itemFilePath(const RepoFileItem& item, bool isManifest) {
    if (!item.json.hasKey("id")) {
        return "";
    }
    std::string id = item.json.getString("id", false);
    if (isManifest && !item.multiRepo) {
        return item.repoName + "/" + id;
    }
    return id;
}

std::vector<std::string> GrammarCheck::schemaFilesOf(ModelName model, bool southRebuild) {
    return SchemaFileTable::filesOf(model, southRebuild);
}

void GrammarCheck::requireSchemaFiles(const std::vector<ModelName>& models, bool southRebuild) {
    for (ModelName model : models) {
        for (const std::string& file : schemaFilesOf(model, southRebuild)) {
            const std::filesystem::path path = std::filesystem::path(constant::MODEL_SCHEMA_DIR()) / file;
            std::error_code ec;
            // The error_code form does not throw, so a path that cannot be examined is reported
            // like a missing file.
            if (!std::filesystem::is_regular_file(path, ec)) {
                throw std::runtime_error(path.string() + " file does not exist.");
            }
        }
    }
}

std::string GrammarCheck::getSchemaFileName(ModelName model, const RepoFileItem& item) const {
    // The type is passed as a function, so the item's JSON is read only if the table asks for it.
    return SchemaFileTable::fileFor(model, user_.southRebuildBranch(), [&item] { return fileTypeOf(item); });
}

// Gives each model followed by what it requires directly, without repeats and in order of first
// mention: for A and B, where A requires C and B, the result is A, C, B. Requirements of
// requirements are not followed.
std::vector<ModelName> GrammarCheck::getRequireModels(const std::vector<ModelName>& models) const {
    std::vector<ModelName> out;
    auto add = [&out](ModelName m) {
        if (!contains(out, m)) {
            out.push_back(m);
        }
    };
    for (ModelName m : models) {
        add(m);
        for (const std::string& wire : parser::DefaultParser::findStrategy(m.toString()).getRequire()) {
            add(ModelName::fromStr(wire));
        }
    }
    // Applies to the whole list, so a requested model of this group is not refreshed either when
    // the branch condition does not hold.
    if (!user_.southRebuildBranch()) {
        std::erase_if(out, [](ModelName m) { return contains(SOUTH_REBUILD_MODELS(), m); });
    }
    return out;
}

// Refreshes the parse tables and returns model wire text -> failure message; a model without an
// entry either succeeded or had nothing to refresh.
std::map<std::string, std::string> GrammarCheck::updateDbData(const std::vector<ModelName>& models) {
    std::map<std::string, std::string> failures;
    std::mutex failuresMtx;
    // Each model's tables are its own: the models are refreshed side by side.
    const auto refreshOne = [this, &failures, &failuresMtx](ModelName m) {
        const std::string wire = m.toString();
        // Without a repository there is no source for the tables, which counts as nothing to do
        // and not as a failure.
        if (common::repo_manager::RepoManagerPool::get(m).getRepoInstances(user_, false).empty()) {
            return;
        }
        parser::ParserContext context(user_);
        context.modelName = wire;
        context.currentBatchId = util::getTimeStamp();
        // The models that need these tables are not checked against half-filled data. Tables this run filled
        // from files still as they are are not written again.
        util::KestrelResult<std::string> refreshed = parser::refreshParseData(user_, context);
        if (!refreshed.errorCode) {
            DEBUG_LOG_ERROR(refreshed.msg);
            // The workers share one map; the lock covers only the insertion, not the refresh
            // itself.
            std::lock_guard<std::mutex> lock(failuresMtx);
            failures[wire] = refreshed.msg;
        }
    };
    // What one of them throws ends the run's preparation once all are back.
    util::threads::sideBySide(models.size(), REFRESH_WORKERS,
                              [&refreshOne, &models](std::size_t i) { refreshOne(models[i]); });
    ::malloc_trim(0);
    return failures;
}

// Reads the same direct requirements as getRequireModels, so the models looked up here are those
// whose refresh was asked for.
std::string GrammarCheck::refreshFailureOf(ModelName model, const std::map<std::string, std::string>& failures) {
    if (failures.empty()) {
        return "";
    }
    std::vector<std::string> needed = parser::DefaultParser::findStrategy(model.toString()).getRequire();
    // The model itself goes first: if both it and a required model failed, its own message is the
    // one shown.
    needed.insert(needed.begin(), model.toString());
    for (const std::string& wire : needed) {
        if (auto it = failures.find(wire); it != failures.end()) {
            return it->second;
        }
    }
    return "";
}

std::vector<RepoFileItem> GrammarCheck::getModelFileItems(ModelName model) {
    return fileItemsOf(user_, model);
}

// Static and given the user, so keepDocumentsOf can list exactly what a run would list without
// building a GrammarCheck and loading its schemas.
std::vector<RepoFileItem> GrammarCheck::fileItemsOf(common::users::User& user, ModelName model) {
    if (model == ModelName::csr) {
        return common::repo_manager::RepoManagerPool::CSR().getCsrFileItems(user, false, true);
    }
    return common::repo_manager::getFileItemsByModel(user, model, false);
}

// Models without a case get the base class. getFileContextByModel has the same seven cases; keep
// the two in step when a model gets contexts of its own.
std::unique_ptr<GrammarModelContext> GrammarCheck::getModelContext(ModelName model, const GrammarCheckOption& option) {
    switch (model.value()) {
        case ModelName::factory:
            return std::make_unique<FactoryModelContext>(option, model, user_);
        case ModelName::mds:
            return std::make_unique<MdsModelContext>(option, model, user_);
        case ModelName::device_tree:
            return std::make_unique<DeviceTreeModelContext>(option, model, user_);
        case ModelName::resource_tree:
            return std::make_unique<ResourceTreeModelContext>(option, model, user_);
        case ModelName::dds:
            return std::make_unique<DdsModelContext>(option, model, user_);
        case ModelName::csr:
            return std::make_unique<CsrModelContext>(option, model, user_);
        case ModelName::interface_mapping:
            return std::make_unique<MappingModelContext>(option, model, user_);
    }
    return std::make_unique<GrammarModelContext>(option, model, user_);
}

// schema is null for files that are not JSON, so code that works on a file context must test it
// before use.
std::unique_ptr<GrammarFileContext> GrammarCheck::getFileContextByModel(const std::string& filePath,
                                                                        const RepoFileItem& item,
                                                                        GrammarModelContext& modelContext,
                                                                        schema::ModelJsonSchema* schema) {
    switch (modelContext.model.value()) {
        case ModelName::factory:
            return std::make_unique<FactoryFileContext>(filePath, item, modelContext, schema);
        case ModelName::mds:
            return std::make_unique<MdsFileContext>(filePath, item, modelContext, schema);
        case ModelName::device_tree:
            return std::make_unique<DeviceTreeFileContext>(filePath, item, modelContext, schema);
        case ModelName::resource_tree:
            return std::make_unique<ResourceTreeFileContext>(filePath, item, modelContext, schema);
        case ModelName::dds:
            return std::make_unique<DdsFileContext>(filePath, item, modelContext, schema);
        case ModelName::csr:
            return std::make_unique<CsrFileContext>(filePath, item, modelContext, schema);
        case ModelName::interface_mapping:
            return std::make_unique<MappingFileContext>(filePath, item, modelContext, schema);
    }
    return std::make_unique<GrammarFileContext>(filePath, item, modelContext, schema);
}

// Creates the file contexts, pre-checks them, narrows them to the target files, obtains the
// duplicate keys and only then checks. A failure in the walk is thrown on to checkModel, with the
// results of earlier files already kept.
void GrammarCheck::checkModelFiles(const std::vector<RepoFileItem>& items, GrammarModelContext& modelContext,
                                   std::vector<std::string>& warnings, std::unique_ptr<DuplicateKeyCall> pending) {
    // Web-mode issues are stored file by file in file order after the walk, as one file after another
    // stores them.
    const bool sideBySide = modelContext.option.filesSideBySide;
    std::vector<std::pair<std::string, std::unique_ptr<GrammarFileContext>>> created;
    for (const RepoFileItem& item : items) {
        // With files side by side the pre-check is held back here and done for all contexts
        // together below; otherwise it runs during creation.
        if (std::unique_ptr<GrammarFileContext> context = createFileContext(item, modelContext, !sideBySide)) {
            created.emplace_back(item.filePath.string(), std::move(context));
        }
    }
    if (sideBySide) {
        std::vector<GrammarFileContext*> contexts;
        contexts.reserve(created.size());
        for (auto& [path, context] : created) {
            contexts.push_back(context.get());
        }
        preCheckSideBySide(contexts, modelContext);
    }
    FileContextMap files;
    for (auto& [path, context] : created) {
        files[path] = std::move(context);
    }
    // The pre-check above saw every file (uniqueness across the model); only target files are checked.
    const std::string model = modelContext.model.toString();
    std::erase_if(files, [&](const auto& entry) {
        return !modelContext.option.matchFile(entry.first, entry.second->fileType, model);
    });
    if (files.empty()) {
        return;
    }
    std::optional<std::string> warning;
    // The call started by run is used only if it was given exactly the files that are now to be
    // checked; join then supplies the duplicate keys to their contexts. It must come before the
    // walk, which works with them.
    if (pending && pending->paths() == duplicateKeyInput(files)) {
        warning = pending->join(files);
    } else {
        // The files changed since the call was started (or there was none): the call is made now.
        if (pending) {
            DEBUG_LOG_INFO(modelContext.model.toStringCh() + " duplicate key check started again");
            pending.reset();
        }
        warning = checkDuplicateKeys(constant::DUPLICATE_KEY_CHECK_SCRIPT(), files);
    }
    if (warning) {
        warnings.push_back(*warning);
    }
    // A single file gains nothing from the logs and the replay, so it takes the plain path.
    if (sideBySide && files.size() > 1) {
        checkFilesSideBySide(files, items, modelContext);
    } else {
        // Each file is dumped right after its check, so a throw in a later file leaves the results
        // of the earlier ones stored.
        for (auto& [path, context] : files) {
            context->check();
            context->dumpResult();
        }
    }
    DEBUG_LOG_INFO(modelContext.model.toStringCh() + "模型语法正确性检查完毕, 共发现" +
                   std::to_string(modelContext.issuesCount) + "个问题");
}

// Walks all files in parallel, then settles in file order what depends on that order. Each walk
// notes its uniqueness questions in a log of its own; the replay puts them to the real registry
// one file after another, and a file whose answers turn out different is checked again.
void GrammarCheck::checkFilesSideBySide(FileContextMap& files, const std::vector<RepoFileItem>& items,
                                        GrammarModelContext& modelContext) {
    // Index i means the same file in order, logs and failures, namely the i-th entry of files; the
    // map must not gain or lose entries in between.
    std::vector<GrammarFileContext*> order;
    order.reserve(files.size());
    for (auto& [path, context] : files) {
        order.push_back(context.get());
    }
    // Until the replay below, the model's registry is only read.
    std::vector<std::unique_ptr<schema::UniqueCheckLog>> logs(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        logs[i] = std::make_unique<schema::UniqueCheckLog>(modelContext.uniqueGlobalChecker);
        order[i]->uniqueLog = logs[i].get();
    }
    // A walk that fails ends the model at that file, as one file after another does: the files before it
    // keep their records.
    std::vector<std::exception_ptr> failures(order.size());
    util::threads::sideBySide(order.size(), FILE_THREADS, [&](std::size_t i) {
        // Kept per file instead of thrown, as the failure that counts is the first in file order,
        // not the first in time.
        try {
            order[i]->check();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    std::map<std::string, const RepoFileItem*> itemOf;
    for (const RepoFileItem& item : items) {
        itemOf.emplace(item.filePath.string(), &item);
    }
    std::size_t index = 0;
    // Number of leading files whose results count. With 5 files and a failure at index 2 it
    // becomes 2: files 0 and 1 are stored, failure 2 is rethrown, and files 3 and 4 are dropped
    // although they were walked.
    std::size_t walked = order.size();
    for (auto& [path, context] : files) {
        if (failures[index]) {
            walked = index;
            break;
        }
        GrammarFileContext& checked = *context;
        // The log belongs to this function, so the context, which outlives it, must not keep the
        // pointer.
        checked.uniqueLog = nullptr;
        // The increment happens in the condition, so below this line the current file's slot is
        // index - 1.
        if (!logs[index++]->replay(modelContext.uniqueGlobalChecker)) {
            // A value it reported as repeated was met first by an earlier file, or the other way round.
            DEBUG_LOG_INFO(modelContext.model.toStringCh() + "模型文件重新检查: " + checked.filePath);
            // A fresh context, because the old one already holds issues based on the wrong
            // answers.
            std::unique_ptr<GrammarFileContext> again =
                getFileContextByModel(checked.filePath, *itemOf.at(path), modelContext, checked.schema);
            // Set before the pre-check is repeated: the first pre-check has already put this
            // file's values into the registry, and adding them again would make them look
            // repeated.
            again->globalValuesRegistered = true;
            checked.schema->preCheck(util::json::JsonValue(again->fileContent.asObject()), *again);
            // The duplicate-key script is not run again; its findings for this file are handed
            // over.
            again->duplicateKeyTracker = checked.duplicateKeyTracker;
            try {
                again->check();
            } catch (...) {
                failures[index - 1] = std::current_exception();
                walked = index - 1;
                break;
            }
            // Frees the old context, so the reference checked is dead from here on and the pointer
            // in order must be replaced with it.
            context = std::move(again);
            order[index - 1] = context.get();
        }
    }
    if (modelContext.option.webMode) {
        for (std::size_t i = 0; i < walked; ++i) {
            order[i]->dumpResult();
        }
        // Thrown only after the earlier files have been dumped, so their rows survive the failure.
        if (walked < order.size()) {
            std::rethrow_exception(failures[walked]);
        }
        return;
    }
    // The records are made side by side and added in file order.
    std::vector<std::vector<util::json::FastJsonObject>> made(walked);
    util::threads::sideBySide(walked, FILE_THREADS, [&](std::size_t i) { made[i] = order[i]->records(); });
    // Making the records touches one context per thread, while adding them changes the shared
    // model context; hence this second, sequential pass.
    for (std::size_t i = 0; i < walked; ++i) {
        order[i]->addRecords(std::move(made[i]));
    }
    if (walked < order.size()) {
        std::rethrow_exception(failures[walked]);
    }
}

// Gives the registry the same content and order as a pre-check of one file after another, though
// the files are walked in parallel.
void GrammarCheck::preCheckSideBySide(const std::vector<GrammarFileContext*>& contexts,
                                      GrammarModelContext& modelContext) {
    util::threads::sideBySide(contexts.size(), FILE_THREADS, [&](std::size_t i) {
        GrammarFileContext& context = *contexts[i];
        if (context.schema == nullptr) {
            return;  // not JSON: nothing to pre-check
        }
        // While this is set, the values meant for the model's registry are parked in the context's
        // pendingGlobalValues, so the threads do not write to the registry at once.
        context.holdGlobalValues = true;
        context.schema->preCheck(util::json::JsonValue(context.fileContent.asObject()), context);
    });
    // Runs on one thread in the order of contexts. The flag is taken back first, so that later
    // steps do not go on parking values.
    for (GrammarFileContext* context : contexts) {
        context->holdGlobalValues = false;
        for (const GrammarFileContext::GlobalValue& v : context->pendingGlobalValues) {
            modelContext.uniqueGlobalChecker.add(v.jsonStr, v.label, v.paramValue);
        }
        context->pendingGlobalValues.clear();
    }
}

// Null means that the file takes no further part: it belongs to another repository, has no item
// path, has no schema, is not valid JSON, or is skipped by its context. Such a file adds nothing
// to the uniqueness registry.
std::unique_ptr<GrammarFileContext> GrammarCheck::createFileContext(const RepoFileItem& item,
                                                                    GrammarModelContext& modelContext, bool preCheck) {
    // Outside a manifest run the listing may hold files of other repositories; only those of the
    // main repository are checked.
    if (!isManifest_ && item.repoName != mainRepo_) {
        return nullptr;
    }
    const std::string itemPath = getItemFilePath(item, modelContext);
    if (itemPath.empty()) {
        return nullptr;
    }
    if (!item.subDir.isJson) {
        std::unique_ptr<GrammarFileContext> context = getFileContextByModel(itemPath, item, modelContext, nullptr);
        // The explicit move is needed, since a local inside a conditional expression is not moved
        // by the return itself.
        return context->skipCheck() ? nullptr : std::move(context);
    }
    std::string schemaName;
    try {
        schemaName = getSchemaFileName(modelContext.model, item);
    } catch (const std::runtime_error& e) {
        // One file of an unknown type does not stop the check of the model's other files.
        DEBUG_LOG_INFO(modelContext.model.toStringCh() + "模型跳过文件 " + itemPath + ": " + e.what());
        return nullptr;
    }
    auto schema = schemas_.find(schemaName);
    if (schema == schemas_.end()) {
        return nullptr;
    }
    // Built before the validity test because the issue for invalid JSON is raised on a file
    // context.
    std::unique_ptr<GrammarFileContext> context =
        getFileContextByModel(itemPath, item, modelContext, schema->second.get());
    if (!item.validJson) {
        // A file that could not be read at all is reported as such by the run, not as bad JSON.
        if (!item.unreadable &&
            modelContext.option.matchFile(item.filePath.string(), context->fileType, modelContext.model.toString())) {
            // Raised here and not in the walk, as the context is dropped right after. The filter
            // is therefore applied on the spot, while other files are filtered once all are
            // pre-checked.
            schema->second->generateInvalidJsonIssue(*context);
        }
        return nullptr;
    }
    if (context->skipCheck()) {
        return nullptr;
    }
    // Relies on valid JSON, which was settled above. The context is returned even if the file is
    // no target, because its values count for uniqueness across the model.
    if (preCheck) {
        schema->second->preCheck(util::json::JsonValue(context->fileContent.asObject()), *context);
    }
    return context;
}

// Lets go of the model's documents on every way out of checkModel. trimHeap is false when several
// models run side by side, and without listed paths there is nothing worth a trim.
GrammarCheck::DropOnExit::~DropOnExit() {
    store.drop(paths, true);
    if (trimHeap && !paths.empty() && util::threads::LateRelease::heapTrimWanted()) {
        // The next model's check starts from this model's documents' room, not above it.
        ::malloc_trim(0);
    }
}

// Answers from the path alone, without a context or a loaded file. Models other than these two
// have no path rule here and give false.
bool GrammarCheck::skipsPath(ModelName model, const std::string& itemPath) {
    switch (model.value()) {
        case ModelName::resource_tree:
            return ResourceTreeFileContext::skipsPath(itemPath);
        case ModelName::csr:
            return CsrFileContext::skipsPath(itemPath);
        default:
            return false;
    }
}

// Lists the files of the given models and tells the current store to keep only their documents;
// does nothing when no store is current.
void GrammarCheck::keepDocumentsOf(const std::vector<ModelName>& models) {
    util::json::DocumentStore* store = util::json::DocumentStore::current();
    if (store == nullptr) {
        return;
    }
    common::users::User& user = common::users::SessionController::defaultUser();
    std::set<std::string> kept;
    std::mutex keptMtx;
    const auto list = [&user, &kept, &keptMtx](ModelName m) {
        try {
            const std::vector<RepoFileItem> items = fileItemsOf(user, m);
            // Taken after the listing, so the files are read in parallel and only the insertions
            // wait for each other.
            std::lock_guard<std::mutex> lock(keptMtx);
            for (const RepoFileItem& item : items) {
                kept.insert(item.filePath.string());
            }
        } catch (const std::exception& e) {
            // The grammar run meets the same failure again and reports it.
            DEBUG_LOG_INFO(m.toStringCh() + " listing failed: " + e.what());
        }
    };
    // The models' listings are independent: they read their files side by side.
    util::threads::sideBySide(models.size(), models.size(), [&list, &models](std::size_t i) { list(models[i]); });
    // Called once all listings are back, with the union of their paths: a call per model would
    // drop the documents of the models before it.
    store->keepOnly(std::move(kept));
}

// The temporary ExtendRuleRun refers to extendCheck, which run keeps alive for all models. A
// warning is only collected here, so the grammar check that follows still takes place.
void GrammarCheck::runExtendRules(ExtendRuleCheck& extendCheck, const std::vector<RepoFileItem>& items,
                                  GrammarModelContext& modelContext, std::vector<std::string>& warnings) {
    if (std::optional<std::string> warning = ExtendRuleRun(extendCheck).checkModelFiles(items, modelContext)) {
        warnings.push_back(*warning);
    }
}

}  // namespace base::task::grammar
