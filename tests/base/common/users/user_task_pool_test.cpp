/*
 * Checks how a task turns a job's outcome into a status and a text, and how a pool stores tasks by
 * key and decides whether a new one may start. A job returns a success flag with a text, or
 * throws; run maps either to the final state. tryCreateTask marks the task it admits as running,
 * so the key stays taken until that task reaches a final status. The threaded tests at the end of
 * each part put pressure on exactly these hand-overs.
 */
#include "base/common/users/user_task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user_task.h"

using base::common::http::BadRequestException;
using base::common::users::UserTask;
using base::common::users::UserTaskPool;
using base::common::users::UserTaskStatus;

namespace {

constexpr char KEY[] = "clone_repos";

// Sets the status directly instead of running a job, so a pool test can store a task in whichever
// state it needs without threads or timing.
std::shared_ptr<UserTask> taskWith(UserTaskStatus status) {
    auto task = std::make_shared<UserTask>();
    task->setStatus(status);
    return task;
}

TEST(UserTaskStatusTest, TextsAndEquality) {
    EXPECT_EQ(UserTaskStatus(UserTaskStatus::idle).toString(), "idle");
    EXPECT_EQ(UserTaskStatus(UserTaskStatus::running).toString(), "running");
    EXPECT_EQ(UserTaskStatus(UserTaskStatus::success).toString(), "success");
    EXPECT_EQ(UserTaskStatus(UserTaskStatus::error).toString(), "error");
    UserTask fresh;
    EXPECT_EQ(fresh.status(), UserTaskStatus::idle);
    EXPECT_EQ(fresh.result(), "");
    EXPECT_TRUE(fresh.data.isEmpty());
    EXPECT_NE(UserTaskStatus(UserTaskStatus::running), UserTaskStatus(UserTaskStatus::success));
}

TEST(UserTaskTest, RunRecordsTheJobsOutcome) {
    // An exception becomes an error whose text is the type name without its namespace, a colon and
    // what(): runtime_error("disk full") gives "runtime_error: disk full". A returned text is kept
    // as it is, even when empty.
    const struct {
        const char* name;
        std::function<std::pair<bool, std::string>()> job;
        UserTaskStatus status;
        std::string result;
    } cases[] = {
        {"fails with text",
         [] {
             return std::pair<bool, std::string>{false, "clone failed"};
         },
         UserTaskStatus::error, "clone failed"},
        {"succeeds without text",
         [] {
             return std::pair<bool, std::string>{true, ""};
         },
         UserTaskStatus::success, ""},
        {"throws runtime_error", []() -> std::pair<bool, std::string> { throw std::runtime_error("disk full"); },
         UserTaskStatus::error, "runtime_error: disk full"},
        {"throws request exception", []() -> std::pair<bool, std::string> { throw BadRequestException("bad name"); },
         UserTaskStatus::error, "BadRequestException: bad name"},
    };
    for (const auto& c : cases) {
        UserTask task;
        EXPECT_NO_THROW(task.run(c.job)) << c.name;
        EXPECT_EQ(task.status(), c.status) << c.name;
        EXPECT_EQ(task.result(), c.result) << c.name;
    }
}

TEST(UserTaskTest, StatusIsRunningWhileTheJobRunsAndRunCanStartOver) {
    UserTask task;
    // run executes the job before it returns, so the running state can be observed here only from
    // inside the job. The second run starts from error and replaces "first" with "second".
    task.run([&task] {
        EXPECT_EQ(task.status(), UserTaskStatus::running);
        return std::pair<bool, std::string>{false, "first"};
    });
    ASSERT_EQ(task.status(), UserTaskStatus::error);
    task.run([&task] {
        EXPECT_EQ(task.status(), UserTaskStatus::running);
        return std::pair<bool, std::string>{true, "second"};
    });
    EXPECT_EQ(task.status(), UserTaskStatus::success);
    EXPECT_EQ(task.result(), "second");
}

TEST(UserTaskTest, NonStandardExceptionTravelsOnButFreesTheTask) {
    UserTask task;
    // An int is not a std::exception, so run has no text to record and lets it through. The status
    // must still leave running, or tryCreateTask would go on refusing the key.
    EXPECT_THROW(task.run([]() -> std::pair<bool, std::string> { throw 42; }), int);
    EXPECT_EQ(task.status(), UserTaskStatus::error);
}

TEST(UserTaskTest, ReaderThatSeesTheFinalStatusSeesTheFinalResult) {
    for (int round = 0; round < 200; ++round) {
        UserTask task;
        const std::string text = "done " + std::to_string(round);
        std::thread worker([&] { task.run([&] { return std::pair<bool, std::string>{true, text}; }); });
        // The result is read before the join, so the status alone has to publish it: a run that
        // set success before storing the text could fail here. A task that ended in another status
        // would keep this loop spinning.
        while (task.status() != UserTaskStatus::success) {
            std::this_thread::yield();
        }
        EXPECT_EQ(task.result(), text);
        worker.join();
    }
}

TEST(UserTaskPoolTest, StoresReplacesAndForgetsTasks) {
    UserTaskPool pool;
    EXPECT_FALSE(pool.hasTask(KEY));
    // An unknown key reads as idle and can be removed without effect, but asking for the task
    // itself throws.
    EXPECT_EQ(pool.getTaskStatus(KEY), UserTaskStatus::idle);
    EXPECT_THROW(pool.getTask(KEY), std::out_of_range);
    EXPECT_NO_THROW(pool.removeTask(KEY));

    auto first = taskWith(UserTaskStatus::running);
    auto second = taskWith(UserTaskStatus::success);
    pool.createTask(KEY, first);
    // createTask replaces the stored task even while that one is running; the refusal belongs to
    // tryCreateTask.
    pool.createTask(KEY, second);
    EXPECT_TRUE(pool.hasTask(KEY));
    EXPECT_EQ(pool.getTask(KEY), second);
    EXPECT_EQ(pool.getTaskStatus(KEY), UserTaskStatus::success);
    EXPECT_FALSE(pool.hasTask("build_manifest"));

    pool.removeTask(KEY);
    EXPECT_FALSE(pool.hasTask(KEY));
    EXPECT_EQ(pool.getTaskStatus(KEY), UserTaskStatus::idle);
}

TEST(UserTaskPoolTest, TryCreateTaskRefusesOnlyWhileTheStoredTaskRuns) {
    const struct {
        const char* name;
        bool stored;
        UserTaskStatus status;
        bool accepted;
    } cases[] = {
        {"no task", false, UserTaskStatus::idle, true},
        {"idle task", true, UserTaskStatus::idle, true},
        {"running task", true, UserTaskStatus::running, false},
        {"finished, unread", true, UserTaskStatus::success, true},
        {"failed, unread", true, UserTaskStatus::error, true},
    };
    for (const auto& c : cases) {
        UserTaskPool pool;
        // For the "no task" case this object is built but not stored.
        auto old = taskWith(c.status);
        if (c.stored) {
            pool.createTask(KEY, old);
        }
        auto fresh = std::make_shared<UserTask>();
        EXPECT_EQ(pool.tryCreateTask(KEY, fresh), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(pool.getTask(KEY), fresh) << c.name;
            // Busy before its job starts, so a caller arriving in between is refused.
            EXPECT_EQ(pool.getTaskStatus(KEY), UserTaskStatus::running) << c.name;
            EXPECT_FALSE(pool.tryCreateTask(KEY, std::make_shared<UserTask>())) << c.name;
        } else {
            // A refusal changes neither side: the stored task stays, and the offered one is still
            // idle.
            EXPECT_EQ(pool.getTask(KEY), old) << c.name;
            EXPECT_EQ(fresh->status(), UserTaskStatus::idle) << c.name;
        }
    }
}

TEST(UserTaskPoolTest, TryCreateTaskAdmitsOneOfEightRacingCallers) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    UserTaskPool pool;
    std::atomic<int> winners{0};
    // The barrier runs this once per round while all eight threads are blocked, so the counter can
    // be checked and reset without a race. std::barrier requires the completion to be noexcept.
    std::barrier sync(THREADS, [&]() noexcept {
        EXPECT_EQ(winners.load(), 1);
        winners = 0;
        // The round's job ends, so the next round may start a new one.
        pool.getTask(KEY)->setStatus(UserTaskStatus::success);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                if (pool.tryCreateTask(KEY, std::make_shared<UserTask>())) {
                    ++winners;
                }
                // Losers must arrive too; one missing thread would block the other seven.
                sync.arrive_and_wait();
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
}

TEST(UserTaskPoolTest, JobsStartedThroughTryCreateTaskNeverOverlap) {
    constexpr int THREADS = 8;
    constexpr int ATTEMPTS = 500;
    UserTaskPool pool;
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < ATTEMPTS; ++i) {
                auto task = std::make_shared<UserTask>();
                if (!pool.tryCreateTask(KEY, task)) {
                    // Refused attempts are not repeated, so the number of started jobs varies
                    // between runs and only a count above zero can be expected.
                    continue;
                }
                ++started;
                task->run([&] {
                    const int now = ++active;
                    int seen = maxActive.load();
                    // Raises the maximum without a lock. A failed exchange reloads seen: with now
                    // 2 and seen 1, another thread storing 3 first makes seen 3 and ends the loop.
                    while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
                    }
                    std::this_thread::yield();
                    // Must come before the return, because once run records success another thread
                    // may be admitted and would count this job as still active.
                    --active;
                    return std::pair<bool, std::string>{true, ""};
                });
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_GT(started.load(), 0);
    EXPECT_EQ(maxActive.load(), 1);
    EXPECT_EQ(pool.getTaskStatus(KEY), UserTaskStatus::success);
}

}  // namespace
