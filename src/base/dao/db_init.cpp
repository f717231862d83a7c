#include "base/dao/db_init.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/dao/check_result/consistency_rule_select_dao.h"
#include "base/dao/db_owner.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/file_walk.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::dao {

namespace fs = std::filesystem;

using base::sqlite::DbConnections;
using base::sqlite::SqlException;
using base::sqlite::sqlExec;
using base::sqlite::sqlGetResult;
using base::util::domain::SqlContext;
using base::util::domain::SqlUtil;
using base::util::files::FileOperate;
using base::util::files::KestrelPath;
using base::util::json::FastJsonObject;

namespace {

// The folder of a database file is normally made by the data-directory set-up; making it here as well
// lets a missing one heal. One that cannot be made is reported by the open ("Failed to open database.").
void prepareFolder(const std::string& dbPath) {
    std::error_code ec;
    fs::create_directories(fs::path(dbPath).parent_path(), ec);
}

// Runs scripts on the database file as one transaction: a script the library rejects leaves nothing of
// itself behind.
void runScripts(const std::string& dbPath, const std::vector<const std::string*>& scripts,
                const std::function<void(sqlite3*)>& after = {}) {
    prepareFolder(dbPath);
    runInTransaction(dbPath, [&](sqlite3* db) {
        for (const std::string* script : scripts) {
            sqlExec(db, *script);
        }
        if (after) {
            after(db);
        }
    });
}

// Rule files whose top-level keys are the rule ids, in seeding order.
std::vector<fs::path> ruleFiles() {
    return {base::constant::CONS_CHECK_CONFIG(), base::constant::BASE_RULES_CONFIG(),
            base::constant::COMPLEX_RULES_CONFIG(),
            KestrelPath::pluginsDataDir() / base::constant::RULE_DEFINE_FILENAME};
}

// The old list's rows, once moved, must not make a second current or default workspace in a list that
// already has rows; they then join with their flags cleared.
constexpr char COPY_TO_EMPTY_LIST_SQL[] =
    "INSERT OR IGNORE INTO workspace_list_v1 (Name, IsCurrent, IsDefault) "
    "SELECT Name, COALESCE(IsCurrent, '0'), COALESCE(IsDefault, '0') FROM workspace_list WHERE Name IS NOT NULL";
constexpr char COPY_TO_FILLED_LIST_SQL[] =
    "INSERT OR IGNORE INTO workspace_list_v1 (Name) SELECT Name FROM workspace_list WHERE Name IS NOT NULL";
constexpr char COPY_TO_WORKSPACES_SQL[] =
    "REPLACE INTO workspaces(Name, IsCurrent, IsDefault) SELECT Name, IsCurrent, IsDefault FROM workspace_list "
    "WHERE Name IS NOT NULL";
constexpr char MIGRATION_SAVEPOINT[] = "kestrel_migrate_workspaces";

}  // namespace

void initDatabase() {
    initUserDb(defaultDbOwner());
    initWorkspaceDatabase();

    const std::string commonScript = FileOperate::readFile(base::constant::INIT_COMMON_DB());
    runScripts(KestrelPath::commonDb().string(), {&commonScript});
}

std::optional<base::util::KestrelResult<std::string>> initUserDb(const DbOwner& owner) {
    // Both scripts are read before the database is touched, so a missing one leaves no empty file behind.
    const std::string userScript = FileOperate::readFile(base::constant::INIT_USER_DB());
    const std::string workspaceScript = FileOperate::readFile(base::constant::INIT_WORKSPACE_DB());
    const std::string dbPath = owner.userDbPath();
    runScripts(dbPath, {&userScript, &workspaceScript}, updateUserData);
    return initTaskSelected(dbPath);
}

void createWorkspaceDb(const std::string& dbPath) {
    const std::string workspaceScript = FileOperate::readFile(base::constant::INIT_WORKSPACE_DB());
    runScripts(dbPath, {&workspaceScript});
}

void initWorkspaceDatabase() {
    const std::string folder = defaultDbOwner().userDataDir();
    std::vector<std::string> dbFiles;
    base::util::files::traverseFiles(
        folder, "db", [&dbFiles](const fs::directory_entry& entry) { dbFiles.push_back(entry.path().string()); });
    if (dbFiles.empty()) {
        return;
    }
    for (const std::string& dbPath : dbFiles) {
        try {
            createWorkspaceDb(dbPath);
            initTaskSelected(dbPath);
        } catch (const SqlException& e) {
            // One broken workspace database must not keep the others (or the program) from starting.
            DEBUG_LOG_WARN("skip workspace database " + dbPath + ": " + e.toString());
            DbConnections::close(dbPath);
        }
    }
}

void updateUserData(sqlite3* db) {
    if (sqlGetResult(db, "SELECT * FROM sqlite_master WHERE type='table' AND name='workspace_list'").empty()) {
        return;
    }
    sqlExec(db, std::string("SAVEPOINT ") + MIGRATION_SAVEPOINT);
    try {
        const bool workspacesEmpty = sqlGetResult(db, "SELECT * FROM  workspaces").empty();
        const bool listEmpty = sqlGetResult(db, "SELECT Name FROM workspace_list_v1 LIMIT 1").empty();
        sqlExec(db, listEmpty ? COPY_TO_EMPTY_LIST_SQL : COPY_TO_FILLED_LIST_SQL);
        if (workspacesEmpty) {
            sqlExec(db, COPY_TO_WORKSPACES_SQL);
        }
        sqlExec(db, "DROP TABLE workspace_list");
        sqlExec(db, std::string("RELEASE ") + MIGRATION_SAVEPOINT);
    } catch (...) {
        try {
            sqlExec(db, std::string("ROLLBACK TO ") + MIGRATION_SAVEPOINT);
            sqlExec(db, std::string("RELEASE ") + MIGRATION_SAVEPOINT);
        } catch (const SqlException&) {
            // The original failure is the one worth reporting.
        }
        throw;
    }
}

std::optional<base::util::KestrelResult<std::string>> initTaskSelected(const std::string& userDbPath) {
    if (userDbPath.empty()) {
        return std::nullopt;
    }
    check_result::ConsistencyRuleSelectDao dao(userDbPath);
    // Seeded once, the selection is the user's: one they emptied stays empty.
    if (dao.wasSeeded(RULE_LIST_SELECT_TYPE)) {
        return std::nullopt;
    }

    SqlContext seeded;
    SqlUtil::formatWhere(seeded, "AND", {{"SelectType", RULE_LIST_SELECT_TYPE}});
    // A database of an older version holds its seeded selection without the mark. A failed read counts as
    // "not seeded": the insert below then reports the failure.
    if (dao.getData(seeded).count > 0) {
        dao.markSeeded(RULE_LIST_SELECT_TYPE);
        return std::nullopt;
    }

    std::vector<std::string> ruleIds;
    for (const fs::path& file : ruleFiles()) {
        const auto [ok, json] = FastJsonObject::tryParse(file, false);
        if (ok) {
            for (std::string& key : json.getKeys()) {
                ruleIds.push_back(std::move(key));
            }
        }
    }

    SqlContext rows;
    for (const std::string& id : ruleIds) {
        SqlUtil::formatInsert(
            {{"SelectValue", id}, {"SelectType", RULE_LIST_SELECT_TYPE}, {"Checkstatus", RULE_SELECTED_STATUS}}, rows);
    }
    base::util::KestrelResult<std::string> written = dao.insert(rows);
    // A mark that is not written leaves the rows, which the next start marks.
    if (written.errorCode) {
        dao.markSeeded(RULE_LIST_SELECT_TYPE);
    }
    return written;
}

}  // namespace base::dao
