/*
 * Checks User against real folders and SQLite files in a temporary home. The fixture creates the
 * user database with an empty workspace list, and User derives its database and folder paths from
 * the default name, the current name and the rows of that list. Many tests then change the disk
 * behind its back, replacing, linking, locking or deleting a database, and expect the next call to
 * notice. The last two tests change the names from several threads while others read them.
 */
#include "base/common/users/user.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::users::User;
using base::common::users::WorkPathType;
using base::util::files::KestrelPath;

namespace {

// Runs SQL on a connection of the test's own.
void execSql(const fs::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    // The message is copied before SQLite's buffer is freed, and the handle is closed before the
    // result is asserted, so a failing statement leaks nothing. A failed ASSERT returns from this
    // helper only; the calling test carries on.
    char* err = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &err);
    const std::string message = err != nullptr ? err : "";
    sqlite3_free(err);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Opens read-only so that asking about a missing database does not create it; a file that cannot
// be opened counts as having no table.
bool tableExists(const fs::path& db, const std::string& table) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(handle);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return found;
}

// Gives each test its own home folder, user database and User. The paths in KestrelPath are shared
// static state, so they are set up before a test and reset after it. user_ is constructed before
// SetUp runs, so its paths have to be worked out when they are asked for.
class UserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KestrelPath::init(home_.path());
        KestrelPath::createDirs();
        // Opening a missing file for writing creates it, so this also brings the user database
        // into being.
        execSql(userDb(), "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);");
    }
    void TearDown() override { KestrelPath::reset(); }

    // The user database lies directly in the data folder, while the databases of other workspaces
    // lie in its user_0 subfolder.
    fs::path userDb() const { return KestrelPath::userDataDir() / "0.db"; }
    std::string workspaces() const { return KestrelPath::workspacesDir().string(); }

    // Binds the values instead of building them into the SQL, so a name such as o'neil can be
    // stored as it is.
    void addRow(const std::string& name, const std::string& origin, const std::string& type) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(userDb().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO workspace_list_v1 VALUES (?,?,?)", -1, &stmt, nullptr);
        int i = 0;
        for (const std::string* v : {&name, &origin, &type}) {
            // SQLite numbers its parameters from 1, hence the increment before use.
            sqlite3_bind_text(stmt, ++i, v->c_str(), -1, SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    test::TempDir home_;
    User user_{"0"};
};

TEST_F(UserTest, NewUserStartsWithDefaults) {
    EXPECT_EQ(user_.id, "0");
    EXPECT_EQ(user_.currentWorkspace(), "workspace");
    EXPECT_EQ(user_.defaultWorkspace(), "");
    EXPECT_TRUE(user_.nonDefaultWorkspaces().empty());
    EXPECT_FALSE(user_.southRebuildBranch());
    EXPECT_EQ(user_.currentSpacePathType(), WorkPathType::work_path);
    // The default name is still empty, and the default counts as known, so the empty name is
    // accepted until a refresh sets a real one.
    EXPECT_TRUE(user_.hasWorkspace(""));
    EXPECT_EQ(user_.userDbPath(), userDb().string());
    EXPECT_EQ(user_.userDataDir(), (KestrelPath::userDataDir() / "user_0").string());
    // Without a default name, even an unknown workspace maps to the user database. After a refresh
    // only the default one does, as the next tests rely on.
    EXPECT_EQ(user_.getWorkspaceDbPath("anything"), user_.userDbPath());
    EXPECT_EQ(user_.currentWorkspaceDbPath(), user_.userDbPath());
    EXPECT_EQ(base::common::users::getUserDbFile("0"), user_.userDbPath());
}

TEST_F(UserTest, WorkPathTypeTexts) {
    EXPECT_EQ(WorkPathType(WorkPathType::work_path).toString(), "work_path");
    EXPECT_EQ(WorkPathType(WorkPathType::user_path).toString(), "user_path");
    EXPECT_TRUE(WorkPathType(WorkPathType::user_path) == std::string("user_path"));
    EXPECT_FALSE(WorkPathType(WorkPathType::work_path) == WorkPathType(WorkPathType::user_path));
}

TEST_F(UserTest, DatabasePathsFollowTheDefaultWorkspace) {
    user_.refreshWorkspaceNames("main", "", {"ws2"});
    // The default "main" gives 0.db, and other names give user_0/<name>.db. "other" is not in the
    // refreshed list, so the path is derived without asking whether the workspace is known.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"main", userDb().string()},
        {"ws2", (KestrelPath::userDataDir() / "user_0" / "ws2.db").string()},
        {"other", (KestrelPath::userDataDir() / "user_0" / "other.db").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_.getWorkspaceDbPath(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(user_.currentWorkspaceDbPath(), userDb().string());
    user_.setCurrentWorkspace("ws2");
    EXPECT_EQ(user_.currentWorkspaceDbPath(), cases[1].expected);
}

TEST_F(UserTest, RefreshWorkspaceNamesPicksTheCurrentWorkspace) {
    const struct {
        std::string current;
        std::string expected;
    } cases[] = {{"", "main"}, {"ws2", "ws2"}};
    // An empty current name falls back to the default, and a given one is kept. Both cases use the
    // same User, so the second also shows that a refresh overrides the earlier choice.
    for (const auto& c : cases) {
        user_.refreshWorkspaceNames("main", c.current, {"ws2", "ws3"});
        EXPECT_EQ(user_.currentWorkspace(), c.expected);
        EXPECT_EQ(user_.defaultWorkspace(), "main");
        EXPECT_EQ(user_.nonDefaultWorkspaces(), (std::set<std::string>{"ws2", "ws3"}));
        EXPECT_TRUE(user_.hasWorkspace("ws3"));
        EXPECT_FALSE(user_.hasWorkspace(""));
    }
    // A refresh replaces the set of names instead of adding to it, so ws2 is forgotten.
    user_.refreshWorkspaceNames("main", "", {});
    EXPECT_FALSE(user_.hasWorkspace("ws2"));
}

TEST_F(UserTest, WorkspaceFolderComesFromTheWorkspaceList) {
    addRow("mine", "/srv/projects/mine", "user_path");
    addRow("ws3", "/srv/projects/ws3", "user_path");
    addRow("plain", "/ignored", "work_path");
    addRow("o'neil", "/srv/quoted", "user_path");
    // Only a user_path row supplies its OriginPath; a work_path row or no row gives the workspaces
    // folder plus the full name. So "group/ws3" finds the row ws3 and returns /srv/projects/ws3,
    // whereas "group/plain" finds a work_path row and keeps its group. Quotes in a name are plain
    // text to the lookup, so the last name matches no row.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"plain", workspaces() + "/plain"},
        {"unknown", workspaces() + "/unknown"},
        {"mine", "/srv/projects/mine"},
        // The lookup uses the last part of the name.
        {"group/ws3", "/srv/projects/ws3"},
        {"group/plain", workspaces() + "/group/plain"},
        {"o'neil", "/srv/quoted"},
        {"x' OR '1'='1", workspaces() + "/x' OR '1'='1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_.getWorkspacePath(c.name), c.expected) << c.name;
    }
}

TEST_F(UserTest, UserPathLookupSticksToThePathType) {
    addRow("mine", "/srv/projects/mine", "user_path");
    user_.getWorkspacePath("plain");
    EXPECT_EQ(user_.currentSpacePathType(), WorkPathType::work_path);
    user_.getWorkspacePath("mine");
    EXPECT_EQ(user_.currentSpacePathType(), WorkPathType::user_path);
    // "plain" has no row, and such a lookup leaves the type as it was. The value therefore tells
    // that some lookup has met a user_path row, not what the latest one found.
    user_.getWorkspacePath("plain");
    EXPECT_EQ(user_.currentSpacePathType(), WorkPathType::user_path);
}

TEST_F(UserTest, CurrentWorkspaceFolderIsCreatedOnlyWhenSetExplicitly) {
    const fs::path implicit = KestrelPath::workspacesDir() / "workspace";
    // The initial name "workspace" yields a path but no folder; after setCurrentWorkspace the
    // folder exists once the path has been read.
    EXPECT_EQ(user_.currentWorkspacePath(), implicit.string());
    EXPECT_FALSE(fs::exists(implicit));

    user_.setCurrentWorkspace("ws2");
    EXPECT_EQ(user_.currentWorkspacePath(), (KestrelPath::workspacesDir() / "ws2").string());
    EXPECT_TRUE(fs::is_directory(KestrelPath::workspacesDir() / "ws2"));

    const fs::path temp = KestrelPath::tempSpacesDir() / "ws2";
    // Asking for the temporary path is enough to create its folder.
    EXPECT_EQ(user_.currentWorkTempPath(), temp.string());
    EXPECT_TRUE(fs::is_directory(temp));

    // A path set directly is returned as given and takes the place of the one derived from the
    // name.
    user_.setCurrentWorkspacePath("/fixed/deps");
    EXPECT_EQ(user_.currentWorkspacePath(), "/fixed/deps");
}

TEST_F(UserTest, NamesThatLeaveTheirFolderAreRefused) {
    // Needed for the database case: with an empty default name every name would map to the user
    // database, and the one passed in would not become part of a path.
    user_.refreshWorkspaceNames("main", "", {});
    const struct {
        const char* what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"workspace folder", [&] { user_.getWorkspacePath("../escape"); },
         "File path contains symbolic link or path traversal."},
        {"temporary folder", [&] { user_.getWorkTempPath("../../escape"); },
         "File path contains symbolic link or path traversal."},
        {"database", [&] { user_.getWorkspaceDbPath("../../../escape"); },
         "File path contains symbolic link or path traversal."},
        {"bare slash", [&] { user_.getWorkTempPath("/"); }, "Child path is not standard."},
        {"user id", [] { base::common::users::getUserDbFile("../../x"); },
         "File path contains symbolic link or path traversal."},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records the failure without throwing by default, so an accepted name is
        // reported and the remaining cases still run.
        try {
            c.call();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // No folder called "escape" may appear beside the Kestrel folder as a result of the refused
    // calls.
    EXPECT_FALSE(fs::exists(KestrelPath::kestrelDir().parent_path() / "escape"));
}

TEST_F(UserTest, DatabaseThatBecameALinkIsRefusedAgain) {
    // Makes ws2 current, so that currentWorkspaceDbPath leads to ws2.db and not to the user
    // database.
    user_.refreshWorkspaceNames("main", "ws2", {"ws2"});
    const fs::path ws2 = KestrelPath::userDataDir() / "user_0" / "ws2.db";
    fs::create_directories(ws2.parent_path());
    const struct {
        const char* what;
        fs::path file;
        std::function<std::string()> path;
    } cases[] = {
        {"user database", userDb(), [&] { return user_.userDbPath(); }},
        {"workspace database", ws2, [&] { return user_.currentWorkspaceDbPath(); }},
    };
    const fs::path elsewhere = home_.path() / "elsewhere.db";
    // The link's target is a valid database, so the refusal must come from the link and not from a
    // missing or unreadable file.
    execSql(elsewhere, "CREATE TABLE t (a TEXT);");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case asks three times: with the ordinary file, with a link in its place, and after
        // the restore. The middle call must fail although the first passed, so an earlier good
        // answer may not stand in for a new check.
        EXPECT_EQ(c.path(), c.file.string());
        const fs::path kept = c.file.string() + ".kept";
        // ws2.db was not created, only its folder, so there is nothing to set aside in that case.
        // A database that does not exist yet still has a valid path.
        if (fs::exists(c.file)) {
            fs::rename(c.file, kept);
        }
        fs::create_symlink(elsewhere, c.file);
        try {
            c.path();
            ADD_FAILURE() << "a database that is a symbolic link was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "File path contains symbolic link or path traversal.");
        }
        fs::remove(c.file);
        if (fs::exists(kept)) {
            fs::rename(kept, c.file);
        }
        EXPECT_EQ(c.path(), c.file.string());
    }
}

// The paths handed to statements are remembered, not looked at: the statement's lease refuses the link, and
// nothing reaches the file the link names.
TEST_F(UserTest, StatementOnADatabaseThatBecameALinkIsRefused) {
    base::dao::BaseDao dao(user_);
    dao.tableName = "workspace_list_v1";
    // Runs one statement while the file is still ordinary, so the path is already in use before
    // the link appears. A true errorCode means success here.
    ASSERT_TRUE(dao.getData(base::util::domain::SqlContext()).errorCode);
    EXPECT_EQ(user_.currentWorkspaceDbPathForLease(), userDb().string());

    const fs::path elsewhere = home_.path() / "elsewhere.db";
    // The target has the same table, so a statement that followed the link would succeed and an
    // insert would leave a row to be counted below.
    execSql(elsewhere, "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);");
    fs::rename(userDb(), userDb().string() + ".kept");
    fs::create_symlink(elsewhere, userDb());
    // Unlike currentWorkspaceDbPath, this call still returns the path with a link in place; the
    // refusal has to come when a statement is run.
    EXPECT_EQ(user_.currentWorkspaceDbPathForLease(), userDb().string());
    base::util::domain::SqlContext row;
    row.insert = {{"Name", "ws"}, {"OriginPath", "/x"}, {"PathType", "work_path"}};
    for (const auto& statement : std::vector<std::function<void()>>{
             [&] { dao.getData(base::util::domain::SqlContext()); }, [&] { dao.insert(row); }}) {
        try {
            statement();
            ADD_FAILURE() << "a statement ran on a database that is a symbolic link";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "File path contains symbolic link or path traversal.");
        }
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(elsewhere.c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT count(*) FROM workspace_list_v1", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    sqlite3_close(handle);

    // Removing a symbolic link deletes the link and not its target. With the real file back, the
    // same dao must work again.
    fs::remove(userDb());
    fs::rename(userDb().string() + ".kept", userDb());
    EXPECT_TRUE(dao.insert(row).errorCode);
}

TEST_F(UserTest, UnreadableUserDatabaseFailsTheLookup) {
    fs::remove(userDb());
    EXPECT_THROW(user_.getWorkspacePath("ws"), base::sqlite::SqlException);
    EXPECT_FALSE(fs::exists(userDb()));  // a read does not create the database

    // The file now exists but lacks the list, so the error comes from SQLite; only its part of the
    // message is checked.
    execSql(userDb(), "CREATE TABLE other (x TEXT);");
    try {
        user_.getWorkspacePath("ws");
        ADD_FAILURE() << "lookup without the workspace list succeeded";
    } catch (const base::sqlite::SqlException& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: workspace_list_v1"), std::string::npos) << e.what();
    }

    // Once the list exists the same User finds rows again.
    execSql(userDb(),
            "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);"
            "INSERT INTO workspace_list_v1 VALUES ('ws','/srv/ws','user_path');");
    EXPECT_EQ(user_.getWorkspacePath("ws"), "/srv/ws");
}

TEST_F(UserTest, LookupFollowsAUserDatabaseCreatedAnew) {
    // This lookup makes User read the first file. A connection kept on the deleted file would
    // still see its empty table and miss the row added below.
    EXPECT_EQ(user_.getWorkspacePath("ws"), workspaces() + "/ws");
    fs::remove(userDb());
    execSql(userDb(), "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);");
    addRow("ws", "/srv/ws", "user_path");
    EXPECT_EQ(user_.getWorkspacePath("ws"), "/srv/ws");
}

TEST_F(UserTest, LookupWaitsForAWriterThatFinishesSoon) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(userDb().c_str(), &writer), SQLITE_OK);
    // The exclusive transaction keeps the lookup from reading, and its row is visible to others
    // only after the commit. Finding /srv/late therefore shows that the lookup waited instead of
    // failing or reporting no row.
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO workspace_list_v1 VALUES ('late','/srv/late','user_path');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    {
        // The pause has to stay shorter than the time a lookup is willing to wait. The jthread
        // joins at the end of the block, so the commit is over before the writer is closed.
        std::jthread release([writer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        });
        EXPECT_EQ(user_.getWorkspacePath("late"), "/srv/late");
    }
    sqlite3_close(writer);
}

TEST_F(UserTest, LookupFailsWhileAWriterKeepsTheDatabaseLocked) {
    User warm("0");
    warm.getWorkspacePath("ws");  // schema already read: the step meets the lock
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(userDb().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // user_ has to read the schema first and fails while preparing its statement; warm gets past
    // that and fails later, with another message. Both have the id "0", so the earlier lookup of
    // one does not prepare the other.
    const struct {
        const char* name;
        User* user;
        std::string message;
    } cases[] = {
        {"first lookup", &user_, "Failed to prepare statement: database is locked"},
        {"later lookup", &warm, "Failed to finalize statement."},
    };
    for (const auto& c : cases) {
        try {
            c.user->getWorkspacePath("ws");
            ADD_FAILURE() << c.name << " read through an exclusive lock";
        } catch (const base::sqlite::SqlException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // With the lock gone, the User whose lookup failed must answer normally again.
    EXPECT_EQ(user_.getWorkspacePath("ws"), workspaces() + "/ws");
}

TEST_F(UserTest, InactiveWorkspacesAreUnknownVisibleFoldersSortedIgnoringCase) {
    user_.refreshWorkspaceNames("main", "", {"ws2"});
    // Only "b" and "A" remain: .cache is hidden, main is the default, ws2 is in the refreshed
    // list, and c.txt below is a file and not a folder.
    for (const char* name : {"b", "A", ".cache", "main", "ws2"}) {
        fs::create_directories(KestrelPath::workspacesDir() / name);
    }
    test::TempDir stray;
    (void)stray.write("file.txt", "not a folder");
    fs::copy_file(stray.path() / "file.txt", KestrelPath::workspacesDir() / "c.txt");
    EXPECT_EQ(user_.getInactiveWorkspaces(), (std::vector<std::string>{"A", "b"}));
}

// A database whose folder is gone is inactive data too (a new workspace of its name is refused until it is
// deleted); its journal and run files, a hidden one and a known workspace's are not.
TEST_F(UserTest, ADatabaseWithoutItsFolderIsInactiveData) {
    user_.refreshWorkspaceNames("main", "", {"ws2"});
    fs::create_directories(KestrelPath::workspacesDir() / "both");
    fs::create_directories(user_.userDataDir());
    // "both" has a folder and a database but must be listed once. The files are empty, so the
    // listing has to go by name and kind and not by content.
    for (const char* file : {"gone.db", "both.db", "ws2.db", ".hidden.db", "x.db-journal", "y.db-run", "z.txt"}) {
        std::ofstream(fs::path(user_.userDataDir()) / file) << "";
    }
    // A folder whose name ends in .db is not a database, so "folder" must not appear in the
    // result.
    fs::create_directories(fs::path(user_.userDataDir()) / "folder.db");
    EXPECT_EQ(user_.getInactiveWorkspaces(), (std::vector<std::string>{"both", "gone"}));
}

TEST_F(UserTest, SouthRebuildFlagIsKeptPerWorkspace) {
    user_.refreshWorkspaceNames("main", "", {"ws2"});
    // Sets the flag of the current workspace, which is main after the refresh. Setting ws2 to
    // false must leave it alone, and the switch to ws2 then shows that workspace's own value.
    user_.setSouthRebuildBranch(true);
    user_.setWorkspaceSouthRebuild("ws2", false);
    EXPECT_TRUE(user_.southRebuildBranch());
    user_.setCurrentWorkspace("ws2");
    EXPECT_FALSE(user_.southRebuildBranch());
    user_.setWorkspaceSouthRebuild("ws2", true);
    EXPECT_TRUE(user_.southRebuildBranch());
    // ws9 has had no flag set, so it reads as false and does not inherit the true of ws2.
    user_.setCurrentWorkspace("ws9");
    EXPECT_FALSE(user_.southRebuildBranch());
}

// Points the work path at an empty temporary folder, so each test decides which
// initWorkspaceDB.sql is found there, if one is. The work path is global, so TearDown puts the
// binary folder back for later tests.
class UserWorkspaceScriptTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        base::constant::setWorkPath(root_.str());
        // With "main" as the default, ws2 and ws3 get database files of their own instead of
        // mapping to the user database.
        user_.refreshWorkspaceNames("main", "", {});
    }
    void TearDown() override {
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        UserTest::TearDown();
    }
    fs::path dbOf(const std::string& name) const { return KestrelPath::userDataDir() / "user_0" / (name + ".db"); }

    test::TempDir root_;
};

TEST_F(UserWorkspaceScriptTest, InitNonDefaultWorkspaceCreatesDatabaseAndFolder) {
    (void)root_.write("resources/initWorkspaceDB.sql",
                      "CREATE TABLE IF NOT EXISTS mds_factory (Id INTEGER PRIMARY KEY);\n"
                      "CREATE TABLE IF NOT EXISTS repo_remotes_data (RepoName TEXT);\n");
    user_.initNonDefaultWorkspace("ws2");
    EXPECT_TRUE(user_.hasWorkspace("ws2"));
    EXPECT_TRUE(tableExists(dbOf("ws2"), "mds_factory"));
    EXPECT_TRUE(tableExists(dbOf("ws2"), "repo_remotes_data"));
    EXPECT_TRUE(fs::is_directory(KestrelPath::workspacesDir() / "ws2"));

    // Running it again over existing rows keeps them.
    execSql(dbOf("ws2"), "INSERT INTO repo_remotes_data VALUES ('repo');");
    // The script runs on the existing database again, which its IF NOT EXISTS clauses allow. The
    // count of 1 below shows that the table was neither recreated nor emptied.
    user_.initNonDefaultWorkspace("ws2");
    sqlite3* db = nullptr;
    sqlite3_open(dbOf("ws2").c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM repo_remotes_data", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(UserWorkspaceScriptTest, ShippedWorkspaceScriptRunsTwice) {
    // Undoes the fixture's redirection, so the script delivered with the program is run. The
    // second call fails if one of its statements cannot be repeated.
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    user_.initNonDefaultWorkspace("ws2");
    user_.initNonDefaultWorkspace("ws2");
    EXPECT_TRUE(tableExists(dbOf("ws2"), "consistency_check_result_v4"));
}

TEST_F(UserWorkspaceScriptTest, InitNonDefaultWorkspaceFailuresLeaveNothingHalfWritten) {
    // Missing script: the message names it, and no database is created.
    const std::string script = (root_.path() / "resources" / "initWorkspaceDB.sql").string();
    try {
        user_.initNonDefaultWorkspace("ws2");
        ADD_FAILURE() << "missing script accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), script + " file does not exist.");
    }
    // The name becomes known even though the initialisation failed; the database and the folder do
    // not appear.
    EXPECT_TRUE(user_.hasWorkspace("ws2"));
    EXPECT_FALSE(fs::exists(dbOf("ws2")));
    EXPECT_FALSE(fs::exists(KestrelPath::workspacesDir() / "ws2"));

    // A script that fails half way leaves none of its tables.
    (void)root_.write("resources/initWorkspaceDB.sql",
                      "CREATE TABLE IF NOT EXISTS first_table (A TEXT);\nCREATE TABLE broken (;\n");
    // The first statement is valid and the second is not, so first_table has to be rolled back
    // together with the failure. tableExists also returns false if no file was left at all.
    try {
        user_.initNonDefaultWorkspace("ws3");
        ADD_FAILURE() << "broken script accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(user_.hasWorkspace("ws3"));
    EXPECT_FALSE(tableExists(dbOf("ws3"), "first_table"));
    // The folder must not be left behind when the script fails.
    EXPECT_FALSE(fs::exists(KestrelPath::workspacesDir() / "ws3"));
}

TEST_F(UserTest, MoveWorkspaceMovesWhatExists) {
    user_.refreshWorkspaceNames("main", "", {"ws2"});
    const fs::path dataDir = KestrelPath::userDataDir() / "user_0";
    fs::create_directories(KestrelPath::workspacesDir() / "ws2" / "repo");
    fs::create_directories(dataDir);
    execSql(dataDir / "ws2.db", "CREATE TABLE t (A TEXT);");

    // Moving a workspace onto its own name must leave its folder and contents in place.
    user_.moveWorkspace("ws2", "ws2");
    EXPECT_TRUE(fs::exists(KestrelPath::workspacesDir() / "ws2" / "repo"));

    // Opens a shared connection to the old file, so the check below can show that the move closes
    // it. A connection left open would still be registered under a path that no longer exists.
    base::sqlite::DbConnections::get((dataDir / "ws2.db").string());
    user_.moveWorkspace("ws2", "ws3");  // no temporary folder: skipped
    EXPECT_FALSE(base::sqlite::DbConnections::isOpen((dataDir / "ws2.db").string()));
    EXPECT_FALSE(fs::exists(KestrelPath::workspacesDir() / "ws2"));
    EXPECT_TRUE(fs::exists(KestrelPath::workspacesDir() / "ws3" / "repo"));
    EXPECT_FALSE(fs::exists(dataDir / "ws2.db"));
    EXPECT_TRUE(tableExists(dataDir / "ws3.db", "t"));
    EXPECT_FALSE(fs::exists(KestrelPath::tempSpacesDir() / "ws3"));

    // The default workspace's database is the user database, which stays where it is.
    fs::create_directories(KestrelPath::workspacesDir() / "main");
    // Only the folder is renamed here. The user database also holds the workspace list, so moving
    // it to renamed.db would take that list away.
    user_.moveWorkspace("main", "renamed");
    EXPECT_TRUE(tableExists(userDb(), "workspace_list_v1"));
    EXPECT_FALSE(fs::exists(dataDir / "renamed.db"));
    EXPECT_TRUE(fs::exists(KestrelPath::workspacesDir() / "renamed"));
}

// Even threads switch the current workspace between ws2 and main, and odd ones read. A reader may
// see either state but no mixture, so each value is compared with the complete set of valid ones.
TEST_F(UserTest, NamesStayConsistentUnderConcurrentChanges) {
    constexpr int THREADS = 8;
    const std::string mainDb = user_.userDbPath();
    const std::string ws2Db = (KestrelPath::userDataDir() / "user_0" / "ws2.db").string();
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    user_.refreshWorkspaceNames("main", i % 2 == 0 ? "ws2" : "", {"ws2"});
                    user_.setWorkspaceSouthRebuild(i % 2 == 0 ? "ws2" : "main", i % 3 == 0);
                } else {
                    const std::string db = user_.currentWorkspaceDbPath();
                    if (db != mainDb && db != ws2Db) {
                        ++bad;
                    }
                    const std::string current = user_.currentWorkspace();
                    // "workspace" is the initial name, which a reader can still see before the
                    // first refresh.
                    if (current != "main" && current != "ws2" && current != "workspace") {
                        ++bad;
                    }
                    (void)user_.southRebuildBranch();
                    (void)user_.hasWorkspace("ws2");
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

// The current workspace is the default one in every state the writer sets, so its database is always the user
// database; a path read from the current name of one state and the default name of another would not be.
TEST_F(UserTest, CurrentDatabaseIsReadFromOneStateOfTheNames) {
    const std::string mainDb = user_.userDbPath();
    // Sets the first valid state before the readers start.
    user_.refreshWorkspaceNames("main", "main", {"ws2"});
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (user_.currentWorkspaceDbPath() != mainDb) {
                    ++bad;
                }
            }
        });
    }
    // Stops at the first wrong path. Mixing the two states would pair the current name "ws2" with
    // the default "main" and give user_0/ws2.db instead of 0.db.
    for (int i = 0; i < 200000 && bad.load() == 0; ++i) {
        if (i % 2 == 0) {
            user_.refreshWorkspaceNames("ws2", "ws2", {"main"});
        } else {
            user_.refreshWorkspaceNames("main", "main", {"ws2"});
        }
    }
    // The readers loop until this is set, so it has to come before the joins.
    stop.store(true);
    for (auto& th : readers) {
        th.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
