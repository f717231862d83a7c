/*
 * Checks spawnTask, the activeTasks count and OneShotTimer by running small jobs that set flags
 * the test polls through eventually. The jobs mostly refer to locals of the test, so a test waits
 * for its jobs before those locals go away. The count covers jobs of other tests too, so a test
 * that needs exact numbers first waits for zero.
 */
#include "base/util/threads/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/test_env.h"

namespace {

using base::util::threads::activeTasks;
using base::util::threads::OneShotTimer;
using base::util::threads::spawnTask;
using namespace std::chrono_literals;

// Waits until `done` holds (the bound only guards against a hang).
template <typename Done>
bool eventually(Done done) {
    return test::waitFor(done, 60s, 1ms);
}

TEST(SpawnTaskTest, RunsTheJobOnAnotherThread) {
    std::mutex mtx;
    std::condition_variable cv;
    bool ran = false;
    std::thread::id ranOn;
    spawnTask([&] {
        std::lock_guard lock(mtx);
        ran = true;
        ranOn = std::this_thread::get_id();
        // Notified with the lock held, so the test cannot wake, return and destroy cv during this
        // call.
        cv.notify_all();
    });
    std::unique_lock lock(mtx);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return ran; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(SpawnTaskTest, AFailingJobEndsQuietly) {
    // A job is released only after its failure was caught and logged: the test waits for that, so no
    // failing job still logs while the process ends.
    std::atomic<int> released{0};
    struct Release {
        std::atomic<int>& count;
        ~Release() { ++count; }
    };
    const auto guard = [&released] { return std::shared_ptr<Release>(new Release{released}); };
    spawnTask([g = guard()] { throw std::runtime_error("job failed"); });
    // An int is not a std::exception, so a handler for that type alone would miss it, and an
    // exception that leaves a thread's function ends the process.
    spawnTask([g = guard()] { throw 7; });
    std::atomic<int> after{0};
    spawnTask([&after] { after = 1; });
    EXPECT_TRUE(eventually([&after] { return after.load() == 1; }));
    EXPECT_TRUE(eventually([&released] { return released.load() == 2; }));
}

// A job counts as active until it has returned and its captures are gone.
TEST(SpawnTaskTest, ActiveUntilTheJobAndItsCapturesAreGone) {
    ASSERT_TRUE(eventually([] { return activeTasks() == 0; }));
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::atomic<bool> capturesGone{false};
    struct Capture {
        std::atomic<bool>& gone;
        ~Capture() { gone = true; }
    };
    std::shared_ptr<Capture> capture(new Capture{capturesGone});
    spawnTask([&release, &running, capture] {
        running = true;
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    });
    // Leaves the job with the last reference; otherwise capturesGone could not turn true while the
    // test still held one.
    capture.reset();
    // Read without waiting: the job must be counted before spawnTask returns, even if its thread
    // has not begun.
    EXPECT_EQ(activeTasks(), 1u);
    ASSERT_TRUE(eventually([&running] { return running.load(); }));
    EXPECT_EQ(activeTasks(), 1u);
    release = true;
    ASSERT_TRUE(eventually([] { return activeTasks() == 0; }));
    // Also read without waiting, since the captures must be gone before the count falls from 1 to
    // 0.
    EXPECT_TRUE(capturesGone);
}

TEST(OneShotTimerTest, RunsOnceAfterItsDelay) {
    std::atomic<int> runs{0};
    const auto start = std::chrono::steady_clock::now();
    // Starts equal to start, so an action that never stored its time would give a difference of 0
    // and fail the 30ms check.
    std::atomic<std::chrono::steady_clock::time_point> ranAt{start};
    OneShotTimer timer;
    EXPECT_FALSE(timer.finished());
    timer.schedule(30ms, [&] {
        ranAt = std::chrono::steady_clock::now();
        ++runs;
    });
    ASSERT_TRUE(eventually([&timer] { return timer.finished(); }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_GE(ranAt.load() - start, 30ms);
    EXPECT_THROW(timer.schedule(0ms, [] {}), std::logic_error);
}

TEST(OneShotTimerTest, CancelBeforeItFiresSkipsTheAction) {
    std::atomic<bool> ran{false};
    OneShotTimer timer;
    timer.cancel();  // nothing scheduled yet: no effect
    // The 10s delay is shorter than the 60s limit of eventually: if cancel had no effect, the
    // action would run during the wait and the check of ran would fail.
    timer.schedule(10s, [&ran] { ran = true; });
    timer.cancel();
    ASSERT_TRUE(eventually([&timer] { return timer.finished(); }));
    EXPECT_FALSE(ran.load());
}

TEST(OneShotTimerTest, AFailingActionStillFinishes) {
    OneShotTimer timer;
    timer.schedule(0ms, [] { throw std::runtime_error("action failed"); });
    EXPECT_TRUE(eventually([&timer] { return timer.finished(); }));
}

TEST(OneShotTimerTest, DestroyedWhileItsActionRunsLeavesItToFinish) {
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    {
        OneShotTimer timer;
        timer.schedule(0ms, [&] {
            started = true;
            while (!release.load()) {
                std::this_thread::sleep_for(1ms);
            }
            done = true;
        });
        // The timer must be destroyed while the action is in its loop. As release is set after
        // this block, a destructor that waited for the action would hang.
        ASSERT_TRUE(eventually([&started] { return started.load(); }));
    }
    release = true;
    EXPECT_TRUE(eventually([&done] { return done.load(); }));
}

}  // namespace
