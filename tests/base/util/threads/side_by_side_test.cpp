// Jobs run side by side: each index exactly once, whatever the thread count, and a job's exception comes
// back only after every job has run.
#include "base/util/threads/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using base::util::threads::partCount;
using base::util::threads::sideBySide;
using base::util::threads::sideBySideParts;

TEST(SideBySide, RunsEveryJobOnceForAnyThreadCount) {
    for (const std::size_t threads : {0U, 1U, 3U, 64U}) {
        for (const std::size_t count : {0U, 1U, 7U, 200U}) {
            std::vector<std::atomic<int>> runs(count);
            sideBySide(count, threads, [&runs](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i].load(), 1) << "threads " << threads << ", count " << count << ", job " << i;
            }
        }
    }
}

TEST(SideBySide, AFailingJobLetsTheOthersRunAndIsRethrownAtTheEnd) {
    std::atomic<int> ran{0};
    EXPECT_THROW(sideBySide(50, 4,
                            [&ran](std::size_t i) {
                                ++ran;
                                if (i == 3) {
                                    throw std::runtime_error("job 3");
                                }
                            }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 50);
}

// The parts cover [0, count) once, in contiguous ranges numbered in order; a part holds at least minPart
// items unless there is only one.
TEST(SideBySide, PartsCoverTheRangeInOrder) {
    struct Case {
        std::size_t count, minPart, maxParts, parts;
    };
    const Case cases[] = {{0, 16, 4, 1},    {15, 16, 4, 1}, {32, 16, 4, 2}, {63, 16, 4, 3},
                          {1000, 16, 4, 4}, {10, 0, 3, 3},  {10, 1, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(partCount(c.count, c.minPart, c.maxParts), c.parts) << c.count;
        std::vector<std::pair<std::size_t, std::size_t>> ranges(c.parts);
        std::atomic<std::size_t> calls{0};
        sideBySideParts(c.count, c.minPart, c.maxParts, [&](std::size_t part, std::size_t begin, std::size_t end) {
            ranges.at(part) = {begin, end};
            ++calls;
        });
        EXPECT_EQ(calls.load(), c.parts) << c.count;
        std::size_t next = 0;
        for (const auto& [begin, end] : ranges) {
            EXPECT_EQ(begin, next) << c.count;
            EXPECT_TRUE(c.parts == 1 || end - begin >= c.minPart) << c.count;
            next = end;
        }
        EXPECT_EQ(next, c.count);
    }
}

}  // namespace
