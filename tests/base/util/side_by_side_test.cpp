// Jobs run side by side: each index exactly once, whatever the thread count, and a job's exception comes
// back only after every job has run.
#include "base/util/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace {

using base::util::sideBySide;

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

}  // namespace
