/*
 * Builds a workspace for a test: a user, that user's SQLite database filled by the schema script,
 * and a temporary folder for repositories. A fresh user gets a database of its own, while the
 * other kinds share the default user's, which is emptied first. A grammar run also gets the
 * product fixture and a private program root. Tests then copy in fixtures, map repository names to
 * folders and, if they need history, turn those folders into git repositories. The SQL helpers all
 * work on the one database path chosen at construction.
 */
#include "support/test_workspace.h"

#include <unistd.h>

#include <atomic>

#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_paths.h"

namespace test {

namespace {

// The process id keeps parallel test processes apart and the counter keeps users within one
// process apart: process 4711 yields ws-test-4711-0, then ws-test-4711-1.
std::string nextUserId() {
    static std::atomic<int> counter{0};
    return "ws-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

void execOn(const std::string& dbPath, const std::string& sql, const std::vector<std::string>& values) {
    sqlite3* db = base::sqlite::DbConnections::get(dbPath);
    if (values.empty()) {
        base::sqlite::sqlExec(db, sql);  // may hold several statements
    } else {
        base::sqlite::sqlExec(db, sql, values);
    }
}

}  // namespace

fs::path fixtureProduct() {
    return fs::path(KESTREL_FIXTURES_DIR) / "product";
}

fs::path brokenTwin(const std::string& fault) {
    return fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
}

std::string workspaceScript() {
    return readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / "initWorkspaceDB.sql");
}

TestWorkspace::TestWorkspace(WorkspaceFor kind) {
    if (kind == WorkspaceFor::freshUser) {
        ownUser_.emplace(nextUserId());
        // Points into ownUser_, so it is valid only as long as that member stays in place; the
        // other branch borrows the process's shared user.
        user_ = &*ownUser_;
    } else {
        user_ = &base::common::users::SessionController::defaultUser();
    }
    base::util::files::KestrelPath::createDirs();
    // SQLite can create a missing database file but not its folder, so the folders come before the
    // first exec.
    fs::create_directories(user_->userDataDir());
    dbPath_ = user_->currentWorkspaceDbPath();
    exec("BEGIN;\n" + workspaceScript() + "\nCOMMIT;");  // one commit: fast set-up
    if (kind != WorkspaceFor::freshUser) {
        // One database per process for the engine user: empty what an earlier test left.
        for (const auto& row : query("SELECT name FROM sqlite_master WHERE type='trigger'")) {
            // Triggers go before the rows, since one left by an earlier test could fire on the
            // deletes below or block them.
            exec("DROP TRIGGER \"" + row[0] + "\"");
        }
        for (const auto& row :
             query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")) {
            // The tables stay and only their rows go. SQLite's own tables are left out by the
            // query, so an AUTOINCREMENT column would go on counting from its old value.
            exec("DELETE FROM \"" + row[0] + "\"");
        }
    }
    user_->setCurrentWorkspacePath(workspace_.str());
    user_->setNeedRefresh(false);
    if (kind != WorkspaceFor::freshUser) {
        // The default user outlives this object, so the repository map of an earlier test is
        // cleared here; a grammar run sets its own below.
        user_->setRepoPaths({});
    }
    if (kind == WorkspaceFor::grammarRun) {
        fs::copy(fixtureProduct(), workspace_.path(), fs::copy_options::recursive);
        std::map<std::string, std::string> repos;
        for (const char* name : {"vpd", "mdb_interface", "rackmount", "sensor_app"}) {
            repos[name] = name;
        }
        setRepos(repos);
        user_->setSouthRebuildBranch(false);
        // From here on, a set programRoot_ also marks a grammar run: writeData and the destructor
        // test it.
        programRoot_.emplace();
        // The shipped helper scripts, so that the duplicate-key step runs for real.
        const fs::path tools = fs::path(KESTREL_BIN_DIR) / "tools";
        if (fs::is_directory(tools)) {
            fs::copy(tools, programRoot_->path() / "tools", fs::copy_options::recursive);
        }
        fs::create_directories(programRoot_->path() / "data" / "model_schema");
        // This setting outlives the object, so two grammar-run workspaces alive at once would
        // redirect each other.
        base::constant::setWorkPath(programRoot_->str());
    }
}

TestWorkspace::~TestWorkspace() {
    if (programRoot_) {
        // Runs before the members are destroyed, so the work path has left the temporary root by
        // the time that folder is removed. It goes back to the bin folder, not to whatever was set
        // before.
        base::constant::setWorkPath(KESTREL_BIN_DIR);
    }
}

void TestWorkspace::writeData(const std::string& rel, const std::string& content) const {
    if (!programRoot_) {
        throw std::logic_error("writeData needs a grammar-run workspace");
    }
    programRoot_->write(rel, content);
}

bool TestWorkspace::copyFixture(const std::string& rel) const {
    const fs::path from = fs::path(KESTREL_FIXTURES_DIR) / rel;
    if (!fs::is_directory(from)) {
        return false;
    }
    // Files of the same name are replaced, but files that only the workspace has stay.
    fs::copy(from, workspace_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return true;
}

void TestWorkspace::overlayFixture(const std::string& rel) const {
    const fs::path from = fs::path(KESTREL_FIXTURES_DIR) / rel;
    if (!fs::is_directory(from)) {
        throw std::runtime_error("no fixture folder " + from.string());
    }
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (entry.is_regular_file()) {
            // Paths are kept relative to the fixture, so vpd/a.json below it is written as
            // vpd/a.json. Only regular files are carried over, so an empty fixture folder is not
            // created.
            write(fs::relative(entry.path(), from).string(), readFile(entry.path()));
        }
    }
}

void TestWorkspace::useFixture(const std::string& rel) {
    if (!copyFixture(rel)) {
        throw std::runtime_error("no fixture folder " + rel);
    }
    // Comes after the copy because the mapping is read from the folders on disk.
    mapRepoFolders();
}

void TestWorkspace::setRepos(const std::map<std::string, std::string>& nameToFolder) {
    base::common::users::RepoPathMap paths;
    for (const auto& [name, folder] : nameToFolder) {
        paths[name] = (workspace_.path() / folder).string();
    }
    // Replaces the whole map, so names set earlier and not given again are gone.
    user_->setRepoPaths(paths);
}

void TestWorkspace::mapRepoFolders() {
    std::map<std::string, std::string> repos;
    for (const auto& entry : fs::directory_iterator(workspace_.path())) {
        if (entry.is_directory()) {
            const std::string name = entry.path().filename().string();
            // Each top-level folder becomes a repository under its own name, including folders
            // that were there before the last fixture; loose files are passed over.
            repos[name] = name;
        }
    }
    setRepos(repos);
}

void TestWorkspace::makeGitRepos() {
    // The identity is made once and kept for later calls, and it must be in place before the first
    // commit.
    if (!gitIdentity_) {
        gitHome_.emplace();
        gitIdentity_ = std::make_unique<GitIdentity>(gitHome_->path());
    }
    for (const auto& [name, folder] : user_->repoPaths()) {
        // A mapped repository may have no folder yet.
        fs::create_directories(folder);
        commitAllIn(folder);
    }
}

std::string TestWorkspace::git(const std::string& repo, const std::vector<std::string>& args) const {
    // A name that is not mapped throws std::out_of_range.
    return runGitIn(user_->repoPaths().at(repo), args);
}

void TestWorkspace::exec(const std::string& sql, const std::vector<std::string>& values) const {
    execOn(dbPath_, sql, values);
}

base::sqlite::SqlRows TestWorkspace::query(const std::string& sql, const std::vector<std::string>& values) const {
    return base::sqlite::sqlGetResult(base::sqlite::DbConnections::get(dbPath_), sql, values);
}

std::int64_t TestWorkspace::count(const std::string& table, const std::string& where) const {
    // The condition is pasted in as SQL without the word WHERE: count("t", "a=1") runs SELECT
    // count(*) FROM t WHERE a=1. An aggregate without GROUP BY returns one row even for an empty
    // table, so [0][0] exists.
    return std::stoll(query("SELECT count(*) FROM " + table + (where.empty() ? "" : " WHERE " + where))[0][0]);
}

std::vector<std::string> TestWorkspace::column(const std::string& table, const std::string& col,
                                               const std::string& where) const {
    std::vector<std::string> out;
    // The order makes results comparable with a fixed list, and it requires the table to have an
    // Id column.
    for (const auto& row :
         query("SELECT " + col + " FROM " + table + (where.empty() ? "" : " WHERE " + where) + " ORDER BY Id")) {
        out.push_back(row[0]);
    }
    return out;
}

void TestWorkspace::storeResult(const std::map<std::string, std::string>& row) const {
    std::string cols;
    std::string marks;
    std::vector<std::string> values;
    for (const auto& [col, value] : row) {
        // Names, marks and values grow in the same pass, so they line up: {a: 1, b: 2} gives (a,b)
        // VALUES (?,?) with 1 and 2 bound. The row needs at least one column, as empty lists are
        // not valid SQL.
        cols += (cols.empty() ? "" : ",") + col;
        marks += marks.empty() ? "?" : ",?";
        values.push_back(value);
    }
    exec("INSERT INTO consistency_check_result_v4 (" + cols + ") VALUES (" + marks + ")", values);
}

HiddenTable::HiddenTable(std::string dbPath, std::string table) : dbPath_(std::move(dbPath)), table_(std::move(table)) {
    // Until destruction, statements naming the table fail as if it did not exist, while its rows
    // are kept under the new name.
    execOn(dbPath_, "ALTER TABLE " + table_ + " RENAME TO " + table_ + "_hidden", {});
}

HiddenTable::~HiddenTable() {
    // Renaming back fails if something has created a table under the old name meanwhile.
    execOn(dbPath_, "ALTER TABLE " + table_ + "_hidden RENAME TO " + table_, {});
}

}  // namespace test
