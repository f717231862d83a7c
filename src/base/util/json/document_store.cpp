#include "base/util/json/document_store.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "base/constant/kestrel_constant.h"
#include "base/util/domain/input_log.h"
#include "base/util/files/capped_stream.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/json_pruning.h"
#include "base/util/threads/late_release.h"
#include "base/util/threads/side_by_side.h"

namespace base::util::json {

namespace fs = std::filesystem;

namespace {

thread_local std::shared_ptr<DocumentStore> currentStore;

// A read-ahead pays for its threads from this many files on, with one more thread per as many more.
constexpr std::size_t READ_AHEAD_MIN_FILES = 32;
constexpr std::size_t READ_AHEAD_THREADS = 6;
// Between glibc's FASTBIN_CONSOLIDATION_THRESHOLD (64 KiB), from which a free trims its arena's top, and the
// mapping threshold of the server (128 KiB), below which a block comes from the arena.
constexpr std::size_t ARENA_BLOCK_BYTES = 96 * 1024;
// The store the calling thread holds a block of its arena for.
thread_local const DocumentStore* arenaHeldFor = nullptr;

std::mutex& runMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DocumentStore>& runStoreSlot() {
    static std::shared_ptr<DocumentStore> store;
    return store;
}

// From this size on, a JSON file whose text is not kept is parsed from the file as it is read, so that its
// text and its tree are never held together (a small file is read whole: that is faster).
constexpr std::uintmax_t STREAMED_FROM = 4 * 1024 * 1024;
constexpr std::size_t STREAM_BUFFER = 256 * 1024;

// The object of a big regular file that parses as one, read as it comes; nullopt for anything else, which
// the whole read then takes (so a file that fails gives the whole read's failure).
std::optional<FastJsonObject> parseStreamed(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    constexpr auto cap = static_cast<std::uintmax_t>(base::constant::READ_FILE_MAX_SIZE);
    if (ec || size < STREAMED_FROM || size > cap) {
        return std::nullopt;
    }
    std::vector<char> buffer(STREAM_BUFFER);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    domain::InputLog::noteFile(path);
    files::CappedStreamBuf capped(in.rdbuf(), cap);
    std::istream limited(&capped);
    try {
        JsonValue parsed = parseStream(limited);
        if (!parsed.isObject() || capped.overran()) {
            return std::nullopt;  // no object, or grown past the limit meanwhile
        }
        return FastJsonObject(parsed.asObject());
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<const StoredDocument> DocumentStore::load(const fs::path& path, bool parseJson, bool keepJsonText) {
    auto document = std::make_shared<StoredDocument>();
    if (parseJson && !keepJsonText) {
        if (std::optional<FastJsonObject> parsed = parseStreamed(path)) {
            document->parsed = true;
            document->validJson = true;
            document->json = std::move(*parsed);
            document->content = JsonValue(std::string());
            return document;
        }
    }
    bool readable = true;
    std::string text;
    try {
        text = files::FileOperate::readFile(path);
    } catch (const files::FileTooLargeError&) {
        readable = false;
        document->unreadable = true;
    } catch (const fs::filesystem_error&) {
        readable = false;
        document->unreadable = true;
    } catch (const std::runtime_error&) {
        readable = false;  // not UTF-8 text: shown empty, and never valid JSON
    }
    if (parseJson) {
        document->parsed = true;
        auto [ok, parsed] = FastJsonObject::tryParse(text);
        document->validJson = readable && ok;
        if (document->validJson) {
            document->json = std::move(parsed);
        }
    }
    document->content = JsonValue(keepJsonText || !document->validJson ? std::move(text) : std::string());
    return document;
}

std::shared_ptr<const StoredDocument> DocumentStore::get(const fs::path& path, std::uintmax_t size,
                                                         fs::file_time_type modified, bool parseJson) {
    const std::string key = keyOf(path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.size == size && it->second.modified == modified &&
            (it->second.document->parsed || !parseJson)) {
            return it->second.document;
        }
    }
    // Read outside the lock: other threads of the run go on with their own files meanwhile.
    std::shared_ptr<const StoredDocument> document = load(path, parseJson, keepJsonText_.load());
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    if (!keep_ || keep_->contains(key)) {
        entries_.insert_or_assign(key, Entry{size, modified, document});
    } else {
        entries_.erase(key);
    }
    return document;
}

void DocumentStore::keepJsonText(bool keep) {
    keepJsonText_.store(keep);
}

void DocumentStore::keepOnly(std::optional<std::set<std::string>> paths) {
    if (paths) {
        std::set<std::string> keys;
        for (const std::string& path : *paths) {
            keys.insert(keyOf(path));
        }
        paths = std::move(keys);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = std::move(paths);
}

void DocumentStore::drop(const std::set<std::string>& paths, bool stopKeeping) {
    // Freed outside the lock, so the other readers of the store do not wait for it.
    auto dropped = std::make_shared<std::vector<std::shared_ptr<const StoredDocument>>>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& path : paths) {
            const std::string key = keyOf(path);
            if (const auto it = entries_.find(key); it != entries_.end()) {
                dropped->push_back(std::move(it->second.document));
                entries_.erase(it);
            }
            if (stopKeeping && keep_) {
                keep_->erase(key);
            }
        }
    }
    threads::LateRelease::release(std::move(dropped));
}

std::string DocumentStore::keyOf(const fs::path& path) {
    // Readers and writers spell one file's path alike only up to "." and doubled separators.
    return path.lexically_normal().string();
}

std::size_t DocumentStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::size_t DocumentStore::reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

std::shared_ptr<DocumentStore> DocumentStore::runStore() {
    std::lock_guard<std::mutex> lock(runMutex());
    return runStoreSlot();
}

std::shared_ptr<DocumentStore> DocumentStore::currentShared() {
    if (currentStore) {
        return currentStore;
    }
    return runStore();
}

DocumentStore* DocumentStore::current() {
    return currentShared().get();
}

std::shared_ptr<const StoredDocument> DocumentStore::read(const fs::path& path, std::uintmax_t size,
                                                          fs::file_time_type modified, bool parseJson) {
    domain::InputLog::noteFile(path, size, modified);
    // Held for the read: a thread of the run may outlive the run's scope.
    if (const std::shared_ptr<DocumentStore> store = currentShared()) {
        return store->get(path, size, modified, parseJson);
    }
    return load(path, parseJson);
}

void DocumentStore::readAhead(const std::vector<fs::path>& files, bool parseJson) {
    std::vector<files::LinkStat> stats;
    stats.reserve(files.size());
    for (const fs::path& path : files) {
        stats.push_back(files::FileOperate::linkStat(path));
    }
    readAhead(files, stats, parseJson);
}

void DocumentStore::readAhead(const std::vector<fs::path>& files, const std::vector<files::LinkStat>& stats,
                              bool parseJson) {
    const std::shared_ptr<DocumentStore> store = currentShared();
    if (!store || files.size() < READ_AHEAD_MIN_FILES || stats.size() != files.size()) {
        return;
    }
    std::vector<std::size_t> wanted;
    {
        std::lock_guard<std::mutex> lock(store->mutex_);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string key = keyOf(files[i]);
            if ((!store->keep_ || store->keep_->contains(key)) && !store->entries_.contains(key)) {
                wanted.push_back(i);
            }
        }
    }
    const std::thread::id caller = std::this_thread::get_id();
    threads::sideBySide(wanted.size(), std::min(READ_AHEAD_THREADS, wanted.size() / READ_AHEAD_MIN_FILES + 1),
                        [&store, &wanted, &files, &stats, parseJson, caller](std::size_t i) {
                            if (arenaHeldFor != store.get() && std::this_thread::get_id() != caller) {
                                arenaHeldFor = store.get();
                                store->holdArenaOfThisThread();
                            }
                            const files::LinkStat& stat = stats[wanted[i]];
                            if (!stat.isRegular() || stat.timeTooLarge) {
                                return;
                            }
                            try {
                                store->get(files[wanted[i]], stat.size, stat.modified, parseJson);
                            } catch (const std::exception&) {
                                // The read that follows meets it again and reports it.
                            }
                        });
}

void DocumentStore::holdArenaOfThisThread() {
    void* block = std::malloc(ARENA_BLOCK_BYTES);
    if (block == nullptr) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        arenaBlocks_.push_back(block);
    } catch (...) {
        std::free(block);
    }
}

DocumentStore::~DocumentStore() {
    // The documents first, so that each block's free finds the top of its arena free.
    entries_.clear();
    for (void* block : arenaBlocks_) {
        std::free(block);
    }
}

void DocumentStore::forget(const fs::path& path) {
    if (const std::shared_ptr<DocumentStore> store = currentShared()) {
        std::lock_guard<std::mutex> lock(store->mutex_);
        store->entries_.erase(keyOf(path));
    }
}

DocumentStore::Scope::Scope() : Scope(std::make_shared<DocumentStore>()) {}

DocumentStore::Scope::Scope(std::shared_ptr<DocumentStore> store)
    : store_(std::move(store)), previous_(std::move(currentStore)) {
    currentStore = store_;
}

DocumentStore::Scope::~Scope() {
    currentStore = std::move(previous_);
}

DocumentStore::RunScope::RunScope() : store_(std::make_shared<DocumentStore>()) {
    std::lock_guard<std::mutex> lock(runMutex());
    if (runStoreSlot()) {
        throw std::logic_error("a run store is already open");
    }
    runStoreSlot() = store_;
}

DocumentStore::RunScope::~RunScope() {
    {
        std::lock_guard<std::mutex> lock(runMutex());
        runStoreSlot().reset();
    }
    threads::LateRelease::release(std::move(store_));
}

}  // namespace base::util::json
