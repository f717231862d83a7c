#include "base/util/domain/unread_inputs.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace base::util::domain {

namespace {

struct State {
    std::atomic<bool> on{false};
    // enable() was called: a scope's end leaves collecting on.
    std::atomic<bool> always{false};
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
    state().always.store(true);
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
    std::set<std::string_view> unreadable;
    for (const auto& [key, reason] : s.entries) {
        if (key.first == Kind::Unreadable) {
            unreadable.insert(key.second);
        }
    }
    // Below a folder that could not be read nothing was: the folder's entry says it for all of it.
    const auto belowUnreadable = [&unreadable](std::string_view path) {
        for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (unreadable.contains(path.substr(0, slash))) {
                return true;
            }
        }
        return false;
    };
    std::vector<Entry> out;
    out.reserve(s.entries.size());
    for (const auto& [key, reason] : s.entries) {
        if (!belowUnreadable(key.second)) {
            out.push_back({key.first, key.second, reason});
        }
    }
    return out;
}

void UnreadInputs::clear() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}

std::string UnreadInputs::describe(const Entry& entry, const std::string& shown) {
    return (entry.kind == Kind::Unreadable ? UNREADABLE_INPUT : UNPARSABLE_INPUT) + shown + " (" + entry.reason + ")";
}

UnreadInputs::RunScope::RunScope() {
    clear();
    state().on.store(true);
}

UnreadInputs::RunScope::~RunScope() {
    State& s = state();
    s.on.store(s.always.load());
    if (!s.always.load()) {
        clear();
    }
}

}  // namespace base::util::domain
