#pragma once
// Databases for the data-access tests: the default user's databases below the test HOME, created from
// the real schema scripts, and small raw-SQL helpers to arrange and inspect rows.
#include <filesystem>
#include <string>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace daotest {

inline std::string script(const std::string& name) {
    return test::readFile(std::filesystem::path(KESTREL_SOURCE_DIR) / "resources" / name);
}

inline base::common::users::User& user() {
    return base::common::users::SessionController::defaultUser();
}

inline void exec(const std::string& dbPath, const std::string& sql) {
    base::sqlite::sqlExec(base::sqlite::DbConnections::get(dbPath), sql);
}

inline void exec(const std::string& dbPath, const std::string& sql, const std::vector<std::string>& values) {
    base::sqlite::sqlExec(base::sqlite::DbConnections::get(dbPath), sql, values);
}

inline base::sqlite::SqlRows query(const std::string& dbPath, const std::string& sql,
                                   const std::vector<std::string>& values = {}) {
    return base::sqlite::sqlGetResult(base::sqlite::DbConnections::get(dbPath), sql, values);
}

inline std::string commonDb() {
    return base::util::files::KestrelPath::commonDb().string();
}

// The user database (with the workspace tables of the default workspace) and the common database.
inline void prepareUserDb() {
    base::util::files::KestrelPath::createDirs();
    const std::string db = user().userDbPath();
    exec(db, script("initUserDB.sql"));
    exec(db, script("initWorkspaceDB.sql"));
    exec(commonDb(), script("initCommonDB.sql"));
}

// The database file of a further workspace, created from the workspace script.
inline std::string prepareWorkspaceDb(const std::string& defaultName, const std::string& name) {
    user().refreshWorkspaceNames(defaultName, "", {name});
    std::filesystem::create_directories(user().userDataDir());
    const std::string db = user().getWorkspaceDbPath(name);
    exec(db, script("initWorkspaceDB.sql"));
    return db;
}

// Back to no known workspace: every workspace database path is the user database.
inline void resetWorkspaces() {
    user().refreshWorkspaceNames("", "", {});
}

using test::HiddenTable;

}  // namespace daotest
