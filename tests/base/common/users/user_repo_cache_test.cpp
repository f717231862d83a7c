#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/common/repos/repo_path_provider.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::repos::RepoPathList;
using base::common::repos::RepoPathProvider;
using base::common::users::RepoPathMap;
using base::common::users::User;
using base::util::files::KestrelPath;

namespace {

// Discovery stand-in: answers a fixed list and records how it was asked.
class FakeProvider : public RepoPathProvider {
  public:
    RepoPathList findRepos(const std::string& workspacePath, bool southRebuild) override {
        std::lock_guard lock(mtx);
        ++finds;
        lastWorkspace = workspacePath;
        lastSouthRebuild = southRebuild;
        calls.push_back("find");
        if (onFind) {
            onFind();
        }
        if (failNext) {
            failNext = false;
            throw std::runtime_error("listing failed");
        }
        return repos;
    }
    void refreshScanner() override {
        std::lock_guard lock(mtx);
        calls.push_back("scan");
    }

    std::recursive_mutex mtx;  // stands for the scanner's lock
    RepoPathList repos;
    std::function<void()> onFind;
    bool failNext = false;
    int finds = 0;
    std::string lastWorkspace;
    bool lastSouthRebuild = false;
    std::vector<std::string> calls;
};

class UserRepoCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KestrelPath::init(home_.path());
        KestrelPath::createDirs();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((KestrelPath::userDataDir() / "0.db").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db,
                     "CREATE TABLE workspace_list_v1 (Name TEXT PRIMARY KEY, OriginPath TEXT, PathType TEXT);"
                     "INSERT INTO workspace_list_v1 VALUES ('mine','/srv/mine','user_path');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        user_.setRepoPathProvider(provider_);
        user_.setClock([this] { return now_.load(); });
        user_.refreshWorkspaceNames("main", "", {"ws2", "mine"});
    }
    void TearDown() override { KestrelPath::reset(); }

    std::string ws(const std::string& rel) const { return (KestrelPath::workspacesDir() / rel).string(); }

    test::TempDir home_;
    std::shared_ptr<FakeProvider> provider_ = std::make_shared<FakeProvider>();
    std::atomic<std::int64_t> now_{0};
    User user_{"0"};
};

TEST_F(UserRepoCacheTest, ReloadsOnlyWhenOlderThanOneSecond) {
    const struct {
        const char* name;
        std::vector<std::int64_t> readTimes;
        int finds;
    } cases[] = {
        {"first read at clock zero", {0}, 1},
        {"500 ms apart", {5000, 5500}, 1},
        {"exactly 1000 ms apart", {5000, 6000}, 1},
        {"1001 ms apart", {5000, 6001}, 2},
        {"age counts from the last load", {5000, 5900, 6001, 7002}, 3},
    };
    for (const auto& c : cases) {
        User user("0");
        auto provider = std::make_shared<FakeProvider>();
        user.setRepoPathProvider(provider);
        std::int64_t clock = 0;
        user.setClock([&clock] { return clock; });
        for (std::int64_t t : c.readTimes) {
            clock = t;
            user.getRepoPaths();
        }
        EXPECT_EQ(provider->finds, c.finds) << c.name;
    }
}

TEST_F(UserRepoCacheTest, DiscoveryGetsTheCurrentWorkspaceAndItsFlag) {
    provider_->repos = {{"vpd", ws("ws2/vpd")}, {"mdb_interface", ws("ws2/mdb_interface")}, {"vpd", ws("ws2/vpd2")}};
    user_.setCurrentWorkspace("ws2");
    user_.setSouthRebuildBranch(true);
    const RepoPathMap paths = user_.getRepoPaths();
    EXPECT_EQ(provider_->lastWorkspace, ws("ws2"));
    EXPECT_TRUE(provider_->lastSouthRebuild);
    // A later pair of one name replaces an earlier one.
    EXPECT_EQ(paths, (RepoPathMap{{"mdb_interface", ws("ws2/mdb_interface")}, {"vpd", ws("ws2/vpd2")}}));
    EXPECT_EQ(user_.repoPaths(), paths);
}

TEST_F(UserRepoCacheTest, TemporaryCopiesOnlyForRepositoriesBelowTheWorkspacesFolder) {
    const std::string temp = KestrelPath::tempSpacesDir().string();
    provider_->repos = {
        {"vpd", ws("main/vpd")},
        {"custom", "/srv/mine/custom"},
        {"sibling", KestrelPath::workspacesDir().string() + "2/main/x"},
    };
    const struct {
        std::string name;
        std::string work;
        std::string temp;
    } cases[] = {
        {"vpd", ws("main/vpd"), temp + "/main/vpd"},
        {"custom", "/srv/mine/custom", ""},
        {"sibling", KestrelPath::workspacesDir().string() + "2/main/x", ""},
        {"absent", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_.getWorkRepoPath(c.name), c.work) << c.name;
        EXPECT_EQ(user_.getTempRepoPath(c.name), c.temp) << c.name;
    }
    EXPECT_EQ(user_.tempPaths().size(), 1u);
    EXPECT_EQ(provider_->finds, 1);
}

TEST_F(UserRepoCacheTest, CheckerModeNeverReloads) {
    user_.setNeedRefresh(false);
    user_.setRepoPaths({{"vpd", "/deps/vpd"}});
    now_ = 1'000'000;
    EXPECT_EQ(user_.getRepoPaths(), (RepoPathMap{{"vpd", "/deps/vpd"}}));
    now_ = 9'000'000;
    EXPECT_EQ(user_.getWorkRepoPath("vpd"), "/deps/vpd");
    EXPECT_EQ(provider_->finds, 0);
}

TEST_F(UserRepoCacheTest, RefreshRescansThenReloadsWhateverTheAge) {
    user_.getRepoPaths();
    provider_->repos = {{"vpd", ws("main/vpd")}};
    user_.refreshRepoPaths();  // same clock reading: a plain read would not reload
    EXPECT_EQ(provider_->calls, (std::vector<std::string>{"find", "scan", "find"}));
    EXPECT_EQ(user_.repoPaths(), (RepoPathMap{{"vpd", ws("main/vpd")}}));
    // The forced load restarts the age.
    user_.getRepoPaths();
    EXPECT_EQ(provider_->finds, 2);
}

TEST_F(UserRepoCacheTest, FailedDiscoveryKeepsTheOldCacheAndRetriesNextTime) {
    provider_->repos = {{"vpd", ws("main/vpd")}};
    user_.getRepoPaths();
    provider_->repos = {{"rackmount", ws("main/rackmount")}};
    provider_->failNext = true;
    now_ = 2000;
    EXPECT_THROW(user_.getRepoPaths(), std::runtime_error);
    EXPECT_EQ(user_.repoPaths(), (RepoPathMap{{"vpd", ws("main/vpd")}}));
    EXPECT_EQ(user_.tempPaths(), (RepoPathMap{{"vpd", KestrelPath::tempSpacesDir().string() + "/main/vpd"}}));
    // The load time did not advance, so the next read tries again at once.
    EXPECT_EQ(user_.getWorkRepoPath("rackmount"), ws("main/rackmount"));
    EXPECT_EQ(provider_->finds, 3);
    provider_->failNext = true;
    EXPECT_THROW(user_.refreshRepoPaths(), std::runtime_error);
    EXPECT_EQ(user_.getWorkRepoPath("rackmount"), ws("main/rackmount"));
}

TEST_F(UserRepoCacheTest, ReadFromInsideDiscoveryAnswersThePreviousMap) {
    provider_->repos = {{"vpd", ws("main/vpd")}};
    user_.getRepoPaths();
    RepoPathMap seenInside;
    provider_->onFind = [&] { seenInside = user_.getRepoPaths(); };
    provider_->repos = {{"rackmount", ws("main/rackmount")}};
    user_.refreshRepoPaths();
    EXPECT_EQ(seenInside, (RepoPathMap{{"vpd", ws("main/vpd")}}));
    EXPECT_EQ(user_.repoPaths(), (RepoPathMap{{"rackmount", ws("main/rackmount")}}));
}

TEST_F(UserRepoCacheTest, ByWorkspaceFindsAfreshAndLeavesTheCache) {
    user_.setWorkspaceSouthRebuild("mine", true);
    provider_->repos = {{"custom", "/srv/mine/custom"}};
    EXPECT_EQ(user_.getRepoPathsByWorkspace("mine"), (RepoPathMap{{"custom", "/srv/mine/custom"}}));
    EXPECT_EQ(provider_->lastWorkspace, "/srv/mine");
    EXPECT_TRUE(provider_->lastSouthRebuild);
    EXPECT_TRUE(user_.repoPaths().empty());

    user_.getRepoPathsByWorkspace("ws2");
    EXPECT_EQ(provider_->lastWorkspace, ws("ws2"));
    EXPECT_FALSE(provider_->lastSouthRebuild);
}

TEST_F(UserRepoCacheTest, WithoutAnyProviderWorkspacesHaveNoRepositories) {
    User user("0");
    ASSERT_EQ(base::common::repos::getDefaultRepoPathProvider(), nullptr);
    EXPECT_TRUE(user.getRepoPaths().empty());
    EXPECT_EQ(user.getWorkRepoPath("vpd"), "");

    auto fallback = std::make_shared<FakeProvider>();
    fallback->repos = {{"vpd", ws("main/vpd")}};
    base::common::repos::setDefaultRepoPathProvider(fallback);
    user.refreshRepoPaths();
    EXPECT_EQ(user.getWorkRepoPath("vpd"), ws("main/vpd"));
    base::common::repos::setDefaultRepoPathProvider(nullptr);
}

// A reload that is stuck in discovery must not hold up readers of names, database paths, the workspace
// lookup or the published map, and a thread that holds the scanner's lock may ask for the workspace.
TEST_F(UserRepoCacheTest, StuckReloadBlocksNoOtherReader) {
    provider_->repos = {{"vpd", ws("main/vpd")}};
    user_.getRepoPaths();

    std::mutex gateMtx;
    std::condition_variable gate;
    bool inside = false;
    bool release = false;
    provider_->onFind = [&] {
        std::unique_lock lock(gateMtx);
        inside = true;
        gate.notify_all();
        gate.wait(lock, [&] { return release; });
    };
    now_ = 5000;
    std::thread reloader([&] { user_.getRepoPaths(); });
    {
        std::unique_lock lock(gateMtx);
        gate.wait(lock, [&] { return inside; });
    }
    auto readers = std::async(std::launch::async, [&] {
        EXPECT_EQ(user_.currentWorkspace(), "main");
        EXPECT_EQ(user_.currentWorkspaceDbPath(), user_.userDbPath());
        EXPECT_EQ(user_.currentWorkspacePath(), ws("main"));
        EXPECT_EQ(user_.getWorkspacePath("mine"), "/srv/mine");
        EXPECT_EQ(user_.repoPaths(), (RepoPathMap{{"vpd", ws("main/vpd")}}));
        EXPECT_TRUE(user_.hasWorkspace("ws2"));
    });
    const bool finished = readers.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    {
        std::lock_guard lock(gateMtx);
        release = true;
    }
    gate.notify_all();
    reloader.join();
    ASSERT_TRUE(finished) << "readers waited for the stuck reload";
    readers.get();
}

TEST_F(UserRepoCacheTest, ScannerLockThenUserAndCacheThenScannerDoNotDeadlock) {
    provider_->repos = {{"vpd", ws("main/vpd")}};
    auto scanner = std::async(std::launch::async, [&] {
        // What a scan does: hold its own lock and ask where the current workspace is.
        for (int i = 0; i < 300; ++i) {
            std::lock_guard lock(provider_->mtx);
            (void)user_.currentWorkspacePath();
            (void)user_.southRebuildBranch();
        }
    });
    auto readers = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300; ++i) {
            now_ += 1001;
            user_.getRepoPaths();
        }
    });
    const auto deadline = std::chrono::seconds(30);
    const bool done = scanner.wait_for(deadline) == std::future_status::ready &&
                      readers.wait_for(deadline) == std::future_status::ready;
    if (!done) {
        // Deadlocked threads can never be joined: end the program instead of hanging.
        std::cerr << "lock order cycle between the scanner's lock and the repository cache\n";
        std::abort();
    }
    scanner.get();
    readers.get();
}

TEST_F(UserRepoCacheTest, ConcurrentReadersShareOneLoadPerPeriod) {
    provider_->repos = {{"vpd", ws("main/vpd")}};
    constexpr int THREADS = 8;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (user_.getWorkRepoPath("vpd") != ws("main/vpd")) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(provider_->finds, 1);  // the clock stood still
}

TEST(SessionControllerTest, EveryRequestResolvesToTheBuiltInUser) {
    using base::common::users::SessionController;
    httplib::Request bare;
    httplib::Request other;
    other.set_header("X-User", "7");
    other.body = "{\"user\":\"7\"}";
    User& first = SessionController::getUser(bare);
    EXPECT_EQ(&first, &SessionController::getUser(other));
    EXPECT_EQ(&first, &SessionController::defaultUser());
    EXPECT_EQ(first.id, "0");

    test::TempDir home;
    KestrelPath::init(home.path());
    EXPECT_EQ(SessionController::getUserDataDir(bare), KestrelPath::userDataDir() / "user_0");
    EXPECT_EQ(SessionController::getUserDataDir(bare).string(), first.userDataDir());
    EXPECT_EQ(base::common::users::getUserDbFile(other), first.userDbPath());
    KestrelPath::reset();
}

}  // namespace
