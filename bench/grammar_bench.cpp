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
// BM_CsrPropRules: the CSR walk of BM_SchemaWalk with the CSR property, reference and expression rules bound,
//   against the same walk with their ids removed from "complexRules" (a program root written at set-up),
//   both in every iteration; the counter "ratio" is bound / floor (goal: at most 2). The generated CSR files
//   carry what these rules read.
//
// The schemas and base rules are the shipped ones of data/ (work path = the source tree); KESTREL_BENCH_WORK_PATH
// names another program root (a folder holding data/ and tools/) to measure other schema sets.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "base/task/grammar/strategy/csr_prop/csr_prop_rule_table.h"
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

// Removes the CSR property rule ids from every "complexRules" array below node.
void unbindCsrPropRules(nlohmann::ordered_json& node) {
    if (node.is_object()) {
        if (auto rules = node.find("complexRules"); rules != node.end() && rules->is_array()) {
            nlohmann::ordered_json kept = nlohmann::ordered_json::array();
            for (const auto& id : *rules) {
                bool ours = false;
                for (const auto& entry : base::task::grammar::strategy::csr_prop::CSR_PROP_RULE_TABLE()) {
                    ours = ours || (id.is_string() && id.get<std::string>() == entry.ruleId);
                }
                if (!ours) {
                    kept.push_back(id);
                }
            }
            *rules = kept;
        }
        for (auto& [key, child] : node.items()) {
            unbindCsrPropRules(child);
        }
    } else if (node.is_array()) {
        for (auto& child : node) {
            unbindCsrPropRules(child);
        }
    }
}

// A program root with the data of `from` whose CSR schemas bind none of the CSR property rules.
fs::path writeRootWithoutCsrPropRules(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    fs::copy(from / "data", to / "data", fs::copy_options::recursive);
    for (const char* name : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
        const fs::path file = to / "data" / "model_schema" / name;
        nlohmann::ordered_json schema = nlohmann::ordered_json::parse(readAll(file));
        unbindCsrPropRules(schema);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << schema.dump(4);
    }
    return to;
}

struct Fixture {
    fs::path tmp;
    parserbench::GeneratedWorkspace ws;
    std::unique_ptr<GrammarCheck> check;
    // The schemas without the CSR property rules, and the CSR files walked with them.
    std::unique_ptr<GrammarCheck> checkWithoutCsrPropRules;
    ModelFiles csrWithoutPropRules;
    std::unique_ptr<GrammarCheckOption> option;
    std::vector<ModelFiles> models;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-grammar-bench-XXXXXX";
        tmp = ::mkdtemp(tmpl);
        fs::create_directories(tmp / "home");
        ::setenv("HOME", (tmp / "home").c_str(), 1);
        base::util::KestrelPath::createDirs();
        ws = parserbench::generateParserWorkspace(tmp / "ws", true);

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
        const std::string root =
            workPath != nullptr && *workPath != '\0' ? std::string(workPath) : sourceRoot().string();
        base::constant::setWorkPath(root);
        if (!fs::is_directory(base::constant::MODEL_SCHEMA_DIR())) {
            throw std::runtime_error("no schema folder " + base::constant::MODEL_SCHEMA_DIR());
        }
        GrammarCheck::loadRules();
        refreshParseTables(user);
        check = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(writeRootWithoutCsrPropRules(root, tmp / "root").string());
        checkWithoutCsrPropRules = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(root);
        option = std::make_unique<GrammarCheckOption>(false, false);

        for (ModelName model : kModels) {
            models.push_back(collect(user, model, *check));
        }
        csrWithoutPropRules = collect(user, ModelName::csr, *checkWithoutCsrPropRules);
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

    // The files of a model that get a file context with a schema, chosen as the driver chooses them.
    ModelFiles collect(base::common::User& user, ModelName model, const GrammarCheck& schemasOf) const {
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
                schemaName = schemasOf.getSchemaFileName(model, item);
            } catch (const std::runtime_error&) {
                continue;
            }
            auto schema = schemasOf.schemas().find(schemaName);
            if (schema == schemasOf.schemas().end()) {
                continue;
            }
            std::error_code ec;
            out.bytes += fs::file_size(item.filePath, ec);
            out.itemPaths.push_back(itemPath);
            out.schemas.push_back(schema->second.get());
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

// The driver's two passes over the prepared files of one model.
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

double g_csrPropRatio = 0;

void BM_CsrPropRules(benchmark::State& state) {
    const ModelFiles* bound = nullptr;
    for (const ModelFiles& m : fixture().models) {
        if (m.model == ModelName::csr) {
            bound = &m;
        }
    }
    const ModelFiles& floor = fixture().csrWithoutPropRules;
    using Clock = std::chrono::steady_clock;
    double boundSeconds = 0;
    double floorSeconds = 0;
    std::int64_t boundIssues = 0;
    std::int64_t floorIssues = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        ModelRun withRules = prepareRun(*bound);
        ModelRun withoutRules = prepareRun(floor);
        double seconds[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const bool runFloor = (pass == 0) == floorFirst;
            const auto start = Clock::now();
            walk(runFloor ? withoutRules : withRules);
            seconds[runFloor ? 1 : 0] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        floorFirst = !floorFirst;
        state.SetIterationTime(seconds[0]);
        boundSeconds += seconds[0];
        floorSeconds += seconds[1];
        boundIssues = 0;
        floorIssues = 0;
        for (const auto& c : withRules.contexts) {
            boundIssues += c->issuesCount();
        }
        for (const auto& c : withoutRules.contexts) {
            floorIssues += c->issuesCount();
        }
    }
    g_csrPropRatio = floorSeconds > 0 ? boundSeconds / floorSeconds : 0;
    state.SetLabel("csr");
    state.counters["files"] = static_cast<double>(bound->items.size());
    state.counters["floor_ms"] = floorSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = g_csrPropRatio;
    state.counters["issues"] = static_cast<double>(boundIssues);
    state.counters["floorIssues"] = static_cast<double>(floorIssues);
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
BENCHMARK(BM_GrammarRun)->Apply(modelArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsrPropRules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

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
    if (g_csrPropRatio > 0) {
        std::printf("CSR walk with the CSR property rules / without them: %.2fx (goal: at most 2x)\n", g_csrPropRatio);
    }
    benchmark::Shutdown();
    return 0;
}
