#pragma once
// A grammar-run workspace for the engine tests. The driver always checks the built-in user "0", so
// this prepares that user: a fresh result table in its workspace database, the fixture product copied
// into a temporary workspace folder as its repositories, and a temporary program root whose
// data/model_schema and rule files are written by each test (tiny schemas and test-only rules).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/common/session_controller.h"
#include "base/common/user.h"
#include "base/constant/kestrel_constant.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/kestrel_path.h"
#include "support/test_env.h"

namespace grammartest {

namespace fs = std::filesystem;

class GrammarWorkspace {
  public:
    GrammarWorkspace() : user_(base::common::SessionController::defaultUser()) {
        base::util::KestrelPath::createDirs();
        fs::create_directories(user_.userDataDir());
        dbPath_ = user_.currentWorkspaceDbPath();
        exec("BEGIN;\n" + test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / "initWorkspaceDB.sql") +
             "\nCOMMIT;");
        exec("DELETE FROM consistency_check_result_v4");
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace_.path(), fs::copy_options::recursive);
        user_.setCurrentWorkspacePath(workspace_.str());
        user_.setNeedRefresh(false);
        base::common::RepoPathMap repos;
        for (const char* name : {"vpd", "mdb_interface", "rackmount", "sensor_app"}) {
            repos[name] = (workspace_.path() / name).string();
        }
        user_.setRepoPaths(repos);
        user_.setSouthRebuildBranch(false);
        // The shipped helper scripts, so that the duplicate-key step runs for real.
        const fs::path tools = fs::path(KESTREL_BIN_DIR) / "tools";
        if (fs::is_directory(tools)) {
            fs::copy(tools, root_.path() / "tools", fs::copy_options::recursive);
        }
        fs::create_directories(root_.path() / "data" / "model_schema");
        base::constant::setWorkPath(root_.str());
    }
    ~GrammarWorkspace() { base::constant::setWorkPath(KESTREL_BIN_DIR); }
    GrammarWorkspace(const GrammarWorkspace&) = delete;
    GrammarWorkspace& operator=(const GrammarWorkspace&) = delete;

    base::common::User& user() { return user_; }
    const fs::path& workspace() const { return workspace_.path(); }

    // A file of the program root ("data/complex_rules.json", "data/model_schema/x.json", ...).
    void writeData(const std::string& rel, const std::string& content) const { root_.write(rel, content); }
    // A file of the workspace ("sensor_app/mds/service.json", ...).
    void writeRepoFile(const std::string& rel, const std::string& content) const { workspace_.write(rel, content); }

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

  private:
    base::common::User& user_;
    test::TempDir workspace_;
    test::TempDir root_;
    std::string dbPath_;
};

}  // namespace grammartest
