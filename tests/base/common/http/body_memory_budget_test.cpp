// The memory request bodies may take together, in this process: what a request that waits leaves behind
// whichever way its wait ends.
#include "base/common/http/body_memory_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::common::http {
namespace {

namespace fs = std::filesystem;

// A budget of 1 MiB whose requests wait for no room.
class BodyMemoryBudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv(BodyMemoryBudget::BYTES_ENV, "1", 1);
        setenv(BodyMemoryBudget::WAIT_ENV, "0", 1);
        BodyMemoryBudget::readFromEnvironment();
    }
};

// A request whose wait cannot write its log line (the debug log's file is a folder) neither fails nor stays in
// line when its wait ends: once the memory is free again, the next body takes its share at once. (A log call
// that threw here used to be how a wait failed half-way; none throws any more.)
TEST_F(BodyMemoryBudgetTest, AWaitWhoseLogLineCannotBeWrittenLeavesTheLine) {
    const fs::path log = util::logging::debugLogger().getLogPath();
    {
        const BodyMemoryBudget::Scope holder;
        ASSERT_TRUE(BodyMemoryBudget::take(BodyMemoryBudget::bytes(), false));
        fs::remove(log);
        fs::create_directory(log);
        std::thread waiter([] {
            const BodyMemoryBudget::Scope share;
            bool taken = true;
            EXPECT_NO_THROW(taken = BodyMemoryBudget::take(2, true));
            EXPECT_FALSE(taken);
        });
        waiter.join();
        fs::remove(log);
    }
    const BodyMemoryBudget::Scope next;
    EXPECT_TRUE(BodyMemoryBudget::take(BodyMemoryBudget::bytes(), false));
}

// Requests that hold shares and each ask for more than is left (bodies sent at once, each partly read) do not
// hold each other up for good: once every holder waits, the first in line takes its share past the budget, and
// the next one's room comes free when that request is done.
TEST_F(BodyMemoryBudgetTest, HoldersThatAllWaitForMoreGoInTurn) {
    setenv(BodyMemoryBudget::WAIT_ENV, "60000", 1);
    BodyMemoryBudget::readFromEnvironment();
    const std::size_t budget = BodyMemoryBudget::bytes();
    std::latch firstHolds(1);
    std::latch bothHold(2);
    bool firstMore = false;
    bool secondMore = false;
    std::thread first([&] {
        const BodyMemoryBudget::Scope share;
        EXPECT_TRUE(BodyMemoryBudget::take(budget * 6 / 10, false));
        firstHolds.count_down();
        bothHold.arrive_and_wait();
        firstMore = BodyMemoryBudget::take(budget * 6 / 10, false);
    });
    std::thread second([&] {
        const BodyMemoryBudget::Scope share;
        firstHolds.wait();
        EXPECT_TRUE(BodyMemoryBudget::take(budget * 4 / 10, false));
        bothHold.arrive_and_wait();
        secondMore = BodyMemoryBudget::take(budget * 6 / 10, false);
    });
    first.join();
    second.join();
    EXPECT_TRUE(firstMore);
    EXPECT_TRUE(secondMore);
    // Every share came back.
    const BodyMemoryBudget::Scope next;
    EXPECT_TRUE(BodyMemoryBudget::take(budget, false));
}

// A request that said what it may take in all keeps that room while it holds a share: a later one takes only
// what leaves it, so the first can always go on and the two never pass the budget, whichever asks first.
TEST_F(BodyMemoryBudgetTest, TheRoomOfTheFirstHolderIsKept) {
    const std::size_t budget = BodyMemoryBudget::bytes();
    const std::size_t tenth = budget / 10;
    const BodyMemoryBudget::Scope first;
    BodyMemoryBudget::claim(6 * tenth);
    ASSERT_TRUE(BodyMemoryBudget::take(tenth, false));
    std::latch secondHolds(1);
    std::latch firstDone(1);
    std::thread second([&] {
        const BodyMemoryBudget::Scope share;
        BodyMemoryBudget::claim(6 * tenth);
        EXPECT_TRUE(BodyMemoryBudget::take(3 * tenth, false));
        // Within the budget, but in the first one's room.
        EXPECT_FALSE(BodyMemoryBudget::take(2 * tenth, false));
        secondHolds.count_down();
        firstDone.wait();
        EXPECT_TRUE(BodyMemoryBudget::take(3 * tenth, false));
    });
    secondHolds.wait();
    EXPECT_TRUE(BodyMemoryBudget::take(5 * tenth, false));
    BodyMemoryBudget::lowerTo(0);
    firstDone.count_down();
    second.join();
}

// Bodies that come at once, each claiming most of the budget and taking its room piece by piece as a body's
// text comes, all get the whole of it in turn: none waits for good behind the room kept for another.
TEST_F(BodyMemoryBudgetTest, BodiesThatClaimMostOfTheBudgetAllGoInTurn) {
    setenv(BodyMemoryBudget::WAIT_ENV, "60000", 1);
    BodyMemoryBudget::readFromEnvironment();
    const std::size_t budget = BodyMemoryBudget::bytes();
    const std::size_t piece = 16 * 1024;
    std::vector<std::thread> bodies;
    std::atomic<int> whole{0};
    for (int i = 0; i < 16; ++i) {
        bodies.emplace_back([&whole, budget, piece, i] {
            const BodyMemoryBudget::Scope share;
            const std::size_t claim = budget / 5 * static_cast<std::size_t>(i % 4 + 1);
            BodyMemoryBudget::claim(claim);
            for (std::size_t taken = 0; taken < claim; taken += piece) {
                if (!BodyMemoryBudget::take(std::min(piece, claim - taken), i % 2 == 0)) {
                    return;
                }
            }
            ++whole;
        });
    }
    for (std::thread& t : bodies) {
        t.join();
    }
    EXPECT_EQ(whole.load(), 16);
}

}  // namespace
}  // namespace base::common::http
