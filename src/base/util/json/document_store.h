#pragma once
// The files of one check run or one request, each read and parsed once.
//
// A listing that meets a file asks the store of its run for the file's document, keyed by the path and
// the size and modification time it found; a file whose size or time changed since is read again. A store
// lives for one run (or one request) only, so a later run never sees an earlier run's documents.
//
// Stored documents are shared and read-only: a user that wants to change one (a merge of two files)
// changes its own copy, since every later listing of the run is handed the same object.
//
// The reads go through FileOperate::readFile, so the size cap holds and unreadable files are reported as
// they are without a store; the caller has already refused links (it asks with lstat data).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"

namespace base::util::json {

// What one read of a file gave.
struct StoredDocument {
    const std::string& text() const { return content.asString(); }

    // The file's text as a JSON string (shared by every record that holds it); "" when it could not be
    // read or is not UTF-8 text.
    JsonValue content = JsonValue("");
    // The file is there but could not be read (too large, no permission).
    bool unreadable = false;
    // Whether the text was parsed as a JSON object, and with what result; `json` is empty unless valid.
    bool parsed = false;
    bool validJson = false;
    FastJsonObject json;
};

class DocumentStore {
  public:
    DocumentStore() = default;
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // The document of the file at `path` as it was when it had `size` and `modified`; read (and parsed,
    // when parseJson) unless the store holds it for exactly these. The read's own failures are kept in the
    // document (unreadable, not UTF-8), never thrown.
    std::shared_ptr<const StoredDocument> get(const std::filesystem::path& path, std::uintmax_t size,
                                              std::filesystem::file_time_type modified, bool parseJson);

    // From now on only documents of these paths are kept (others are read and handed out, not kept);
    // nullopt keeps every document. Documents already kept stay.
    void keepOnly(std::optional<std::set<std::string>> paths);
    // false: a document read from now on that holds a valid JSON object keeps no text beside it (its
    // content is ""): for a run whose readers take the parsed object alone, where the text would be a third
    // of the document's room. true (the default) keeps it.
    void keepJsonText(bool keep);
    // Forgets the documents of these paths (no longer needed by the run); with stopKeeping they are not
    // kept again when read later.
    void drop(const std::set<std::string>& paths, bool stopKeeping = false);
    std::size_t size() const;
    // Files read from disk by this store (tests and measurements).
    std::size_t reads() const;

    // The store of the run or request the calling thread works for: its own scope's, else the process's
    // run scope's; nullptr outside both.
    static DocumentStore* current();
    // The process's run store (RunScope), or nullptr.
    static std::shared_ptr<DocumentStore> runStore();
    // Reads (and parses, when parseJson) into the current store, on a few threads at once, those of the
    // files it would keep and does not hold, so that the reads that follow in the caller's order find them.
    // A file that is no regular file by lstat is left alone. Notes nothing in the caller's input log: the
    // reads that follow do.
    static void readAhead(const std::vector<std::filesystem::path>& files, bool parseJson);
    // The same with the lstat the caller made of each file (stats[i] of files[i]): no look of its own.
    static void readAhead(const std::vector<std::filesystem::path>& files, const std::vector<files::LinkStat>& stats,
                          bool parseJson);
    // Forgets the current store's document of a file that is being written: a write and a read again
    // within the file time's granularity may leave size and time as they were.
    static void forget(const std::filesystem::path& path);
    // get on the current store, or a plain read when there is none.
    static std::shared_ptr<const StoredDocument> read(const std::filesystem::path& path, std::uintmax_t size,
                                                      std::filesystem::file_time_type modified, bool parseJson);
    // Reads and parses one file without any store; without keepJsonText a valid JSON file keeps only its
    // parsed object, not its text.
    static std::shared_ptr<const StoredDocument> load(const std::filesystem::path& path, bool parseJson,
                                                      bool keepJsonText = true);

    // Makes a store the calling thread's current one until the scope ends (the previous one comes back).
    // A scope made without a store has a new, empty one: the start of a run.
    class Scope {
      public:
        Scope();
        explicit Scope(std::shared_ptr<DocumentStore> store);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        const std::shared_ptr<DocumentStore>& store() const { return store_; }

      private:
        std::shared_ptr<DocumentStore> store_;
        std::shared_ptr<DocumentStore> previous_;
    };

    // One store for the whole process and every thread it starts that has no scope of its own: a
    // command-line run, whose parts run on task threads. One at a time.
    class RunScope {
      public:
        RunScope();
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

        const std::shared_ptr<DocumentStore>& store() const { return store_; }

      private:
        std::shared_ptr<DocumentStore> store_;
    };

  private:
    static std::string keyOf(const std::filesystem::path& path);
    static std::shared_ptr<DocumentStore> currentShared();
    // Called once on each thread that reads ahead for the store, other than the caller's.
    void holdArenaOfThisThread();

    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::shared_ptr<const StoredDocument> document;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::optional<std::set<std::string>> keep_;
    std::size_t reads_ = 0;
    std::atomic<bool> keepJsonText_{true};
    // A block of the malloc arena of each thread that read ahead, freed once the documents are: glibc gives
    // the free top of an arena other than the main one back to the system only when a block of 64 KiB or more
    // of it is freed, and the threads that parsed the documents into their arenas are gone by then, so the
    // memory of a listing's documents would stay with their arenas for good.
    std::vector<void*> arenaBlocks_;
};

}  // namespace base::util::json
