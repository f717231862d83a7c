// Objects given up with LateRelease: destroyed at once until it is enabled; then on one other thread, in
// the order they came, and only once their last owner lets go.
#include "base/util/threads/late_release.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using base::util::threads::LateRelease;

struct Probe {
    explicit Probe(std::function<void()> destroyed) : onDestroy(std::move(destroyed)) {}
    ~Probe() { onDestroy(); }
    std::function<void()> onDestroy;
};

// One test: enabling lasts for the rest of the process.
TEST(LateRelease, DestroysAtOnceUntilEnabledThenOnAnotherThreadInOrder) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id where;
    LateRelease::release(std::make_shared<Probe>([&] { where = std::this_thread::get_id(); }));
    EXPECT_EQ(where, caller) << "not enabled: destroyed in the caller's time";
    EXPECT_TRUE(LateRelease::heapTrimWanted());

    LateRelease::enable();
    EXPECT_TRUE(LateRelease::enabled());
    EXPECT_FALSE(LateRelease::heapTrimWanted());

    std::mutex mtx;
    std::condition_variable changed;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    const auto noteDestroyed = [&](int i) {
        std::lock_guard<std::mutex> lock(mtx);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    };
    // The first holds the releasing thread until the others are queued behind it.
    LateRelease::release(std::make_shared<Probe>([&, gate] {
        gate.wait_for(std::chrono::seconds(10));  // bounded: a release in the caller's time fails below
        noteDestroyed(0);
    }));
    for (int i = 1; i <= 5; ++i) {
        LateRelease::release(std::make_shared<Probe>([&, i] { noteDestroyed(i); }));
    }
    auto kept = std::make_shared<Probe>([&] { noteDestroyed(99); });
    LateRelease::release(kept);
    {
        std::lock_guard<std::mutex> lock(mtx);
        EXPECT_TRUE(order.empty()) << "released objects wait for the releasing thread";
    }
    open.set_value();
    // A last object marks the end of the queue: everything before it is done once it is.
    LateRelease::release(std::make_shared<Probe>([&] { noteDestroyed(6); }));
    std::unique_lock<std::mutex> lock(mtx);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 7; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "an object with another owner stays";
    for (const std::thread::id& id : threads) {
        EXPECT_NE(id, caller);
    }
    lock.unlock();
    kept.reset();
    lock.lock();
    EXPECT_EQ(order.back(), 99);
    EXPECT_EQ(threads.back(), caller) << "its last owner destroys it";
}

}  // namespace
