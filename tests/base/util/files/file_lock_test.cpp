/*
 * Checks a lock on a file or folder that admits one holder at a time, within a process and across
 * processes. The constructor waits for the lock and can call back when it has to wait, while
 * tryExisting() gives up at once and gives nothing back. The lock ends with the object, with
 * release(), or with the death of its process.
 */
#include "base/util/files/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/test_env.h"

namespace {

using base::util::files::FileLock;
using namespace std::chrono_literals;

TEST(FileLockTest, OneHolderAtATime) {
    test::TempDir dir;
    const auto path = dir.path() / "run.lock";
    EXPECT_FALSE(FileLock::tryExisting(path)) << "never creates the file";
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        FileLock lock(path);
        EXPECT_TRUE(lock.held());
        // flock locks belong to the open file: a second open in this process is refused too.
        EXPECT_FALSE(FileLock::tryExisting(path));
    }
    auto again = FileLock::tryExisting(path);
    ASSERT_TRUE(again);
    // The object lives on after this, so the next attempt succeeds through release() and not
    // through a destructor.
    again->release();
    EXPECT_TRUE(FileLock::tryExisting(path));
}

TEST(FileLockTest, AFolderIsLockedAsIs) {
    test::TempDir dir;
    const auto folder = dir.path() / "data";
    std::filesystem::create_directories(folder);
    {
        FileLock lock(folder);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(FileLock::tryExisting(folder));
    }
    EXPECT_TRUE(FileLock::tryExisting(folder));
    // The lock sits on the folder itself and leaves no lock file inside it.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(FileLockTest, ASecondHolderWaitsAndIsToldSo) {
    test::TempDir dir;
    const auto path = dir.path() / "run.lock";
    auto first = std::make_unique<FileLock>(path);
    std::atomic<int> waits{0};
    std::atomic<bool> got{false};
    std::thread second([&] {
        FileLock lock(path, [&] { ++waits; });
        got = true;
    });
    // Told that it waits, and waiting while the first holds the lock.
    ASSERT_TRUE(test::waitFor([&waits] { return waits.load() == 1; }));
    EXPECT_FALSE(got);
    // The first lock has to go before the join, because the second thread is blocked until then
    // and the join would not return.
    first.reset();
    second.join();
    EXPECT_TRUE(got);
    // Waiting is reported once, not again when the lock is finally taken.
    EXPECT_EQ(waits, 1);
}

TEST(FileLockTest, ADeadHoldersLockIsFree) {
    test::TempDir dir;
    const auto path = dir.path() / "run.lock";
    const pid_t child = ::fork();
    if (child == 0) {
        // The child reports through its exit status: 0 if a second attempt was refused while it
        // held the lock. _exit runs no destructors, so it is the kernel that frees the lock when
        // it closes the dead process's files.
        FileLock lock(path);
        ::_exit(FileLock::tryExisting(path) ? 1 : 0);  // dies holding it
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(FileLock::tryExisting(path));
}

}  // namespace
