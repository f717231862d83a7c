#pragma once
// The frame of the consistency benchmarks: a generated ~1,000-file product workspace parsed once into its
// tables, the configured rules grouped by model, the timed run of all models at once (each on a thread of
// its own, findings stored) and its floor: the same models at once, each reading every row of its source
// tables once, file by file through the tables' path index, without any rule. Check and floor take turns in
// every iteration, so a change of the machine's load between them reaches both.
#include <benchmark/benchmark.h>
#include <time.h>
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

#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/file_path_resolver.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/string_util.h"
#include "installed_files.h"
#include "parser_workspace_gen.h"

namespace consbench {

namespace fs = std::filesystem;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::strategy::DefaultCheck;
using base::task::parser::DefaultParser;
using base::task::parser::ParserContext;
using base::util::json::FastJsonObject;

using benchfiles::readAll;

// A source table of a model's rules and the files it holds.
struct SourceTable {
    std::shared_ptr<base::dao::BaseDao> dao;
    std::vector<std::string> files;
};

// One model's share of the check: its rules and, per rule, the files of its source table; and its source
// tables, each once, for the floor.
struct ModelWork {
    std::string model;
    std::vector<FastJsonObject> definitions;
    std::map<std::string, std::vector<std::string>> filesByRule;
    std::vector<SourceTable> sources;
};

struct Fixture {
    fs::path root;
    parserbench::GeneratedWorkspace ws;
    std::string dbPath;
    std::vector<ModelWork> work;
    // Tables the rules look rows up in, each read once in full by the floor (shared out among its models).
    std::vector<std::string> lookupTables;
    std::int64_t fedRows = 0;  // rows handed to rules per run

    // tmpName: the temporary folder's name, ending in "XXXXXX"; models: the models checked, all when empty;
    // lookups: the tables the rules look rows up in.
    Fixture(const std::string& tmpName, const std::set<std::string>& models, std::vector<std::string> lookups = {})
        : lookupTables(std::move(lookups)) {
        std::string tmpl = "/tmp/" + tmpName;
        root = ::mkdtemp(tmpl.data());
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        base::util::files::KestrelPath::createDirs();
        base::common::users::SessionController::installDbOwners();
        ws = parserbench::generateParserWorkspace(root / "ws");
        const fs::path source = benchfiles::installRoot();

        base::common::users::User& user = base::common::users::SessionController::defaultUser();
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
            const bool known = std::any_of(w.sources.begin(), w.sources.end(), [&dao](const SourceTable& t) {
                return t.dao->toString() == dao->toString();
            });
            if (!known) {
                w.sources.push_back({dao, files});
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
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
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
    // As the task's run: the files' pages are found by the source tables' paths, resolved once per table.
    context.filePathResolver = std::make_shared<base::task::parser::FilePathResolver>();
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

// CPU seconds of the calling thread so far: what a model's share costs, whatever the machine's load.
inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double maxOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs body(i) for every model i at once, each on a thread of its own; the first failure is thrown.
inline void eachModelAtOnce(const Fixture& f, const std::function<void(std::size_t)>& body) {
    std::vector<std::thread> threads;
    std::vector<std::string> failures(f.work.size());
    for (std::size_t i = 0; i < f.work.size(); ++i) {
        threads.emplace_back([&body, &failures, i] {
            try {
                body(i);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }
}

inline std::int64_t copyRows(const base::util::KestrelResult<base::util::domain::SqlRow>& result) {
    if (!result.errorCode) {
        throw std::runtime_error(result.msg);
    }
    for (const auto& row : result.data) {
        base::task::consistency::RowMap copy(row.begin(), row.end());
        benchmark::DoNotOptimize(copy);
    }
    return static_cast<std::int64_t>(result.data.size());
}

// The floor of model i: every row of its source tables once, file by file through the table's path index (in
// the trees' shared tables only the model's own tree's rows), and its share of the look-up tables once in
// full. Answers the rows read.
inline std::int64_t floorOfModel(const Fixture& f, std::size_t i) {
    const ModelWork& w = f.work[i];
    const bool tree = w.model == "device_tree" || w.model == "resource_tree";
    std::int64_t rows = 0;
    for (const SourceTable& table : w.sources) {
        for (const std::string& file : table.files) {
            base::util::domain::SqlContext query;
            base::util::domain::WhereData terms{{"FilePath", file}};
            if (tree) {
                terms.put("TableType", w.model);
            }
            query.appendWhere(terms);
            query.orderBy.push_back({"Id", "ASC"});
            rows += copyRows(table.dao->getData(query));
        }
    }
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    for (std::size_t t = i; t < f.lookupTables.size(); t += f.work.size()) {
        base::dao::BaseDao all(user);
        all.tableName = f.lookupTables[t];
        rows += copyRows(all.getData(base::util::domain::SqlContext()));
    }
    return rows;
}

// The whole floor, its models at once as the check runs them. Answers the rows read.
inline std::int64_t runFloor(const Fixture& f, std::vector<double>* cpuSeconds = nullptr) {
    std::vector<std::int64_t> rows(f.work.size());
    if (cpuSeconds != nullptr) {
        cpuSeconds->assign(f.work.size(), 0);
    }
    eachModelAtOnce(f, [&f, &rows, cpuSeconds](std::size_t i) {
        const double start = threadCpuSeconds();
        rows[i] = floorOfModel(f, i);
        if (cpuSeconds != nullptr) {
            (*cpuSeconds)[i] = threadCpuSeconds() - start;
        }
    });
    std::int64_t total = 0;
    for (std::int64_t n : rows) {
        total += n;
    }
    return total;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the check of every model at once and the floor, in turns (the check first in every
// other iteration), and reports the check's time; ratio_to_floor is total check time over total floor time.
// Argument 1: also each rule's time (and findings with findingsPerRule).
inline void runCheck(benchmark::State& state, Fixture& f, bool findingsPerRule = false) {
    double checkSeconds = 0;
    double floorSeconds = 0;
    std::int64_t floorRows = 0;
    std::vector<double> modelSeconds(f.work.size());
    std::vector<double> modelCpu(f.work.size());
    std::vector<double> floorCpu;
    double checkCpuSeconds = 0;
    double floorCpuSeconds = 0;
    bool checkFirst = true;
    for (auto _ : state) {
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(f.dbPath), "DELETE FROM consistency_check_result_v4");
        double check = 0;
        double floor = 0;
        try {
            for (int turn = 0; turn < 2; ++turn) {
                const auto begin = std::chrono::steady_clock::now();
                if ((turn == 0) == checkFirst) {
                    eachModelAtOnce(f, [&f, &modelSeconds, &modelCpu](std::size_t i) {
                        const auto start = std::chrono::steady_clock::now();
                        const double cpuStart = threadCpuSeconds();
                        checkModel(f.work[i]);
                        modelCpu[i] = threadCpuSeconds() - cpuStart;
                        modelSeconds[i] = secondsSince(start);
                    });
                    check = secondsSince(begin);
                    checkCpuSeconds += maxOf(modelCpu);
                } else {
                    floorRows = runFloor(f, &floorCpu);
                    floor = secondsSince(begin);
                    floorCpuSeconds += maxOf(floorCpu);
                }
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        checkFirst = !checkFirst;
        checkSeconds += check;
        floorSeconds += floor;
        state.SetIterationTime(check);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["check_ms"] = checkSeconds / n * 1000;
    state.counters["floor_ms"] = floorSeconds / n * 1000;
    state.counters["ratio_to_floor"] = floorSeconds > 0 ? checkSeconds / floorSeconds : 0;
    // The same for the CPU time of the costliest model's thread, of the check and of the floor: less moved
    // by the machine's load than the wall times (work the rules hand to threads of their own is left out).
    state.counters["cpu_ratio_to_floor"] = floorCpuSeconds > 0 ? checkCpuSeconds / floorCpuSeconds : 0;
    state.counters["rows"] = static_cast<double>(f.fedRows);
    state.counters["floor_rows"] = static_cast<double>(floorRows);
    state.counters["findings"] = static_cast<double>(f.count("consistency_check_result_v4"));
    for (std::size_t i = 0; i < f.work.size(); ++i) {
        state.counters[f.work[i].model + "_ms"] = modelSeconds[i] * 1000;  // the last run
        state.counters[f.work[i].model + "_cpu_ms"] = modelCpu[i] * 1000;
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

// The floor alone, for a look at its own spread.
inline void runFloorOnly(benchmark::State& state, const Fixture& f) {
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = runFloor(f);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace consbench
