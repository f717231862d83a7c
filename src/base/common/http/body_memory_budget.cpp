#include "base/common/http/body_memory_budget.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
    // The room kept for it once it holds one (Holder::kept).
    std::size_t kept;
};

// A request holding a share.
struct Holder {
    std::size_t held = 0;
    // The most it may take in all, when it said so and that fits in the budget (0 otherwise): the requests after
    // it take no part of that room, so that it can always go on once the ones before it are done.
    std::size_t kept = 0;
};

struct Shares {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    // The requests holding a share, by their turn, and how many of them wait for more.
    std::map<std::uint64_t, Holder> holders;
    std::size_t waitingHolders = 0;
    // The requests waiting for room, by their turn.
    std::map<std::uint64_t, Waiter> waiting;
    std::uint64_t nextTicket = 0;
};

Shares& shares() {
    static Shares s;
    return s;
}

// What the request this thread serves holds: its share, its turn (from its first take), the most it may take
// in all (0: not said) and its waits so far.
struct Own {
    std::size_t share = 0;
    std::optional<std::uint64_t> ticket;
    std::size_t claim = 0;
    std::chrono::milliseconds waited{0};
    bool waitLogged = false;
};

thread_local Own own;

// The room kept for a request that may take `claim` in all: none for one that did not say, or that could pass
// the whole budget (taken once every holder waits, as nothing could be kept for it).
std::size_t keptFor(std::size_t claim, std::size_t limit) {
    return claim <= limit ? claim : 0;
}

// Under the lock: `bytes` more for the calling thread's request.
void addShare(Shares& s, std::size_t bytes, std::size_t limit) {
    s.held += bytes;
    Holder& holder = s.holders[*own.ticket];
    holder.held += bytes;
    holder.kept = keptFor(own.claim, limit);
    own.share += bytes;
}

// The calling thread's share down to `share` and what it may take in all to `claim`.
void lower(std::size_t share, std::size_t claim) {
    Shares& s = shares();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        own.claim = std::min(own.claim, claim);
        if (own.share == 0) {
            return;
        }
        const std::size_t bytes = own.share - std::min(share, own.share);
        s.held -= std::min(bytes, s.held);
        own.share -= bytes;
        const auto holder = s.holders.find(*own.ticket);
        if (own.share == 0) {
            s.holders.erase(holder);
        } else {
            holder->second.held = own.share;
            holder->second.kept = std::min(holder->second.kept, own.claim);
        }
    }
    s.changed.notify_all();
}

// What the holders leave a request of a turn, looked at once for every request a wait compares.
class Room {
  public:
    Room(const Shares& s, std::size_t limit) : limit_(limit), held_(s.held) {
        const std::size_t count = s.holders.size();
        tickets_.reserve(count);
        heldFrom_.assign(count + 1, 0);
        leftBefore_.assign(count + 1, NO_LIMIT);
        std::size_t i = count;
        for (auto it = s.holders.rbegin(); it != s.holders.rend(); ++it) {
            --i;
            heldFrom_[i] = heldFrom_[i + 1] + it->second.held;
        }
        i = 0;
        for (const auto& [ticket, holder] : s.holders) {
            tickets_.push_back(ticket);
            // What the holders after this one may take on: the room kept for it less what they hold.
            std::size_t left = NO_LIMIT;
            if (holder.kept > 0) {
                const std::size_t taken = holder.kept + heldFrom_[i + 1];
                left = taken < limit_ ? limit_ - taken : 0;
            }
            leftBefore_[i + 1] = std::min(leftBefore_[i], left);
            ++i;
        }
    }

    // Whether a request of turn `ticket` may take `bytes` more: they fit in the budget and in the room the
    // holders before it leave, and one that does not hold a share yet finds the room it may need as a whole
    // (`kept`) beside what those after it hold.
    bool grants(std::uint64_t ticket, std::size_t bytes, bool holds, std::size_t kept) const {
        if (held_ + bytes > limit_) {
            return false;
        }
        const auto first = std::lower_bound(tickets_.begin(), tickets_.end(), ticket);
        if (bytes > leftBefore_[static_cast<std::size_t>(first - tickets_.begin())]) {
            return false;
        }
        if (holds || kept == 0) {
            return true;
        }
        const auto after = std::upper_bound(tickets_.begin(), tickets_.end(), ticket);
        return kept + heldFrom_[static_cast<std::size_t>(after - tickets_.begin())] <= limit_;
    }

  private:
    static constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();
    std::size_t limit_;
    std::size_t held_;
    std::vector<std::uint64_t> tickets_;
    // What the holders from the i-th on hold.
    std::vector<std::size_t> heldFrom_;
    // The least room those before the i-th leave the ones after them.
    std::vector<std::size_t> leftBefore_;
};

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
    lower(0, 0);
    own = Own{};
}

void BodyMemoryBudget::claim(std::size_t bytes) {
    own.claim = bytes;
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
    const bool holds = own.share > 0;
    const std::size_t kept = keptFor(own.claim, limit);
    // Every request that holds a share waits for more: none would give any back, so the first in line goes. Only
    // one for which no room could be kept comes to that.
    const auto stuck = [&] { return s.holders.size() == s.waitingHolders; };
    const auto firstInLine = [&](std::uint64_t t) { return s.waiting.empty() || s.waiting.begin()->first >= t; };
    // Whether this request may take its share now: the requests waiting before it let it go, and it has room.
    const auto mayGo = [&] {
        const Room room(s, limit);
        for (const auto& [before, waiter] : s.waiting) {
            if (before >= ticket) {
                break;
            }
            const bool canGo =
                room.grants(before, waiter.bytes, waiter.holds, waiter.kept) || (firstInLine(before) && stuck());
            if (!small || waiter.small || canGo) {
                return false;
            }
        }
        return room.grants(ticket, bytes, holds, kept) || (firstInLine(ticket) && stuck());
    };
    if (mayGo()) {
        addShare(s, bytes, limit);
        return true;
    }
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
            addShare(s, bytes, limit);
        }
        lock.unlock();
        // The next one in line may fit now, or may be first now.
        s.changed.notify_all();
    });
    s.waiting.emplace(ticket, Waiter{bytes, small, holds, kept});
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
    lower(bytes, bytes);
}

std::chrono::milliseconds BodyMemoryBudget::waited() {
    return own.waited;
}

}  // namespace base::common::http
