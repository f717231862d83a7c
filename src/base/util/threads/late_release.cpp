#include "base/util/threads/late_release.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace base::util::threads {

namespace {

std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Never destroyed: its thread may still be freeing when the process exits.
struct Releaser {
    std::mutex mtx;
    std::condition_variable queued;
    std::deque<std::shared_ptr<const void>> objects;
    bool started = false;

    void run() {
        std::unique_lock<std::mutex> lock(mtx);
        for (;;) {
            queued.wait(lock, [this] { return !objects.empty(); });
            std::shared_ptr<const void> next = std::move(objects.front());
            objects.pop_front();
            lock.unlock();
            next.reset();
            lock.lock();
        }
    }
};

Releaser& releaser() {
    static Releaser* const instance = new Releaser();
    return *instance;
}

}  // namespace

void LateRelease::enable() {
    enabledFlag() = true;
}

bool LateRelease::enabled() {
    return enabledFlag().load();
}

void LateRelease::release(std::shared_ptr<const void> object) {
    if (!object || !enabled()) {
        return;  // destroyed here, as the caller dropping it would
    }
    Releaser& r = releaser();
    std::unique_lock<std::mutex> lock(r.mtx);
    if (!r.started) {
        try {
            std::thread([&r] { r.run(); }).detach();
            r.started = true;
        } catch (const std::system_error&) {
            return;  // no thread to be had: freed in the caller's time
        }
    }
    r.objects.push_back(std::move(object));
    lock.unlock();
    r.queued.notify_one();
}

}  // namespace base::util::threads
