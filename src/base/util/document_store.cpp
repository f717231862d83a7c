#include "base/util/document_store.h"

#include <stdexcept>
#include <utility>

#include "base/util/file_operate.h"

namespace base::util {

namespace fs = std::filesystem;

namespace {

thread_local DocumentStore* currentStore = nullptr;

}  // namespace

std::shared_ptr<const StoredDocument> DocumentStore::load(const fs::path& path, bool parseJson) {
    auto document = std::make_shared<StoredDocument>();
    bool readable = true;
    std::string text;
    try {
        text = FileOperate::readFile(path);
    } catch (const FileTooLargeError&) {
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
    document->content = JsonValue(std::move(text));
    return document;
}

std::shared_ptr<const StoredDocument> DocumentStore::get(const fs::path& path, std::uintmax_t size,
                                                         fs::file_time_type modified, bool parseJson) {
    const std::string key = path.string();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.size == size && it->second.modified == modified &&
            (it->second.document->parsed || !parseJson)) {
            return it->second.document;
        }
    }
    // Read outside the lock: other threads of the run go on with their own files meanwhile.
    std::shared_ptr<const StoredDocument> document = load(path, parseJson);
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    if (!keep_ || keep_->contains(key)) {
        entries_.insert_or_assign(key, Entry{size, modified, document});
    } else {
        entries_.erase(key);
    }
    return document;
}

void DocumentStore::keepOnly(std::optional<std::set<std::string>> paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = std::move(paths);
}

void DocumentStore::drop(const std::set<std::string>& paths, bool stopKeeping) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : paths) {
        entries_.erase(path);
        if (stopKeeping && keep_) {
            keep_->erase(path);
        }
    }
}

std::size_t DocumentStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::size_t DocumentStore::reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

DocumentStore* DocumentStore::current() {
    return currentStore;
}

std::shared_ptr<const StoredDocument> DocumentStore::read(const fs::path& path, std::uintmax_t size,
                                                          fs::file_time_type modified, bool parseJson) {
    if (DocumentStore* store = current()) {
        return store->get(path, size, modified, parseJson);
    }
    return load(path, parseJson);
}

DocumentStore::Scope::Scope() : Scope(std::make_shared<DocumentStore>()) {}

DocumentStore::Scope::Scope(std::shared_ptr<DocumentStore> store) : store_(std::move(store)), previous_(currentStore) {
    currentStore = store_.get();
}

DocumentStore::Scope::~Scope() {
    currentStore = previous_;
}

}  // namespace base::util
