#pragma once
// A repeating job on a thread of its own: runs the job at once, then again each `interval` after the end
// of the previous run, until stopped. Used instead of a detached loop so that tests and program exit can
// end it cleanly.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace base::util::threads {

class PeriodicTimer {
  public:
    using Job = std::function<void()>;

    PeriodicTimer() = default;
    // Stops the timer (see stop).
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts the thread; false (and nothing changes) while the timer is already running. An exception
    // that escapes the job is logged on the debug log and the next period runs as usual.
    bool start(std::chrono::milliseconds interval, Job job);
    // Wakes the thread, waits for a run in progress to finish and joins it; nothing when not running.
    // Called from inside the job it only ends the timer: the thread finishes once the job returns.
    void stop();
    bool isRunning() const;

  private:
    // One per start, shared with its thread, so that a later start never revives a stopping thread.
    struct RunState;
    static void loop(const std::shared_ptr<RunState>& run, std::chrono::milliseconds interval, const Job& job);

    mutable std::mutex controlMtx_;
    std::thread worker_;
    std::shared_ptr<RunState> run_;
};

}  // namespace base::util::threads
