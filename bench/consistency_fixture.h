#pragma once
// The frame of the consistency benchmarks: a generated ~1,000-file product workspace parsed once into its
// tables, the configured rules grouped by model, the timed run of all models at once (each on a thread of
// its own, findings stored) and the floor's paged reads of the same source rows without any rule.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/common/session_controller.h"
#include "base/common/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/fast_json_object.h"
#include "base/util/kestrel_path.h"
#include "base/util/string_util.h"
#include "installed_files.h"
#include "parser_workspace_gen.h"

namespace consbench {

namespace fs = std::filesystem;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::strategy::DefaultCheck;
using base::task::parser::DefaultParser;
using base::task::parser::ParserContext;
using base::util::FastJsonObject;

using benchfiles::readAll;

// One model's share of the check: its rules and, per rule, the files of its source table.
struct ModelWork {
    std::string model;
    std::vector<FastJsonObject> definitions;
    std::map<std::string, std::vector<std::string>> filesByRule;
};

struct Fixture {
    fs::path root;
    parserbench::GeneratedWorkspace ws;
    std::string dbPath;
    std::vector<ModelWork> work;
    // Source table (data-access class) -> its files, for the floor.
    std::map<std::string, std::vector<std::string>> filesByTable;
    // Each source table once: its data-access object and a model whose parser reads it.
    std::vector<std::pair<std::shared_ptr<base::dao::BaseDao>, std::string>> floorTables;
    std::int64_t fedRows = 0;    // rows handed to rules per run
    std::int64_t tableRows = 0;  // distinct source rows

    // tmpName: the temporary folder's name, ending in "XXXXXX"; models: the models checked, all when empty.
    Fixture(const std::string& tmpName, const std::set<std::string>& models) {
        std::string tmpl = "/tmp/" + tmpName;
        root = ::mkdtemp(tmpl.data());
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::KestrelPath::createDirs();
        ws = parserbench::generateParserWorkspace(root / "ws");
        const fs::path source = benchfiles::installRoot();

        base::common::User& user = base::common::SessionController::defaultUser();
        fs::create_directories(user.userDataDir());
        user.setCurrentWorkspacePath(ws.root.string());
        user.setNeedRefresh(false);
        user.setRepoPaths(ws.repos);
        dbPath = user.currentWorkspaceDbPath();
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(dbPath),
                              "BEGIN;\n" + benchfiles::workspaceScript() + "\nCOMMIT;");
        for (const char* model :
             {"factory", "mds", "device_tree", "resource_tree", "dds", "csr", "interface_mapping"}) {
            ParserContext context(user);
            context.modelName = model;
            context.currentBatchId = base::util::getTimeStamp();
            auto parser = DefaultParser::findStrategy(model).getFunc(user);
            parser->cleanData(context);
            parser->writeData(context);
        }

        const FastJsonObject rules(source / "data" / "cons_check.json", true);
        std::map<std::string, ModelWork> byModel;
        for (const auto& [ruleId, definition] : rules) {
            if (definition.getBool("disable", false) || DefaultCheck::findStrategyById(ruleId).isFallback()) {
                continue;
            }
            FastJsonObject def(definition.asObject());
            def.put("ruleId", ruleId);
            const std::string model = def.getString("modelEn");
            if (!models.empty() && models.count(model) == 0) {
                continue;
            }
            ModelWork& w = byModel[model];
            w.model = model;
            w.definitions.push_back(def);
            auto dao = DefaultCheck::findStrategyById(ruleId).getDao(user);
            std::vector<std::string> files;
            for (const auto& row : query("SELECT DISTINCT FilePath FROM " + dao->tableName)) {
                files.push_back(row[0]);
            }
            w.filesByRule[ruleId] = files;
            fedRows += count(dao->tableName);
            if (filesByTable.emplace(dao->toString(), files).second) {
                floorTables.push_back({dao, model});
                tableRows += count(dao->tableName);
            }
        }
        for (auto& [model, w] : byModel) {
            work.push_back(std::move(w));
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    base::sqlite::SqlRows query(const std::string& sql) const {
        return base::sqlite::sqlGetResult(base::sqlite::DbConnections::get(dbPath), sql);
    }
    std::int64_t count(const std::string& table) const {
        return std::stoll(query("SELECT count(*) FROM " + table)[0][0]);
    }
};

// Wall time per rule in the last run, the storing of findings left out (the models run at once, so these
// overlap).
inline std::map<std::string, double>& ruleMillis() {
    static std::map<std::string, double> millis;
    return millis;
}
inline std::mutex& ruleMillisMtx() {
    static std::mutex mtx;
    return mtx;
}

// What a task's run does after its preparation: file by file, every rule of the file over its pages (the
// rules of a file share the pages they read of one table), the findings stored together once due.
inline void checkModel(const ModelWork& w) {
    ConsistencyTask task(w.model, w.definitions);
    base::common::User& user = base::common::SessionController::defaultUser();
    std::vector<std::string> ids;
    std::map<std::string, std::vector<std::string>> rulesByFile;
    for (const auto& [ruleId, files] : w.filesByRule) {
        ids.push_back(ruleId);
        for (const std::string& file : files) {
            rulesByFile[file].push_back(ruleId);
        }
    }
    task.initFuncClass(ids);
    const auto ignore = task.getIgnoreData("");
    auto parser = DefaultParser::findStrategy(w.model).getFunc(user);
    ParserContext context(user);
    context.modelName = w.model;
    std::map<std::string, double> millis;
    base::task::consistency::PendingFindings pending;
    for (const auto& [file, rules] : rulesByFile) {
        base::task::consistency::SourcePages pages;
        for (const std::string& ruleId : rules) {
            const auto start = std::chrono::steady_clock::now();
            task.startCheckStrategy(ruleId, *parser, context, file, ignore, &pages, &pending);
            millis[ruleId] +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        pending.fileChecked(file, 0);
        if (pending.due()) {
            task.storeFindings(pending);
        }
    }
    task.storeFindings(pending);
    {
        std::lock_guard<std::mutex> lock(ruleMillisMtx());
        for (const auto& [ruleId, ms] : millis) {
            ruleMillis()[ruleId] = ms;
        }
    }
    if (!task.getTaskMsg().empty()) {
        throw std::runtime_error(task.getTaskMsg());
    }
}

// The timed check of every model at once, then its counters; floor reads the rows once and is timed
// best of three for the ratio. Argument 1: also each rule's time (and findings with findingsPerRule).
inline void runCheck(benchmark::State& state, Fixture& f, const std::function<std::int64_t()>& floor,
                     bool findingsPerRule = false) {
    double checkSeconds = 0;
    std::vector<double> modelSeconds(f.work.size());
    for (auto _ : state) {
        state.PauseTiming();
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(f.dbPath), "DELETE FROM consistency_check_result_v4");
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        std::vector<std::string> failures(f.work.size());
        for (std::size_t i = 0; i < f.work.size(); ++i) {
            threads.emplace_back([&f, &failures, &modelSeconds, i] {
                const auto start = std::chrono::steady_clock::now();
                try {
                    checkModel(f.work[i]);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
                modelSeconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (const std::string& failure : failures) {
            if (!failure.empty()) {
                state.SkipWithError(failure.c_str());
            }
        }
    }
    // The floor, best of three, for the ratio.
    double floorSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        floor();
        floorSeconds =
            std::min(floorSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["ratio_to_floor"] = (checkSeconds / static_cast<double>(state.iterations())) / floorSeconds;
    state.counters["rows"] = static_cast<double>(f.fedRows);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(f.fedRows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["findings"] = static_cast<double>(f.count("consistency_check_result_v4"));
    for (std::size_t i = 0; i < f.work.size(); ++i) {
        state.counters[f.work[i].model + "_ms"] = modelSeconds[i] * 1000;  // the last run
    }
    if (state.range(0) != 0) {
        for (const auto& [ruleId, ms] : ruleMillis()) {
            state.counters[ruleId + "_ms"] = ms;
        }
        if (findingsPerRule) {
            for (const auto& row :
                 f.query("SELECT RuleId, count(*) FROM consistency_check_result_v4 GROUP BY RuleId")) {
                state.counters[row[0] + "_findings"] = std::stod(row[1]);
            }
        }
    }
}

// The source rows of the fixture's rules, each table read once through the same paged reads, no rule.
// Answers the rows read.
inline std::int64_t readSourceRows(const Fixture& f) {
    base::common::User& user = base::common::SessionController::defaultUser();
    std::int64_t rows = 0;
    for (const auto& [dao, model] : f.floorTables) {
        ParserContext context(user);
        context.searchDao = dao;
        context.modelName = model;
        auto parser = DefaultParser::findStrategy(model).getFunc(user);
        for (const std::string& file : f.filesByTable.at(dao->toString())) {
            context.filePath = file;
            for (std::int64_t page = 0;; ++page) {
                context.pageSize = ConsistencyTask::DATA_READ_SIZE;
                context.offSet = page * ConsistencyTask::DATA_READ_SIZE;
                auto result = parser->readData(context);
                if (!result.errorCode || result.data.empty()) {
                    break;
                }
                for (const auto& row : result.data) {
                    base::task::consistency::RowMap copy(row.begin(), row.end());
                    benchmark::DoNotOptimize(copy);
                }
                rows += static_cast<std::int64_t>(result.data.size());
            }
        }
    }
    return rows;
}

}  // namespace consbench
