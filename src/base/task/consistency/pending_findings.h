#pragma once
// Findings of checked files not yet stored, and the files waiting for them to be marked done. A run
// stores them together (ConsistencyTask::storeFindings) once they are due: one transaction, and so one
// sync, for many pages instead of one per page. Each page keeps a savepoint of its own, so a page that
// cannot be stored still loses only its own findings.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/util/domain/sql_context.h"

namespace base::task::consistency {

class PendingFindings {
  public:
    // Stored at the latest once this many findings wait, or this long after the first of them.
    static constexpr std::size_t MAX_ROWS = 500;
    static constexpr std::chrono::milliseconds MAX_DELAY{200};

    struct Page {
        std::string ruleId;
        base::util::domain::SqlContext rows;
    };
    // A checked file, with the queueing it was taken from (ConsistencyTask::queuedAt).
    struct File {
        std::string path;
        std::uint64_t queued = 0;
    };

    void add(const std::string& ruleId, base::util::domain::SqlContext rows, std::size_t findings);
    // As add, at the time `now` (a test's clock).
    void add(const std::string& ruleId, base::util::domain::SqlContext rows, std::size_t findings,
             std::chrono::steady_clock::time_point now);
    // Called by add once MAX_ROWS findings or more wait: to store them as they come, in batches of that size.
    void whenFull(std::function<void()> store) { whenFull_ = std::move(store); }
    // Takes over the pages of `other`, after these.
    void append(PendingFindings&& other);
    void fileChecked(const std::string& path, std::uint64_t queued) { files_.push_back({path, queued}); }
    // True when the findings are to be stored now; at once when there are none, so checked files show
    // done without waiting.
    bool due() const;
    // As due, at the time `now`.
    bool due(std::chrono::steady_clock::time_point now) const;
    bool empty() const { return pages_.empty() && files_.empty(); }
    std::size_t rows() const { return rows_; }
    const std::vector<Page>& pages() const { return pages_; }
    // Hands the pages over, leaving none (the files stay).
    std::vector<Page> takePages();
    const std::vector<File>& files() const { return files_; }
    void clear();

  private:
    std::vector<Page> pages_;
    std::vector<File> files_;
    std::size_t rows_ = 0;
    std::chrono::steady_clock::time_point firstAdded_;
    std::function<void()> whenFull_;
};

}  // namespace base::task::consistency
