/*
 * Runs PeriodicTimer on real threads and checks when its job runs, what a failing run does and
 * that stopping holds. The tests give the timer jobs that hit a RunCounter, the state shared
 * between the timer's thread and the test's. Counters are declared before the timer, so they
 * outlive it and the jobs' references stay valid.
 */
#include "base/util/threads/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

using base::util::threads::PeriodicTimer;
using namespace std::chrono_literals;

namespace {

// Counts runs and lets the test wait for a number of them (bounded, so a broken timer fails instead of
// hanging).
class RunCounter {
  public:
    // Notifies under the lock, so the waiter cannot return (and destroy the counter) before the job is done
    // with it.
    void hit() {
        std::lock_guard lock(mtx_);
        ++runs_;
        cv_.notify_all();
    }
    bool waitFor(int runs) {
        std::unique_lock lock(mtx_);
        // The predicate is checked before sleeping, so earlier runs count too; >= is needed
        // because a short interval can pass the number before the waiter wakes.
        return cv_.wait_for(lock, 10s, [&] { return runs_ >= runs; });
    }
    int runs() {
        std::lock_guard lock(mtx_);
        return runs_;
    }

  private:
    std::mutex mtx_;
    std::condition_variable cv_;
    int runs_ = 0;
};

}  // namespace

TEST(PeriodicTimerTest, RunsAtOnceThenEveryIntervalUntilStopped) {
    RunCounter counter;
    PeriodicTimer timer;
    ASSERT_TRUE(timer.start(5ms, [&] { counter.hit(); }));
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(counter.waitFor(3));
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    const int afterStop = counter.runs();
    // Six 5ms periods fit in here, so a timer still running would raise the count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.runs(), afterStop);
}

TEST(PeriodicTimerTest, FirstRunDoesNotWaitForTheIntervalAndStopCutsTheWaitShort) {
    RunCounter counter;
    PeriodicTimer timer;
    // With an hour between runs, waitFor's 10s limit can be met just by a run that comes at once.
    ASSERT_TRUE(timer.start(std::chrono::hours(1), [&] { counter.hit(); }));
    ASSERT_TRUE(counter.waitFor(1));
    auto stopped = std::async(std::launch::async, [&] { timer.stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "stop waited for the interval";
    EXPECT_EQ(counter.runs(), 1);
}

TEST(PeriodicTimerTest, AFailingRunIsContainedAndTheNextPeriodRuns) {
    RunCounter counter;
    PeriodicTimer timer;
    ASSERT_TRUE(timer.start(1ms, [&] {
        counter.hit();
        // hit has released the mutex by now; runs locks it again, and it is not recursive. Runs 1
        // and 2 throw and run 3 returns, so waiting for 4 shows that the timer outlived both
        // failures.
        if (counter.runs() <= 2) {
            throw std::runtime_error("listing failed");
        }
    }));
    EXPECT_TRUE(counter.waitFor(4));
    EXPECT_TRUE(timer.isRunning());
}

TEST(PeriodicTimerTest, SecondStartIsRefusedWhileRunningAndAllowedAfterStop) {
    RunCounter first;
    RunCounter second;
    PeriodicTimer timer;
    ASSERT_TRUE(timer.start(1h, [&] { first.hit(); }));
    ASSERT_TRUE(first.waitFor(1));
    EXPECT_FALSE(timer.start(1ms, [&] { second.hit(); }));
    timer.stop();
    timer.stop();  // a second stop is harmless
    ASSERT_TRUE(timer.start(1ms, [&] { second.hit(); }));
    EXPECT_TRUE(second.waitFor(2));
    EXPECT_EQ(first.runs(), 1);
}

TEST(PeriodicTimerTest, StopFromInsideTheJobEndsTheTimer) {
    RunCounter counter;
    PeriodicTimer timer;
    ASSERT_TRUE(timer.start(1ms, [&] {
        // Called before hit, so stop has already returned inside the job when waitFor sees the
        // run. A thread cannot join itself, so stop must not wait for its own thread here.
        timer.stop();
        counter.hit();
    }));
    ASSERT_TRUE(counter.waitFor(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter.runs(), 1);
    EXPECT_FALSE(timer.isRunning());
}

TEST(PeriodicTimerTest, DestructorStopsARunningTimer) {
    RunCounter counter;
    {
        PeriodicTimer timer;
        ASSERT_TRUE(timer.start(1ms, [&] { counter.hit(); }));
        ASSERT_TRUE(counter.waitFor(1));
    }
    const int afterDestruction = counter.runs();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter.runs(), afterDestruction);
}
