#include "base/util/domain/input_log.h"

#include <sys/stat.h>

#include <chrono>

#include "base/util/domain/run_inputs.h"

namespace base::util::domain {

namespace fs = std::filesystem;

namespace {

InputLog*& currentLog() {
    thread_local InputLog* log = nullptr;
    return log;
}

// The time in lstat's form: nanoseconds since the epoch of the system clock.
std::int64_t nanosOf(fs::file_time_type time) {
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

}  // namespace

InputLog::Scope::Scope(InputLog& log) : previous_(currentLog()) {
    currentLog() = &log;
}

InputLog::Scope::~Scope() {
    currentLog() = previous_;
}

InputLog::State InputLog::stateOf(const fs::path& path) {
    struct stat st {};
    State state;
    // What a reader reads or lists through a link is the link's target.
    if (::stat(path.c_str(), &st) != 0) {
        return state;
    }
    state.present = true;
    state.folder = S_ISDIR(st.st_mode);
    state.size = static_cast<std::uintmax_t>(st.st_size);
    state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return state;
}

void InputLog::add(const fs::path& path, const State& state) {
    entries_.emplace(path.string(), state);
}

void InputLog::noteFile(const fs::path& path) {
    InputLog* log = currentLog();
    const bool run = RunInputs::active();
    if (log == nullptr && !run) {
        return;
    }
    const State state = stateOf(path);
    if (log != nullptr) {
        log->add(path, state);
    }
    if (run) {
        RunInputs::noteFile(path.string(), state.present && !state.folder, state.size, state.modifiedNs);
    }
}

void InputLog::noteFile(const fs::path& path, std::uintmax_t size, fs::file_time_type modified) {
    InputLog* log = currentLog();
    const bool run = RunInputs::active();
    if (log == nullptr && !run) {
        return;
    }
    // What the reader read belongs to the state it looked at, not to the one the file may have by now.
    const State state{true, false, size, nanosOf(modified)};
    if (log != nullptr) {
        log->add(path, state);
    }
    if (run) {
        RunInputs::noteFile(path.string(), true, size, state.modifiedNs);
    }
}

void InputLog::noteFolder(const fs::path& path) {
    if (InputLog* log = currentLog()) {
        log->add(path, stateOf(path));
    }
}

bool InputLog::unchanged() const {
    for (const auto& [path, state] : entries_) {
        if (!(stateOf(path) == state)) {
            return false;
        }
    }
    return true;
}

}  // namespace base::util::domain
