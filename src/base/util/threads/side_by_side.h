#pragma once
// Independent jobs of one step run side by side on a few threads.
#include <cstddef>
#include <functional>

namespace base::util::threads {

// Runs work(i) for every i below count on up to maxThreads threads, the caller's among them, each taking
// the next index. Without a thread to be had, the threads there are take the rest. Returns once every job
// has ended; then rethrows the first exception a job threw (the other jobs still ran).
void sideBySide(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& work);

// The number of parts sideBySideParts splits count items into: one per minPart items, at least one and at
// most maxParts.
std::size_t partCount(std::size_t count, std::size_t minPart, std::size_t maxParts);
// Splits [0, count) into partCount contiguous ranges and runs work(part, begin, end) for each side by side,
// as sideBySide runs its jobs.
void sideBySideParts(std::size_t count, std::size_t minPart, std::size_t maxParts,
                     const std::function<void(std::size_t part, std::size_t begin, std::size_t end)>& work);

}  // namespace base::util::threads
