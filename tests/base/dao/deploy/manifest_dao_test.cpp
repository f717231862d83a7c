/*
 * Drives the manifest, deploy, build and repository data-access classes against SQLite databases
 * prepared by daotest, and checks the outcome through their own readers or through raw SQL on the
 * same file. The classes are built from an empty request and end up at the databases of one shared
 * daotest user, so the fixture empties the workspace tables and resets the workspaces around a
 * test. Failures are provoked by hiding a table, after which some methods throw, some return a
 * failed result and some answer as if there were no row. The last test makes another workspace
 * current and proves which of three databases holds which table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/dao_test_db.h"
#include "base/dao/deploy/manifest_async_status_dao.h"
#include "base/dao/deploy/manifest_build_error_log_dao.h"
#include "base/dao/deploy/manifest_build_history_dao.h"
#include "base/dao/deploy/manifest_build_time_dao.h"
#include "base/dao/deploy/manifest_deploy_status.h"
#include "base/dao/deploy/manifest_deploy_status_dao.h"
#include "base/dao/deploy/manifesty_dao.h"
#include "base/dao/deploy/manifesty_repo_dao.h"
#include "base/dao/deploy/reploy_repo_history_dao.h"
#include "base/dao/parse_table/mds_factory_dao.h"
#include "base/util/domain/sql_context.h"
#include "base/util/util_error.h"

namespace {

using namespace base::dao;
using namespace base::dao::deploy;
using namespace base::dao::parse_table;
using base::util::domain::SqlContext;
using base::util::domain::WhereData;

// The tables emptied before a test, all of them stored per workspace. Tables of the user and
// common databases are missing here because the last test, the one that writes them, clears them
// itself. The names are joined into the SQL text, since SQLite cannot bind a table name as a
// parameter.
const char* const WORKSPACE_TABLES[] = {"manifest_deploy_status_v2", "manifest_build_error_log",
                                        "manifest_build_history",    "manifest_repo_data",
                                        "reploy_repo_history",       "mds_factory"};

class ManifestDaoTest : public ::testing::Test {
  protected:
    // The databases are prepared first because the DELETE statements need the tables to exist.
    // After the workspace reset the workspace tables are found in the user database file, which is
    // why db_ serves for both.
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        db_ = daotest::user().userDbPath();
        for (const char* t : WORKSPACE_TABLES) {
            daotest::exec(db_, std::string("DELETE FROM ") + t);
        }
    }
    // The user object is shared between tests, so the switch to ws2 in the last test would
    // otherwise stay in force for whatever runs next.
    void TearDown() override { daotest::resetWorkspaces(); }

    // ProductName/ManifestBranch -> "Deployed IsCurrent Stage", in key order.
    std::vector<std::string> deployRows() const {
        std::vector<std::string> out;
        for (const auto& r : daotest::query(db_,
                                            "SELECT ProductName, ManifestBranch, Deployed, IsCurrent, Stage FROM "
                                            "manifest_deploy_status_v2 ORDER BY 1, 2")) {
            // A row p1, master, 1, 1, rel becomes "p1/master:11:rel". With an empty stage nothing
            // follows the last colon.
            out.push_back(r[0] + "/" + r[1] + ":" + r[2] + r[3] + ":" + r[4]);
        }
        return out;
    }

    // Stays empty; instances built from it reach the databases of daotest::user(), so what they
    // write can be read back from db_.
    httplib::Request req_;
    std::string db_;
};

TEST_F(ManifestDaoTest, SavingTheCurrentDeployStatusReplacesOnlyItsOwnRow) {
    ManifestDeployStatusDao dao(req_);
    dao.saveCurrentDeployStatus("p1", "master", false, "dev");
    dao.saveCurrentDeployStatus("p2", "master", true, "rc");
    dao.saveCurrentDeployStatus("p1", "master", true, "rel");
    // Three saves leave two rows, because the third has the product and branch of the first and
    // takes its place. p2 keeps IsCurrent at 1, so a save marks its own row as current without
    // clearing the others; that is left to resetCurrentDeployStatus().
    EXPECT_EQ(deployRows(), (std::vector<std::string>{"p1/master:11:rel", "p2/master:11:rc"}));

    const auto p1 = dao.getDeployStatusByProduct("p1", "master");
    ASSERT_TRUE(p1.has_value());
    EXPECT_EQ(p1->productName, "p1");
    EXPECT_EQ(p1->manifestBranch, "master");
    EXPECT_TRUE(p1->deployed);
    EXPECT_TRUE(p1->isCurrent);
    EXPECT_EQ(p1->stage, "rel");
    // Product and branch must both match: p1 has a row, but none for dev, and that gives an empty
    // optional.
    EXPECT_FALSE(dao.getDeployStatusByProduct("p1", "dev").has_value());
}

TEST_F(ManifestDaoTest, ResetClearsTheCurrentRowsOfEveryBranch) {
    ManifestDeployStatusDao dao(req_);
    // The table is still empty here, so this shows that a reset with nothing to change is no
    // error.
    EXPECT_NO_THROW(dao.resetCurrentDeployStatus());
    dao.saveCurrentDeployStatus("p1", "master", false, "");
    dao.saveCurrentDeployStatus("p1", "dev", true, "");
    dao.resetCurrentDeployStatus();
    // Only IsCurrent is cleared. The dev row goes from 11 to 10 and so keeps its Deployed flag,
    // while master goes from 01 to 00.
    EXPECT_EQ(deployRows(), (std::vector<std::string>{"p1/dev:10:", "p1/master:00:"}));
    EXPECT_FALSE(dao.getCurrentDeployStatusData("master").has_value());

    dao.saveCurrentDeployStatus("p2", "master", false, "");
    // p1 and p2 now both have a master row, but only p2 was saved after the reset, so it is the
    // only current one. On dev nothing has been saved since, hence the empty result below.
    const auto current = dao.getCurrentDeployStatusData("master");
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->productName, "p2");
    EXPECT_FALSE(dao.getCurrentDeployStatusData("dev").has_value());
}

TEST_F(ManifestDaoTest, DeployedFlagsAndTheAnyDeployedCount) {
    ManifestDeployStatusDao dao(req_);
    EXPECT_FALSE(dao.checkAnyDeployed());
    dao.saveCurrentDeployStatus("p1", "master", false, "");
    // The p1 row is current but not deployed, so being current does not count as deployed.
    EXPECT_FALSE(dao.checkAnyDeployed());
    // Only "0" reads as false; the count asks for exactly "1".
    daotest::exec(db_,
                  "INSERT INTO manifest_deploy_status_v2 (ProductName, ManifestBranch, Deployed) VALUES "
                  "('p2', 'master', '')");
    EXPECT_TRUE(dao.getDeployStatusByProduct("p2", "master")->deployed);
    // The insert leaves IsCurrent out, so the schema default of "0" applies and reads as false.
    EXPECT_FALSE(dao.getDeployStatusByProduct("p2", "master")->isCurrent);
    EXPECT_FALSE(dao.checkAnyDeployed());
    dao.saveCurrentDeployStatus("p3", "master", true, "");
    EXPECT_TRUE(dao.checkAnyDeployed());
}

TEST_F(ManifestDaoTest, DeployStatusRecordNeedsEveryColumn) {
    base::util::domain::SqlRow row{
        {"ProductName", "p"}, {"ManifestBranch", "b"}, {"Deployed", "0"}, {"IsCurrent", "1"}};
    // Stage alone is missing, and the constructor throws instead of leaving the field empty. A
    // query that feeds this record therefore has to select all five columns.
    EXPECT_THROW(ManifestDeployStatus{row}, std::out_of_range);
    row["Stage"] = "s";
    const ManifestDeployStatus status(row);
    EXPECT_FALSE(status.deployed);
    EXPECT_TRUE(status.isCurrent);
}

TEST_F(ManifestDaoTest, DeployStatusFailures) {
    ManifestDeployStatusDao dao(req_);
    // Saved before the table is hidden, so the empty results at the end of the test come from the
    // failing query and not from a missing row.
    dao.saveCurrentDeployStatus("p1", "master", true, "");
    daotest::HiddenTable hidden(db_, "manifest_deploy_status_v2");
    struct Case {
        const char* prefix;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Failed to save current deploy status: SqlException: ",
         [&] { dao.saveCurrentDeployStatus("p1", "master", true, ""); }},
        {"Failed to reset current deploy status: SqlException: ", [&] { dao.resetCurrentDeployStatus(); }},
    };
    for (const auto& c : cases) {
        // Caught by hand because both the message and the kind are checked, which EXPECT_THROW
        // cannot do.
        try {
            c.run();
            ADD_FAILURE() << "no exception for " << c.prefix;
        } catch (const base::util::UtilError& e) {
            // With start position 0, rfind can only match at the very beginning, so 0 means the
            // message starts with the prefix. The text after it is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
        }
    }
    // The two row readers turn a failed query into an empty optional, so their callers cannot tell
    // it from an absent row. checkAnyDeployed() throws instead of answering false.
    EXPECT_FALSE(dao.getDeployStatusByProduct("p1", "master").has_value());
    EXPECT_FALSE(dao.getCurrentDeployStatusData("master").has_value());
    EXPECT_THROW(dao.checkAnyDeployed(), std::runtime_error);
}

TEST_F(ManifestDaoTest, BuildErrorLogPerProductAndBranch) {
    ManifestBuildErrorLogDao dao(req_);
    // The tuple holds a found flag, the log text and its time; without a row the flag is false and
    // both strings are empty.
    EXPECT_EQ(dao.getErrorLog("p1", "master"), std::make_tuple(false, std::string(), std::string()));
    // Despite its name, errorCode is true when the operation succeeded and false when it failed.
    ASSERT_TRUE(dao.saveErrorLog("p1", "master", "first", "20240101").errorCode);
    ASSERT_TRUE(dao.saveErrorLog("p1", "master", "second", "20240102").errorCode);
    ASSERT_TRUE(dao.saveErrorLog("p1", "dev", "dev log", "20240103").errorCode);
    // The second save for p1 and master replaced the first, so only the latest log and its time
    // remain.
    EXPECT_EQ(dao.getErrorLog("p1", "master"), std::make_tuple(true, std::string("second"), std::string("20240102")));

    // An empty product names no row: it must not reach the rows of real products.
    ASSERT_TRUE(dao.deleteErrorLog("", "master").errorCode);
    ASSERT_TRUE(dao.deleteErrorLog("p1", "master").errorCode);
    EXPECT_FALSE(std::get<0>(dao.getErrorLog("p1", "master")));
    // Deleting goes by product and branch together, so the dev log of the same product survives.
    EXPECT_TRUE(std::get<0>(dao.getErrorLog("p1", "dev")));

    daotest::HiddenTable hidden(db_, "manifest_build_error_log");
    // Unlike the deploy status class, this one reports a failed write through its result and
    // throws nothing. The reader answers "not found" although the dev row was there before the
    // table was hidden.
    const auto saved = dao.saveErrorLog("p1", "master", "x", "y");
    EXPECT_FALSE(saved.errorCode);
    EXPECT_EQ(saved.msg.rfind("SqlException: ", 0), 0u);
    EXPECT_FALSE(dao.deleteErrorLog("p1", "dev").errorCode);
    EXPECT_FALSE(std::get<0>(dao.getErrorLog("p1", "dev")));
}

TEST_F(ManifestDaoTest, BuildHistoryEntries) {
    ManifestBuildHistoryDao dao(req_);
    EXPECT_FALSE(dao.entryExists("p1", "master"));
    SqlContext row;
    row.appendInsert(WhereData{{"ProductName", "p1"},
                               {"ManifestBranch", "master"},
                               {"BuildTime", "t"},
                               {"FileName", "p1.zpk"},
                               {"ComponentList", "[]"},
                               {"PackageCode", "c1"}});
    ASSERT_TRUE(dao.insert(row).errorCode);
    EXPECT_TRUE(dao.entryExists("p1", "master"));
    EXPECT_FALSE(dao.entryExists("p1", "dev"));
    // Asked while a row exists, so empty names match nothing and do not act as a wildcard.
    EXPECT_FALSE(dao.entryExists("", ""));
}

TEST_F(ManifestDaoTest, RemoteConfigsOfARepository) {
    ManifestyRepoDao dao(req_);
    // svc1 occurs under both repositories, so a filter on anything but ReportName would bring in
    // the wrong rows.
    daotest::exec(db_,
                  "INSERT INTO manifest_repo_data (ReportName, ServceName, RemoteUrl, Branch, Person) VALUES "
                  "('repo1', 'svc1', 'https://h/r1', 'b1', 'me'), ('repo1', 'svc2', 'https://h/r1b', 'b2', 'me'), "
                  "('repo2', 'svc1', 'https://h/r2', 'b3', 'you')");
    const auto rows = dao.getRemoteConfigsByRepo("repo1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("ServceName"), "svc1");
    EXPECT_EQ(rows[1].at("Branch"), "b2");
    // An empty name yields no rows, not the three that are stored.
    EXPECT_TRUE(dao.getRemoteConfigsByRepo("").empty());

    daotest::HiddenTable hidden(db_, "manifest_repo_data");
    // A failed query throws, so an empty vector does mean that the repository has no remotes.
    EXPECT_THROW(dao.getRemoteConfigsByRepo("repo1"), std::runtime_error);
}

TEST_F(ManifestDaoTest, EveryTableLivesInItsDatabase) {
    // With a further workspace current, the workspace tables move with it; the others stay put.
    const std::string wsDb = daotest::prepareWorkspaceDb("main", "ws2");
    daotest::user().setCurrentWorkspace("ws2");
    const std::string userDb = daotest::user().userDbPath();
    // One class to check: make builds it only when its turn comes, after the workspace switch and
    // the cleanup, row is a small set of columns to insert, and dbPath is the file where that row
    // must appear.
    struct Case {
        std::function<std::unique_ptr<BaseDao>()> make;
        const char* table;
        WhereData row;
        std::string dbPath;
    };
    const Case cases[] = {
        {[&] { return std::make_unique<ManifestDeployStatusDao>(req_); },
         "manifest_deploy_status_v2",
         {{"ProductName", "p"}, {"ManifestBranch", "b"}},
         wsDb},
        {[&] { return std::make_unique<ManifestBuildErrorLogDao>(req_); },
         "manifest_build_error_log",
         {{"ProductName", "p"}, {"ManifestBranch", "b"}},
         wsDb},
        {[&] { return std::make_unique<ManifestBuildHistoryDao>(req_); },
         "manifest_build_history",
         {{"ProductName", "p"}, {"ManifestBranch", "b"}},
         wsDb},
        {[&] { return std::make_unique<ManifestyRepoDao>(req_); },
         "manifest_repo_data",
         {{"ReportName", "r"}, {"ServceName", "s"}},
         wsDb},
        {[&] { return std::make_unique<ReployRepoHistoryDao>(req_); },
         "reploy_repo_history",
         {{"RepoName", "r"}},
         wsDb},
        {[&] { return std::make_unique<MdsFactoryDao>(req_); },
         "mds_factory",
         {{"AppName", "a"}, {"ClassName", "c"}},
         wsDb},
        {[&] { return std::make_unique<ManifestyDao>(req_); },
         "manifest_data",
         {{"SpaceName", "ws2"}, {"MasterBranch", "m"}, {"RemoteUrl", "u"}},
         userDb},
        {[&] { return std::make_unique<ManifestAsyncStatusDao>(req_); },
         "manifest_async_status",
         {{"SpaceName", "ws2"}, {"IsAsync", "1"}},
         userDb},
        {[&] { return std::make_unique<ManifestBuildTimeDao>(req_); },
         "manifest_build_time",
         {{"TimeInSeconds", "42"}},
         daotest::commonDb()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        for (const std::string& file : {wsDb, userDb, daotest::commonDb()}) {
            // The same table can exist in several of the three files: mds_factory is in the file
            // of ws2 and also in the user database, where the fixture clears it. The lookup in
            // sqlite_master comes first because a DELETE on a table the file lacks would be an SQL
            // error.
            if (!daotest::query(file, "SELECT name FROM sqlite_master WHERE name = ?", {c.table}).empty()) {
                daotest::exec(file, std::string("DELETE FROM ") + c.table);
            }
        }
        const auto dao = c.make();
        EXPECT_EQ(dao->tableName, c.table);
        SqlContext insert;
        insert.appendInsert(c.row);
        ASSERT_TRUE(dao->insert(insert).errorCode);
        // An empty context sets no condition, so the whole table is counted.
        EXPECT_EQ(dao->getCountNum(SqlContext()), 1);
        // The count above goes to whichever file the instance itself picked. This one asks the
        // expected file directly, so a row written to the wrong database shows up here.
        EXPECT_EQ(daotest::query(c.dbPath, std::string("SELECT count(*) FROM ") + c.table)[0][0], "1");
    }
}

}  // namespace
