#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::users::User;
using base::util::files::KestrelPath;

namespace {

// Exposes the database file a data-access object of the user would use.
struct ProbeDao : base::dao::BaseDao {
    explicit ProbeDao(User& user) : BaseDao(user) {}
    using BaseDao::getDb;
};

class UserDbOverrideTest : public ::testing::Test {
  protected:
    void SetUp() override { KestrelPath::init(home_.path()); }
    void TearDown() override { KestrelPath::reset(); }

    test::TempDir home_;
    User user_{"0"};
};

TEST_F(UserDbOverrideTest, OverrideReplacesOnlyTheCurrentWorkspaceDatabase) {
    const std::string userDb = user_.userDbPath();
    user_.setDefaultWorkspace("main");
    user_.setCurrentWorkspace("other");
    const std::string otherDb = user_.currentWorkspaceDbPath();
    ASSERT_NE(otherDb, userDb);

    const std::string runDb = (home_.path() / "run.db").string();
    user_.setWorkspaceDbPathOverride(runDb);
    EXPECT_EQ(user_.currentWorkspaceDbPath(), runDb);
    // The named lookups and the user database itself stay where they are.
    EXPECT_EQ(user_.getWorkspaceDbPath("main"), userDb);
    EXPECT_EQ(user_.getWorkspaceDbPath("other"), otherDb);
    EXPECT_EQ(user_.userDbPath(), userDb);

    // Switching workspaces does not escape the override.
    user_.setCurrentWorkspace("main");
    EXPECT_EQ(user_.currentWorkspaceDbPath(), runDb);

    user_.setWorkspaceDbPathOverride("");
    EXPECT_EQ(user_.currentWorkspaceDbPath(), userDb);
}

TEST_F(UserDbOverrideTest, DataAccessObjectsOfTheUserUseTheOverride) {
    const std::string runDb = (home_.path() / "run.db").string();
    user_.setWorkspaceDbPathOverride(runDb);
    EXPECT_EQ(ProbeDao(user_).getDb(), runDb);
    user_.setWorkspaceDbPathOverride("");
    EXPECT_EQ(ProbeDao(user_).getDb(), user_.userDbPath());
}

}  // namespace
