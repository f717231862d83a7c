#include "base/common/repos/sr_file_repo_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/util/process/cmd_util.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::repos::SrFileRepoScanner;
using base::common::repos::SrFolderMap;
using base::common::users::SessionController;
using namespace std::chrono_literals;

namespace {

class SrFileRepoScannerTest : public ::testing::Test {
  protected:
    void SetUp() override { useWorkspace(ws_); }
    void TearDown() override {
        SrFileRepoScanner::stop();
        SrFileRepoScanner::setScanObserver(nullptr);
    }

    static void useWorkspace(const test::TempDir& ws) {
        SessionController::defaultUser().setCurrentWorkspacePath(ws.str());
    }
    std::string folder(const std::string& name) const { return (ws_.path() / name).string(); }
    void add(const std::string& rel) const { ws_.write(rel, "{}"); }
    SrFolderMap mapOf(const std::vector<std::string>& names) const {
        SrFolderMap expected;
        for (const auto& name : names) {
            expected.emplace(folder(name), name);
        }
        return expected;
    }
    // Polls (bounded) until the scanner's map has the folder.
    static bool waitForFolder(const std::string& path) {
        for (int i = 0; i < 1000; ++i) {
            if (SrFileRepoScanner::hasSrFileRepo(path)) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    test::TempDir ws_;
    test::TempDir outside_;
};

TEST_F(SrFileRepoScannerTest, FindsTheTopLevelFoldersHoldingCsrFiles) {
    struct Case {
        const char* folder;
        std::vector<std::string> files;  // relative to the folder
        bool isCsr;
    };
    const Case cases[] = {
        {"top_sr", {"board.sr"}, true},
        {"deep_sr", {"sub/deep/y.sr"}, true},
        {"test_only", {"test/z.sr"}, false},
        {"temp_only", {"temp/q/w.sr"}, false},
        {"deeper_test", {"sub/test/z.sr"}, true},
        {"deeper_temp", {"sub/temp/x.sr"}, true},
        {"upper_case", {"x.SR"}, false},
        {"no_extension", {"sr", "xsr"}, false},
        {"two_dots", {"a.b.sr"}, true},
        {"folder_named_sr", {"x.sr/inner.txt"}, false},
        {"hidden_folder", {".hidden/x.sr"}, true},
        {"git_metadata_only", {".git/x.sr"}, false},
        {"nested_git_metadata_only", {"sub/.git/objects/x.sr"}, false},
        {"other_models", {"a.json", "vendor/b.dds", "mds/service.json"}, false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        for (const auto& file : c.files) {
            add(std::string(c.folder) + "/" + file);
        }
        if (c.isCsr) {
            expected.emplace_back(c.folder);
        }
    }
    // Links are never followed: not to folders, not to files, not in loops, not to "/".
    outside_.write("real.sr", "{}");
    fs::create_directories(folder("link_to_outside"));
    fs::create_directory_symlink(outside_.path(), folder("link_to_outside") + "/ext");
    fs::create_directories(folder("file_link"));
    fs::create_symlink(outside_.path() / "real.sr", folder("file_link") + "/x.sr");
    fs::create_directories(folder("loop/a"));
    fs::create_directory_symlink(".", folder("loop") + "/self");
    fs::create_directory_symlink("..", folder("loop/a") + "/up");
    fs::create_directories(folder("to_root"));
    fs::create_directory_symlink("/", folder("to_root") + "/root");
    // Top-level entries that are no candidates.
    fs::create_directory_symlink(folder("top_sr"), folder("linked_repo"));
    add("y.sr");
    add(".git/x.sr");

    SrFileRepoScanner::refresh();

    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf(expected));
    EXPECT_TRUE(SrFileRepoScanner::hasSrFileRepo(folder("top_sr")));
    EXPECT_FALSE(SrFileRepoScanner::hasSrFileRepo(folder("to_root")));
}

TEST_F(SrFileRepoScannerTest, EachRefreshReplacesTheMapAndAMissingWorkspaceKeepsIt) {
    add("a/x.sr");
    add("b/x.sr");
    SrFileRepoScanner::refresh();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf({"a", "b"}));

    fs::remove(folder("b/x.sr"));
    add("c/x.sr");
    SrFileRepoScanner::refresh();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf({"a", "c"}));

    SessionController::defaultUser().setCurrentWorkspacePath(folder("missing"));
    SrFileRepoScanner::refresh();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf({"a", "c"}));

    test::TempDir other;
    other.write("z/x.sr", "{}");
    useWorkspace(other);
    SrFileRepoScanner::refresh();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), (SrFolderMap{{(other.path() / "z").string(), "z"}}));
}

TEST_F(SrFileRepoScannerTest, AReaderDuringARefreshGetsThePreviousCompleteMap) {
    add("a/x.sr");
    add("b/x.sr");
    SrFileRepoScanner::refresh();
    const SrFolderMap before = mapOf({"a", "b"});
    ASSERT_EQ(SrFileRepoScanner::srFileRepos(), before);

    fs::remove(folder("b/x.sr"));
    add("c/x.sr");
    add("d/x.sr");

    // The scan stops after its first folder until released.
    std::mutex mtx;
    std::condition_variable cv;
    bool paused = false;
    bool released = false;
    SrFileRepoScanner::setScanObserver([&](const std::string&) {
        std::unique_lock lock(mtx);
        if (!paused) {
            paused = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
    });
    auto running = std::async(std::launch::async, [] { SrFileRepoScanner::refresh(); });
    {
        std::unique_lock lock(mtx);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return paused; }));
    }

    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), before);
    EXPECT_FALSE(SrFileRepoScanner::hasSrFileRepo(folder("c")));
    // A second refresh neither waits for the running one nor starts its own scan.
    auto second = std::async(std::launch::async, [] { SrFileRepoScanner::refresh(); });
    EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), before);

    {
        std::lock_guard lock(mtx);
        released = true;
    }
    cv.notify_all();
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    running.get();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf({"a", "c", "d"}));
}

// A folder chain whose full path exceeds PATH_MAX: it cannot be listed, even by root. Built and removed
// relative to open folders, since its path is too long to name.
class TooLongFolderChain {
  public:
    explicit TooLongFolderChain(const std::string& top) : top_(top) {
        fs::create_directories(top);
        const std::string name(240, 'd');
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; fd >= 0 && level < 20; ++level) {
            ::mkdirat(fd, name.c_str(), 0755);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~TooLongFolderChain() { remove(); }
    void remove() {
        if (!top_.empty()) {
            base::util::process::runCmd("rm", {"-rf", top_});  // rm works relative to open folders
            top_.clear();
        }
    }

  private:
    std::string top_;
};

TEST_F(SrFileRepoScannerTest, AFailedListingKeepsThePreviousMapAndIsReported) {
    add("a/x.sr");
    add("b/x.sr");
    SrFileRepoScanner::refresh();
    const SrFolderMap before = mapOf({"a", "b"});
    ASSERT_EQ(SrFileRepoScanner::srFileRepos(), before);

    add("c/x.sr");
    TooLongFolderChain unreadable(folder("deep"));
    EXPECT_THROW(SrFileRepoScanner::refresh(), fs::filesystem_error);
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), before);

    // A failed refresh does not block the next one.
    unreadable.remove();
    SrFileRepoScanner::refresh();
    EXPECT_EQ(SrFileRepoScanner::srFileRepos(), mapOf({"a", "b", "c"}));
}

TEST_F(SrFileRepoScannerTest, PeriodicScanPicksUpChangesAndRetriesAfterFailures) {
    add("a/x.sr");
    std::atomic<int> failuresLeft{2};
    SrFileRepoScanner::setScanObserver([&](const std::string&) {
        if (failuresLeft.fetch_sub(1) > 0) {
            throw fs::filesystem_error("listing failed", std::make_error_code(std::errc::io_error));
        }
    });
    ASSERT_TRUE(SrFileRepoScanner::start(5ms));
    EXPECT_FALSE(SrFileRepoScanner::start(5ms));
    ASSERT_TRUE(waitForFolder(folder("a")));
    EXPECT_LE(failuresLeft.load(), 0);

    add("b/sub/y.sr");
    EXPECT_TRUE(waitForFolder(folder("b")));
    EXPECT_TRUE(SrFileRepoScanner::isRunning());

    SrFileRepoScanner::stop();
    EXPECT_FALSE(SrFileRepoScanner::isRunning());
    add("c/x.sr");
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(SrFileRepoScanner::hasSrFileRepo(folder("c")));
}

}  // namespace
