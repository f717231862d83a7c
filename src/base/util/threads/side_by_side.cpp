/*
 * Spreads indexed jobs over the calling thread and some helpers, which draw indexes from one
 * atomic counter until it passes count. The split into ranges builds on this, with one job per
 * range.
 */
#include "base/util/threads/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace base::util::threads {

void sideBySide(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::mutex thrownMtx;
    std::exception_ptr thrown;
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(thrownMtx);
                if (!thrown) {
                    thrown = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> threads;
    // The caller counts as one thread: count 10 and maxThreads 4 start three helpers. A count of 0
    // starts none.
    const std::size_t wanted = std::min(count, std::max<std::size_t>(maxThreads, 1));
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read without the lock, since every helper has been joined.
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

std::size_t partCount(std::size_t count, std::size_t minPart, std::size_t maxParts) {
    // With minPart 300 and maxParts 8, 1000 items give 3 parts and 100 items give 1.
    return std::clamp<std::size_t>(count / std::max<std::size_t>(minPart, 1), 1, std::max<std::size_t>(maxParts, 1));
}

void sideBySideParts(std::size_t count, std::size_t minPart, std::size_t maxParts,
                     const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    const std::size_t parts = partCount(count, minPart, maxParts);
    // Neighbouring ranges share a bound, so none overlap: 10 items in 3 parts give [0,3), [3,6)
    // and [6,10).
    sideBySide(parts, parts, [&](std::size_t p) { work(p, count * p / parts, count * (p + 1) / parts); });
}

}  // namespace base::util::threads
