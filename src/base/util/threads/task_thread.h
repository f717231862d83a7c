#pragma once
// Background work on threads of its own: a detached task (the server's background jobs, the start of a
// check run) and a one-shot timer that runs its action once unless cancelled before it fires (the
// consistency engine's model tasks).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace base::util::threads {

// Runs job on a new detached thread; an exception that escapes it is logged on the debug log.
// Throws std::system_error when no thread can be started.
void spawnTask(std::function<void()> job);
// Spawned jobs that have not yet ended (their captures released too): what a test waits for before it
// tears down what the jobs use.
std::size_t activeTasks();

class OneShotTimer {
  public:
    OneShotTimer() = default;
    // Joins a thread whose action has ended; one still running is left to finish on its own.
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Runs action after delay on a new thread (once per timer; a second schedule throws
    // std::logic_error). An exception that escapes the action is logged on the debug log.
    void schedule(std::chrono::milliseconds delay, std::function<void()> action);
    // The action will not start if it has not started yet; a running action is not interrupted.
    void cancel();
    // True once the action has returned (or was skipped by cancel).
    bool finished() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace base::util::threads
