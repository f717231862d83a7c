/*
 * Keeps one stack of texts per name and answers reads through a four-slot ring of recently found
 * stacks before hashing into the map. The ring holds plain pointers to the map's vectors, so
 * whatever replaces or empties the map must also forget the ring. Changes made through push, pop,
 * clear or assignment end by taking a fresh stamp, which is how readers notice that their derived
 * results are stale.
 */
#include "base/task/grammar/base/context_params.h"

#include <atomic>
#include <utility>

namespace base::task::grammar::base {

// Each thread takes its stamps from a block of its own, so a push costs no shared write.
std::uint64_t ContextParams::freshStamp() {
    constexpr std::uint64_t BLOCK = std::uint64_t{1} << 20;
    static std::atomic<std::uint64_t> nextBlock{1};
    thread_local std::uint64_t next = 0;
    thread_local std::uint64_t end = 0;
    // Both counters start at 0, so a thread's first call lands here. Block 1 gives the stamps
    // 1048576 to 2097151. Relaxed order is enough, since only the uniqueness of the fetched number
    // matters.
    if (next == end) {
        next = nextBlock.fetch_add(1, std::memory_order_relaxed) * BLOCK;
        end = next + BLOCK;
    }
    return next++;
}

void ContextParams::push(std::string_view key, const std::string& value) {
    if (key.empty()) {
        return;
    }
    auto it = stacks_.find(key);
    if (it == stacks_.end()) {
        // Inserting may rehash, but std::unordered_map keeps its elements in place, so the ring's
        // pointers survive.
        it = stacks_.emplace(std::string(key), std::vector<std::string>()).first;
    }
    it->second.push_back(value);
    stamp_ = freshStamp();
}

void ContextParams::pop(std::string_view key) {
    if (key.empty()) {
        return;
    }
    auto it = stacks_.find(key);
    if (it != stacks_.end() && !it->second.empty()) {
        // The emptied vector stays in the map, because the ring or a caller of stackOf may still
        // refer to it.
        it->second.pop_back();
        stamp_ = freshStamp();
    }
}

std::optional<std::string> ContextParams::get(std::string_view key) const {
    const std::string* value = top(key);
    return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
}

ContextParams::ContextParams(const ContextParams& other) : stacks_(other.stacks_) {}

ContextParams::ContextParams(ContextParams&& other) noexcept : stacks_(std::move(other.stacks_)) {
    other.forgetRecent();
    other.stamp_ = freshStamp();
}

ContextParams& ContextParams::operator=(const ContextParams& other) {
    if (this != &other) {
        stacks_ = other.stacks_;
        forgetRecent();
        stamp_ = freshStamp();
    }
    return *this;
}

ContextParams& ContextParams::operator=(ContextParams&& other) noexcept {
    if (this != &other) {
        stacks_ = std::move(other.stacks_);
        forgetRecent();
        other.forgetRecent();
        stamp_ = freshStamp();
        other.stamp_ = freshStamp();
    }
    return *this;
}

void ContextParams::forgetRecent() const {
    for (Recent& recent : recent_) {
        recent.stack = nullptr;
    }
}

// Although const, a read may rewrite the ring, so threads sharing one object must not call this at
// the same time.
const std::string* ContextParams::top(std::string_view key) const {
    if (key.empty()) {
        return nullptr;
    }
    const std::vector<std::string>* stack = nullptr;
    for (const Recent& recent : recent_) {
        if (recent.stack != nullptr && recent.name == key) {
            stack = recent.stack;
            break;
        }
    }
    if (stack == nullptr) {
        const auto it = stacks_.find(key);
        if (it == stacks_.end()) {
            return nullptr;
        }
        stack = &it->second;
        // Slots are reused in turn: a fifth name takes the slot filled first, however recently
        // that one was read.
        Recent& slot = recent_[nextRecent_++ % recent_.size()];
        slot.name.assign(key);
        slot.stack = stack;
    }
    return stack->empty() ? nullptr : &stack->back();
}

std::vector<std::string>& ContextParams::stackOf(const std::string& key) {
    return stacks_[key];
}

void ContextParams::clear() {
    stacks_.clear();
    forgetRecent();
    stamp_ = freshStamp();
}

void ContextParams::copyTo(ContextParams& target) const {
    for (const auto& [key, stack] : stacks_) {
        if (!stack.empty()) {
            target.push(key, stack.back());
        }
    }
}

// Goes by the names that have a value now, so it undoes copyTo only if that set has not changed in
// between.
void ContextParams::removeFrom(ContextParams& target) const {
    for (const auto& [key, stack] : stacks_) {
        if (!stack.empty()) {
            target.pop(key);
        }
    }
}

ContextParamsIterator ContextParams::iterator() const {
    return ContextParamsIterator(stacks_);
}

ContextParamsIterator::ContextParamsIterator(const ContextParams::Stacks& stacks)
    : it_(stacks.begin()), end_(stacks.end()) {}

std::optional<std::pair<std::string, std::string>> ContextParamsIterator::next() {
    while (it_ != end_) {
        auto cur = it_++;
        if (!cur->second.empty()) {
            return std::make_pair(cur->first, cur->second.back());
        }
    }
    return std::nullopt;
}

}  // namespace base::task::grammar::base
