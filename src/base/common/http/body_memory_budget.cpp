#include "base/common/http/body_memory_budget.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MIB = 1024 * 1024;

std::atomic<std::size_t> budgetBytes{BodyMemoryBudget::DEFAULT_BYTES};
std::atomic<std::chrono::milliseconds::rep> waitMs{std::chrono::milliseconds(BodyMemoryBudget::DEFAULT_WAIT).count()};

// A request waiting for room.
struct Waiter {
    std::size_t bytes;
    bool small;
    // It holds a share already.
    bool holds;
};

struct Shares {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    // Requests holding a share, and those of them that wait for more.
    std::size_t holders = 0;
    std::size_t waitingHolders = 0;
    // The requests waiting for room, by their turn.
    std::map<std::uint64_t, Waiter> waiting;
    std::uint64_t nextTicket = 0;
};

Shares& shares() {
    static Shares s;
    return s;
}

// What the request this thread serves holds: its share, its turn (from its first take) and its waits so far.
struct Own {
    std::size_t share = 0;
    std::optional<std::uint64_t> ticket;
    std::chrono::milliseconds waited{0};
    bool waitLogged = false;
};

thread_local Own own;

// Under the lock: `bytes` more for the calling thread's request.
void addShare(Shares& s, std::size_t bytes) {
    s.held += bytes;
    if (own.share == 0) {
        ++s.holders;
    }
    own.share += bytes;
}

// The calling thread's share down by `bytes`.
void giveBack(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    Shares& s = shares();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.held -= std::min(bytes, s.held);
        own.share -= std::min(bytes, own.share);
        if (own.share == 0 && s.holders > 0) {
            --s.holders;
        }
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
    own = Own{};
}

BodyMemoryBudget::Scope::~Scope() {
    giveBack(own.share);
    own = Own{};
}

bool BodyMemoryBudget::take(std::size_t bytes, bool small) {
    if (bytes == 0) {
        return true;
    }
    Shares& s = shares();
    const std::size_t limit = budgetBytes.load();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!own.ticket) {
        own.ticket = s.nextTicket++;
    }
    const std::uint64_t ticket = *own.ticket;
    const auto fits = [&](std::size_t share) { return s.held + share <= limit; };
    // Every request that holds a share waits for more: none would give any back, so the first in line goes.
    const auto stuck = [&] { return s.holders == s.waitingHolders; };
    const auto firstInLine = [&](std::uint64_t t) { return s.waiting.empty() || s.waiting.begin()->first >= t; };
    // Whether this request may take its share now: the requests waiting before it let it go, and it fits.
    const auto mayGo = [&] {
        for (const auto& [before, waiter] : s.waiting) {
            if (before >= ticket) {
                break;
            }
            const bool canGo = fits(waiter.bytes) || (firstInLine(before) && stuck());
            if (!small || waiter.small || canGo) {
                return false;
            }
        }
        return fits(bytes) || (firstInLine(ticket) && stuck());
    };
    if (mayGo()) {
        addShare(s, bytes);
        return true;
    }
    const bool holds = own.share > 0;
    bool turn = false;
    // The ticket leaves the line whichever way this ends (a log line that fails too): left in it, it would
    // hold up every later body for good.
    const util::ScopeExit leave([&] {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        if (s.waiting.erase(ticket) > 0 && holds) {
            --s.waitingHolders;
        }
        if (turn) {
            addShare(s, bytes);
        }
        lock.unlock();
        // The next one in line may fit now, or may be first now.
        s.changed.notify_all();
    });
    s.waiting.emplace(ticket, Waiter{bytes, small, holds});
    if (holds) {
        ++s.waitingHolders;
    }
    // Its wait may leave every holder waiting: the first in line then goes, this one itself perhaps.
    s.changed.notify_all();
    if (mayGo()) {
        turn = true;
        return true;
    }
    const std::chrono::milliseconds left = std::chrono::milliseconds(waitMs.load()) - own.waited;
    if (!own.waitLogged) {
        own.waitLogged = true;
        const std::size_t held = s.held;
        // Not logged under the lock: the others would wait for the log too.
        lock.unlock();
        DEBUG_LOG_INFO("A request body waits for the memory it may take (" + std::to_string(bytes) +
                       " bytes): the bodies being read take " + std::to_string(held) + " of " + std::to_string(limit) +
                       " bytes");
        lock.lock();
    }
    const Clock::time_point start = Clock::now();
    turn = left.count() > 0 && s.changed.wait_for(lock, left, mayGo);
    own.waited += std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start);
    return turn;
}

void BodyMemoryBudget::lowerTo(std::size_t bytes) {
    if (bytes < own.share) {
        giveBack(own.share - bytes);
    }
}

std::chrono::milliseconds BodyMemoryBudget::waited() {
    return own.waited;
}

}  // namespace base::common::http
