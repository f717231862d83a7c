#pragma once
// The consistency engine always checks the built-in user "0": this prepares that user's workspace
// database (fresh tables from the real workspace script) and, on request, the fixture product as its
// repositories, plus a few helpers to look into the tables.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/common/session_controller.h"
#include "base/common/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/kestrel_path.h"
#include "support/test_env.h"

namespace constest {

namespace fs = std::filesystem;

class ConsistencyWorkspace {
  public:
    ConsistencyWorkspace() : user_(base::common::SessionController::defaultUser()) {
        base::util::KestrelPath::createDirs();
        fs::create_directories(user_.userDataDir());
        dbPath_ = user_.currentWorkspaceDbPath();
        exec("BEGIN;\n" + test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / "initWorkspaceDB.sql") +
             "\nCOMMIT;");
        // One database per process: empty every table left by an earlier test.
        for (const auto& row : query("SELECT name FROM sqlite_master WHERE type='trigger'")) {
            exec("DROP TRIGGER \"" + row[0] + "\"");
        }
        for (const auto& row :
             query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")) {
            exec("DELETE FROM \"" + row[0] + "\"");
        }
        user_.setCurrentWorkspacePath(workspace_.str());
        user_.setNeedRefresh(false);
        user_.setRepoPaths({});
    }

    base::common::User& user() { return user_; }
    const fs::path& root() const { return workspace_.path(); }

    // The fixture product (or a broken twin below tests/fixtures) as the workspace's repositories.
    void useFixture(const std::string& rel = "product") {
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / rel, workspace_.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        base::common::RepoPathMap repos;
        for (const auto& entry : fs::directory_iterator(workspace_.path())) {
            if (entry.is_directory()) {
                repos[entry.path().filename().string()] = entry.path().string();
            }
        }
        user_.setRepoPaths(repos);
    }

    void exec(const std::string& sql, const std::vector<std::string>& values = {}) const {
        sqlite3* db = base::sqlite::DbConnections::get(dbPath_);
        if (values.empty()) {
            base::sqlite::sqlExec(db, sql);
        } else {
            base::sqlite::sqlExec(db, sql, values);
        }
    }
    base::sqlite::SqlRows query(const std::string& sql, const std::vector<std::string>& values = {}) const {
        return base::sqlite::sqlGetResult(base::sqlite::DbConnections::get(dbPath_), sql, values);
    }
    std::int64_t count(const std::string& table, const std::string& where = "") const {
        return std::stoll(query("SELECT count(*) FROM " + table + (where.empty() ? "" : " WHERE " + where))[0][0]);
    }

    // A stored result row with the given columns.
    void storeResult(const std::map<std::string, std::string>& row) const {
        std::string cols;
        std::string marks;
        std::vector<std::string> values;
        for (const auto& [col, value] : row) {
            cols += (cols.empty() ? "" : ",") + col;
            marks += marks.empty() ? "?" : ",?";
            values.push_back(value);
        }
        exec("INSERT INTO consistency_check_result_v4 (" + cols + ") VALUES (" + marks + ")", values);
    }

  private:
    base::common::User& user_;
    test::TempDir workspace_;
    std::string dbPath_;
};

// Polls until pred holds; false when it did not within the limit (a guard against hangs, not a timing).
inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace constest
