/*
 * Runs a job repeatedly on one worker thread. start() gives the thread a RunState of its own, and
 * stop() marks that state, wakes the wait and joins. The control lock guards the timer's members
 * and the state's lock guards the mark; the job runs with neither held by its thread.
 */
#include "base/util/threads/periodic_timer.h"

#include <condition_variable>
#include <exception>
#include <string>
#include <utility>

#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::util::threads {

struct PeriodicTimer::RunState {
    std::mutex mtx;
    std::condition_variable wake;
    bool stopping = false;
};

void PeriodicTimer::loop(const std::shared_ptr<RunState>& run, std::chrono::milliseconds interval, const Job& job) {
    for (;;) {
        {
            std::lock_guard lock(run->mtx);
            if (run->stopping) {
                return;
            }
        }
        try {
            job();
        } catch (const std::exception& e) {
            DEBUG_LOG_ERROR(std::string("periodic job failed: ") + e.what());
        } catch (...) {
            DEBUG_LOG_ERROR("periodic job failed with an unknown error");
        }
        // The mark is tested before sleeping, so a stop made while the job ran ends the loop
        // without waiting out the interval.
        std::unique_lock lock(run->mtx);
        if (run->wake.wait_for(lock, interval, [&] { return run->stopping; })) {
            return;
        }
    }
}

PeriodicTimer::~PeriodicTimer() {
    stop();
}

bool PeriodicTimer::start(std::chrono::milliseconds interval, Job job) {
    std::lock_guard lock(controlMtx_);
    if (worker_.joinable()) {
        return false;
    }
    auto run = std::make_shared<RunState>();
    worker_ = std::thread([run, interval, job = std::move(job)] { loop(run, interval, job); });
    // Set before the control lock is released, so a stop() from the job's first run finds it.
    run_ = std::move(run);
    return true;
}

void PeriodicTimer::stop() {
    std::thread worker;
    {
        std::lock_guard lock(controlMtx_);
        if (!worker_.joinable()) {
            return;
        }
        {
            std::lock_guard runLock(run_->mtx);
            run_->stopping = true;
        }
        run_->wake.notify_all();
        run_.reset();
        // Moved out so that the join happens without the control lock; a job calling isRunning()
        // would otherwise deadlock with it.
        worker = std::move(worker_);
    }
    if (worker.get_id() == std::this_thread::get_id()) {
        // Stopped from inside the job: the loop sees the mark when the job returns.
        worker.detach();
        return;
    }
    worker.join();
}

bool PeriodicTimer::isRunning() const {
    std::lock_guard lock(controlMtx_);
    return worker_.joinable();
}

}  // namespace base::util::threads
