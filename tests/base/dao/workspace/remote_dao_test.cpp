#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/dao/dao_test_db.h"
#include "base/dao/workspace/repo_remotes.h"
#include "base/dao/workspace/repo_remotes_dao.h"
#include "base/dao/workspace/workspace_remote_dao.h"
#include "base/util/files/kestrel_path.h"

namespace {

using base::dao::workspace::RepoRemotes;
using base::dao::workspace::RepoRemotesDao;
using base::dao::workspace::WorkspaceRemoteDao;

RepoRemotes remotes(const std::string& name, const std::string& trunk, const std::string& person = "") {
    RepoRemotes r(name);
    r.trunkAddress = trunk;
    r.trunkBranch = "master";
    r.personAddress = person;
    r.personBranch = person.empty() ? "" : "dev";
    return r;
}

// "RepoName=TrunkAddress" of every row, in name order.
std::vector<std::string> stored(const std::string& dbPath) {
    std::vector<std::string> out;
    for (const auto& r : daotest::query(dbPath, "SELECT RepoName, TrunkAddress FROM repo_remotes_data ORDER BY 1")) {
        out.push_back(r[0] + "=" + r[1]);
    }
    return out;
}

class RepoRemotesDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        db_ = daotest::user().userDbPath();
        daotest::exec(db_, "DELETE FROM repo_remotes_data");
    }
    void TearDown() override { daotest::resetWorkspaces(); }

    httplib::Request req_;
    RepoRemotesDao dao_{req_};
    std::string db_;
};

TEST_F(RepoRemotesDaoTest, SaveAndReadSettings) {
    dao_.saveRemotes({remotes("a", "https://t/a", "https://p/a"), remotes("b", "https://t/b")});
    dao_.saveRemotes({remotes("a", "https://t/a2")});
    EXPECT_EQ(stored(db_), (std::vector<std::string>{"a=https://t/a2", "b=https://t/b"}));

    const auto rows = dao_.getRemotesByRepo("b");
    ASSERT_EQ(rows.size(), 1u);
    const RepoRemotes b(rows[0]);
    EXPECT_EQ(b.repoName, "b");
    EXPECT_EQ(b.trunkAddress, "https://t/b");
    EXPECT_EQ(b.trunkBranch, "master");
    EXPECT_EQ(b.personAddress, "");
    EXPECT_EQ(dao_.getRemotes().size(), 2u);
    // An empty name is a name: it does not read every row.
    EXPECT_TRUE(dao_.getRemotesByRepo("").empty());

    try {
        dao_.saveRemotes({});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "data nil");
    }
}

TEST_F(RepoRemotesDaoTest, UpdateName) {
    struct Case {
        const char* what;
        std::string oldName;
        std::string newName;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"rename", "a", "c", {"b=https://t/b", "c=https://t/a"}},
        {"onto an existing entry", "a", "b", {"b=https://t/a"}},
        {"no entry", "x", "a", {"a=https://t/a", "b=https://t/b"}},
        {"same name", "a", "a", {"a=https://t/a", "b=https://t/b"}},
        {"empty old name", "", "z", {"a=https://t/a", "b=https://t/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        daotest::exec(db_, "DELETE FROM repo_remotes_data");
        dao_.saveRemotes({remotes("a", "https://t/a"), remotes("b", "https://t/b")});
        EXPECT_NO_THROW(dao_.updateName(c.oldName, c.newName));
        EXPECT_EQ(stored(db_), c.expected);
    }
}

TEST_F(RepoRemotesDaoTest, DeleteRemotesNotIn) {
    struct Case {
        std::vector<std::string> keep;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"a", "c"}, {"a=1", "c=3"}},
        {{"zzz"}, {}},
        {{}, {}},
        {{"a", "b", "c"}, {"a=1", "b=2", "c=3"}},
    };
    for (const auto& c : cases) {
        daotest::exec(db_, "DELETE FROM repo_remotes_data");
        dao_.saveRemotes({remotes("a", "1"), remotes("b", "2"), remotes("c", "3")});
        dao_.deleteRemotesNotIn(c.keep);
        EXPECT_EQ(stored(db_), c.expected);
    }
}

TEST_F(RepoRemotesDaoTest, ReplaceRemotesIsOneTransaction) {
    dao_.saveRemotes({remotes("a", "1"), remotes("gone", "2")});
    dao_.replaceRemotes({"a"}, {remotes("a", "3"), remotes("b", "4")});
    EXPECT_EQ(stored(db_), (std::vector<std::string>{"a=3", "b=4"}));

    // A store that fails after the delete leaves the rows the delete would have removed.
    dao_.saveRemotes({remotes("gone", "2")});
    daotest::exec(db_, "CREATE TRIGGER refuse BEFORE INSERT ON repo_remotes_data BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(dao_.replaceRemotes({"a"}, {remotes("a", "5")}), std::runtime_error);
    EXPECT_EQ(stored(db_), (std::vector<std::string>{"a=3", "b=4", "gone=2"}));
    daotest::exec(db_, "DROP TRIGGER refuse");
}

TEST_F(RepoRemotesDaoTest, WorkspaceDecidesTheDatabase) {
    const std::string ws2 = daotest::prepareWorkspaceDb("main", "ws2");
    const std::string ws3 = daotest::prepareWorkspaceDb("main", "ws3");
    daotest::user().refreshWorkspaceNames("main", "main", {"ws2", "ws3"});
    for (const auto& file : {ws2, ws3}) {
        daotest::exec(file, "DELETE FROM repo_remotes_data");
    }
    RepoRemotesDao current(req_);
    RepoRemotesDao named(req_, "ws3");
    RepoRemotesDao defaultNamed(req_, "main");

    EXPECT_EQ(current.workspace(), "main");
    current.saveRemotes({remotes("r", "on-main")});
    daotest::user().setCurrentWorkspace("ws2");
    EXPECT_EQ(current.workspace(), "ws2");
    current.saveRemotes({remotes("r", "on-ws2")});
    named.saveRemotes({remotes("r", "on-ws3")});
    EXPECT_EQ(named.workspace(), "ws3");

    EXPECT_EQ(stored(db_), (std::vector<std::string>{"r=on-main"}));
    EXPECT_EQ(stored(ws2), (std::vector<std::string>{"r=on-ws2"}));
    EXPECT_EQ(stored(ws3), (std::vector<std::string>{"r=on-ws3"}));
    EXPECT_EQ(defaultNamed.getRemotes().size(), 1u);
    EXPECT_EQ(RepoRemotes(defaultNamed.getRemotes()[0]).trunkAddress, "on-main");
}

TEST_F(RepoRemotesDaoTest, FailuresThrow) {
    dao_.saveRemotes({remotes("a", "1"), remotes("b", "2")});
    daotest::HiddenTable hidden(db_, "repo_remotes_data");
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"getRemotes", [&] { dao_.getRemotes(); }},
        {"getRemotesByRepo", [&] { dao_.getRemotesByRepo("a"); }},
        {"saveRemotes", [&] { dao_.saveRemotes({remotes("c", "3")}); }},
        {"deleteRemotesNotIn", [&] { dao_.deleteRemotesNotIn({"a"}); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_THROW(operation(), std::runtime_error);
    }
    // The read of the old name fails first: no change and no failure.
    EXPECT_NO_THROW(dao_.updateName("a", "c"));
}

TEST(RepoRemotesTest, RecordNeedsEveryColumn) {
    base::util::domain::SqlRow row{
        {"RepoName", "r"}, {"TrunkAddress", "t"}, {"TrunkBranch", "tb"}, {"PersonAddress", "p"}};
    EXPECT_THROW(RepoRemotes{row}, std::out_of_range);
    row["PersonBranch"] = "pb";
    EXPECT_EQ(RepoRemotes(row).personBranch, "pb");
    const RepoRemotes named("x");
    EXPECT_EQ(named.repoName, "x");
    EXPECT_EQ(named.trunkAddress + named.trunkBranch + named.personAddress + named.personBranch, "");
}

class WorkspaceRemoteDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        db_ = daotest::user().userDbPath();
        daotest::exec(db_, "DELETE FROM workspace_remote_info");
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r :
             daotest::query(db_, "SELECT Name, RemoteUrl, Branch FROM workspace_remote_info ORDER BY 1")) {
            out.push_back(r[0] + " " + r[1] + " " + r[2]);
        }
        return out;
    }

    httplib::Request req_;
    WorkspaceRemoteDao dao_{req_};
    std::string db_;
};

TEST_F(WorkspaceRemoteDaoTest, CreateReplaceAndDelete) {
    dao_.createWorkspaceRemoteInfo("ws1", "https://h/m1.git", "master");
    dao_.createWorkspaceRemoteInfo("ws2", "https://h/m2.git", "dev");
    dao_.createWorkspaceRemoteInfo("ws1", "https://h/m1b.git", "release");
    EXPECT_EQ(rows(), (std::vector<std::string>{"ws1 https://h/m1b.git release", "ws2 https://h/m2.git dev"}));

    dao_.deleteWorkspace("");
    dao_.deleteWorkspace("missing");
    dao_.deleteWorkspace("ws1");
    EXPECT_EQ(rows(), (std::vector<std::string>{"ws2 https://h/m2.git dev"}));
}

TEST_F(WorkspaceRemoteDaoTest, CredentialsAreStoredButNeverLogged) {
    const std::string url = "https://alice:s3cr3t-token@git.example/m.git";
    dao_.createWorkspaceRemoteInfo("ws1", url, "master");
    EXPECT_EQ(rows(), (std::vector<std::string>{"ws1 " + url + " master"}));
    {
        daotest::HiddenTable hidden(db_, "workspace_remote_info");
        EXPECT_THROW(dao_.createWorkspaceRemoteInfo("ws2", url, "master"), std::runtime_error);
        EXPECT_THROW(dao_.deleteWorkspace("ws1"), std::runtime_error);
    }
    const auto logDir = base::util::files::KestrelPath::logDir();
    if (std::filesystem::exists(logDir)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(logDir)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(test::readFile(entry.path()).find("s3cr3t-token"), std::string::npos) << entry.path();
            }
        }
    }
}

}  // namespace
