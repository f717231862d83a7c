// Cost of the grammar engine's schema walk over the ~1,000-file generated product workspace
// (bench/parser_workspace_gen.h), against only reading and parsing the same files into our JSON tree.
//
// BM_ParseOnly: read every JSON model file that has a schema and build its FastJsonObject.
// BM_SchemaWalk: the parse tables are filled, the schema trees loaded and the duplicate-key annotations made
//   once; the model and file contexts (with the data they read from the parse tables) are built outside the
//   timed part. Timed is the pre-check of every file of a model followed by the check of every file, as the
//   driver does; no database access.
// BM_GrammarRun: a whole GrammarCheck run (schema loading, parse refresh, model data, extension rules,
//   duplicate-key script, walk, issue records), for reference.
// BM_ModelRunToFloor/<model>: the command-line grammar run of one model (a GrammarCheck over the whole
//   workspace, built and run as kestrel-check does) against its floor in the same iteration: the parse refresh
//   of the models that run refreshes (the model and the models it needs) plus the model's schema walk as
//   BM_SchemaWalk times it. Prints "ratio" (median run / median floor) and "ratio_own" (floor with the refresh
//   of the model alone). The mapping model has a benchmark of its own.
// BM_CsrFamilyRules/<family>: per CSR rule family (csr_prop, csr_topology, csr_key), the walk of the CSR files
//   with the shipped schemas against the same walk with that family's rule ids taken out of every "complexRules"
//   (schemas of a program root written at set-up), both timed in each iteration; reports the ratio of the median
//   walks ("ratio_to_floor") and of the mean walks. The board files carry the objects every family checks.
//
// The repositories are git working copies on a south-rebuild branch, as kestrel-check finds them, so every model
// is parsed and the south-rebuild CSR schema serves the CSR files.
//
// The schemas and base rules are the shipped ones of data/ (work path = the copy beside the programs);
// KESTREL_BENCH_WORK_PATH names another program root (a folder holding data/ and tools/) to measure other
// schema sets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/model_name.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/task/grammar/duplicate_key_check.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/model_json_schema.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/csr_key/csr_key_rule_table.h"
#include "base/task/grammar/strategy/csr_prop/csr_prop_rule_table.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"
#include "installed_files.h"
#include "parser_workspace_gen.h"

namespace {

namespace fs = std::filesystem;
using base::common::repos::RepoFileItem;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarModelContext;
using base::task::grammar::schema::ModelJsonSchema;
using base::task::grammar::schema::SchemaCheckPayLoad;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

const std::array<ModelName, 7> MODELS = {ModelName::factory,          ModelName::mds, ModelName::device_tree,
                                         ModelName::resource_tree,    ModelName::dds, ModelName::csr,
                                         ModelName::interface_mapping};

// The CSR rule families measured against the walk without them.
struct CsrFamily {
    const char* name;
    std::span<const base::task::grammar::strategy::RuleRegistration> (*table)();
};
const std::array<CsrFamily, 3> CSR_FAMILIES = {{
    {"csr_prop", &base::task::grammar::strategy::csr_prop::CSR_PROP_RULE_TABLE},
    {"csr_topology", &base::task::grammar::strategy::csr_topology::CSR_TOPOLOGY_RULE_TABLE},
    {"csr_key", &base::task::grammar::strategy::csr_key::CSR_KEY_RULE_TABLE},
}};

// The models a grammar run of `model` refreshes: the model and the models its parser needs.
std::vector<ModelName> refreshedBy(ModelName model) {
    std::vector<ModelName> out{model};
    for (const std::string& wire : base::task::parser::DefaultParser::findStrategy(model.toString()).getRequire()) {
        ModelName needed = ModelName::fromStr(wire);
        if (std::find(out.begin(), out.end(), needed) == out.end()) {
            out.push_back(needed);
        }
    }
    return out;
}

// Makes every repository (and the root, as the manifest) a git working copy on a south-rebuild branch.
void makeWorkingCopies(const parserbench::GeneratedWorkspace& ws) {
    std::vector<std::string> folders;
    for (const auto& [name, path] : ws.repos) {
        folders.push_back(path);
    }
    folders.push_back(ws.root.string());
    for (const std::string& folder : folders) {
        const std::vector<std::string> identity = {"-c", "user.email=bench@kestrel", "-c", "user.name=bench"};
        std::vector<std::string> commit = identity;
        commit.insert(commit.end(), {"commit", "-q", "--allow-empty", "-m", "init"});
        std::vector<std::string> add = identity;
        add.insert(add.end(), {"add", "-A"});
        if (!base::util::git::runPlainGitCmd(folder, {"init", "-q", "-b", "south_rebuild_main"}) ||
            !base::util::git::runPlainGitCmd(folder, add) || !base::util::git::runPlainGitCmd(folder, commit)) {
            throw std::runtime_error("git working copy failed in " + folder);
        }
    }
}

// The JSON files of one model that the walk checks, with their item paths and schema roots.
struct ModelFiles {
    ModelName model = ModelName::mds;
    std::vector<RepoFileItem> items;
    std::vector<std::string> itemPaths;
    std::vector<ModelJsonSchema*> schemas;
    std::vector<std::string> schemaNames;
    // The duplicate-key annotation of each file (the script's output, computed once).
    std::vector<std::optional<JsonValue>> annotations;
    std::size_t bytes = 0;
};

// Fills the parse tables of the given models, as the driver's refresh does, so the model contexts find their data.
void refreshParseTables(base::common::users::User& user, std::span<const ModelName> models = MODELS) {
    for (ModelName model : models) {
        base::task::parser::ParserContext context(user);
        context.modelName = model.toString();
        context.currentBatchId = base::util::getTimeStamp();
        std::unique_ptr<base::task::parser::ParserBase> parser =
            base::task::parser::DefaultParser::findStrategy(model.toString()).getFunc(user);
        parser->cleanData(context);
        if (!parser->writeData(context).errorCode) {
            throw std::runtime_error("parse refresh failed for " + model.toString());
        }
    }
}

struct Fixture {
    fs::path tmp;
    parserbench::GeneratedWorkspace ws;
    std::unique_ptr<GrammarCheck> check;
    std::unique_ptr<GrammarCheckOption> option;
    std::vector<ModelFiles> models;
    // Per entry of CSR_FAMILIES: the shipped schemas without the family's rules, and the CSR files walked
    // with them.
    std::vector<std::unique_ptr<GrammarCheck>> checksWithoutFamily;
    std::vector<ModelFiles> csrWithoutFamily;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-grammar-bench-XXXXXX";
        tmp = ::mkdtemp(tmpl);
        fs::create_directories(tmp / "home");
        ::setenv("HOME", (tmp / "home").c_str(), 1);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        ws = parserbench::generateParserWorkspace(
            tmp / "ws", {.csrKeyObjects = true, .csrRuleContent = true, .deviceAccessObjects = true});
        makeWorkingCopies(ws);

        base::common::users::User& user = base::common::users::SessionController::defaultUser();
        fs::create_directories(user.userDataDir());
        user.setCurrentWorkspacePath(ws.root.string());
        user.setNeedRefresh(false);
        user.setRepoPaths(ws.repos);
        user.setSouthRebuildBranch(
            base::util::git::gitGetCurrentBranchOrTag(ws.repos.at("vpd")).find("south_rebuild") != std::string::npos);
        const std::string script = benchfiles::workspaceScript();
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(user.currentWorkspaceDbPath()),
                              "BEGIN;\n" + script + "\nCOMMIT;");

        const char* workPath = std::getenv("KESTREL_BENCH_WORK_PATH");
        base::constant::setWorkPath(workPath != nullptr && *workPath != '\0' ? std::string(workPath)
                                                                             : benchfiles::installRoot().string());
        if (!fs::is_directory(base::constant::MODEL_SCHEMA_DIR())) {
            throw std::runtime_error("no schema folder " + base::constant::MODEL_SCHEMA_DIR());
        }
        GrammarCheck::loadRules();
        refreshParseTables(user);
        check = std::make_unique<GrammarCheck>();
        option = std::make_unique<GrammarCheckOption>(user.southRebuildBranch(), false);

        for (ModelName model : MODELS) {
            models.push_back(collect(user, model));
        }
        const ModelFiles& csr =
            *std::find_if(models.begin(), models.end(), [](const ModelFiles& m) { return m.model == ModelName::csr; });
        for (const CsrFamily& family : CSR_FAMILIES) {
            std::set<std::string> ids;
            for (const auto& entry : family.table()) {
                ids.emplace(entry.ruleId);
            }
            checksWithoutFamily.push_back(schemasWithout(tmp / (std::string("root-without-") + family.name), ids));
            ModelFiles without = csr;
            for (std::size_t i = 0; i < csr.schemaNames.size(); ++i) {
                without.schemas[i] = checksWithoutFamily.back()->schemas().at(csr.schemaNames[i]).get();
            }
            csrWithoutFamily.push_back(std::move(without));
        }
    }

    // Removes the given rule ids from every "complexRules" below node.
    static void removeRules(nlohmann::ordered_json& node, const std::set<std::string>& ids) {
        if (node.is_array()) {
            for (nlohmann::ordered_json& item : node) {
                removeRules(item, ids);
            }
            return;
        }
        if (!node.is_object()) {
            return;
        }
        for (auto& [key, member] : node.items()) {
            if (key == "complexRules" && member.is_array()) {
                nlohmann::ordered_json kept = nlohmann::ordered_json::array();
                for (const nlohmann::ordered_json& id : member) {
                    if (!id.is_string() || ids.count(id.get<std::string>()) == 0) {
                        kept.push_back(id);
                    }
                }
                member = kept;
            } else {
                removeRules(member, ids);
            }
        }
    }

    // Writes a program root whose schemas are those of the current root less the given rule ids, and
    // loads them.
    static std::unique_ptr<GrammarCheck> schemasWithout(const fs::path& root, const std::set<std::string>& ids) {
        const fs::path schemaDir = root / "data" / "model_schema";
        fs::create_directories(schemaDir);
        for (const auto& entry : fs::directory_iterator(base::constant::MODEL_SCHEMA_DIR())) {
            nlohmann::ordered_json doc = nlohmann::ordered_json::parse(benchfiles::readAll(entry.path()));
            removeRules(doc, ids);
            std::ofstream(schemaDir / entry.path().filename()) << doc.dump(4);
        }
        const std::string shipped = base::constant::WORK_PATH();
        base::constant::setWorkPath(root.string());
        auto without = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(shipped);
        return without;
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // Runs the duplicate-key script over the model's files, as the driver does before the check.
    static void annotate(ModelFiles& m, GrammarModelContext& modelContext) {
        base::task::grammar::FileContextMap files;
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            files[m.items[i].filePath.string()] =
                std::make_unique<GrammarFileContext>(m.itemPaths[i], m.items[i], modelContext, m.schemas[i]);
        }
        if (std::optional<std::string> warning =
                base::task::grammar::checkDuplicateKeys(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), files)) {
            throw std::runtime_error("duplicate-key step failed: " + *warning);
        }
        for (const RepoFileItem& item : m.items) {
            m.annotations.push_back(files.at(item.filePath.string())->duplicateKeyTracker);
        }
    }

    std::unique_ptr<GrammarModelContext> contextOf(base::common::users::User& user, ModelName model) const {
        auto modelContext = std::make_unique<GrammarModelContext>(*option, model, user);
        modelContext->isManifest = true;
        return modelContext;
    }

    // The files of a model that get a file context with a schema, chosen as the driver chooses them.
    ModelFiles collect(base::common::users::User& user, ModelName model) const {
        ModelFiles out = list(user, model);
        annotate(out, *contextOf(user, model));
        return out;
    }

    // The listing of collect, without the duplicate-key annotations.
    ModelFiles list(base::common::users::User& user, ModelName model) const {
        ModelFiles out;
        out.model = model;
        std::vector<RepoFileItem> items =
            model == ModelName::csr
                ? base::common::repo_manager::RepoManagerPool::CSR().getCsrFileItems(user, false, true)
                : base::common::repo_manager::getFileItemsByModel(user, model, false);
        const std::unique_ptr<GrammarModelContext> modelContext = contextOf(user, model);
        for (RepoFileItem& item : items) {
            if (!item.subDir.isJson || !item.validJson) {
                continue;
            }
            const std::string itemPath = GrammarCheck::getItemFilePath(item, *modelContext);
            if (itemPath.empty()) {
                continue;
            }
            std::string schemaName;
            try {
                schemaName = check->getSchemaFileName(model, item);
            } catch (const std::runtime_error&) {
                continue;
            }
            auto schema = check->schemas().find(schemaName);
            if (schema == check->schemas().end()) {
                continue;
            }
            std::error_code ec;
            out.bytes += fs::file_size(item.filePath, ec);
            out.itemPaths.push_back(itemPath);
            out.schemas.push_back(schema->second.get());
            out.schemaNames.push_back(schemaName);
            out.items.push_back(std::move(item));
        }
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<const ModelFiles*> modelsOf(const benchmark::State& state) {
    std::vector<const ModelFiles*> out;
    for (const ModelFiles& m : fixture().models) {
        if (state.range(0) < 0 || m.model == MODELS[static_cast<std::size_t>(state.range(0))]) {
            out.push_back(&m);
        }
    }
    return out;
}

std::string labelOf(const benchmark::State& state) {
    return state.range(0) < 0 ? "all" : MODELS[static_cast<std::size_t>(state.range(0))].toString();
}

void setCounters(benchmark::State& state, const std::vector<const ModelFiles*>& models) {
    std::size_t files = 0;
    std::size_t bytes = 0;
    for (const ModelFiles* m : models) {
        files += m->items.size();
        bytes += m->bytes;
    }
    state.SetLabel(labelOf(state));
    state.counters["files"] = static_cast<double>(files);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_ParseOnly(benchmark::State& state) {
    const std::vector<const ModelFiles*> models = modelsOf(state);
    for (auto _ : state) {
        for (const ModelFiles* m : models) {
            for (const RepoFileItem& item : m->items) {
                FastJsonObject doc(item.filePath, true);
                benchmark::DoNotOptimize(doc);
            }
        }
    }
    setCounters(state, models);
}

// The model context the driver builds for a model.
std::unique_ptr<GrammarModelContext> modelContextOf(ModelName model, const GrammarCheckOption& option,
                                                    base::common::users::User& user) {
    switch (model.value()) {
        case ModelName::mds:
            return std::make_unique<base::task::grammar::MdsModelContext>(option, model, user);
        case ModelName::csr:
            return std::make_unique<base::task::grammar::CsrModelContext>(option, model, user);
        case ModelName::interface_mapping:
            return std::make_unique<base::task::grammar::MappingModelContext>(option, model, user);
        default:
            return std::make_unique<GrammarModelContext>(option, model, user);
    }
}

// The file context the driver builds for a file of a model.
std::unique_ptr<GrammarFileContext> fileContextOf(const ModelFiles& m, std::size_t i, GrammarModelContext& model) {
    const std::string& path = m.itemPaths[i];
    const RepoFileItem& item = m.items[i];
    switch (m.model.value()) {
        case ModelName::resource_tree:
            return std::make_unique<base::task::grammar::ResourceTreeFileContext>(path, item, model, m.schemas[i]);
        case ModelName::csr:
            return std::make_unique<base::task::grammar::CsrFileContext>(path, item, model, m.schemas[i]);
        case ModelName::interface_mapping:
            return std::make_unique<base::task::grammar::MappingFileContext>(path, item, model, m.schemas[i]);
        default:
            return std::make_unique<GrammarFileContext>(path, item, model, m.schemas[i]);
    }
}

// The contexts of one model as the driver has them before its two passes: model data read, file contexts
// built with their data, skipped files left out.
struct ModelRun {
    std::unique_ptr<GrammarModelContext> model;
    std::vector<std::unique_ptr<GrammarFileContext>> contexts;
    std::vector<ModelJsonSchema*> schemas;
};

ModelRun prepareRun(const ModelFiles& m) {
    ModelRun run{
        modelContextOf(m.model, *fixture().option, base::common::users::SessionController::defaultUser()), {}, {}};
    run.model->isManifest = true;
    run.model->prepareData();
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        std::unique_ptr<GrammarFileContext> context = fileContextOf(m, i, *run.model);
        if (context->skipCheck()) {
            continue;
        }
        context->prepareData();
        context->duplicateKeyTracker = m.annotations[i];
        run.contexts.push_back(std::move(context));
        run.schemas.push_back(m.schemas[i]);
    }
    return run;
}

// Pre-check of every file of the run, then the check of every file: the driver's two passes.
void walk(ModelRun& run) {
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->preCheck(JsonValue(run.contexts[i]->fileContent.asObject()), *run.contexts[i]);
    }
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->check(SchemaCheckPayLoad(JsonValue(run.contexts[i]->fileContent.asObject()),
                                                 run.contexts[i]->duplicateKeyTracker),
                              *run.contexts[i]);
    }
}

std::int64_t issuesOf(const ModelRun& run) {
    std::int64_t issues = 0;
    for (const auto& c : run.contexts) {
        issues += c->issuesCount();
    }
    return issues;
}

double medianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

// The walk of the CSR files with the shipped schemas against the same walk without one family's rules.
void BM_CsrFamilyRules(benchmark::State& state) {
    const ModelFiles* shipped = nullptr;
    for (const ModelFiles& m : fixture().models) {
        if (m.model == ModelName::csr) {
            shipped = &m;
        }
    }
    const auto family = static_cast<std::size_t>(state.range(0));
    const ModelFiles& floor = fixture().csrWithoutFamily.at(family);
    state.SetLabel(CSR_FAMILIES.at(family).name);
    double shippedSeconds = 0;
    double floorSeconds = 0;
    // Every walk's time, for the medians: on a shared machine single passes are disturbed either way.
    std::vector<double> shippedTimes;
    std::vector<double> floorTimes;
    std::int64_t shippedIssues = 0;
    std::int64_t floorIssues = 0;
    std::size_t failedRules = 0;
    std::size_t iteration = 0;
    for (auto _ : state) {
        ++iteration;
        // Alternating which walk goes first, so neither profits from a warmer cache every time.
        for (int pass = 0; pass < 2; ++pass) {
            const bool shippedPass = (pass == 0) == (iteration % 2 == 0);
            ModelRun run = prepareRun(shippedPass ? *shipped : floor);
            const auto start = std::chrono::steady_clock::now();
            walk(run);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (shippedPass ? shippedSeconds : floorSeconds) += seconds;
            (shippedPass ? shippedTimes : floorTimes).push_back(seconds);
            (shippedPass ? shippedIssues : floorIssues) = issuesOf(run);
            failedRules += run.model->errorRulesSet.size();
        }
    }
    state.counters["shipped_ms"] = 1e3 * shippedSeconds / static_cast<double>(state.iterations());
    state.counters["floor_ms"] = 1e3 * floorSeconds / static_cast<double>(state.iterations());
    state.counters["mean_ratio"] = shippedSeconds / floorSeconds;
    state.counters["ratio_to_floor"] = medianOf(shippedTimes) / medianOf(floorTimes);
    state.counters["shipped_issues"] = static_cast<double>(shippedIssues);
    state.counters["floor_issues"] = static_cast<double>(floorIssues);
    state.counters["failedRules"] = static_cast<double>(failedRules);
    state.counters["files"] = static_cast<double>(shipped->items.size());
}

// Pre-check of every file of the model, then the check of every file: the driver's two passes.
void BM_SchemaWalk(benchmark::State& state) {
    const std::vector<const ModelFiles*> models = modelsOf(state);
    std::int64_t issues = 0;
    std::size_t failedRules = 0;
    std::size_t walked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ModelRun> runs;
        for (const ModelFiles* m : models) {
            runs.push_back(prepareRun(*m));
        }
        state.ResumeTiming();
        for (ModelRun& run : runs) {
            walk(run);
        }
        state.PauseTiming();
        issues = 0;
        failedRules = 0;
        walked = 0;
        for (const ModelRun& run : runs) {
            failedRules += run.model->errorRulesSet.size();
            walked += run.contexts.size();
            issues += issuesOf(run);
        }
        runs.clear();
        state.ResumeTiming();
    }
    setCounters(state, models);
    state.counters["walked"] = static_cast<double>(walked);
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["failedRules"] = static_cast<double>(failedRules);
}

// A whole command-line style run of the model (issue records, no result rows).
void BM_GrammarRun(benchmark::State& state) {
    std::vector<ModelName> targets;
    for (const ModelFiles* m : modelsOf(state)) {
        targets.push_back(m->model);
    }
    std::size_t records = 0;
    for (auto _ : state) {
        GrammarCheck check;
        GrammarCheckOption option(false, false, targets);
        records = check.run(option).size();
    }
    state.SetLabel(labelOf(state));
    state.counters["records"] = static_cast<double>(records);
    int errors = 0;
    for (ModelName m : targets) {
        errors += GrammarCheck::getModelStatus(m.toString()) == base::common::users::UserTaskStatus::error ? 1 : 0;
    }
    state.counters["errorModels"] = errors;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One model's command-line grammar run against its parse refresh plus its schema walk, in the same iteration.
void BM_ModelRunToFloor(benchmark::State& state) {
    const std::vector<const ModelFiles*> models = modelsOf(state);
    const ModelFiles& files = *models.at(0);
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    const std::vector<ModelName> refreshed = refreshedBy(files.model);
    const std::vector<ModelName> own = {files.model};
    std::vector<double> runs;
    std::vector<double> floors;
    std::vector<double> ownFloors;
    std::vector<double> refreshes;
    std::vector<double> walks;
    std::vector<double> contexts;
    std::vector<double> listings;
    std::vector<double> dupKeys;
    std::size_t records = 0;
    std::int64_t issues = 0;
    std::size_t iteration = 0;
    for (auto _ : state) {
        ++iteration;
        double run = 0;
        double refresh = 0;
        double ownRefresh = 0;
        double walked = 0;
        // Alternating which side goes first, so neither profits from a warmer cache every time.
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == (iteration % 2 == 0)) {
                run = secondsOf([&] {
                    GrammarCheck check;
                    GrammarCheckOption option(user.southRebuildBranch(), false, std::vector<ModelName>{files.model});
                    records = check.run(option).size();
                });
                continue;
            }
            ownRefresh = secondsOf([&] { refreshParseTables(user, own); });
            refresh = secondsOf([&] { refreshParseTables(user, refreshed); });
            std::optional<ModelRun> prepared;
            contexts.push_back(secondsOf([&] { prepared.emplace(prepareRun(files)); }));
            walked = secondsOf([&] { walk(*prepared); });
            issues = issuesOf(*prepared);
        }
        // Where the rest of the run goes: the listing of the model's files and the duplicate-key step.
        ModelFiles listed;
        listings.push_back(secondsOf([&] { listed = fixture().list(user, files.model); }));
        dupKeys.push_back(secondsOf([&] { fixture().annotate(listed, *fixture().contextOf(user, files.model)); }));
        runs.push_back(run);
        floors.push_back(refresh + walked);
        ownFloors.push_back(ownRefresh + walked);
        refreshes.push_back(refresh);
        walks.push_back(walked);
    }
    state.SetLabel(labelOf(state));
    state.counters["run_ms"] = 1e3 * medianOf(runs);
    state.counters["refresh_ms"] = 1e3 * medianOf(refreshes);
    state.counters["walk_ms"] = 1e3 * medianOf(walks);
    state.counters["contexts_ms"] = 1e3 * medianOf(contexts);
    state.counters["listing_ms"] = 1e3 * medianOf(listings);
    state.counters["dupkeys_ms"] = 1e3 * medianOf(dupKeys);
    state.counters["ratio"] = medianOf(runs) / medianOf(floors);
    state.counters["ratio_own"] = medianOf(runs) / medianOf(ownFloors);
    state.counters["records"] = static_cast<double>(records);
    state.counters["walk_issues"] = static_cast<double>(issues);
    state.counters["errorModels"] =
        GrammarCheck::getModelStatus(files.model.toString()) == base::common::users::UserTaskStatus::error ? 1 : 0;
}

void perModelArgs(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(MODELS.size()); ++i) {
        if (MODELS[static_cast<std::size_t>(i)] != ModelName::interface_mapping) {
            b->Arg(i);
        }
    }
}

void modelArgs(benchmark::internal::Benchmark* b) {
    b->Arg(-1);
    for (int i = 0; i < static_cast<int>(MODELS.size()); ++i) {
        b->Arg(i);
    }
}

BENCHMARK(BM_ParseOnly)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SchemaWalk)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrammarRun)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ModelRunToFloor)->Apply(perModelArgs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CsrFamilyRules)
    ->DenseRange(0, CSR_FAMILIES.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Fixture& f = fixture();
    std::size_t files = 0;
    for (const ModelFiles& m : f.models) {
        files += m.items.size();
    }
    std::printf("workspace: %zu files, %.1f MB; %zu JSON files with a schema; %zu schema files\n", f.ws.fileCount,
                static_cast<double>(f.ws.bytes) / 1e6, files, f.check->schemas().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
