#include "base/common/http/body_memory_budget.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

constexpr std::size_t MIB = 1024 * 1024;

std::atomic<std::size_t> budgetBytes{BodyMemoryBudget::DEFAULT_BYTES};
std::atomic<std::chrono::milliseconds::rep> waitMs{std::chrono::milliseconds(BodyMemoryBudget::DEFAULT_WAIT).count()};

// A request waiting for room.
struct Waiter {
    std::uint64_t ticket;
    std::size_t bytes;
    bool small;
};

struct Shares {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    // The requests waiting for room, in the order they came.
    std::deque<Waiter> waiting;
    std::uint64_t nextTicket = 0;
};

Shares& shares() {
    static Shares s;
    return s;
}

// The share of the request this thread serves.
thread_local std::size_t ownShare = 0;

void giveBack(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    Shares& s = shares();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.held -= std::min(bytes, s.held);
    }
    s.changed.notify_all();
}

}  // namespace

void BodyMemoryBudget::readFromEnvironment() {
    if (const auto mib = util::numberFromEnvironment(BYTES_ENV)) {
        budgetBytes = static_cast<std::size_t>(*mib) * MIB;
    }
    if (const auto wait = util::millisecondsFromEnvironment(WAIT_ENV)) {
        waitMs = wait->count();
    }
}

std::size_t BodyMemoryBudget::bytes() {
    return budgetBytes.load();
}

BodyMemoryBudget::Scope::Scope() {
    ownShare = 0;
}

BodyMemoryBudget::Scope::~Scope() {
    giveBack(ownShare);
    ownShare = 0;
}

bool BodyMemoryBudget::take(std::size_t bytes, bool small) {
    if (bytes == 0) {
        return true;
    }
    Shares& s = shares();
    const std::size_t limit = budgetBytes.load();
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto fits = [&](std::size_t share) { return s.held == 0 || s.held + share <= limit; };
    const std::uint64_t ticket = s.nextTicket++;
    // Whether the requests waiting before this one let it go now (all of them for one not yet in line).
    const auto inTurn = [&] {
        for (const Waiter& before : s.waiting) {
            if (before.ticket == ticket) {
                return true;
            }
            if (!small || before.small || fits(before.bytes)) {
                return false;
            }
        }
        return true;
    };
    if (inTurn() && fits(bytes)) {
        s.held += bytes;
        ownShare += bytes;
        return true;
    }
    bool turn = false;
    // The ticket leaves the line whichever way this ends (a log line that fails too): left in it, it would
    // hold up every later body for good.
    const util::ScopeExit leave([&] {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        const auto mine = std::find_if(s.waiting.begin(), s.waiting.end(),
                                       [ticket](const Waiter& waiter) { return waiter.ticket == ticket; });
        if (mine != s.waiting.end()) {
            s.waiting.erase(mine);
        }
        if (turn) {
            s.held += bytes;
            ownShare += bytes;
        }
        lock.unlock();
        // The next one in line may fit now, or may be first now.
        s.changed.notify_all();
    });
    s.waiting.push_back({ticket, bytes, small});
    const std::size_t held = s.held;
    // Not logged under the lock: the others would wait for the log too.
    lock.unlock();
    DEBUG_LOG_INFO("A request body waits for the memory it may take (" + std::to_string(bytes) +
                   " bytes): the bodies being read take " + std::to_string(held) + " of " + std::to_string(limit) +
                   " bytes");
    lock.lock();
    turn = s.changed.wait_for(lock, std::chrono::milliseconds(waitMs.load()), [&] { return inTurn() && fits(bytes); });
    return turn;
}

void BodyMemoryBudget::lowerTo(std::size_t bytes) {
    if (bytes < ownShare) {
        giveBack(ownShare - bytes);
        ownShare = bytes;
    }
}

}  // namespace base::common::http
