#pragma once
// Independent jobs of one step run side by side on a few threads.
#include <cstddef>
#include <functional>

namespace base::util {

// Runs work(i) for every i below count on up to maxThreads threads, the caller's among them, each taking
// the next index. Without a thread to be had, the threads there are take the rest. Returns once every job
// has ended; then rethrows the first exception a job threw (the other jobs still ran).
void sideBySide(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& work);

}  // namespace base::util
