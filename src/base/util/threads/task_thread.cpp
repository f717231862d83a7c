/*
 * Runs work on background threads, with escaping exceptions logged so that they do not end the
 * process. Detached tasks are tracked by one process-wide count. A timer shares its State with its
 * thread, which waits on the condition variable for the delay or a cancel.
 */
#include "base/util/threads/task_thread.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::util::threads {

namespace {

void runGuarded(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("background task failed: ") + e.what());
    } catch (...) {
        DEBUG_LOG_ERROR("background task failed");
    }
}

std::atomic<std::size_t>& activeCount() {
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

void spawnTask(std::function<void()> job) {
    // Counted before the thread exists, so a caller sees its task in activeTasks() as soon as this
    // returns; a failed start takes the count back.
    ++activeCount();
    try {
        std::thread([job = std::move(job)]() mutable {
            runGuarded(job);
            // Destroys the captures before the count falls, so a count of zero means they are gone
            // too.
            job = nullptr;
            --activeCount();
        }).detach();
    } catch (...) {
        --activeCount();
        throw;
    }
}

std::size_t activeTasks() {
    return activeCount().load();
}

struct OneShotTimer::State {
    std::mutex mtx;
    std::condition_variable cv;
    bool cancelled = false;
    std::atomic<bool> finished{false};
    std::thread worker;
};

OneShotTimer::~OneShotTimer() {
    if (!state_ || !state_->worker.joinable()) {
        return;
    }
    // Joins only once the action is over, so the wait is short, and never from the timer's own
    // thread. A detached thread still holds its State through the captured pointer.
    if (state_->finished.load() && state_->worker.get_id() != std::this_thread::get_id()) {
        state_->worker.join();
    } else {
        state_->worker.detach();
    }
}

void OneShotTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    if (state_) {
        throw std::logic_error("timer already scheduled");
    }
    state_ = std::make_shared<State>();
    std::shared_ptr<State> state = state_;
    state->worker = std::thread([state, delay, action = std::move(action)] {
        bool run = false;
        {
            std::unique_lock<std::mutex> lock(state->mtx);
            state->cv.wait_for(lock, delay, [&state] { return state->cancelled; });
            // Decided under the lock: a cancel that gets the lock later no longer holds the action
            // back.
            run = !state->cancelled;
        }
        if (run) {
            runGuarded(action);
        }
        state->finished.store(true);
    });
}

void OneShotTimer::cancel() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mtx);
        state_->cancelled = true;
    }
    state_->cv.notify_all();
}

bool OneShotTimer::finished() const {
    return state_ && state_->finished.load();
}

}  // namespace base::util::threads
