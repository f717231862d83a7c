// Cost of the coded interface mapping rules in the grammar walk: the interface_mapping walk (pre-check and
// check of every file, as BM_SchemaWalk of grammar_bench.cpp) with the shipped schema against the same walk
// with every "complexRules" removed from the schema, both measured in the same run on the generated
// workspace (bench/parser_workspace_gen.h with its cli, snmp and web_backend mapping files). Model and file
// contexts are prepared outside the timed part. Goal: the walk with the rules within 2x of the floor.
//
// Prints per run "ratio" (rules / floor, of the summed walks), "ratio_median" (of the median walks), "issues"
// the rules reported and "failedRules" (rules that threw). The two walks of an iteration alternate in order.
//
// BM_MappingModelRulesAgainstWalk times what the driver does for the model with the rules: the model's data
// (prepareData), the same two passes and the file-level rules of the Lua scripts and plug-ins, against the
// walk of the stripped schema; it prints "ratio_to_walk" (summed), "ratio_median" and the parts ("prepare_ms",
// "lua_ms").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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

#include <nlohmann/json.hpp>

#include "base/common/repo_manager/mapping_repo_manager.h"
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
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/files/kestrel_path.h"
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
using base::task::grammar::MappingFileContext;
using base::task::grammar::MappingModelContext;
using base::task::grammar::schema::ModelJsonSchema;
using base::task::grammar::schema::SchemaCheckPayLoad;
using base::util::json::JsonValue;

const ModelName MODEL = ModelName::interface_mapping;

using benchfiles::installRoot;
using benchfiles::readAll;

void stripComplexRules(nlohmann::ordered_json& node) {
    if (node.is_object()) {
        node.erase("complexRules");
        for (auto& [key, value] : node.items()) {
            stripComplexRules(value);
        }
    } else if (node.is_array()) {
        for (auto& item : node) {
            stripComplexRules(item);
        }
    }
}

// A program root whose mapping schema binds no coded rule; the rest of data/ and tools/ as shipped.
fs::path makeFloorRoot(const fs::path& target) {
    fs::create_directories(target);
    fs::copy(installRoot() / "data", target / "data", fs::copy_options::recursive);
    fs::create_directory_symlink(installRoot() / "tools", target / "tools");
    const fs::path schema = target / "data/model_schema/interface_mapping_schema.json";
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(readAll(schema));
    stripComplexRules(doc);
    std::ofstream(schema, std::ios::trunc) << doc.dump(4);
    return target;
}

// The mapping files with their schema roots in one schema set, and their duplicate-key annotations.
struct MappingFiles {
    std::vector<RepoFileItem> items;
    std::vector<std::string> itemPaths;
    std::vector<ModelJsonSchema*> schemas;
    std::vector<std::optional<JsonValue>> annotations;
};

struct Fixture {
    fs::path tmp;
    parserbench::GeneratedWorkspace ws;
    std::unique_ptr<GrammarCheck> rulesCheck;
    std::unique_ptr<GrammarCheck> floorCheck;
    std::unique_ptr<GrammarCheckOption> option;
    MappingFiles withRules;
    MappingFiles floor;
    // The mapping files without schema (Lua scripts, plug-ins, echoes) with their item paths.
    std::vector<RepoFileItem> otherItems;
    std::vector<std::string> otherPaths;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-mapping-bench-XXXXXX";
        tmp = ::mkdtemp(tmpl);
        fs::create_directories(tmp / "home");
        ::setenv("HOME", (tmp / "home").c_str(), 1);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        ws = parserbench::generateParserWorkspace(tmp / "ws", parserbench::WorkspaceOptions{.mixedMappingTypes = true});

        base::common::users::User& user = base::common::users::SessionController::defaultUser();
        fs::create_directories(user.userDataDir());
        user.setCurrentWorkspacePath(ws.root.string());
        user.setNeedRefresh(false);
        user.setRepoPaths(ws.repos);
        user.setSouthRebuildBranch(false);
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(user.currentWorkspaceDbPath()),
                              "BEGIN;\n" + benchfiles::workspaceScript() + "\nCOMMIT;");

        base::constant::setWorkPath(installRoot().string());
        GrammarCheck::loadRules();
        for (ModelName model : {ModelName::mds, ModelName::resource_tree, ModelName::interface_mapping}) {
            base::task::parser::ParserContext context(user);
            context.modelName = model.toString();
            context.currentBatchId = base::util::getTimeStamp();
            auto parser = base::task::parser::DefaultParser::findStrategy(model.toString()).getFunc(user);
            parser->cleanData(context);
            if (!parser->writeData(context).errorCode) {
                throw std::runtime_error("parse refresh failed for " + model.toString());
            }
        }
        option = std::make_unique<GrammarCheckOption>(false, false);
        rulesCheck = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(makeFloorRoot(tmp / "floor").string());
        floorCheck = std::make_unique<GrammarCheck>();
        base::constant::setWorkPath(installRoot().string());
        withRules = collect(user, *rulesCheck);
        floor = collect(user, *floorCheck);
        collectOthers(user);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    void collectOthers(base::common::users::User& user) {
        MappingModelContext modelContext(*option, MODEL, user);
        modelContext.isManifest = true;
        for (RepoFileItem& item : base::common::repo_manager::getFileItemsByModel(user, MODEL, false)) {
            if (item.subDir.isJson) {
                continue;
            }
            std::string itemPath = GrammarCheck::getItemFilePath(item, modelContext);
            if (!itemPath.empty()) {
                otherPaths.push_back(std::move(itemPath));
                otherItems.push_back(std::move(item));
            }
        }
    }

    MappingFiles collect(base::common::users::User& user, const GrammarCheck& check) const {
        MappingFiles out;
        MappingModelContext modelContext(*option, MODEL, user);
        modelContext.isManifest = true;
        for (RepoFileItem& item : base::common::repo_manager::getFileItemsByModel(user, MODEL, false)) {
            if (!item.subDir.isJson || !item.validJson) {
                continue;
            }
            const std::string itemPath = GrammarCheck::getItemFilePath(item, modelContext);
            if (itemPath.empty()) {
                continue;
            }
            std::string schemaName;
            try {
                schemaName = check.getSchemaFileName(MODEL, item);
            } catch (const std::runtime_error&) {
                continue;
            }
            auto schema = check.schemas().find(schemaName);
            if (schema == check.schemas().end()) {
                continue;
            }
            out.itemPaths.push_back(itemPath);
            out.schemas.push_back(schema->second.get());
            out.items.push_back(std::move(item));
        }
        base::task::grammar::FileContextMap files;
        for (std::size_t i = 0; i < out.items.size(); ++i) {
            files[out.items[i].filePath.string()] =
                std::make_unique<GrammarFileContext>(out.itemPaths[i], out.items[i], modelContext, out.schemas[i]);
        }
        if (std::optional<std::string> warning =
                base::task::grammar::checkDuplicateKeys(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), files)) {
            throw std::runtime_error("duplicate-key step failed: " + *warning);
        }
        for (const RepoFileItem& item : out.items) {
            out.annotations.push_back(files.at(item.filePath.string())->duplicateKeyTracker);
        }
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The contexts of the model as the driver has them before its two passes.
struct ModelRun {
    std::unique_ptr<MappingModelContext> model;
    std::vector<std::unique_ptr<GrammarFileContext>> contexts;
    std::vector<ModelJsonSchema*> schemas;
    // The files without schema, checked by their file-level rules.
    std::vector<std::unique_ptr<GrammarFileContext>> others;
};

// prepareModel false leaves the model's data for the caller to read.
ModelRun prepareRun(const MappingFiles& m, bool prepareModel = true) {
    ModelRun run{std::make_unique<MappingModelContext>(*fixture().option, MODEL,
                                                       base::common::users::SessionController::defaultUser()),
                 {},
                 {},
                 {}};
    run.model->isManifest = true;
    if (prepareModel) {
        run.model->prepareData();
    }
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        auto context = std::make_unique<MappingFileContext>(m.itemPaths[i], m.items[i], *run.model, m.schemas[i]);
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

// The two passes; returns the seconds they took.
double walk(ModelRun& run) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->preCheck(JsonValue(run.contexts[i]->fileContent.asObject()), *run.contexts[i]);
    }
    for (std::size_t i = 0; i < run.contexts.size(); ++i) {
        run.schemas[i]->check(SchemaCheckPayLoad(JsonValue(run.contexts[i]->fileContent.asObject()),
                                                 run.contexts[i]->duplicateKeyTracker),
                              *run.contexts[i]);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

// Ten walks each; MAPPING_BENCH_ITERS sets another count (a profile wants fewer or more).
benchmark::IterationCount iterations() {
    const char* text = std::getenv("MAPPING_BENCH_ITERS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 10;
}

void BM_MappingRulesAgainstFloor(benchmark::State& state) {
    double floorSeconds = 0;
    double rulesSeconds = 0;
    // Every walk's time, for the medians: on a shared machine single walks are disturbed either way.
    std::vector<double> floorTimes;
    std::vector<double> rulesTimes;
    std::int64_t issues = 0;
    std::int64_t floorIssues = 0;
    std::size_t failedRules = 0;
    std::size_t walked = 0;
    std::size_t iteration = 0;
    for (auto _ : state) {
        ++iteration;
        ModelRun floorRun = prepareRun(fixture().floor);
        ModelRun rulesRun = prepareRun(fixture().withRules);
        // Alternating which walk goes first, so neither profits from a warmer cache every time.
        double floorWalk = 0;
        double seconds = 0;
        if (iteration % 2 == 0) {
            seconds = walk(rulesRun);
            floorWalk = walk(floorRun);
        } else {
            floorWalk = walk(floorRun);
            seconds = walk(rulesRun);
        }
        floorSeconds += floorWalk;
        rulesSeconds += seconds;
        floorTimes.push_back(floorWalk);
        rulesTimes.push_back(seconds);
        state.SetIterationTime(seconds);
        issues = 0;
        floorIssues = 0;
        for (const auto& c : rulesRun.contexts) {
            issues += c->issuesCount();
        }
        for (const auto& c : floorRun.contexts) {
            floorIssues += c->issuesCount();
        }
        failedRules = rulesRun.model->errorRulesSet.size();
        walked = rulesRun.contexts.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorSeconds / n * 1e3;
    state.counters["rules_ms"] = rulesSeconds / n * 1e3;
    state.counters["ratio"] = floorSeconds > 0 ? rulesSeconds / floorSeconds : 0;
    state.counters["ratio_median"] = medianOf(floorTimes) > 0 ? medianOf(rulesTimes) / medianOf(floorTimes) : 0;
    state.counters["files"] = static_cast<double>(walked);
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["baseIssues"] = static_cast<double>(floorIssues);
    state.counters["failedRules"] = static_cast<double>(failedRules);
}

BENCHMARK(BM_MappingRulesAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations());

// The whole mapping model as the driver checks it: timed, the model's data (prepareData), the pre-check and
// check of every JSON file with every rule bound and the file-level rules of the Lua files; the floor, in
// the same run, the same JSON walk with the coded-rule bindings stripped (base rules kept), which needs no
// model data and runs nothing on the Lua files. Goal: within 2x of the walk.
void BM_MappingModelRulesAgainstWalk(benchmark::State& state) {
    const Fixture& f = fixture();
    double floorSeconds = 0;
    double rulesSeconds = 0;
    double prepareSeconds = 0;
    double luaSeconds = 0;
    std::int64_t issues = 0;
    std::int64_t luaIssues = 0;
    std::size_t failedRules = 0;
    std::size_t walked = 0;
    std::size_t others = 0;
    std::vector<double> floorTimes;
    std::vector<double> rulesTimes;
    std::size_t iteration = 0;
    for (auto _ : state) {
        ++iteration;
        ModelRun floorRun = prepareRun(f.floor);
        ModelRun rulesRun = prepareRun(f.withRules, false);
        for (std::size_t i = 0; i < f.otherItems.size(); ++i) {
            auto context = std::make_unique<MappingFileContext>(f.otherPaths[i], f.otherItems[i], *rulesRun.model);
            if (!context->skipCheck()) {
                rulesRun.others.push_back(std::move(context));
            }
        }
        // The floor goes first in odd iterations and last in even ones.
        double floorWalk = iteration % 2 == 1 ? walk(floorRun) : 0;
        const auto start = std::chrono::steady_clock::now();
        rulesRun.model->prepareData();
        const auto prepared = std::chrono::steady_clock::now();
        walk(rulesRun);
        const auto walkedAt = std::chrono::steady_clock::now();
        for (const auto& context : rulesRun.others) {
            context->check();
        }
        const auto end = std::chrono::steady_clock::now();
        if (iteration % 2 == 0) {
            floorWalk = walk(floorRun);
        }
        floorSeconds += floorWalk;
        floorTimes.push_back(floorWalk);
        const double seconds = std::chrono::duration<double>(end - start).count();
        rulesSeconds += seconds;
        rulesTimes.push_back(seconds);
        prepareSeconds += std::chrono::duration<double>(prepared - start).count();
        luaSeconds += std::chrono::duration<double>(end - walkedAt).count();
        state.SetIterationTime(seconds);
        issues = 0;
        luaIssues = 0;
        for (const auto& c : rulesRun.contexts) {
            issues += c->issuesCount();
        }
        for (const auto& c : rulesRun.others) {
            luaIssues += c->issuesCount();
        }
        failedRules = rulesRun.model->errorRulesSet.size();
        walked = rulesRun.contexts.size();
        others = rulesRun.others.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = floorSeconds / n * 1e3;
    state.counters["rules_ms"] = rulesSeconds / n * 1e3;
    state.counters["prepare_ms"] = prepareSeconds / n * 1e3;
    state.counters["lua_ms"] = luaSeconds / n * 1e3;
    state.counters["ratio_to_walk"] = floorSeconds > 0 ? rulesSeconds / floorSeconds : 0;
    state.counters["ratio_median"] = medianOf(floorTimes) > 0 ? medianOf(rulesTimes) / medianOf(floorTimes) : 0;
    state.counters["files"] = static_cast<double>(walked);
    state.counters["luaFiles"] = static_cast<double>(others);
    state.counters["issues"] = static_cast<double>(issues);
    state.counters["luaIssues"] = static_cast<double>(luaIssues);
    state.counters["failedRules"] = static_cast<double>(failedRules);
}

BENCHMARK(BM_MappingModelRulesAgainstWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations());

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!fs::is_directory(installRoot() / "data")) {
        std::fprintf(stderr, "no %s beside the programs\n", (installRoot() / "data").c_str());
        return 1;
    }
    const Fixture& f = fixture();
    std::printf("workspace: %zu files, %.1f MB; %zu mapping files walked\n", f.ws.fileCount,
                static_cast<double>(f.ws.bytes) / 1e6, f.withRules.items.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
