#include "base/util/domain/unread_inputs.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace base::util::domain {

namespace {

struct State {
    std::atomic<bool> on{false};
    std::mutex mutex;
    std::map<std::pair<UnreadInputs::Kind, std::string>, std::string> entries;
};

State& state() {
    static State s;
    return s;
}

void add(UnreadInputs::Kind kind, const std::string& path, const std::string& reason) {
    State& s = state();
    if (!s.on.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.try_emplace({kind, path}, reason);
}

}  // namespace

void UnreadInputs::enable() {
    state().on.store(true);
}

bool UnreadInputs::enabled() {
    return state().on.load();
}

void UnreadInputs::addUnreadable(const std::string& path, const std::string& reason) {
    add(Kind::Unreadable, path, reason);
}

void UnreadInputs::addUnparsable(const std::string& path, const std::string& reason) {
    add(Kind::Unparsable, path, reason);
}

std::vector<UnreadInputs::Entry> UnreadInputs::entries() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Entry> out;
    out.reserve(s.entries.size());
    for (const auto& [key, reason] : s.entries) {
        out.push_back({key.first, key.second, reason});
    }
    return out;
}

void UnreadInputs::clear() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}

}  // namespace base::util::domain
