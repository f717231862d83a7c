// The shipped schema scripts: every table and column the program reads or writes exists, the scripts can
// run again on a database that already carries them, and the keys and defaults behave as the data-access
// classes expect.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::sqlite::sqlExec;
using base::sqlite::sqlGetResult;

// One table with the script that must create it and the columns it must have at least; further
// columns in the schema do not fail the check.
struct ExpectedTable {
    const char* script;
    const char* table;
    // May be empty, as for reploy_repo_history; then only the existence of the table is checked.
    std::vector<std::string> columns;
};

// Column names exactly as the program spells them (stored misspellings included).
const std::vector<ExpectedTable>& expectedTables() {
    // Maintained by hand: a column that a data-access class starts to use is checked only once it
    // is added here. The script given must be the one that holds the CREATE statement, because the
    // test searches that file's text.
    static const std::vector<ExpectedTable> TABLES = {
        {"initUserDB.sql",
         "workspace_list_v1",
         {"Name", "IsCurrent", "IsDefault", "IsDeviceBranch", "OriginPath", "PathType"}},
        {"initUserDB.sql", "workspaces", {"Name", "IsCurrent", "IsDefault"}},
        {"initUserDB.sql", "workspace_remote_info", {"Name", "RemoteUrl", "Branch"}},
        {"initUserDB.sql", "workspace_pending_removal", {"Name", "Kind", "Path", "IsDatabase"}},
        {"initUserDB.sql", "manifest_data", {"SpaceName", "MasterBranch", "RemoteUrl"}},
        {"initUserDB.sql", "manifest_async_status", {"SpaceName", "IsAsync"}},
        {"initCommonDB.sql", "manifest_build_time", {"TimeInSeconds"}},
        {"initCommonDB.sql", "conan_packages", {"Component", "JsonContent"}},
        {"initWorkspaceDB.sql",
         "consistency_check_result_v4",
         {"RuleId", "Category", "ModelName", "ModelId", "AlarmId", "ErrorInfluence", "UniqueCode", "ErrorMsg",
          "RepairJson", "RepairSugJson", "RepairSugString", "FilePath", "FileType", "DataIgnore", "CiEnabled",
          "CreateTime"}},
        {"initWorkspaceDB.sql", "consistency_rule_select", {"SelectType", "SelectValue", "Checkstatus"}},
        {"initWorkspaceDB.sql",
         "csr_parser",
         {"Id", "BatchId", "FilePath", "FileId", "RepoName", "BaseName", "FormatVersion", "DataVersion", "UnitType",
          "UnitName", "DataType", "ManagementTopology", "Objects"}},
        {"initWorkspaceDB.sql",
         "dds_file_parser",
         {"Id", "BatchId", "FilePath", "BaseName", "Schema", "FileType", "DeviceCategory", "ComponentId", "ChipPath",
          "Interfaces", "Objects"}},
        {"initWorkspaceDB.sql",
         "dds_parser",
         {"Id", "BatchId", "FilePath", "SchemaId", "DdsType", "DeviceCategory", "DeviceId", "ObjectName", "DdsPath",
          "Interface"}},
        {"initWorkspaceDB.sql",
         "dds_intf_parser",
         {"Id", "BatchId", "FilePath", "SchemaId", "DdsType", "DeviceCategory", "DeviceId", "ObjectName", "DdsPath",
          "Interface"}},
        {"initWorkspaceDB.sql",
         "mds_model_class_parser",
         {"Id", "BatchId", "FilePath", "AppName", "ClassName", "ClassData"}},
        {"initWorkspaceDB.sql",
         "mds_model_intf_parser",
         {"Id", "BatchId", "FilePath", "ClassName", "AppName", "TableName", "TableType", "TableLocation",
          "InterfacePath", "NewIntfPath", "privilege", "IntfName", "IntfType", "IntfJson"}},
        {"initWorkspaceDB.sql",
         "mds_model_intf_path_parser",
         {"Id", "BatchId", "FilePath", "AppName", "ClassName", "TableName", "TableType", "TableLocation",
          "InterfacePath", "NewIntfPath", "privilege", "IntfList"}},
        {"initWorkspaceDB.sql",
         "mds_model_prop_parser",
         {"Id", "BatchId", "FilePath", "ClassName", "AppName", "Descript", "TableName", "TableType", "TableLocation",
          "DataKey", "DataValue"}},
        {"initWorkspaceDB.sql",
         "mds_service_required_parser",
         {"Id", "BatchId", "FilePath", "AppName", "RequireIndex", "InterfacePath", "NewIntfPath", "IntfName",
          "IntfDesc"}},
        {"initWorkspaceDB.sql", "mds_types_parser", {"Id", "BatchId", "FilePath", "AppName", "DefName", "DefsData"}},
        {"initWorkspaceDB.sql",
         "factory_parser_table",
         {"Id", "BatchId", "FilePath", "AppName", "ClassName", "FacRuleId", "ImportList", "DeclareMap", "SelectMap",
          "CreatesJson", "CreateJson"}},
        {"initWorkspaceDB.sql",
         "tree_intf_name_parser",
         {"Id", "BatchId", "FilePath", "TableType", "IntfName", "IntfData", "CreateTime"}},
        {"initWorkspaceDB.sql",
         "tree_intf_parser",
         {"Id", "BatchId", "FilePath", "TableType", "IntfName", "IntfType", "DataKey", "DataValue", "CreateTime"}},
        {"initWorkspaceDB.sql",
         "tree_defs_data_parser",
         {"Id", "BatchId", "FilePath", "TableType", "IntfName", "DefsData", "CreateTime"}},
        {"initWorkspaceDB.sql",
         "tree_path_parse",
         {"Id", "BatchId", "FilePath", "TableType", "ObjectName", "ObjectPath", "RawPath", "RegexPath", "Interface",
          "CreateTime"}},
        {"initWorkspaceDB.sql",
         "tree_path_parse_detail",
         {"Id", "BatchId", "FilePath", "TableType", "ObjectName", "ObjectPath", "RawPath", "RegexPath", "Interface",
          "CreateTime"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_parser",
         {"Id", "BatchId", "FilePath", "FileType", "Uri", "MethodType", "IgnoreEtags", "IntfData"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_processing_flow_parser",
         {"Id", "BatchId", "FilePath", "FileType", "Uri", "MethodType", "IgnoreEtags", "ItemIndex", "Type", "Path",
          "RegexPath", "Interface", "Destination"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_formula_parser",
         {"Id", "BatchId", "FilePath", "FileType", "Type", "Formula", "Source"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_global_variable_parser",
         {"Id", "BatchId", "FilePath", "FileType", "Key", "Value"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_non_json_parser",
         {"Id", "BatchId", "FilePath", "FileType", "RelPath", "ContentType"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_script_parser",
         {"Id", "BatchId", "FilePath", "FileType", "RelPath", "Reference"}},
        {"initWorkspaceDB.sql",
         "interface_mapping_plugin_parser",
         {"Id", "BatchId", "FilePath", "FileType", "RelPath", "FunctionName", "ParamCount"}},
        {"initWorkspaceDB.sql",
         "manifest_deploy_status_v2",
         {"ProductName", "ManifestBranch", "Deployed", "IsCurrent", "Stage"}},
        {"initWorkspaceDB.sql",
         "manifest_build_error_log",
         {"ProductName", "ManifestBranch", "ErrorLog", "CreateTime"}},
        {"initWorkspaceDB.sql",
         "manifest_build_history",
         {"ProductName", "ManifestBranch", "BuildTime", "FileName", "ComponentList", "PackageCode"}},
        {"initWorkspaceDB.sql", "manifest_repo_data", {"ReportName", "ServceName", "RemoteUrl", "Branch", "Person"}},
        {"initWorkspaceDB.sql", "reploy_repo_history", {}},
        {"initWorkspaceDB.sql", "mds_factory", {"AppName", "ClassName", "HashCode", "UpdateTime"}},
        {"initWorkspaceDB.sql",
         "repo_remotes_data",
         {"RepoName", "TrunkAddress", "TrunkBranch", "PersonAddress", "PersonBranch"}},
    };
    return TABLES;
}

std::string scriptText(const std::string& name) {
    // Reads the script from the source tree, so an edit to the resource is tested directly and not
    // through an installed copy.
    return test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / name);
}

std::set<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::set<std::string> names;
    for (const auto& row : sqlGetResult(db, "SELECT name FROM pragma_table_info(?)", std::vector<std::string>{table})) {
        names.insert(row.at(0));
    }
    return names;
}

// Gives the first column of the first row as text and ignores the rest. The marker for an empty
// result keeps "no row" apart from a row that holds an empty string.
std::string scalar(sqlite3* db, const std::string& sql) {
    const auto rows = sqlGetResult(db, sql);
    return rows.empty() ? std::string("<no row>") : rows.at(0).at(0);
}

// One fresh database file with all three scripts applied twice (the user database gets the user and the
// workspace script; applying all three to one file checks them together).
class SchemaScriptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open((dir_.path() / "schema.db").c_str(), &db_), SQLITE_OK);
        // Durability is not under test here.
        sqlExec(db_, "PRAGMA synchronous=OFF");
        // The second round meets tables that already exist, so a script that cannot be repeated
        // fails in the setup of all these tests. The message tells the cases apart: "run 0" is a
        // plain error in the script, "run 1" means it does not tolerate its own earlier result.
        for (int run = 0; run < 2; ++run) {
            for (const char* script : {"initUserDB.sql", "initWorkspaceDB.sql", "initCommonDB.sql"}) {
                ASSERT_NO_THROW(sqlExec(db_, scriptText(script))) << script << " run " << run;
            }
        }
    }
    // Runs even if an assertion in SetUp failed. sqlite3_open usually hands back a handle on
    // failure too, which has to be closed, and closing a null handle does nothing. The file is
    // thus closed before dir_ is destroyed.
    void TearDown() override { sqlite3_close(db_); }

    test::TempDir dir_;
    sqlite3* db_ = nullptr;
};

TEST_F(SchemaScriptsTest, EveryTableAndColumnExists) {
    for (const ExpectedTable& expected : expectedTables()) {
        SCOPED_TRACE(expected.table);
        const auto script = scriptText(expected.script);
        // All scripts went into one database, so only the script's text can tell which of them
        // creates the table. The space after the name keeps tree_path_parse from matching
        // tree_path_parse_detail; it also means a script must write the statement with these exact
        // single spaces and a space before the bracket.
        EXPECT_NE(script.find(std::string("CREATE TABLE IF NOT EXISTS ") + expected.table + " "), std::string::npos)
            << "created by " << expected.script;
        const std::set<std::string> actual = columnsOf(db_, expected.table);
        // Reports a missing table in its own right, ahead of the failures for its columns.
        EXPECT_FALSE(actual.empty());
        for (const std::string& column : expected.columns) {
            EXPECT_TRUE(actual.count(column)) << "missing column " << column;
        }
    }
}

TEST_F(SchemaScriptsTest, ScriptsNeverDropOrRecreate) {
    for (const char* script : {"initUserDB.sql", "initWorkspaceDB.sql", "initCommonDB.sql"}) {
        // This is a plain, case-sensitive text search: the words count even inside an SQL comment
        // or a longer upper-case name, while lower-case spellings pass unnoticed. The rows
        // inserted below check the effect itself.
        const std::string text = scriptText(script);
        EXPECT_EQ(text.find("DROP"), std::string::npos) << script;
        EXPECT_EQ(text.find("DELETE"), std::string::npos) << script;
    }
    // One table is taken from each script, and the rows go in after the two runs of SetUp, so the
    // loop below is a third run over a database with data.
    sqlExec(db_, "INSERT INTO workspace_list_v1 (Name) VALUES ('ws')");
    sqlExec(db_, "INSERT INTO consistency_check_result_v4 (UniqueCode) VALUES ('42')");
    sqlExec(db_, "INSERT INTO conan_packages (Component, JsonContent) VALUES ('c', '[]')");
    for (const char* script : {"initUserDB.sql", "initWorkspaceDB.sql", "initCommonDB.sql"}) {
        sqlExec(db_, scriptText(script));
    }
    // A count of 1 rules out both a lost row and a row added by the scripts themselves.
    EXPECT_EQ(scalar(db_, "SELECT count(*) FROM workspace_list_v1"), "1");
    EXPECT_EQ(scalar(db_, "SELECT count(*) FROM consistency_check_result_v4"), "1");
    EXPECT_EQ(scalar(db_, "SELECT count(*) FROM conan_packages"), "1");
}

// An omitted flag must read as false, which only "0" does.
TEST_F(SchemaScriptsTest, OmittedFlagsDefaultToZero) {
    // The insert names only identifying columns and leaves out the flags, so the values read back
    // can only come from the schema.
    struct Case {
        const char* insert;
        const char* table;
        std::vector<std::string> flags;
    };
    const std::vector<Case> cases = {
        {"INSERT INTO workspace_list_v1 (Name) VALUES ('a')",
         "workspace_list_v1",
         {"IsCurrent", "IsDefault", "IsDeviceBranch"}},
        {"INSERT INTO workspaces (Name) VALUES ('a')", "workspaces", {"IsCurrent", "IsDefault"}},
        {"INSERT INTO manifest_async_status (SpaceName) VALUES ('a')", "manifest_async_status", {"IsAsync"}},
        {"INSERT INTO manifest_deploy_status_v2 (ProductName, ManifestBranch) VALUES ('p', 'b')",
         "manifest_deploy_status_v2",
         {"Deployed", "IsCurrent"}},
        {"INSERT INTO consistency_check_result_v4 (UniqueCode) VALUES ('1')",
         "consistency_check_result_v4",
         {"DataIgnore", "CiEnabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        sqlExec(db_, c.insert);
        for (const std::string& flag : c.flags) {
            // No WHERE is needed: the database is fresh for this test and the insert just made is
            // the table's only one.
            EXPECT_EQ(scalar(db_, "SELECT " + flag + " FROM " + c.table), "0") << flag;
        }
    }
    // The row from the first case is still there. This column is no flag, and its default is a
    // word instead of "0".
    EXPECT_EQ(scalar(db_, "SELECT PathType FROM workspace_list_v1"), "work_path");
}

// The replace-inserts of the data-access classes replace exactly the row of the same identity.
TEST_F(SchemaScriptsTest, ReplaceInsertsKeepOneRowPerKey) {
    // Three value lists for one table: same repeats the key of first, and other differs from it in
    // a part of the key. The values stand in the order of the table's entry in columns.
    struct Case {
        const char* table;
        const char* first;
        const char* same;
        const char* other;
    };
    // What counts as the key differs by table. For workspace_list_v1 it is the first value, so
    // ('a','/y') replaces ('a','/x') while ('b','/x') is a new row. For manifest_deploy_status_v2
    // both values belong to it, so ('p','c') stands beside ('p','b').
    const std::vector<Case> cases = {
        {"workspace_list_v1", "('a','/x')", "('a','/y')", "('b','/x')"},
        {"consistency_check_result_v4", "('1','r1')", "('1','r2')", "('2','r1')"},
        {"consistency_rule_select", "('RULE_LIST','r1')", "('RULE_LIST','r1')", "('OTHER','r1')"},
        {"manifest_deploy_status_v2", "('p','b')", "('p','b')", "('p','c')"},
        {"manifest_build_error_log", "('p','b')", "('p','b')", "('q','b')"},
        {"manifest_build_history", "('p','b')", "('p','b')", "('p','c')"},
        {"manifest_repo_data", "('r','s')", "('r','s')", "('r','t')"},
        {"mds_factory", "('app','Cls')", "('app','Cls')", "('app','Other')"},
        {"repo_remotes_data", "('r','u1')", "('r','u2')", "('s','u1')"},
        {"workspace_remote_info", "('w','u1')", "('w','u2')", "('v','u1')"},
        {"manifest_data", "('w','b1')", "('w','b2')", "('v','b1')"},
        {"conan_packages", "('c','[]')", "('c','[\"1\"]')", "('d','[]')"},
        {"csr_parser", "('vpd/a.sr','1')", "('vpd/a.sr','2')", "('vpd/b.sr','1')"},
    };
    // Needs an entry for each table in cases, because at() throws for a missing one and ends the
    // test.
    const std::map<std::string, std::string> columns = {
        {"workspace_list_v1", "(Name, OriginPath)"},
        {"consistency_check_result_v4", "(UniqueCode, RuleId)"},
        {"consistency_rule_select", "(SelectType, SelectValue)"},
        {"manifest_deploy_status_v2", "(ProductName, ManifestBranch)"},
        {"manifest_build_error_log", "(ProductName, ManifestBranch)"},
        {"manifest_build_history", "(ProductName, ManifestBranch)"},
        {"manifest_repo_data", "(ReportName, ServceName)"},
        {"mds_factory", "(AppName, ClassName)"},
        {"repo_remotes_data", "(RepoName, TrunkAddress)"},
        {"workspace_remote_info", "(Name, RemoteUrl)"},
        {"manifest_data", "(SpaceName, MasterBranch)"},
        {"conan_packages", "(Component, JsonContent)"},
        {"csr_parser", "(FileId, BatchId)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // REPLACE removes an old row only where a PRIMARY KEY or UNIQUE constraint is violated;
        // without such a constraint it is an ordinary insert.
        const std::string head = std::string("REPLACE INTO ") + c.table + " " + columns.at(c.table) + " VALUES ";
        sqlExec(db_, head + c.first);
        sqlExec(db_, head + c.same);
        // Two statements and one row: had the table lost its key, both rows would stay and the
        // count would be 2.
        EXPECT_EQ(scalar(db_, std::string("SELECT count(*) FROM ") + c.table), "1");
        sqlExec(db_, head + c.other);
        // The counterpart: a key that covers too few columns would let this row replace the first,
        // and the count would stay at 1.
        EXPECT_EQ(scalar(db_, std::string("SELECT count(*) FROM ") + c.table), "2");
    }
}

TEST_F(SchemaScriptsTest, ParseRowsGetGrowingIdsAndTreeRowsACreateTime) {
    for (int i = 0; i < 3; ++i) {
        sqlExec(db_, "INSERT INTO tree_intf_name_parser (BatchId, IntfName) VALUES ('b', 'bmc.x')");
    }
    // The three inserts received the Ids 1 to 3. Removing the highest is the telling case: a plain
    // INTEGER PRIMARY KEY would give out 3 again, whereas AUTOINCREMENT remembers it and goes on
    // to 4.
    sqlExec(db_, "DELETE FROM tree_intf_name_parser WHERE Id = 3");
    sqlExec(db_, "INSERT INTO tree_intf_name_parser (BatchId, IntfName) VALUES ('b', 'bmc.y')");
    // A deleted last Id is not handed out again: Id keeps growing with every insert.
    EXPECT_EQ(scalar(db_, "SELECT max(Id) FROM tree_intf_name_parser"), "4");
    // None of the inserts names CreateTime, so the schema has to fill it; the count of rows
    // without one must be 0 among the three that remain.
    EXPECT_EQ(scalar(db_, "SELECT count(*) FROM tree_intf_name_parser WHERE CreateTime IS NULL OR CreateTime = ''"),
              "0");
}

TEST_F(SchemaScriptsTest, ResultRowsGetACreateTimeAndBuildTimesSortAsNumbers) {
    // CreateTime is left out, so the value read next is the one the schema supplies.
    sqlExec(db_, "INSERT INTO consistency_check_result_v4 (UniqueCode) VALUES ('1')");
    const std::string created = scalar(db_, "SELECT CreateTime FROM consistency_check_result_v4");
    // "yyyyMMddHHmmss" in local time: sorts as text in time order.
    EXPECT_EQ(created.size(), 14U) << created;
    // Together with the length this pins the form to 14 digits. The time itself is not compared,
    // so the result does not hang on the clock or the time zone.
    EXPECT_EQ(created.find_first_not_of("0123456789"), std::string::npos) << created;

    // Inserted out of order and bound as text, so the order on reading depends on the column's
    // declared type. As numbers they sort 50, 100, 900; as text they would sort "100", "50",
    // "900".
    for (const char* seconds : {"900", "100", "50"}) {
        sqlExec(db_, "INSERT INTO manifest_build_time (TimeInSeconds) VALUES (?)", std::vector<std::string>{seconds});
    }
    const auto rows = sqlGetResult(db_, "SELECT TimeInSeconds FROM manifest_build_time ORDER BY TimeInSeconds ASC");
    ASSERT_EQ(rows.size(), 3U);
    // The deciding check, because a text sort would put "100" first. The last row is "900" under
    // either order.
    EXPECT_EQ(rows[0][0], "50");
    EXPECT_EQ(rows[2][0], "900");
}

}  // namespace
