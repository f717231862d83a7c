/*
 * Checks that KestrelQueue hands items out in the order they were put in, also for move-only
 * items, and that several threads can share it. Taking from an empty queue throws at once instead
 * of waiting, and the threaded test uses that as its signal to stop.
 */
#include "base/util/threads/kestrel_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::util::threads::KestrelQueue;

TEST(KestrelQueueTest, FirstInFirstOutAndFailsAtOnceWhenEmpty) {
    KestrelQueue<std::string> q;
    EXPECT_TRUE(q.isEmpty());
    q.put("a");
    q.put("b");
    q.put("c");
    EXPECT_FALSE(q.isEmpty());
    EXPECT_EQ(q.get(), "a");
    EXPECT_EQ(q.get(), "b");
    // Put in while "c" still waits, so "d" has to come out after it.
    q.put("d");
    EXPECT_EQ(q.get(), "c");
    EXPECT_EQ(q.get(), "d");
    try {
        q.get();
        FAIL() << "get on an empty queue";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "queue is null");
    }
    EXPECT_TRUE(q.isEmpty());
}

TEST(KestrelQueueTest, CleanQueueEmptiesIt) {
    KestrelQueue<int> q;
    for (int i = 0; i < 3; ++i) {
        q.put(i);
    }
    q.cleanQueue();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_THROW(q.get(), std::runtime_error);
    // Emptying does not close the queue; it takes new items afterwards.
    q.put(7);
    EXPECT_EQ(q.get(), 7);
}

TEST(KestrelQueueTest, KeepsOrderAcrossManyItemsAndMoveOnlyTypes) {
    KestrelQueue<std::unique_ptr<int>> q;
    int next = 0;
    // Interleave so taken slots are dropped while items remain.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 30; ++i) {
            q.put(std::make_unique<int>(round * 30 + i));
        }
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(*q.get(), next++);
        }
    }
    // 1500 items went in and 50 * 20 = 1000 came out, so 500 are left to drain.
    while (!q.isEmpty()) {
        ASSERT_EQ(*q.get(), next++);
    }
    EXPECT_EQ(next, 1500);
}

TEST(KestrelQueueTest, SharedBetweenThreadsEveryItemTakenOnce) {
    KestrelQueue<int> q;
    const int producers = 4;
    const int perProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                q.put(p * perProducer + i);
            }
        });
    }
    // The producers must be finished before a consumer starts, as a consumer takes an empty queue
    // for the end.
    for (auto& t : threads) {
        t.join();
    }
    threads.clear();
    std::vector<std::vector<int>> taken(producers);
    for (int c = 0; c < producers; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                try {
                    // Each thread fills its own list, so the lists need no lock.
                    taken[c].push_back(q.get());
                } catch (const std::runtime_error&) {
                    return;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::vector<int> seen(producers * perProducer, 0);
    for (const auto& list : taken) {
        for (int v : list) {
            ++seen[v];
        }
    }
    for (int count : seen) {
        ASSERT_EQ(count, 1);
    }
}

}  // namespace
