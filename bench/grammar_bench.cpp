// Cost of the grammar engine's schema walk over the ~1,000-file generated product workspace
// (bench/parser_workspace_gen.h), against only reading and parsing the same files into our JSON tree.
//
// BM_ParseOnly: read every JSON model file that has a schema and build its FastJsonObject.
// BM_SchemaWalk: the parse tables are filled, the schema trees loaded and the duplicate-key annotations made
//   once; the model and file contexts (with the data they read from the parse tables) are built outside the
//   timed part. Timed is the pre-check of every file of a model followed by the check of every file, as the
//   driver does; no database access.
// BM_CsrFamilyWalk: the CSR files' walk (as BM_SchemaWalk) with the topology, device-access, SMC DFX, event,
//   sensor and entity rules bound (Arg 1) and with their ids removed from the CSR schemas' "complexRules"
//   (Arg 0, a program root written at set-up). Arg 1 also walks the unbound schemas, best of three, and
//   prints its ratio to that floor ("ratio_to_floor", goal at most 2). The generated board files carry the
//   family's objects (one in ten with faults).
// BM_GrammarRun: a whole GrammarCheck run (schema loading, parse refresh, model data, extension rules,
//   duplicate-key script, walk, issue records), for reference.
//
// The schemas and base rules are the shipped ones of data/ (work path = the source tree); KESTREL_BENCH_WORK_PATH
// names another program root (a folder holding data/ and tools/) to measure other schema sets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/common/repo_file_item.h"
#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/session_controller.h"
#include "base/common/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/model_name.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/task/grammar/duplicate_key_check.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/model_json_schema.h"
#include "base/task/grammar/schema_check_payload.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/fast_json_object.h"
#include "base/util/json_value.h"
#include "base/util/kestrel_path.h"
#include "base/util/string_util.h"
#include "parser_workspace_gen.h"

namespace {

namespace fs = std::filesystem;
using base::common::RepoFileItem;
using base::constant::ModelName;
using base::task::grammar::GrammarCheck;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarModelContext;
using base::task::grammar::ModelJsonSchema;
using base::task::grammar::SchemaCheckPayLoad;
using base::util::FastJsonObject;
using base::util::JsonValue;

const std::array<ModelName, 7> kModels = {ModelName::factory,          ModelName::mds, ModelName::device_tree,
                                          ModelName::resource_tree,    ModelName::dds, ModelName::csr,
                                          ModelName::interface_mapping};

fs::path sourceRoot() {
    return fs::path(__FILE__).parent_path().parent_path();
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// Fills the parse tables once, as the driver's refresh does, so the model contexts find their data.
void refreshParseTables(base::common::User& user) {
    for (ModelName model : kModels) {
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
    // The schemas of a program root whose CSR schemas bind none of the CSR topology family's ids.
    std::unique_ptr<GrammarCheck> unboundCheck;
    std::unique_ptr<GrammarCheckOption> option;
    std::vector<ModelFiles> models;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-grammar-bench-XXXXXX";
        tmp = ::mkdtemp(tmpl);
        fs::create_directories(tmp / "home");
        ::setenv("HOME", (tmp / "home").c_str(), 1);
        base::util::KestrelPath::createDirs();
        ws = parserbench::generateParserWorkspace(tmp / "ws", parserbench::WorkspaceOptions{true});

        base::common::User& user = base::common::SessionController::defaultUser();
        fs::create_directories(user.userDataDir());
        user.setCurrentWorkspacePath(ws.root.string());
        user.setNeedRefresh(false);
        user.setRepoPaths(ws.repos);
        user.setSouthRebuildBranch(false);
        const std::string script = readAll(sourceRoot() / "resources" / "initWorkspaceDB.sql");
        if (script.empty()) {
            throw std::runtime_error("initWorkspaceDB.sql not found");
        }
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(user.currentWorkspaceDbPath()),
                              "BEGIN;\n" + script + "\nCOMMIT;");

        const char* workPath = std::getenv("KESTREL_BENCH_WORK_PATH");
        const fs::path workRoot = workPath != nullptr && *workPath != '\0' ? fs::path(workPath) : sourceRoot();
        base::constant::setWorkPath(workRoot.string());
        if (!fs::is_directory(base::constant::MODEL_SCHEMA_DIR())) {
            throw std::runtime_error("no schema folder " + base::constant::MODEL_SCHEMA_DIR());
        }
        GrammarCheck::loadRules();
        refreshParseTables(user);
        check = std::make_unique<GrammarCheck>();
        writeUnboundRoot(workRoot, tmp / "unbound");
        base::constant::setWorkPath((tmp / "unbound").string());
        unboundCheck = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(workRoot.string());
        option = std::make_unique<GrammarCheckOption>(false, false);

        for (ModelName model : kModels) {
            models.push_back(collect(user, model));
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // A program root with the data of `root` whose CSR schemas name none of the family's rule ids.
    static void writeUnboundRoot(const fs::path& root, const fs::path& target) {
        fs::create_directories(target);
        fs::copy(root / "data", target / "data", fs::copy_options::recursive);
        std::vector<std::string> ids;
        for (const auto& entry : base::task::grammar::strategy::csr_topology::CSR_TOPOLOGY_RULE_TABLE()) {
            ids.emplace_back(entry.ruleId);
        }
        for (const char* name : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
            const fs::path file = target / "data" / "model_schema" / name;
            JsonValue schema = JsonValue::parse(readAll(file));
            unbind(schema, ids);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << schema.dump();
        }
    }
    static void unbind(const JsonValue& node, const std::vector<std::string>& ids) {
        if (node.isArray()) {
            for (const JsonValue& item : node.arrayRef()) {
                unbind(item, ids);
            }
            return;
        }
        if (!node.isObject()) {
            return;
        }
        for (auto&& [key, value] : node.objectRef()) {
            if (key == "complexRules" && value.isArray()) {
                std::erase_if(value.arrayRef().items(), [&ids](const JsonValue& id) {
                    return id.isString() && std::find(ids.begin(), ids.end(), id.asString()) != ids.end();
                });
            } else {
                unbind(value, ids);
            }
        }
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

    // The files of a model that get a file context with a schema, chosen as the driver chooses them.
    ModelFiles collect(base::common::User& user, ModelName model) const {
        ModelFiles out;
        out.model = model;
        std::vector<RepoFileItem> items =
            model == ModelName::csr
                ? base::common::repo_manager::RepoManagerPool::CSR().getCsrFileItems(user, false, true)
                : base::common::repo_manager::getFileItemsByModel(user, model, false);
        GrammarModelContext modelContext(*option, model, user);
        modelContext.isManifest = true;
        for (RepoFileItem& item : items) {
            if (!item.subDir.isJson || !item.validJson) {
                continue;
            }
            const std::string itemPath = GrammarCheck::getItemFilePath(item, modelContext);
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
        annotate(out, modelContext);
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
        if (state.range(0) < 0 || m.model == kModels[static_cast<std::size_t>(state.range(0))]) {
            out.push_back(&m);
        }
    }
    return out;
}

std::string labelOf(const benchmark::State& state) {
    return state.range(0) < 0 ? "all" : kModels[static_cast<std::size_t>(state.range(0))].toString();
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
                                                    base::common::User& user) {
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
    ModelRun run{modelContextOf(m.model, *fixture().option, base::common::SessionController::defaultUser()), {}, {}};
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
            for (std::size_t i = 0; i < run.contexts.size(); ++i) {
                run.schemas[i]->preCheck(JsonValue(run.contexts[i]->fileContent.asObject()), *run.contexts[i]);
            }
            for (std::size_t i = 0; i < run.contexts.size(); ++i) {
                run.schemas[i]->check(SchemaCheckPayLoad(JsonValue(run.contexts[i]->fileContent.asObject()),
                                                         run.contexts[i]->duplicateKeyTracker),
                                      *run.contexts[i]);
            }
        }
        state.PauseTiming();
        issues = 0;
        failedRules = 0;
        walked = 0;
        for (const ModelRun& run : runs) {
            failedRules += run.model->errorRulesSet.size();
            walked += run.contexts.size();
            for (const auto& c : run.contexts) {
                issues += c->issuesCount();
            }
        }
        runs.clear();
        state.ResumeTiming();
    }
    setCounters(state, models);
    state.counters["walked"] = static_cast<double>(walked);
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["failedRules"] = static_cast<double>(failedRules);
}

const ModelFiles& csrFiles() {
    for (const ModelFiles& m : fixture().models) {
        if (m.model == ModelName::csr) {
            return m;
        }
    }
    throw std::runtime_error("no CSR files");
}

// The CSR files with the schemas of the unbound program root.
const ModelFiles& unboundCsrFiles() {
    static const ModelFiles unbound = [] {
        ModelFiles m = csrFiles();
        for (std::size_t i = 0; i < m.schemas.size(); ++i) {
            m.schemas[i] = fixture().unboundCheck->schemas().at(m.schemaNames[i]).get();
        }
        return m;
    }();
    return unbound;
}

// One walk of the CSR files (pre-check and check), its seconds and the issues it gave.
std::pair<double, std::int64_t> walkCsr(const ModelFiles& files, benchmark::State* state) {
    if (state != nullptr) {
        state->PauseTiming();
    }
    ModelRun run = prepareRun(files);
    if (state != nullptr) {
        state->ResumeTiming();
    }
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->preCheck(JsonValue(run.contexts[i]->fileContent.asObject()), *run.contexts[i]);
    }
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->check(SchemaCheckPayLoad(JsonValue(run.contexts[i]->fileContent.asObject()),
                                                 run.contexts[i]->duplicateKeyTracker),
                              *run.contexts[i]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (state != nullptr) {
        state->PauseTiming();
    }
    std::int64_t issues = 0;
    for (const auto& c : run.contexts) {
        issues += c->issuesCount();
    }
    if (!run.model->errorRulesSet.empty()) {
        throw std::runtime_error("a rule failed in the CSR walk");
    }
    run = ModelRun{};
    if (state != nullptr) {
        state->ResumeTiming();
    }
    return {seconds, issues};
}

void BM_CsrFamilyWalk(benchmark::State& state) {
    const bool bound = state.range(0) == 1;
    const ModelFiles& files = bound ? csrFiles() : unboundCsrFiles();
    double seconds = 0;
    std::int64_t issues = 0;
    for (auto _ : state) {
        const auto [s, n] = walkCsr(files, &state);
        seconds += s;
        issues = n;
    }
    state.SetLabel(bound ? "family bound" : "family unbound");
    state.counters["files"] = static_cast<double>(files.items.size());
    state.counters["issues"] = static_cast<double>(issues);
    if (bound) {
        double floorSeconds = 1e9;
        for (int i = 0; i < 3; ++i) {
            floorSeconds = std::min(floorSeconds, walkCsr(unboundCsrFiles(), nullptr).first);
        }
        const double ratio = (seconds / static_cast<double>(state.iterations())) / floorSeconds;
        state.counters["ratio_to_floor"] = ratio;
        std::printf("CSR walk with the topology family bound: %.2fx the walk without it (goal: at most 2x)\n", ratio);
    }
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
        errors += GrammarCheck::getModelStatus(m.toString()) == base::common::UserTaskStatus::error ? 1 : 0;
    }
    state.counters["errorModels"] = errors;
}

void modelArgs(benchmark::internal::Benchmark* b) {
    b->Arg(-1);
    for (int i = 0; i < static_cast<int>(kModels.size()); ++i) {
        b->Arg(i);
    }
}

BENCHMARK(BM_ParseOnly)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SchemaWalk)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CsrFamilyWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrammarRun)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(1);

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
