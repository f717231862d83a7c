// Start-up creation and migration of the databases, on real SQLite files under a temporary data root.
#include "base/dao/db_init.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exception.h"
#include "base/util/files/kestrel_path.h"
#include "support/lock_release.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::dao::initDatabase;
using base::dao::initTaskSelected;
using base::sqlite::DbConnections;
using base::sqlite::SqlException;
using base::util::files::KestrelPath;

using Rows = std::vector<std::vector<std::string>>;

// A connection of the test's own, beside the program's cached ones.
class RawDb {
  public:
    // Opens read-write and creates the file when it is absent, so merely looking at a path through
    // this class leaves a database file there. Tests that care whether a file exists ask
    // fs::exists first.
    explicit RawDb(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path.string());
        }
        // A statement that meets another connection's lock retries for up to 2000 ms before it
        // fails with SQLITE_BUSY, so a short overlap with the program's cached connections does
        // not break a test.
        sqlite3_busy_timeout(db_, 2000);
    }
    ~RawDb() { sqlite3_close(db_); }
    // The destructor closes the handle, so a copy would close the same connection twice.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Takes a whole script as well as a single statement: sqlite3_exec runs the statements in turn
    // and stops at the first that fails, which becomes an exception carrying SQLite's message and
    // the SQL.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string message = err != nullptr ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(message + " in " + sql);
        }
    }
    // Runs the first statement of the text and returns its rows with every value as text, so a
    // count of one compares as "1". The statement is finalized before returning because
    // sqlite3_close refuses to close a connection that still has statements open.
    Rows query(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
        }
        Rows rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // SQLite gives a null pointer for an SQL NULL; it is stored as "", so a result
                // cannot tell NULL from an empty string.
                const auto* text = sqlite3_column_text(stmt, i);
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    // Lists tables but not indexes or views. SQLite's own tables, such as sqlite_sequence, can
    // appear as well, which is why callers test for contained names and not for equality.
    std::set<std::string> tables() {
        std::set<std::string> names;
        for (const auto& row : query("SELECT name FROM sqlite_master WHERE type='table'")) {
            names.insert(row[0]);
        }
        return names;
    }
    // Reads the RULE_LIST rows and leaves other selection kinds out. The ids go into a set, so
    // neither row order nor a repeated id shows in the result.
    std::set<std::string> ruleSelection() {
        std::set<std::string> ids;
        for (const auto& row :
             query("SELECT SelectValue, Checkstatus FROM consistency_rule_select WHERE SelectType='RULE_LIST'")) {
            // A row with another status is reported as a test failure but its id is still
            // returned, so the caller's comparison runs too.
            EXPECT_EQ(row[1], "selected") << row[0];
            ids.insert(row[0]);
        }
        return ids;
    }
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// Tables expected in the user database and, by the checks below, not in the further workspace
// databases.
const std::set<std::string> USER_TABLES = {"workspace_list_v1",     "workspaces",
                                           "workspace_remote_info", "manifest_data",
                                           "manifest_async_status", "workspace_pending_removal"};
// Tables expected in every workspace database and also in the user database, which doubles as the
// database of the default workspace.
const std::set<std::string> WORKSPACE_TABLES = {"consistency_check_result_v4",
                                                "consistency_rule_select",
                                                "consistency_rule_seeded",
                                                "csr_parser",
                                                "dds_parser",
                                                "dds_file_parser",
                                                "dds_intf_parser",
                                                "mds_model_class_parser",
                                                "mds_model_intf_parser",
                                                "mds_model_intf_path_parser",
                                                "mds_model_prop_parser",
                                                "mds_service_required_parser",
                                                "mds_types_parser",
                                                "factory_parser_table",
                                                "tree_path_parse",
                                                "tree_path_parse_detail",
                                                "tree_intf_parser",
                                                "tree_intf_name_parser",
                                                "tree_defs_data_parser",
                                                "interface_mapping_parser",
                                                "interface_mapping_processing_flow_parser",
                                                "interface_mapping_formula_parser",
                                                "interface_mapping_global_variable_parser",
                                                "interface_mapping_non_json_parser",
                                                "interface_mapping_plugin_parser",
                                                "interface_mapping_script_parser",
                                                "manifest_deploy_status_v2",
                                                "manifest_build_error_log",
                                                "manifest_build_history",
                                                "manifest_repo_data",
                                                "reploy_repo_history",
                                                "mds_factory",
                                                "repo_remotes_data"};
const std::set<std::string> COMMON_TABLES = {"manifest_build_time", "conan_packages"};

// Ids of the rule files written by the fixture; "shared" is in two files and ends up as one row.
const std::set<std::string> ALL_RULE_IDS = {"cons_a", "cons_b", "base_1", "shared", "complex_1", "ext_1"};

// Checks one direction: each expected name must be present, while extra names pass. Tests that
// need a table to be absent assert that separately. Failures are non-fatal, so one run lists every
// missing name.
void expectContains(const std::set<std::string>& actual, const std::set<std::string>& expected) {
    for (const std::string& name : expected) {
        EXPECT_TRUE(actual.count(name)) << "missing " << name;
    }
}

// A data root under a temporary HOME and a program root with the shipped scripts and small rule files.
class DbInitTest : public ::testing::Test {
  protected:
    void SetUp() override { freshRoots(); }
    void TearDown() override { releaseRoots(); }

    // New, empty data and program roots (cases of one table each start from scratch).
    void freshRoots() {
        // Releasing first lets a test call this again in a loop after SetUp has already run. On
        // the very first call there are no roots yet and nothing is closed.
        releaseRoots();
        home_ = std::make_unique<test::TempDir>();
        program_ = std::make_unique<test::TempDir>();
        // The paths must point into the new HOME before anything below asks KestrelPath for a
        // directory; otherwise createDirs and the extension rules would work on another root.
        KestrelPath::init(home_->path());
        KestrelPath::createDirs();
        // The scripts are copied, not used in place, so that a test can delete or replace one
        // without touching the source tree.
        for (const char* script : {"initUserDB.sql", "initWorkspaceDB.sql", "initCommonDB.sql"}) {
            program_->write(std::string("resources/") + script,
                            test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / script));
        }
        // Rule ids are the top-level keys of these files. Together with the extension file they
        // give the six ids of ALL_RULE_IDS, since "shared" occurs twice.
        program_->write("data/cons_check.json", R"({"cons_a": {}, "cons_b": {}})");
        program_->write("data/base_rules.json", R"({"base_1": {}, "shared": {}})");
        program_->write("data/complex_rules.json", R"({"complex_1": {}, "shared": {}})");
        // This rule file lives in the plugins folder of the data root, unlike the three above,
        // which belong to the program root.
        writeExtensionRules(R"({"ext_1": {}})");
        base::constant::setWorkPath(program_->str());
    }

    // The order matters: connections are closed while the files can still be listed, the global
    // paths are reset, and then the temporary directories are deleted.
    void releaseRoots() {
        if (home_) {
            // Cached connections of files that are about to disappear.
            std::error_code ec;
            // Walks everything below the HOME and passes each path to close, directories and plain
            // files included. The error_code forms end the loop on a file system error instead of
            // throwing out of TearDown.
            for (auto it = fs::recursive_directory_iterator(home_->path(), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                DbConnections::close(it->path().string());
            }
        }
        // Both global settings are put back even when no roots exist, so no test leaves its
        // temporary program root behind as the work path.
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        KestrelPath::reset();
        home_.reset();
        program_.reset();
    }

    // Replaces the whole file, creating its folder when needed, so a second call does not add to
    // the first call's rules.
    static void writeExtensionRules(const std::string& text) {
        const fs::path file = KestrelPath::pluginsDataDir() / base::constant::RULE_DEFINE_FILENAME;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::trunc) << text;
    }

    // The default user's database is a file directly in the user data folder; the further
    // workspaces' databases lie in the folder "user_0" beside it.
    static fs::path userDb() { return KestrelPath::userDataDir() / "0.db"; }
    static fs::path workspaceDir() { return KestrelPath::userDataDir() / "user_0"; }

    fs::path programRoot() const { return program_->path(); }
    void writeProgramFile(const std::string& rel, const std::string& text) const { program_->write(rel, text); }

    std::unique_ptr<test::TempDir> home_;
    std::unique_ptr<test::TempDir> program_;
};

TEST_F(DbInitTest, FreshStartCreatesEveryDatabaseWithEveryTable) {
    ASSERT_NO_THROW(initDatabase());

    // The paths are spelled out here, not taken from KestrelPath, so a changed directory layout
    // fails the test. These checks must come before RawDb, which would create a missing file
    // itself.
    ASSERT_TRUE(fs::exists(home_->path() / "bmc_kestrel/var/data/user_data/0.db"));
    ASSERT_TRUE(fs::exists(home_->path() / "bmc_kestrel/var/data/kestrel.db"));
    RawDb user(userDb());
    expectContains(user.tables(), USER_TABLES);
    expectContains(user.tables(), WORKSPACE_TABLES);
    // The old-schema list is a source for migration and must not exist after a fresh start.
    EXPECT_FALSE(user.tables().count("workspace_list"));
    EXPECT_EQ(user.ruleSelection(), ALL_RULE_IDS);

    RawDb common(KestrelPath::commonDb());
    expectContains(common.tables(), COMMON_TABLES);
    // The user script must not have been run on the common database.
    EXPECT_FALSE(common.tables().count("workspace_list_v1"));
}

TEST_F(DbInitTest, SecondStartKeepsRowsAndTheUsersSelection) {
    ASSERT_NO_THROW(initDatabase());
    {
        // The block ends both test connections before the second start, so that start meets
        // finished, committed changes and no foreign handles.
        RawDb user(userDb());
        user.exec("INSERT INTO workspace_list_v1 (Name, IsDefault, IsCurrent) VALUES ('main', '1', '1')");
        user.exec("INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId) VALUES ('7', 'cons_a')");
        // A selected rule is a row, so deselecting one means deleting its row. This stands for the
        // user's choice that the next start has to respect.
        user.exec("DELETE FROM consistency_rule_select WHERE SelectValue = 'cons_b'");
        RawDb common(KestrelPath::commonDb());
        common.exec("INSERT INTO conan_packages (Component, JsonContent) VALUES ('pkg', '[\"1.0\"]')");
    }
    // A rule added since must not undo the user's choice either.
    writeProgramFile("data/cons_check.json", R"({"cons_a": {}, "cons_b": {}, "cons_new": {}})");

    ASSERT_NO_THROW(initDatabase());

    RawDb user(userDb());
    EXPECT_EQ(user.query("SELECT Name, IsDefault, IsCurrent FROM workspace_list_v1"), (Rows{{"main", "1", "1"}}));
    EXPECT_EQ(user.query("SELECT RuleId FROM consistency_check_result_v4"), (Rows{{"cons_a"}}));
    // From the six ids "cons_b" is taken away and "cons_new" is not added: five remain. A seed on
    // the second start would bring both in.
    std::set<std::string> expected = ALL_RULE_IDS;
    expected.erase("cons_b");
    EXPECT_EQ(user.ruleSelection(), expected);
    RawDb common(KestrelPath::commonDb());
    EXPECT_EQ(common.query("SELECT Component FROM conan_packages"), (Rows{{"pkg"}}));
}

// The decision to seed looks at rule-list rows, not at whether the selection table has any rows: a
// MODEL_LIST row must neither prevent the seed nor be lost by it.
TEST_F(DbInitTest, SeedsWhenOnlyOtherSelectionKindsExist) {
    ASSERT_NO_THROW(initDatabase());
    {
        // A database of a version before the seed's mark that never held a rule list.
        RawDb user(userDb());
        user.exec("DELETE FROM consistency_rule_select");
        // Without dropping the mark, the second start would take the database as already seeded
        // and leave the rule list empty.
        user.exec("DROP TABLE consistency_rule_seeded");
        user.exec("INSERT INTO consistency_rule_select VALUES ('MODEL_LIST', 'csr', 'selected')");
    }
    ASSERT_NO_THROW(initDatabase());
    RawDb user(userDb());
    EXPECT_EQ(user.ruleSelection(), ALL_RULE_IDS);
    EXPECT_EQ(user.query("SELECT count(*) FROM consistency_rule_select WHERE SelectType='MODEL_LIST'"), (Rows{{"1"}}));
}

// The user's selection outlives every start once the database was seeded, an empty one too; a database of an
// older version (its selection without the seed's mark) is marked, never seeded again.
TEST_F(DbInitTest, EmptiedSelectionStaysEmpty) {
    struct Case {
        const char* name;
        bool olderVersion;
    };
    // The first case goes straight to emptying the list. The second first imitates an older
    // database, with rows but no mark, and lets a start add the mark; without that mark the
    // emptied list would look like one never seeded.
    for (const Case& c : {Case{"seeded here", false}, Case{"seeded by an older version", true}}) {
        SCOPED_TRACE(c.name);
        freshRoots();
        ASSERT_NO_THROW(initDatabase());
        if (c.olderVersion) {
            RawDb user(userDb());
            user.exec("DROP TABLE consistency_rule_seeded");
            // Leaving five of six ids makes a wrong reseed visible: it would bring "cons_b" back.
            // With the full list, seeding again and leaving it alone would look the same.
            user.exec("DELETE FROM consistency_rule_select WHERE SelectValue = 'cons_b'");
            ASSERT_NO_THROW(initDatabase());
            std::set<std::string> expected = ALL_RULE_IDS;
            expected.erase("cons_b");
            EXPECT_EQ(user.ruleSelection(), expected);
        }
        // The temporary connection closes at the end of the statement, before the next start.
        RawDb(userDb()).exec("DELETE FROM consistency_rule_select WHERE SelectType = 'RULE_LIST'");
        ASSERT_NO_THROW(initDatabase());
        // The second of two starts on the empty list shows that the first one did not itself leave
        // the database in a state that gets seeded.
        ASSERT_NO_THROW(initDatabase());
        EXPECT_EQ(RawDb(userDb()).ruleSelection(), std::set<std::string>{});
    }
}

TEST_F(DbInitTest, RuleFilesThatGiveNoIds) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // program-relative path -> text ("" removes)
        bool extensionMissing;
        std::set<std::string> expected;
    };
    // A file that cannot be used costs its own ids and no others. With base_rules.json broken,
    // "base_1" is gone but "shared" still comes from complex_rules.json; with complex_rules.json
    // unusable it is the other way round. The case with every file missing must stay last, because
    // the check after the loop goes on with its roots and its empty selection.
    const std::vector<Case> cases = {
        {"syntax error",
         {{"data/base_rules.json", R"({"base_1": )"}},
         false,
         {"cons_a", "cons_b", "complex_1", "shared", "ext_1"}},
        {"array at the top",
         {{"data/complex_rules.json", R"(["complex_1"])"}},
         false,
         {"cons_a", "cons_b", "base_1", "shared", "ext_1"}},
        {"extension rules missing", {}, true, {"cons_a", "cons_b", "base_1", "shared", "complex_1"}},
        {"every file missing",
         {{"data/cons_check.json", ""}, {"data/base_rules.json", ""}, {"data/complex_rules.json", ""}},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshRoots();
        for (const auto& [rel, text] : c.files) {
            if (text.empty()) {
                fs::remove(programRoot() / rel);
            } else {
                writeProgramFile(rel, text);
            }
        }
        if (c.extensionMissing) {
            fs::remove(KestrelPath::pluginsDataDir() / base::constant::RULE_DEFINE_FILENAME);
        }
        ASSERT_NO_THROW(initDatabase());
        RawDb user(userDb());
        EXPECT_EQ(user.ruleSelection(), c.expected);
    }
    // Rule files that gave no id seeded nothing: once they give ids, a start seeds them.
    for (const char* rel : {"data/cons_check.json", "data/base_rules.json", "data/complex_rules.json"}) {
        // The same key in all three files yields one id. The extension file is still missing from
        // the last case, so "later" is the whole expected selection.
        writeProgramFile(rel, R"({"later": {}})");
    }
    ASSERT_NO_THROW(initDatabase());
    EXPECT_EQ(RawDb(userDb()).ruleSelection(), std::set<std::string>{"later"});
}

TEST_F(DbInitTest, SeedAnswersNothingForAnEmptyPathOrASeededDatabase) {
    EXPECT_FALSE(initTaskSelected("").has_value());
    ASSERT_NO_THROW(initDatabase());
    // The start before this has already seeded the database, so a direct call has nothing to do
    // and returns an empty optional, just as it does for an empty path.
    EXPECT_FALSE(initTaskSelected(userDb().string()).has_value());
}

// The workspace list of the older schema ends up in the list the program reads.
TEST_F(DbInitTest, OldWorkspaceListIsMigrated) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // statements on the old database
        Rows listAfter;                   // workspace_list_v1: Name, IsCurrent, IsDefault
        Rows workspacesAfter;             // workspaces: Name, IsCurrent, IsDefault
    };
    const char* oldList = "CREATE TABLE workspace_list (Name TEXT, IsCurrent TEXT, IsDefault TEXT)";
    const char* oldRows = "INSERT INTO workspace_list VALUES ('alpha', '1', '1'), ('beta', '0', '0')";
    // The two target tables are handled separately. With "gamma" already in workspaces, that table
    // takes no old rows, yet the empty workspace_list_v1 receives "alpha" and "beta" with their
    // flags. With "alpha" already in the new list as 0/1, it keeps those flags although the old
    // row says 1/1, "beta" is added as 0/0, and the empty workspaces table takes the old rows
    // unchanged.
    const std::vector<Case> cases = {
        {"fresh tables",
         {oldList, oldRows},
         {{"alpha", "1", "1"}, {"beta", "0", "0"}},
         {{"alpha", "1", "1"}, {"beta", "0", "0"}}},
        {"workspaces already filled",
         {oldList, oldRows, "CREATE TABLE workspaces (Name TEXT PRIMARY KEY, IsCurrent TEXT, IsDefault TEXT)",
          "INSERT INTO workspaces VALUES ('gamma', '1', '1')"},
         {{"alpha", "1", "1"}, {"beta", "0", "0"}},
         {{"gamma", "1", "1"}}},
        // Rows already in the new list stay as they are; the old ones join without their flags.
        {"new list already filled",
         {oldList, oldRows,
          "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY NOT NULL, IsCurrent TEXT NOT NULL DEFAULT '0', "
          "IsDefault TEXT NOT NULL DEFAULT '0', IsDeviceBranch TEXT NOT NULL DEFAULT '0', OriginPath TEXT DEFAULT '', "
          "PathType TEXT NOT NULL DEFAULT 'work_path')",
          "INSERT INTO workspace_list_v1 (Name, IsCurrent, IsDefault, OriginPath) VALUES ('alpha', '0', '1', '/a')",
          "INSERT INTO workspace_list_v1 (Name, IsCurrent, IsDefault) VALUES ('delta', '1', '0')"},
         {{"alpha", "0", "1"}, {"beta", "0", "0"}, {"delta", "1", "0"}},
         {{"alpha", "1", "1"}, {"beta", "0", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshRoots();
        {
            // The old database has to exist before the first start, and this scope closes the
            // test's connection to it before the migration runs.
            RawDb old(userDb());
            for (const std::string& sql : c.before) {
                old.exec(sql);
            }
        }
        ASSERT_NO_THROW(initDatabase());
        RawDb user(userDb());
        // A finished migration removes the old table, so a later start finds nothing left to
        // migrate.
        EXPECT_FALSE(user.tables().count("workspace_list"));
        // Sorting by name makes the comparison independent of the order in which rows were
        // inserted or merged.
        EXPECT_EQ(user.query("SELECT Name, IsCurrent, IsDefault FROM workspace_list_v1 ORDER BY Name"), c.listAfter);
        EXPECT_EQ(user.query("SELECT Name, IsCurrent, IsDefault FROM workspaces ORDER BY Name"), c.workspacesAfter);
    }
}

TEST_F(DbInitTest, FailedMigrationLeavesTheOldListInPlace) {
    {
        RawDb old(userDb());
        // "workspaces" exists but cannot take the rows: the copy fails on its missing column.
        old.exec("CREATE TABLE workspace_list (Name TEXT, IsCurrent TEXT, IsDefault TEXT)");
        old.exec("INSERT INTO workspace_list VALUES ('alpha', '1', '1')");
        old.exec("CREATE TABLE workspaces (Name TEXT)");
    }
    // A failed migration must reach the caller as an SqlException; start-up does not carry on with
    // a half-migrated user database.
    EXPECT_THROW(initDatabase(), SqlException);
    // Scripts and migration are one step: none of it stays.
    RawDb user(userDb());
    EXPECT_EQ(user.query("SELECT Name FROM workspace_list"), (Rows{{"alpha"}}));
    // This table is absent from the prepared database. SQLite rolls back created tables along with
    // rows, so its absence shows that the scripts' work was undone together with the copy.
    EXPECT_FALSE(user.tables().count("workspace_list_v1"));
}

TEST_F(DbInitTest, FurtherWorkspaceDatabasesGetTheSchemaAndTheSeed) {
    // The paths cover the search: "a.db" lies directly in the folder, "b.db" in a subfolder,
    // "x.db" has the right extension but unusable content, and the last two have names that do not
    // end in ".db".
    const fs::path a = workspaceDir() / "a.db";
    const fs::path b = workspaceDir() / "sub" / "b.db";
    const fs::path broken = workspaceDir() / "x.db";
    const fs::path journal = workspaceDir() / "z.db-journal";
    const fs::path other = workspaceDir() / "c.sqlite";
    fs::create_directories(b.parent_path());
    std::ofstream(a).flush();  // an empty file is an empty database
    std::ofstream(b).flush();
    const std::string junk = "this is not a database, not even close; it only has to be long enough to be read";
    for (const fs::path& p : {broken, journal, other}) {
        std::ofstream(p) << junk;
    }

    ASSERT_NO_THROW(initDatabase());

    for (const fs::path& p : {a, b}) {
        SCOPED_TRACE(p.string());
        RawDb db(p);
        expectContains(db.tables(), WORKSPACE_TABLES);
        // Further workspaces get the workspace script alone; the workspace list belongs to the
        // user database.
        EXPECT_FALSE(db.tables().count("workspace_list_v1"));
        EXPECT_EQ(db.ruleSelection(), ALL_RULE_IDS);
    }
    // None of the three files may change by a single byte. The unreadable "x.db" is passed over
    // without stopping start-up, unlike an unreadable user database, which makes initDatabase
    // throw.
    for (const fs::path& p : {broken, journal, other}) {
        EXPECT_EQ(test::readFile(p), junk) << p;
    }
    // The user and common databases are still set up after the broken file.
    EXPECT_EQ(RawDb(userDb()).ruleSelection(), ALL_RULE_IDS);
    expectContains(RawDb(KestrelPath::commonDb()).tables(), COMMON_TABLES);
}

// The indexes the consistency rules' reads by file and by name go through.
const std::set<std::string> READ_INDEXES = {"idx_csr_parser_base",
                                            "idx_dds_file_parser_component",
                                            "idx_dds_file_parser_file",
                                            "idx_factory_parser_table_file",
                                            "idx_mds_model_intf_parser_file",
                                            "idx_mds_model_intf_path_parser_file",
                                            "idx_mds_service_required_parser_file",
                                            "idx_mds_types_parser_file",
                                            "idx_tree_defs_data_parser_file",
                                            "idx_tree_intf_name_parser_file",
                                            "idx_tree_intf_parser_file",
                                            "idx_tree_path_parse_detail_file",
                                            "idx_tree_path_parse_detail_interface",
                                            "idx_tree_path_parse_file"};

// The result also holds the indexes SQLite makes for primary keys and unique constraints, so it is
// checked for contained names.
std::set<std::string> indexesOf(RawDb& db) {
    std::set<std::string> names;
    for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type='index'")) {
        names.insert(row[0]);
    }
    return names;
}

TEST_F(DbInitTest, ReadIndexesExistOnAFreshAndOnAnOlderDatabaseAfterStartUp) {
    // A workspace database made before the indexes: the script's tables without them, holding a row.
    const fs::path old = workspaceDir() / "old.db";
    fs::create_directories(old.parent_path());
    // The older schema is derived from the current script by dropping each line that names a read
    // index, so it follows later changes to the tables. This relies on each such index statement
    // standing on one line of its own.
    std::string oldScript;
    std::istringstream lines(test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / "initWorkspaceDB.sql"));
    for (std::string line; std::getline(lines, line);) {
        bool readIndex = false;
        for (const std::string& name : READ_INDEXES) {
            // The added space makes the match end with the name, so that an index whose name
            // merely begins with a listed one is not dropped by mistake.
            readIndex = readIndex || line.find(name + " ") != std::string::npos;
        }
        if (!readIndex) {
            oldScript += line + "\n";
        }
    }
    {
        RawDb db(old);
        db.exec(oldScript);
        db.exec("INSERT INTO tree_intf_parser (FilePath, IntfName) VALUES ('mdb_interface/a.json', 'bmc.A')");
        // Proves that the filter above really removed every index. Otherwise the check after
        // start-up could pass without start-up having created anything.
        for (const std::string& name : READ_INDEXES) {
            ASSERT_EQ(indexesOf(db).count(name), 0u) << name;
        }
    }

    ASSERT_NO_THROW(initDatabase());

    // The user database is the fresh one, created by this start; the other is the older file that
    // already had its tables and a row.
    for (const fs::path& p : {userDb(), old}) {
        SCOPED_TRACE(p.string());
        RawDb db(p);
        expectContains(indexesOf(db), READ_INDEXES);
        // A file's rows, and the rows the rules look up by name, are found through an index, not by reading
        // the whole table.
        const struct {
            const char* query;
            const char* index;
        } lookups[] = {
            {"SELECT * FROM tree_intf_parser WHERE FilePath = 'x'", "idx_tree_intf_parser_file"},
            {"SELECT RegexPath FROM tree_path_parse_detail WHERE Interface = 'x' ORDER BY Id ASC",
             "idx_tree_path_parse_detail_interface"},
            {"SELECT * FROM dds_file_parser WHERE FileType = 'Component' AND ComponentId = 'x'",
             "idx_dds_file_parser_component"},
        };
        for (const auto& lookup : lookups) {
            // Each row of the plan is one step, and its last column is the readable description,
            // which names the index in use. Without a usable index it would describe a scan of the
            // table.
            const Rows plan = db.query(std::string("EXPLAIN QUERY PLAN ") + lookup.query);
            // Has to be fatal, because front() on an empty result below would be undefined
            // behaviour.
            ASSERT_FALSE(plan.empty()) << lookup.query;
            EXPECT_NE(plan.front().back().find(lookup.index), std::string::npos) << plan.front().back();
            // No sort after the search either: rows found by Interface come in Id order.
            EXPECT_EQ(plan.size(), 1u) << lookup.query << ": " << plan.back().back();
        }
    }
    // Adding the indexes must leave the existing data as it was: the row inserted before start-up
    // is still the only one.
    EXPECT_EQ(RawDb(old).query("SELECT FilePath, IntfName FROM tree_intf_parser"),
              (Rows{{"mdb_interface/a.json", "bmc.A"}}));
}

TEST_F(DbInitTest, MissingScriptStopsStartUp) {
    struct Case {
        const char* script;
        bool userDbCreated;
    };
    // The flag shows how far start-up gets. A missing user or workspace script stops it before the
    // user database file is created, so both are needed up front; a missing common script is
    // noticed after the user database has been set up.
    const std::vector<Case> cases = {
        {"initUserDB.sql", false}, {"initWorkspaceDB.sql", false}, {"initCommonDB.sql", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        freshRoots();
        const fs::path script = programRoot() / "resources" / c.script;
        fs::remove(script);
        try {
            initDatabase();
            // Reached when initDatabase returns normally. The SqlException handler stands first so
            // that a database error counts as a failure here and is not compared with the
            // missing-file text.
            ADD_FAILURE() << "no failure";
        } catch (const SqlException& e) {
            ADD_FAILURE() << e.what();
        } catch (const std::runtime_error& e) {
            // The message begins with the full path of the script, so this also checks that
            // scripts are looked up in "resources" below the work path.
            EXPECT_EQ(std::string(e.what()), script.string() + " file does not exist.");
        }
        EXPECT_EQ(fs::exists(userDb()), c.userDbCreated);
        // Holds for all three cases, as the common database comes last and needs its own script.
        EXPECT_FALSE(fs::exists(KestrelPath::commonDb()));
    }
}

TEST_F(DbInitTest, MissingWorkspaceScriptStopsTheFurtherDatabasesToo) {
    ASSERT_NO_THROW(initDatabase());
    fs::create_directories(workspaceDir());
    std::ofstream(workspaceDir() / "a.db").flush();
    // The user database is set up; what is left needs the workspace script again.
    fs::remove(programRoot() / "resources/initWorkspaceDB.sql");
    // Called directly because initDatabase would already fail on the user database with this
    // script gone and would not get as far as the further workspaces.
    EXPECT_THROW(base::dao::initWorkspaceDatabase(), std::runtime_error);
}

TEST_F(DbInitTest, UserDatabaseThatIsNotADatabase) {
    const std::string junk = "plain text where the user database should be, long enough to fill a header";
    std::ofstream(userDb()) << junk;
    EXPECT_THROW(initDatabase(), SqlException);
    // The foreign content must survive: start-up reports the file and neither overwrites nor
    // recreates it.
    EXPECT_EQ(test::readFile(userDb()), junk);
    EXPECT_FALSE(fs::exists(KestrelPath::commonDb()));
}

TEST_F(DbInitTest, DatabaseFolderThatCannotBeCreated) {
    fs::remove_all(KestrelPath::userDataDir());
    // A regular file where the folder should be makes it impossible to create or open anything
    // below that path, whatever rights the test runs with.
    std::ofstream(KestrelPath::userDataDir()) << "a file in the way";
    try {
        initDatabase();
        ADD_FAILURE() << "no failure";
    } catch (const SqlException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open database.");
    }
    EXPECT_FALSE(fs::exists(KestrelPath::commonDb()));
}

TEST_F(DbInitTest, ScriptTheLibraryRejectsLeavesNothingOfItself) {
    writeProgramFile("resources/initUserDB.sql",
                     "CREATE TABLE IF NOT EXISTS early_table (x TEXT);\nCREATE TABLE IF NOT EXISTS broken (;\n");
    // The first statement of the replaced script is valid and the second is not, so the library
    // has already accepted a table when the error comes.
    try {
        initDatabase();
        ADD_FAILURE() << "no failure";
    } catch (const SqlException& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    RawDb user(userDb());
    // "early_table" was created before the syntax error, so finding it would mean that the
    // script's earlier statements had been kept.
    EXPECT_FALSE(user.tables().count("early_table"));
    EXPECT_FALSE(user.tables().count("consistency_rule_select"));
}

TEST_F(DbInitTest, BrieflyLockedDatabaseStillInitialises) {
    // The first start builds and seeds the database without a lock, so that the second is the one
    // that has to wait.
    ASSERT_NO_THROW(initDatabase());
    RawDb blocker(userDb());
    // An exclusive transaction keeps other connections from writing, so the next start cannot
    // finish its work until the commit.
    blocker.exec("BEGIN EXCLUSIVE");
    // The callback uses the connection by reference, so "blocker" must be declared before
    // "release" and outlive it.
    test::ReleaseOnceWaited release(test::Waited::once, [&blocker] { blocker.exec("COMMIT"); });
    EXPECT_NO_THROW(initDatabase());
    // The release is joined before the result is read, so the check does not run alongside the
    // callback's use of the blocking connection.
    release.join();
    EXPECT_EQ(RawDb(userDb()).ruleSelection(), ALL_RULE_IDS);
}

}  // namespace
