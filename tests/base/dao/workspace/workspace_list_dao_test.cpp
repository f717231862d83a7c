#include "base/dao/workspace/workspace_list_dao.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/dao/base_dao.h"
#include "base/dao/dao_test_db.h"
#include "base/util/domain/sql_context.h"
#include "support/lock_release.h"

namespace {

using base::common::users::WorkPathType;
using base::dao::workspace::WorkspaceInfo;
using base::dao::workspace::WorkspaceListDao;

class WorkspaceListDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        db_ = daotest::user().userDbPath();
        daotest::exec(db_, "DELETE FROM workspace_list_v1");
    }

    // Name -> "IsCurrent IsDefault IsDeviceBranch OriginPath PathType", in rowid order.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : daotest::query(db_,
                                            "SELECT Name, IsCurrent, IsDefault, IsDeviceBranch, OriginPath, PathType "
                                            "FROM workspace_list_v1 ORDER BY rowid")) {
            out.push_back(r[0] + ":" + r[1] + r[2] + r[3] + ":" + r[4] + ":" + r[5]);
        }
        return out;
    }

    httplib::Request req_;
    WorkspaceListDao dao_{req_};
    std::string db_;
};

TEST_F(WorkspaceListDaoTest, EmptyTableAnswersEmptyRecords) {
    EXPECT_TRUE(dao_.getWorkspaces().empty());
    const WorkspaceInfo info = dao_.getWorkspaceByName("main");
    EXPECT_FALSE(info.hasData);
    EXPECT_EQ(info.name, "");
    EXPECT_FALSE(info.isCurrent || info.isDefault || info.isDeviceBranch);
    EXPECT_EQ(info.filePathType, WorkPathType::work_path);
    EXPECT_FALSE(dao_.getWorkspaceByPath("/p").hasData);
    EXPECT_FALSE(dao_.checkDeviceBranch("main"));
}

TEST_F(WorkspaceListDaoTest, CreateStoresPathTypeAndReadsItBack) {
    dao_.createNonDefaultWorkspace("ws1", "/w/ws1");
    dao_.createNonDefaultWorkspace("ws2", "/u/ws2", WorkPathType::user_path);
    EXPECT_EQ(rows(), (std::vector<std::string>{"ws1:000:/w/ws1:work_path", "ws2:000:/u/ws2:user_path"}));

    const WorkspaceInfo ws2 = dao_.getWorkspaceByName("ws2");
    EXPECT_TRUE(ws2.hasData);
    EXPECT_EQ(ws2.originPath, "/u/ws2");
    EXPECT_EQ(ws2.filePathType, WorkPathType::user_path);
    EXPECT_EQ(dao_.getWorkspaceByPath("/w/ws1").name, "ws1");

    const auto all = dao_.getWorkspaces();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "ws1");
    EXPECT_EQ(all[0].filePathType, WorkPathType::work_path);
}

TEST_F(WorkspaceListDaoTest, StoredTextsReadAsFlagsAndPathTypes) {
    // Only "0" reads as false; only "1" makes a device branch; only "user_path" is a user path.
    struct Case {
        const char* isCurrent;
        const char* isDevice;
        const char* pathType;
        bool current;
        bool deviceFlag;
        bool deviceCheck;
        WorkPathType type;
    };
    const Case cases[] = {
        {"0", "0", "work_path", false, false, false, WorkPathType::work_path},
        {"1", "1", "user_path", true, true, true, WorkPathType::user_path},
        {"", "", "", true, true, false, WorkPathType::work_path},
        {"false", "yes", "USER_PATH", true, true, false, WorkPathType::work_path},
    };
    for (const auto& c : cases) {
        daotest::exec(db_, "DELETE FROM workspace_list_v1");
        daotest::exec(db_,
                      "INSERT INTO workspace_list_v1 (Name, IsCurrent, IsDeviceBranch, PathType) VALUES "
                      "('w', ?, ?, ?)",
                      {c.isCurrent, c.isDevice, c.pathType});
        const WorkspaceInfo info = dao_.getWorkspaceByName("w");
        SCOPED_TRACE(std::string(c.isCurrent) + "/" + c.isDevice + "/" + c.pathType);
        EXPECT_EQ(info.isCurrent, c.current);
        EXPECT_EQ(info.isDeviceBranch, c.deviceFlag);
        EXPECT_EQ(dao_.checkDeviceBranch("w"), c.deviceCheck);
        EXPECT_EQ(info.filePathType, c.type);
    }
}

TEST_F(WorkspaceListDaoTest, SetDefaultKeepsTheRowsOtherColumns) {
    dao_.createNonDefaultWorkspace("main", "/u/main", WorkPathType::user_path);
    dao_.createNonDefaultWorkspace("other", "/w/other");
    dao_.setCurrentWorkspace("other");

    dao_.setDefaultWorkspace("main");
    dao_.setDefaultWorkspace("fresh");
    // An existing row keeps OriginPath and PathType; a row that was current stays current.
    EXPECT_EQ(rows(), (std::vector<std::string>{"main:110:/u/main:user_path", "other:100:/w/other:work_path",
                                                "fresh:110::work_path"}));
}

TEST_F(WorkspaceListDaoTest, SetCurrentMovesTheFlag) {
    dao_.createNonDefaultWorkspace("a", "/a");
    dao_.createNonDefaultWorkspace("b", "/b");
    dao_.setCurrentWorkspace("a");
    dao_.setCurrentWorkspace("b");
    EXPECT_FALSE(dao_.getWorkspaceByName("a").isCurrent);
    EXPECT_TRUE(dao_.getWorkspaceByName("b").isCurrent);

    EXPECT_NO_THROW(dao_.setCurrentWorkspace("missing"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"a:000:/a:work_path", "b:000:/b:work_path"}));
}

TEST_F(WorkspaceListDaoTest, BranchFlagAndDelete) {
    dao_.createNonDefaultWorkspace("a", "/a");
    dao_.createNonDefaultWorkspace("b", "/b");
    dao_.setWorkSpaceBranch("a", true);
    EXPECT_TRUE(dao_.checkDeviceBranch("a"));
    EXPECT_FALSE(dao_.checkDeviceBranch("b"));
    dao_.setWorkSpaceBranch("a", false);
    EXPECT_EQ(rows()[0], "a:000:/a:work_path");

    EXPECT_NO_THROW(dao_.deleteWorkspace("missing"));
    dao_.deleteWorkspace("a");
    EXPECT_EQ(rows(), (std::vector<std::string>{"b:000:/b:work_path"}));
}

TEST_F(WorkspaceListDaoTest, EmptyNameNeverWidensToOtherRows) {
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"setWorkSpaceBranch", [&] { dao_.setWorkSpaceBranch("", true); }},
        {"deleteWorkspace", [&] { dao_.deleteWorkspace(""); }},
        {"setCurrentWorkspace", [&] { dao_.setCurrentWorkspace(""); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        daotest::exec(db_, "DELETE FROM workspace_list_v1");
        dao_.createNonDefaultWorkspace("a", "/a");
        operation();
        const auto after = rows();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0], "a:000:/a:work_path");
        EXPECT_FALSE(dao_.getWorkspaceByName("").hasData);
    }
}

TEST_F(WorkspaceListDaoTest, FailedStatementsThrowOnWritesAndAnswerEmptyOnLookups) {
    dao_.createNonDefaultWorkspace("a", "/a");
    daotest::HiddenTable hidden(db_, "workspace_list_v1");

    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"getWorkspaces", [&] { dao_.getWorkspaces(); }},
        {"createNonDefaultWorkspace", [&] { dao_.createNonDefaultWorkspace("b", "/b"); }},
        {"setDefaultWorkspace", [&] { dao_.setDefaultWorkspace("a"); }},
        {"setCurrentWorkspace", [&] { dao_.setCurrentWorkspace("a"); }},
        {"setWorkSpaceBranch", [&] { dao_.setWorkSpaceBranch("a", true); }},
        {"deleteWorkspace", [&] { dao_.deleteWorkspace("a"); }},
    };
    for (const auto& [name, operation] : writes) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(dao_.getWorkspaceByName("a").hasData);
    EXPECT_FALSE(dao_.getWorkspaceByPath("/a").hasData);
    EXPECT_FALSE(dao_.checkDeviceBranch("a"));
}

TEST_F(WorkspaceListDaoTest, WriteWaitsForAShortLockOfAnotherConnection) {
    dao_.createNonDefaultWorkspace("a", "/a");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    test::ReleaseOnceWaited release(test::Waited::once,
                                    [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    EXPECT_NO_THROW(dao_.setCurrentWorkspace("a"));
    release.join();
    sqlite3_close(other);
    EXPECT_TRUE(dao_.getWorkspaceByName("a").isCurrent);
}

}  // namespace
