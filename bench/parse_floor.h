#pragma once
// The floor of a parse refresh over a generated workspace: read and parse each model file with nlohmann and
// insert the rows a real parser run writes (taken once from such a run) with raw prepared statements in one
// transaction. Used by the parser benchmark and by the whole-run benchmark of kestrel-check.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/common/users/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/string_util.h"
#include "installed_files.h"
#include "parser_workspace_gen.h"

namespace parserbench {

using benchfiles::readAll;
using benchfiles::workspaceScript;

// A user of its own on the workspace, hence a fresh workspace database created from the workspace script.
// HOME must already point at the benchmark's private folder.
struct FreshWorkspace {
    std::unique_ptr<base::common::users::User> user;
    std::string dbPath;

    FreshWorkspace(const GeneratedWorkspace& ws, const std::string& script) {
        static int counter = 0;
        user = std::make_unique<base::common::users::User>("bench-" + std::to_string(::getpid()) + "-" +
                                                           std::to_string(counter++));
        fs::create_directories(user->userDataDir());
        user->setCurrentWorkspacePath(ws.root.string());
        user->setNeedRefresh(false);
        user->setRepoPaths(ws.repos);
        dbPath = user->currentWorkspaceDbPath();
        base::sqlite::sqlExec(base::sqlite::DbConnections::get(dbPath), "BEGIN;\n" + script + "\nCOMMIT;");
    }
    ~FreshWorkspace() {
        base::sqlite::DbConnections::close(dbPath);
        std::error_code ec;
        fs::remove(dbPath, ec);
    }
    FreshWorkspace(const FreshWorkspace&) = delete;
    FreshWorkspace& operator=(const FreshWorkspace&) = delete;
};

// Runs the parser of each model as the grammar check does (new batch id, cleanData, writeData). Answers the
// number of models whose writeData failed; `millis`, when given, gets the wall time of each model.
inline int parseModels(base::common::users::User& user, const std::vector<std::string>& models,
                       std::map<std::string, double>* millis = nullptr) {
    int failed = 0;
    for (const std::string& model : models) {
        const auto start = std::chrono::steady_clock::now();
        base::task::parser::ParserContext context(user);
        context.modelName = model;
        context.currentBatchId = base::util::getTimeStamp();
        std::unique_ptr<base::task::parser::ParserBase> parser =
            base::task::parser::DefaultParser::findStrategy(model).getFunc(user);
        parser->cleanData(context);
        failed += parser->writeData(context).errorCode ? 0 : 1;
        if (millis != nullptr) {
            (*millis)[model] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    return failed;
}

// Every parse-table row of a database, without Id: table -> (columns, rows).
struct TableRows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
using Snapshot = std::map<std::string, TableRows>;

inline Snapshot snapshot(const std::string& dbPath) {
    sqlite3* db = base::sqlite::DbConnections::get(dbPath);
    Snapshot out;
    for (const auto& t : base::sqlite::sqlGetResult(
             db, "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%BatchId%' ORDER BY name")) {
        TableRows table;
        for (const auto& col : base::sqlite::sqlGetResult(db, "SELECT name FROM pragma_table_info(?)", {t[0]})) {
            if (col[0] != "Id") {
                table.columns.push_back(col[0]);
            }
        }
        std::string cols;
        for (const std::string& c : table.columns) {
            cols += (cols.empty() ? "" : ",") + c;
        }
        table.rows = base::sqlite::sqlGetResult(db, "SELECT " + cols + " FROM " + t[0]);
        if (!table.rows.empty()) {
            out[t[0]] = std::move(table);
        }
    }
    return out;
}

inline std::size_t rowCount(const Snapshot& s) {
    std::size_t n = 0;
    for (const auto& [name, table] : s) {
        n += table.rows.size();
    }
    return n;
}

// The rows a real parser run of those models writes into a fresh database.
inline Snapshot parsedRows(const GeneratedWorkspace& ws, const std::string& script,
                           const std::vector<std::string>& models) {
    FreshWorkspace fresh(ws, script);
    parseModels(*fresh.user, models);
    return snapshot(fresh.dbPath);
}

// The files of those models, each once (a file of both trees belongs to two models).
inline std::vector<fs::path> filesOf(const GeneratedWorkspace& ws, const std::vector<std::string>& models) {
    std::vector<fs::path> files;
    for (const std::string& model : models) {
        auto it = ws.filesByModel.find(model);
        if (it == ws.filesByModel.end()) {
            continue;
        }
        for (const fs::path& file : it->second) {
            if (std::find(files.begin(), files.end(), file) == files.end()) {
                files.push_back(file);
            }
        }
    }
    return files;
}

// The floor itself: read and parse every file, then insert `rows` into db in one transaction.
inline void runFloor(sqlite3* db, const std::vector<fs::path>& files, const Snapshot& rows) {
    for (const fs::path& file : files) {
        const std::string text = readAll(file);
        if (file.extension() == ".lua") {
            benchmark::DoNotOptimize(text.data());
            continue;
        }
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(doc);
    }
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [name, table] : rows) {
        std::string cols;
        std::string marks;
        for (const std::string& c : table.columns) {
            cols += (cols.empty() ? "" : ",") + c;
            marks += marks.empty() ? "?" : ",?";
        }
        const std::string sql = "INSERT INTO " + name + " (" + cols + ") VALUES (" + marks + ")";
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        for (const auto& row : table.rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                sqlite3_bind_text(stmt, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                                  SQLITE_STATIC);
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace parserbench
