#pragma once
// Lets go of a database lock the test holds once this process's connections have waited for it as the
// test means them to: the release follows the waiter's state, not a time a loaded machine may stretch.
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "base/sqlite/sql_exec.h"
#include "support/test_env.h"

namespace test {

// What the waiting side has done before the lock goes.
enum class Waited {
    once,      // a connection met the lock and its busy handler waits
    timedOut,  // a whole busy wait ran out and the statement met "database is locked" (then is retried)
};

class ReleaseOnceWaited {
  public:
    // Runs `release` on a thread of its own once the waiting side has `waited` (counted from now on).
    ReleaseOnceWaited(Waited waited, std::function<void()> release) {
        const base::sqlite::BusyWaitCounts before = base::sqlite::sqlBusyWaitCounts();
        thread_ = std::thread([waited, before, release = std::move(release)] {
            test::waitFor(
                [waited, before] {
                    const base::sqlite::BusyWaitCounts now = base::sqlite::sqlBusyWaitCounts();
                    return waited == Waited::once ? now.calls > before.calls : now.givenUp > before.givenUp;
                },
                std::chrono::seconds(60), std::chrono::milliseconds(1));
            release();
        });
    }
    ~ReleaseOnceWaited() { join(); }
    ReleaseOnceWaited(const ReleaseOnceWaited&) = delete;
    ReleaseOnceWaited& operator=(const ReleaseOnceWaited&) = delete;

    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::thread thread_;
};

}  // namespace test
