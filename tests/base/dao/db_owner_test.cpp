// The data-access classes work on the databases of whatever owner they are given or the registered lookup
// finds, and need no user or session of the layer above.
#include "base/dao/db_owner.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/base_dao.h"
#include "base/dao/db_init.h"
#include "base/sqlite/db_connections.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::dao::BaseDao;
using base::dao::DbEnum;
using base::dao::DbOwner;

namespace {

// An owner whose every database lies in one folder under a name of its own.
class FolderOwner : public DbOwner {
  public:
    explicit FolderOwner(fs::path dir) : dir_(std::move(dir)) {}
    std::string userDbPath() const override { return (dir_ / "user.db").string(); }
    std::string userDataDir() const override { return (dir_ / "spaces").string(); }
    std::string userDbPathForLease() const override { return (dir_ / "lease-user.db").string(); }
    std::string currentWorkspaceDbPathForLease() const override { return (dir_ / "lease-current.db").string(); }
    std::string currentWorkspace() const override { return "current"; }
    std::string getWorkspaceDbPath(const std::string& name) const override { return (dir_ / (name + ".db")).string(); }

  private:
    fs::path dir_;
};

// Exposes which file an instance picks.
class DbOf : public BaseDao {
  public:
    using BaseDao::BaseDao;
    // Fills the base's path and type directly, naming no owner and no request, so the instance is
    // bound to one file from the start.
    DbOf(const std::string& path, DbEnum type) {
        dbPath = path;
        dbType = type;
    }
    std::string file() const { return getDb(); }
    void setType(DbEnum type) { dbType = type; }
};

class DbOwnerTest : public ::testing::Test {
  protected:
    // Every other test program relies on the lookup the entry installs.
    void TearDown() override { base::common::users::SessionController::installDbOwners(); }

    // Must stay declared above owner_: members are built in declaration order, and the initializer
    // of owner_ calls dir_.path().
    test::TempDir dir_;
    FolderOwner owner_{dir_.path()};
};

TEST_F(DbOwnerTest, AnOwnerGivenDecidesTheFileByDatabaseType) {
    struct Case {
        DbEnum type;
        std::string file;
    };
    // FolderOwner gives the lease paths names of their own, so a match proves which getter getDb()
    // asked: a user instance must pick lease-user.db and not user.db. The common database is the
    // exception, as its path comes from KestrelPath and not from the owner.
    const Case cases[] = {
        {DbEnum::workspace, owner_.currentWorkspaceDbPathForLease()},
        {DbEnum::user, owner_.userDbPathForLease()},
        {DbEnum::common, base::util::files::KestrelPath::commonDb().string()},
    };
    for (const auto& c : cases) {
        DbOf dao(owner_);
        dao.setType(c.type);
        EXPECT_EQ(dao.file(), c.file) << c.type.toString();
    }
}

TEST_F(DbOwnerTest, RequestAndBuiltInOwnersComeFromTheRegisteredLookup) {
    FolderOwner other(dir_.path() / "other");
    // The lambdas refer to the local other and to owner_, so this lookup may be used only while
    // the test runs; TearDown then puts another in its place.
    base::dao::setDbOwnerLookup(
        {[&](const httplib::Request&) -> const DbOwner& { return owner_; }, [&]() -> const DbOwner& { return other; }});
    const httplib::Request req;
    EXPECT_EQ(DbOf(req, DbEnum::user).file(), owner_.userDbPathForLease());
    // Without a type a request resolves to the workspace file, here lease-current.db.
    EXPECT_EQ(DbOf(req).file(), owner_.currentWorkspaceDbPathForLease());
    EXPECT_EQ(DbOf().file(), other.currentWorkspaceDbPathForLease());
}

TEST_F(DbOwnerTest, WithoutALookupOnlyTheOwnerLookupsFail) {
    base::dao::setDbOwnerLookup({});
    const httplib::Request req;
    // Building from a request is enough to throw, so that lookup already happens in the
    // constructor. The next check covers construction and file() of the default form together.
    EXPECT_THROW(DbOf{req}, std::logic_error);
    EXPECT_THROW(DbOf().file(), std::logic_error);
    // An instance bound to a file, or given its owner, never asks for one.
    const std::string file = (dir_.path() / "own.db").string();
    EXPECT_EQ(DbOf(file, DbEnum::workspace).file(), file);
    EXPECT_EQ(DbOf(owner_).file(), owner_.currentWorkspaceDbPathForLease());
}

TEST_F(DbOwnerTest, TheSessionLayerRegistersTheBuiltInUser) {
    base::common::users::SessionController::installDbOwners();
    const auto& user = base::common::users::SessionController::defaultUser();
    const httplib::Request req;
    // Compares addresses, so both lookups must hand out the very same user object and not an equal
    // copy.
    EXPECT_EQ(&base::dao::defaultDbOwner(), &user);
    EXPECT_EQ(&base::dao::requestDbOwner(req), &user);
}

TEST_F(DbOwnerTest, InitUserDbCreatesTheOwnersUserDatabase) {
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    base::util::files::KestrelPath::createDirs();
    ASSERT_NO_THROW(base::dao::initUserDb(owner_));
    // The file created is the plain user.db, not the lease-user.db that getDb() resolves to.
    EXPECT_TRUE(fs::is_regular_file(owner_.userDbPath()));
    // Lets go of the connection to user.db while the fixture's temporary folder still exists.
    base::sqlite::DbConnections::close(owner_.userDbPath());
}

}  // namespace
