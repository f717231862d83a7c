#include "base/util/domain/run_inputs.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "base/util/domain/input_log.h"

namespace base::util::domain {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<RunInputs>& boundRecord() {
    thread_local std::shared_ptr<RunInputs> record;
    return record;
}

std::mutex& runMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<RunInputs>& runRecord() {
    static std::shared_ptr<RunInputs> record;
    return record;
}

// Set while a run record is open: a thread without a bound record looks the record up only then.
std::atomic<bool> runOpen{false};

std::string keyOf(const std::string& path) {
    // Readers spell one file's path alike only up to "." and doubled separators.
    return fs::path(path).lexically_normal().string();
}

}  // namespace

RunInputs::RunInputs(std::vector<std::string> roots, std::vector<std::string> excluded)
    : roots_(folderKeys(roots)), excluded_(folderKeys(excluded)) {}

std::vector<std::string> RunInputs::folderKeys(const std::vector<std::string>& folders) {
    std::vector<std::string> keys;
    for (const std::string& folder : folders) {
        if (!folder.empty()) {
            std::string key = keyOf(folder);
            while (key.size() > 1 && key.back() == '/') {
                key.pop_back();
            }
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

bool RunInputs::below(const std::string& path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (path.size() > folder.size() && path.starts_with(folder) && (folder == "/" || path[folder.size()] == '/')) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<RunInputs> RunInputs::current() {
    if (const std::shared_ptr<RunInputs>& bound = boundRecord()) {
        return bound;
    }
    if (!runOpen.load(std::memory_order_acquire)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(runMutex());
    return runRecord();
}

bool RunInputs::active() {
    return boundRecord() != nullptr || runOpen.load(std::memory_order_acquire);
}

void RunInputs::noteFile(const std::string& path, bool present, std::uintmax_t size, std::int64_t modifiedNs) {
    if (const std::shared_ptr<RunInputs> record = current()) {
        const std::string key = keyOf(path);
        if (record->inRoots(key)) {
            record->note(key, State{present, present ? size : 0, present ? modifiedNs : 0});
        }
    }
}

bool RunInputs::covers(const std::string& path) const {
    return inRoots(keyOf(path));
}

bool RunInputs::inRoots(const std::string& path) const {
    return below(path, roots_) && !below(path, excluded_);
}

void RunInputs::note(const std::string& path, const State& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [it, first] = first_.emplace(path, state);
    if (!first && !(it->second == state)) {
        changed_.insert(path);
    }
}

std::set<std::string> RunInputs::differingNow(const std::map<std::string, State>& first) {
    std::set<std::string> differing;
    for (const auto& [path, state] : first) {
        // As the readers read it: through a link, its target.
        const InputLog::State read = InputLog::stateOf(path);
        const State now = read.present ? State{true, read.size, read.modifiedNs} : State{};
        if (!(now == state)) {
            differing.insert(path);
        }
    }
    return differing;
}

std::vector<std::string> RunInputs::finish() {
    std::map<std::string, State> first;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!atEnd_) {
            first = first_;
        }
    }
    std::set<std::string> atEnd = differingNow(first);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!atEnd_) {
        atEnd_ = std::move(atEnd);
    }
    std::set<std::string> all = changed_;
    all.insert(atEnd_->begin(), atEnd_->end());
    return {all.begin(), all.end()};
}

std::vector<std::string> RunInputs::changedNow() const {
    std::map<std::string, State> first;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        first = first_;
    }
    std::set<std::string> all = differingNow(first);
    std::lock_guard<std::mutex> lock(mutex_);
    all.insert(changed_.begin(), changed_.end());
    return {all.begin(), all.end()};
}

std::vector<std::string> RunInputs::seenChanged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {changed_.begin(), changed_.end()};
}

RunInputs::Bind::Bind(std::shared_ptr<RunInputs> record) : previous_(std::move(boundRecord())) {
    boundRecord() = std::move(record);
}

RunInputs::Bind::~Bind() {
    boundRecord() = std::move(previous_);
}

RunInputs::RunScope::RunScope(std::vector<std::string> roots, std::vector<std::string> excluded)
    : record_(std::make_shared<RunInputs>(std::move(roots), std::move(excluded))) {
    std::lock_guard<std::mutex> lock(runMutex());
    if (runRecord()) {
        throw std::logic_error("a run record is already open");
    }
    runRecord() = record_;
    runOpen.store(true, std::memory_order_release);
}

RunInputs::RunScope::~RunScope() {
    std::lock_guard<std::mutex> lock(runMutex());
    runRecord().reset();
    runOpen.store(false, std::memory_order_release);
}

}  // namespace base::util::domain
